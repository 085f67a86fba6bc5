// The main window with a test HTTP server as the maker's site and the shell recorder as the
// desktop's default application (the test program's main registers it).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <ostream>
#include <string>

#include "../support/GtkTestEnv.h"
#include "../support/ShellRecorder.h"
#include "../support/TempDir.h"
#include "TestHttpServer.h"
#include "advertise.h"
#include "main.h"

inline constexpr std::chrono::milliseconds kLimit = std::chrono::seconds(30);

// Where a browser sits in its Gtk::Fixed, and the size it asks for.
struct TPlace {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TPlace&) const = default;
};

inline void PrintTo(const TPlace& P, std::ostream* Os) {
  *Os << "(" << P.Left << ", " << P.Top << ") " << P.Width << " x " << P.Height;
}

class TMakerSiteTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qeltest::EnsureGtk()) << "no display";
    setenv("QELZARNIK_SITE", Server.Url("").c_str(), 1);
    TFrmWebpageAnalysis::SettingsFolder = Dir.Folder();
    qeltest::ClearShellRecords();
    AdvertAltShown = false;
    AdvertDraw = [this] {
      if (Draws.empty()) {
        ADD_FAILURE() << "a draw more than the test gave";
        return 0;
      }
      const int R = Draws.front();
      Draws.pop_front();
      return R;
    };
  }
  void TearDown() override {
    Close();
    AdvertDraw = ClockSeededDraw;
  }

  // Creates and shows the main window; without FirstRun the first advertisement page is never
  // requested.
  void Open(bool FirstRun = true) {
    Form = TFrmWebpageAnalysis::Create();
    if (!FirstRun) Form->TimerFirstRun.SetEnabled(false);
    Form->present();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->get_mapped(); }, kLimit));
  }
  void Close() {
    if (Form) Form->FormDestroy();
    Form.reset();
  }

  std::string Home() const { return Server.Url("/"); }

  // As placed (the allocation follows at the next layout).
  TPlace BandBrowser() const {
    float X = 0, Y = 0;
    if (GskTransform* Place = gtk_fixed_get_child_transform(GTK_FIXED(Form->SbAvertFixed->gobj()),
                                                            GTK_WIDGET(Form->WebBrowserTop.gobj())))
      gsk_transform_to_translate(Place, &X, &Y);
    int W = 0, H = 0;
    Form->WebBrowserTop.get_size_request(W, H);
    return {static_cast<int>(X), static_cast<int>(Y), W, H};
  }
  // Laid over the band, 4 pixels beyond each edge.
  TPlace OverBand() const {
    return {-4, -4, Form->SbAvert->get_width() + 8, Form->SbAvert->get_height() + 8};
  }

  // Waits for the next check of the advertisement browser: armed by a navigation, then run.
  testing::AssertionResult WaitForCheck() {
    bool Armed = false;
    const bool Done = qeltest::PumpUntil(
        [&] {
          if (Form->TimerCheckTopBrowser.Enabled()) Armed = true;
          return Armed && !Form->TimerCheckTopBrowser.Enabled();
        },
        kLimit);
    if (Done) return testing::AssertionSuccess();
    return testing::AssertionFailure() << (Armed ? "the check never ran" : "no check was armed");
  }

  // Waits until Browser shows Url, completely loaded.
  // Presses Button as the user's click does.
  static void Click(Gtk::Button& Button) { g_signal_emit_by_name(Button.gobj(), "clicked"); }

  static testing::AssertionResult WaitForPage(TWebBrowser& Browser, const std::string& Url) {
    if (qeltest::PumpUntil(
            [&] { return Browser.ReadyState() == 4 && Browser.LocationURL() == Url; }, kLimit))
      return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "never showed " << Url << "; shows " << Browser.LocationURL() << ", ready state "
           << Browser.ReadyState();
  }

  TTestHttpServer Server;
  qeltest::TTempDir Dir;
  std::unique_ptr<TFrmWebpageAnalysis> Form;
  // The draws the rotation gets, in order.
  std::deque<int> Draws;
};
