// The report window for window tests: the real main window (settings in a temporary folder, its
// resource folder inside it), the report window with its real browser, and a server on 127.0.0.1
// serving pictures and movies, answering 404, and holding an answer until the test lets it go.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "../support/ModalDriver.h"
#include "../support/PageScript.h"
#include "../support/ShellRecorder.h"
#include "NetTestSupport.h"
#include "PreviewState.h"
#include "WebPageDoc.h"
#include "dirselect.h"
#include "main.h"
#include "preview.h"

namespace qeltest {

// A PNG of Width x Height in one colour.
inline std::string MakePng(int Width, int Height, unsigned Colour) {
  GdkPixbuf* Pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, Width, Height);
  gdk_pixbuf_fill(Pixbuf, (Colour << 8) | 0xFF);
  gchar* Buffer = nullptr;
  gsize Size = 0;
  gdk_pixbuf_save_to_buffer(Pixbuf, &Buffer, &Size, "png", nullptr, nullptr);
  std::string Png(Buffer, Size);
  g_free(Buffer);
  g_object_unref(Pixbuf);
  return Png;
}

class TPreviewFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EnsureGtk()) << "no display";
    ClearShellRecords();
    auto& H = Server.Http();
    // Browsers keep connections open and open some ahead: stopping must not wait for them.
    H.set_keep_alive_max_count(1);
    H.set_keep_alive_timeout(1);
    H.Get("/(pics|flash|files)/(.*)", [this](const httplib::Request& Req, httplib::Response& Res) {
      std::lock_guard Lock(FLock);
      ++FRequests[Req.path];
      const auto Found = FFiles.find(Req.path);
      if (Found == FFiles.end()) {
        Res.status = 404;
        Res.set_content("not found", "text/plain");
        return;
      }
      Res.set_content(Found->second, ContentTypeOf(Req.path));
    });
    // Counted, then held until Release (or 30 s), then answered like /pics.
    H.Get("/hold/(.*)", [this](const httplib::Request& Req, httplib::Response& Res) {
      std::unique_lock Lock(FLock);
      ++FRequests[Req.path];
      FHeld = true;
      FReleased.wait_for(Lock, std::chrono::seconds(30), [this] { return FRelease; });
      Res.set_content(FFiles[Req.path], ContentTypeOf(Req.path));
    });
    H.Get("/(.*)", [this](const httplib::Request& Req, httplib::Response& Res) {
      std::lock_guard Lock(FLock);
      ++FRequests[Req.path];
      Res.status = 404;
      Res.set_content("not found", "text/plain");
    });
    Server.Start();

    TFrmWebpageAnalysis::SettingsFolder = Dir.Path() + "/";
    Main = TFrmWebpageAnalysis::Create();
    PicFolder = Main->EdtPicPath->get_text();
    ASSERT_EQ(PicFolder, Dir.Path() + "/web");
    ASSERT_TRUE(std::filesystem::is_directory(PicFolder));
    SaveAllPictures = false;
    DefaultSavePath = Dir.Path();

    ASSERT_EQ(FrmPreview, nullptr);
    ShowPreviewForm(WebPageDoc);
    ASSERT_NE(FrmPreview, nullptr);
    Preview = FrmPreview;
    ASSERT_TRUE(WaitFor([&] { return Preview->get_mapped(); }, "the report window to map"));
  }

  void TearDown() override {
    EXPECT_FALSE(Driver.TimedOut);
    EXPECT_EQ(Driver.Unexpected, 0);
    for (sigc::connection& W : FWatchers) W.disconnect();
    Release();
    delete FrmPreview;  // the window clears FrmPreview as it goes
    EXPECT_EQ(FrmPreview, nullptr);
    EXPECT_EQ(FrmDirSelect, nullptr);  // the chooser goes with its owner
    if (Main) Main->FormDestroy();
    Main.reset();
  }

  static std::string ContentTypeOf(const std::string& Path) {
    if (Path.ends_with(".png")) return "image/png";
    if (Path.ends_with(".swf")) return "application/x-shockwave-flash";
    return "application/octet-stream";
  }

  // Serves Bytes at Path.
  void Serve(const std::string& Path, const std::string& Bytes) {
    std::lock_guard Lock(FLock);
    FFiles[Path] = Bytes;
  }
  // Serves a picture at Path, distinct from every other (Seed); answers its bytes.
  std::string ServePicture(const std::string& Path, unsigned Seed, int Width = 120,
                           int Height = 90) {
    const std::string Png = MakePng(Width, Height, 0x204060u + Seed * 0x0F1F2Fu);
    Serve(Path, Png);
    return Png;
  }
  int Requests(const std::string& Path) {
    std::lock_guard Lock(FLock);
    return FRequests[Path];
  }
  int AllRequests() {
    std::lock_guard Lock(FLock);
    int N = 0;
    for (const auto& [Path, Count] : FRequests) N += Count;
    return N;
  }
  bool Held() {
    std::lock_guard Lock(FLock);
    return FHeld;
  }
  void Release() {
    {
      std::lock_guard Lock(FLock);
      FRelease = true;
    }
    FReleased.notify_all();
  }
  std::string Url(const std::string& Path) const { return Server.Url(Path); }

  // Waits until the report window shows the picture report.
  bool WaitForPictureReport() {
    return WaitFor(
        [&] {
          try {
            return Preview->WebBrowser1.BodyInnerText().find("图片提取") != std::string::npos;
          } catch (const EBrowserError&) {
            return false;
          }
        },
        "the picture report");
  }

  // Opens Address through the main window's address bar and waits until its browser shows it.
  void OpenInMainBrowser(const std::string& Address) {
    Main->present();
    Main->EdtURL->set_text(Address);
    Main->NavigateToUrl();
    ASSERT_TRUE(WaitFor(
        [&] {
          return Main->WebBrowser1.ReadyState() == 4 && Main->WebBrowser1.LocationURL() == Address;
        },
        "the page in the main browser"));
  }

  // Fills the lists of WebPageDoc (the alternative texts are "alt 0", "alt 1", ...).
  static void SetLists(const std::vector<std::string>& Pictures,
                       const std::vector<std::string>& Flash = {},
                       const std::vector<std::string>& Other = {}) {
    WebPageDoc.PictureList->Clear();
    WebPageDoc.PictureAltList->Clear();
    WebPageDoc.FlashList->Clear();
    WebPageDoc.OtherList->Clear();
    for (const std::string& P : Pictures) {
      WebPageDoc.PictureAltList->Add("alt " + std::to_string(WebPageDoc.PictureList->Count()));
      WebPageDoc.PictureList->Add(P);
    }
    for (const std::string& F : Flash) WebPageDoc.FlashList->Add(F);
    for (const std::string& O : Other) WebPageDoc.OtherList->Add(O);
  }

  // Builds a report into the report window's browser and waits until it shows, hooked.
  enum TReport { rPictures, rFlash, rOther };
  void ShowReport(TReport Kind) {
    TWebBrowser& B = Preview->WebBrowser1;
    const char* Header = "图片提取";
    switch (Kind) {
      case rPictures:
        Main->BuildPicturePage(B);
        break;
      case rFlash:
        Main->BuildFlashPage(B);
        Header = "Flash提取";
        break;
      case rOther:
        Main->BuildOtherPage(B);
        Header = "其他提取";
        break;
    }
    ASSERT_TRUE(WaitFor(
        [&] {
          if (B.ReadyState() != 4 || !B.HasDocumentClickSink()) return false;
          try {
            return B.BodyInnerText().find(Header) != std::string::npos;
          } catch (const EBrowserError&) {
            return false;
          }
        },
        std::string("the report ") + Header));
  }

  // Runs Script in the report page's own script world; its value as text.
  std::string EvaluateInReport(const std::string& Script) {
    return qeltest::EvaluateScript(Preview->WebBrowser1.View(), Script,
                                   [&](const std::function<bool()>& Done) {
                                     const bool Ok = WaitFor(Done, "a script in the report");
                                     EXPECT_TRUE(Ok) << Script;
                                     return Ok;
                                   });
  }

  // The centre of the element that Selector finds at Index in the report, in the browser's
  // coordinates.
  std::pair<double, double> CentreOf(const std::string& Selector, int Index) {
    const std::string Rect = "document.querySelectorAll(" + nlohmann::json(Selector).dump() + ")[" +
                             std::to_string(Index) + "].getBoundingClientRect()";
    const double X = std::stod(
        EvaluateInReport("(() => { const r = " + Rect + "; return r.left + r.width / 2; })()"));
    const double Y = std::stod(
        EvaluateInReport("(() => { const r = " + Rect + "; return r.top + r.height / 2; })()"));
    return {X, Y};
  }

  // The element that Selector finds at Index in the report, as a click on it reaches the sink.
  TDocumentClick ElementAt(const std::string& Selector, int Index = 0) {
    const std::string Json = EvaluateInReport(
        "(() => { const e = document.querySelectorAll(" + nlohmann::json(Selector).dump() + ")[" +
        std::to_string(Index) +
        "]; if (!e) return 'null'; const a = {}; for (const x of e.attributes) a[x.name] = "
        "x.value; return JSON.stringify({tag: e.tagName, attributes: a}); })()");
    TDocumentClick Click;
    const nlohmann::json J = nlohmann::json::parse(Json);
    if (J.is_null()) {
      ADD_FAILURE() << "no element " << Selector << " " << Index;
      return Click;
    }
    Click.TagName = J.at("tag").get<std::string>();
    for (const auto& [Name, Value] : J.at("attributes").items())
      Click.Attributes[Name] = Value.get<std::string>();
    return Click;
  }

  // A click on an element with the given tag and attributes, handed to the sink of the report
  // shown (a report must be shown).
  void Deliver(const std::string& Tag, std::map<std::string, std::string> Attributes) {
    if (!Preview->WebBrowser1.HasDocumentClickSink()) {
      ADD_FAILURE() << "no report is shown: the click would reach nothing";
      return;
    }
    TDocumentClick Click;
    Click.TagName = Tag;
    Click.Attributes = std::move(Attributes);
    Preview->WebBrowser1.DeliverClick(Click);
  }

  // Runs Action once from the main loop as soon as Condition holds (looked at every 5 ms): lets
  // a test act while a save waits for its download.
  void RunWhen(std::function<bool()> Condition, std::function<void()> Action) {
    auto Done = std::make_shared<bool>(false);
    FWatchers.push_back(Glib::signal_timeout().connect(
        [Condition = std::move(Condition), Action = std::move(Action), Done] {
          if (*Done || !Condition()) return !*Done;
          *Done = true;
          Action();
          return false;
        },
        5));
  }

  std::vector<std::string> SavedListItems() const { return Main->BitmapListBox.Items(); }
  std::string Hint() const { return Preview->PnlHint->get_text(); }

  TTempDir Dir;
  TTestHttpServer Server{TTestHttpServer::StartLater};
  TModalDriver Driver;
  std::unique_ptr<TFrmWebpageAnalysis> Main;
  TFrmPreview* Preview = nullptr;
  std::string PicFolder;

 private:
  std::mutex FLock;
  std::condition_variable FReleased;
  std::map<std::string, std::string> FFiles;
  std::map<std::string, int> FRequests;
  bool FHeld = false;
  bool FRelease = false;
  std::vector<sigc::connection> FWatchers;
};

}  // namespace qeltest
