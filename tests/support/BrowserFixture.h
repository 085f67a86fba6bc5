// A browser in a window for window tests, with a test HTTP server and a log of the browser's
// events.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GtkTestEnv.h"
#include "PageScript.h"
#include "TWebBrowser.h"
#include "TestHttpServer.h"

struct TEventLog {
  std::vector<std::string> Completed;        // top documents
  std::vector<std::string> FramesCompleted;  // frame documents
  std::vector<std::string> Committed;        // top documents
  std::vector<std::string> FramesCommitted;  // frame documents
  std::vector<std::pair<int, int>> Progress;
  std::vector<std::string> Before;
};

class TBrowserFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qeltest::EnsureGtk()) << "no display";
    Browser = std::make_unique<TWebBrowser>();
    Browser->OnDocumentComplete = [this](const std::string& Url, bool TopLevel) {
      (TopLevel ? Log.Completed : Log.FramesCompleted).push_back(Url);
    };
    Browser->OnNavigateComplete2 = [this](const std::string& Url, bool TopLevel) {
      (TopLevel ? Log.Committed : Log.FramesCommitted).push_back(Url);
    };
    Browser->OnProgressChange = [this](int Progress, int Max) {
      Log.Progress.emplace_back(Progress, Max);
    };
    Browser->OnBeforeNavigate2 = [this](const std::string& Url) { Log.Before.push_back(Url); };
    Window = std::make_unique<Gtk::Window>();
    Window->set_default_size(800, 600);
    Window->set_child(*Browser);
    Window->present();
    ASSERT_TRUE(WaitFor([&] { return Window->get_mapped(); }, "the window to be mapped"));
  }

  void TearDown() override {
    if (Window) Window->unset_child();
    Browser.reset();
    Window.reset();
  }

  // Navigates and waits until the top document has completed.
  void Open(const std::string& Url) {
    const size_t Before = Log.Completed.size();
    Browser->Navigate(Url);
    ASSERT_TRUE(
        WaitFor([&] { return Log.Completed.size() > Before; }, "document complete: " + Url));
  }

  void LoadHtmlAndWait(const std::string& Html, const std::string& Base = "about:blank") {
    const size_t Before = Log.Completed.size();
    Browser->LoadHtml(Html, Base);
    ASSERT_TRUE(WaitFor([&] { return Log.Completed.size() > Before; }, "loaded HTML complete"));
  }

  // Runs Script in the page's own script world, as the page's scripts run, and gives its value as
  // text ("error: ..." when it throws).
  std::string EvaluateInPage(const std::string& Script);

  TTestHttpServer Server;
  TEventLog Log;
  std::unique_ptr<Gtk::Window> Window;
  std::unique_ptr<TWebBrowser> Browser;
};

inline std::string TBrowserFixture::EvaluateInPage(const std::string& Script) {
  return qeltest::EvaluateScript(Browser->View(), Script, [&](const std::function<bool()>& Done) {
    const bool Ok = WaitFor(Done, "a page script");
    EXPECT_TRUE(Ok) << Script;
    return Ok;
  });
}
