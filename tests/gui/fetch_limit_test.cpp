// The limit on the whole time of an extraction's own fetches, in the real main window: a style
// sheet and a frame served at 600 bytes every 1.5 s end at the limit and the extraction goes on;
// a user's save of a picture served as slowly is not cut by it.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <httplib.h>

#include "../support/ModalDriver.h"
#include "../support/TempDir.h"
#include "MainWindowFixture.h"
#include "WebPageDoc.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

class FetchLimitTest : public TMainWindowFixture {
 protected:
  void SetUp() override {
    // The browser gets every file at once, so the page completes; the program's own fetches and
    // downloads get 600 bytes every 1.5 s, for at most 45 s.
    Slow = std::make_unique<TTestHttpServer>(TTestHttpServer::StartLater);
    Slow->Http().Get(R"(/(.*))", [this](const httplib::Request& Req, httplib::Response& Res) {
      const std::string Path = Req.matches[1];
      std::string Body, Type = "image/gif";
      if (Path == "sheet.css") {
        Body = "a{background:url(fromsheet.gif)}\n";
        Type = "text/css";
      } else if (Path == "frame.html") {
        Body = "<html><body><img src=\"fromframe.gif\">";
        Type = "text/html";
      } else {
        Body = "GIF89a";
      }
      Body.resize(Path == "pic.gif" ? 2400 : 60000, ' ');
      if (Req.get_header_value("User-Agent").find("AppleWebKit") != std::string::npos) {
        Res.set_content(Body, Type);
        return;
      }
      ++Trickled;
      const auto Until = TClock::now() + 45s;
      Res.set_content_provider(
          Body.size(), Type, [Body, Until](size_t Offset, size_t, httplib::DataSink& Sink) {
            if (Offset > 0) std::this_thread::sleep_for(1500ms);
            if (TClock::now() > Until) return false;
            Sink.write(Body.data() + Offset, std::min<size_t>(600, Body.size() - Offset));
            return true;
          });
    });
    Slow->Start();
    Server.Page("/page.html", "<html><head><link rel=\"stylesheet\" href=\"" +
                                  SlowUrl("/sheet.css") +
                                  "\"></head><body><img src=\"here.gif\"><iframe src=\"" +
                                  SlowUrl("/frame.html") + "\"></iframe></body></html>");
    Server.Page("/plain.html",
                "<html><body><img src=\"" + SlowUrl("/pic.gif") + "\"></body></html>");
    TMainWindowFixture::SetUp();
  }

  void TearDown() override {
    TMainWindowFixture::TearDown();
    Slow.reset();
  }

  std::string SlowUrl(const std::string& Path) const { return Slow->Url(Path); }

  void Open(const std::string& Path) {
    Form->EdtURL->set_text(Server.Url(Path));
    Form->NavigateToUrl();
    ASSERT_TRUE(qeltest::PumpUntil([&] {
      return Form->WebBrowser1.ReadyState() == 4 &&
             Form->WebBrowser1.LocationURL() == Server.Url(Path);
    }));
  }

  std::set<std::string> FolderNames() const {
    std::set<std::string> Names;
    for (const auto& E : fs::directory_iterator(Folder)) Names.insert(E.path().filename());
    return Names;
  }

  std::unique_ptr<TTestHttpServer> Slow;
  std::atomic<int> Trickled{0};
};

TEST_F(FetchLimitTest, ASheetAndAFrameWithoutEndStopAtTheLimitAndTheExtractionGoesOn) {
  Open("/page.html");
  Form->ExtractionFetchLimitMs = 2000;
  const auto Start = TClock::now();
  Form->SelectDocType(2);
  Form->LBDocTypeClick();
  const auto Took = TClock::now() - Start;
  // Each of the two fetches ran until its limit; neither ran on to the server's end.
  EXPECT_GE(Took, 4s);
  EXPECT_LT(Took, 30s);
  EXPECT_EQ(Trickled.load(), 2);
  const TStringList& List = *WebPageDoc.PictureList;
  EXPECT_EQ(std::vector<std::string>(List.begin(), List.end()),
            std::vector<std::string>{Server.Url("/here.gif")});
  // The cut sheet is not saved, and nothing of it is left.
  EXPECT_EQ(FolderNames(), std::set<std::string>{});
  ASSERT_NE(FrmPreview, nullptr);
  EXPECT_TRUE(qeltest::PumpUntil([&] {
    try {
      return FrmPreview->WebBrowser1.BodyInnerText().find("图片提取") != std::string::npos;
    } catch (...) {
      return false;
    }
  }));
}

TEST_F(FetchLimitTest, AUserSaveOfAPictureAsSlowIsNotCutByIt) {
  Open("/plain.html");
  Form->ExtractionFetchLimitMs = 1000;
  Form->SelectDocType(2);
  Form->LBDocTypeClick();
  ASSERT_NE(FrmPreview, nullptr);
  const TStringList& List = *WebPageDoc.PictureList;
  ASSERT_EQ(std::vector<std::string>(List.begin(), List.end()),
            std::vector<std::string>{SlowUrl("/pic.gif")});
  const auto Start = TClock::now();
  qeltest::Click(*FrmPreview->BtnSaveAll);
  // 2400 bytes in four pieces, 1.5 s apart: well beyond the extraction's limit.
  EXPECT_GE(TClock::now() - Start, 4s);
  std::string Expected = "GIF89a";
  Expected.resize(2400, ' ');
  EXPECT_EQ(qeltest::ReadFileBytes(Folder + "/pic.gif"), Expected);
  EXPECT_EQ(FolderNames(), std::set<std::string>{"pic.gif"});
}

}  // namespace
