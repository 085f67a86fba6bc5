// The limit on the whole time of an extraction's own fetches, in the real main window: a style
// sheet and a frame served at 600 bytes every 1.5 s end at the limit and the extraction goes on;
// a user's save of a picture served as slowly is not cut by it. The budget of one extraction's
// fetches in all: large and trickling sheets past it are not fetched, the run ends normally.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include <httplib.h>

#include "../support/ModalDriver.h"
#include "../support/NetTestSupport.h"
#include "../support/TempDir.h"
#include "Collectors.h"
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
  // The program's log, shown if the report does not come: whether the run was counted as left
  // (and why: a page process ended and loaded again) or the report's page was slow.
  qeltest::TLogCatcher Log;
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
  })) <<
      [&] {
        std::string All;
        for (const std::string& M : Log.Messages()) All += M + "\n";
        return "the program's log:\n" + All;
      }();
}

// The page's process ends while the picture run waits on the trickling sheet (once the server
// has its fetch): the page loads again in a new process, and the run, not left, shows its report.
TEST_F(FetchLimitTest, APageProcessEndedDuringTheRunIsNotLeavingIt) {
  qeltest::TLogCatcher Log;
  Open("/page.html");
  Form->ExtractionFetchLimitMs = 2000;
  bool Ended = false;
  sigc::connection End = Glib::signal_timeout().connect(
      [&] {
        if (Trickled.load() < 1) return true;
        webkit_web_view_terminate_web_process(Form->WebBrowser1.View());
        Ended = true;
        return false;
      },
      5);
  Form->SelectDocType(2);
  Form->LBDocTypeClick();
  End.disconnect();
  ASSERT_TRUE(Ended);
  EXPECT_TRUE(qeltest::PumpUntil([&] {
    return Form->WebBrowser1.ReadyState() == 4 &&
           Form->WebBrowser1.LocationURL() == Server.Url("/page.html");
  }));
  ASSERT_NE(FrmPreview, nullptr);
  EXPECT_TRUE(qeltest::PumpUntil([&] {
    try {
      return FrmPreview->WebBrowser1.BodyInnerText().find("图片提取") != std::string::npos;
    } catch (...) {
      return false;
    }
  }));
  EXPECT_FALSE(Log.Holds("the picture run was left by the user: nothing shown"));
  EXPECT_EQ(Messages, std::vector<std::string>{});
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

// How the sheets of the budget tests are served to the program's own downloads.
enum class TServe {
  Declared,  // 400 KiB each with their length, at once
  Chunked,   // 400 KiB each without a length, in pieces of 16 KiB
  Trickle,   // 600 bytes every 1.5 s of a declared 60,000, without end for the test
};

struct TBudgetCase {
  const char* Name;
  int Kind;  // 2 pictures, 4 style sheets
  TServe Serve;
};

void PrintTo(const TBudgetCase& C, std::ostream* Os) {
  *Os << C.Name;
}

constexpr int kSheets = 5;
constexpr size_t kLargeSheet = 400u << 10;

// A page naming five sheets and a frame; the browser gets each at once, the program's own fetches
// get them as the case serves them.
class FetchBudgetTest : public TMainWindowFixture, public testing::WithParamInterface<TBudgetCase> {
 protected:
  void SetUp() override {
    Sheets = std::make_unique<TTestHttpServer>(TTestHttpServer::StartLater);
    Sheets->Http().Get(R"(/(.*))", [this](const httplib::Request& Req, httplib::Response& Res) {
      const std::string Path = Req.matches[1];
      const bool Browser =
          Req.get_header_value("User-Agent").find("AppleWebKit") != std::string::npos;
      if (Path == "frame.html") {
        if (!Browser) Count(Path);
        if (Browser || GetParam().Serve != TServe::Trickle) {
          Res.set_content("<html><body><img src=\"fromframe.gif\">", "text/html");
          return;
        }
        Trickle(Res, "<html><body><img src=\"fromframe.gif\">", "text/html");
        return;
      }
      if (Path.size() < 4 || Path.substr(Path.size() - 4) != ".css") {
        Res.set_content("GIF89a", "image/gif");
        return;
      }
      if (Browser) {
        Res.set_content("a{}", "text/css");
        return;
      }
      Count(Path);
      const std::string Body = SheetBody(Path);
      switch (GetParam().Serve) {
        case TServe::Declared:
          Res.set_content(Body, "text/css");
          break;
        case TServe::Chunked:
          Res.set_chunked_content_provider(
              "text/css", [Body](size_t Offset, httplib::DataSink& Sink) {
                if (Offset >= Body.size()) {
                  Sink.done();
                  return true;
                }
                Sink.write(Body.data() + Offset, std::min<size_t>(16u << 10, Body.size() - Offset));
                return true;
              });
          break;
        case TServe::Trickle:
          Trickle(Res, Body, "text/css");
          break;
      }
    });
    Sheets->Start();
    std::string Page = "<html><head>";
    for (int I = 1; I <= kSheets; ++I)
      Page += "<link rel=\"stylesheet\" href=\"" + SheetUrl(I) + "\">";
    Page += "</head><body><img src=\"here.gif\"><iframe src=\"" + Sheets->Url("/frame.html") +
            "\"></iframe></body></html>";
    Server.Page("/budget.html", Page);
    TMainWindowFixture::SetUp();
  }

  void TearDown() override {
    TMainWindowFixture::TearDown();
    Sheets.reset();
  }

  std::string SheetUrl(int I) const { return Sheets->Url("/s" + std::to_string(I) + ".css"); }
  static std::string SheetName(int I) { return "s" + std::to_string(I) + ".css"; }

  // Names its own picture first, then padding up to its size.
  std::string SheetBody(const std::string& Name) const {
    std::string Body = "a{background:url(from-" + Name.substr(0, Name.size() - 4) + ".gif)}\n";
    Body.resize(GetParam().Serve == TServe::Trickle ? 60000 : kLargeSheet, ' ');
    return Body;
  }

  void Count(const std::string& Path) {
    std::lock_guard<std::mutex> L(Lock);
    ++Fetched[Path];
  }
  int FetchedOf(const std::string& Path) {
    std::lock_guard<std::mutex> L(Lock);
    return Fetched[Path];
  }

  // 600 bytes at once, then 600 every 1.5 s, for at most 45 s.
  void Trickle(httplib::Response& Res, std::string Body, const std::string& Type) {
    Body.resize(60000, ' ');
    const auto Until = TClock::now() + 45s;
    Res.set_content_provider(
        Body.size(), Type, [this, Body, Until](size_t Offset, size_t, httplib::DataSink& Sink) {
          if (Offset > 0 && Sheets->Sleep(1500ms)) return false;
          if (TClock::now() > Until) return false;
          Sink.write(Body.data() + Offset, std::min<size_t>(600, Body.size() - Offset));
          return true;
        });
  }

  std::map<std::string, uintmax_t> FolderFiles() const {
    std::map<std::string, uintmax_t> Files;
    for (const auto& E : fs::directory_iterator(Folder))
      Files[E.path().filename()] = fs::file_size(E.path());
    return Files;
  }

  std::unique_ptr<TTestHttpServer> Sheets;
  std::mutex Lock;
  std::map<std::string, int> Fetched;  // requests of the program's own fetches
};

TEST_P(FetchBudgetTest, SheetsPastTheBudgetAreNotFetchedAndTheRunEndsWithWhatItHas) {
  const TBudgetCase& C = GetParam();
  const bool Trickling = C.Serve == TServe::Trickle;
  Form->EdtURL->set_text(Server.Url("/budget.html"));
  Form->NavigateToUrl();
  ASSERT_TRUE(qeltest::PumpUntil([&] {
    return Form->WebBrowser1.ReadyState() == 4 &&
           Form->WebBrowser1.LocationURL() == Server.Url("/budget.html");
  }));
  // Large: room for two sheets and part of a third. Trickling: each fetch may take 2 s, all of
  // them 3 s, so the first runs to its limit and the second to what is left.
  Form->ExtractionBudgetBytes = 2 * kLargeSheet + kLargeSheet / 2;
  Form->ExtractionFetchLimitMs = Trickling ? 2000 : 60000;
  Form->ExtractionBudgetMs = Trickling ? 3000 : 120000;
  const int Fits = Trickling ? 0 : 2;   // the sheets saved whole
  const int Tried = Trickling ? 2 : 3;  // the sheets requested
  const auto Start = TClock::now();
  int Ticks = 0;
  {
    qeltest::TTicker Ticker(10);
    Form->SelectDocType(C.Kind);
    Form->LBDocTypeClick();
    Ticks = Ticker.Ticks();
  }
  const auto Took = TClock::now() - Start;
  EXPECT_GT(Ticks, 0) << "the window was not live";
  if (Trickling) {
    EXPECT_GE(Took, 3s);
    EXPECT_LT(Took, 30s);
    EXPECT_GT(Ticks, 50);
  }
  for (int I = 1; I <= kSheets; ++I)
    EXPECT_EQ(FetchedOf(SheetName(I)), I <= Tried ? 1 : 0) << SheetName(I);

  // Only the sheets that fit are in the folder, whole: nothing of the one cut by the budget.
  std::map<std::string, uintmax_t> Expected;
  for (int I = 1; I <= Fits; ++I) Expected[SheetName(I)] = kLargeSheet;
  EXPECT_EQ(FolderFiles(), Expected);
  for (int I = 1; I <= Fits; ++I)
    EXPECT_EQ(qeltest::ReadFileBytes(Folder + "/" + SheetName(I)), SheetBody(SheetName(I)));

  if (C.Kind == 4) {
    TStringList Listed;
    for (int I = 1; I <= kSheets; ++I) Listed.Add(SheetUrl(I));
    EXPECT_EQ(Messages, std::vector<std::string>{CssSavedMessage(Listed)});
    EXPECT_EQ(FetchedOf("frame.html"), 0);
  } else {
    EXPECT_TRUE(Messages.empty());
    // The frame comes after the sheets: fetched while time is left, not once it is spent.
    EXPECT_EQ(FetchedOf("frame.html"), Trickling ? 0 : 1);
    std::vector<std::string> Pictures{Server.Url("/here.gif")};
    for (int I = 1; I <= Fits; ++I)
      Pictures.push_back(Sheets->Url("/from-s" + std::to_string(I) + ".gif"));
    if (!Trickling) Pictures.push_back(Sheets->Url("/fromframe.gif"));
    const TStringList& List = *WebPageDoc.PictureList;
    EXPECT_EQ(std::vector<std::string>(List.begin(), List.end()), Pictures);
    ASSERT_NE(FrmPreview, nullptr);
    EXPECT_TRUE(qeltest::PumpUntil([&] {
      try {
        return FrmPreview->WebBrowser1.BodyInnerText().find("图片提取") != std::string::npos;
      } catch (...) {
        return false;
      }
    }));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FetchBudgetTest,
                         testing::Values(TBudgetCase{"PicturesDeclared", 2, TServe::Declared},
                                         TBudgetCase{"PicturesChunked", 2, TServe::Chunked},
                                         TBudgetCase{"PicturesTrickle", 2, TServe::Trickle},
                                         TBudgetCase{"SheetsDeclared", 4, TServe::Declared},
                                         TBudgetCase{"SheetsChunked", 4, TServe::Chunked},
                                         TBudgetCase{"SheetsTrickle", 4, TServe::Trickle}),
                         [](const testing::TestParamInfo<TBudgetCase>& Info) {
                           return std::string(Info.param.Name);
                         });

}  // namespace
