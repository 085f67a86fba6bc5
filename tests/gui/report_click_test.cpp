// Real pointer clicks in report pages that are still loading, and on links of the other-targets
// report whose schemes are not the web's. These run alone on the display: the pointer goes to
// whatever window is on top.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../support/CutAnswers.h"
#include "PointerInput.h"
#include "PreviewFixture.h"
#include "ShellRecorder.h"

namespace {

using qeltest::ReadFile;
using qeltest::TShellRecord;

class ReportClickTest : public qeltest::TPreviewFixture {
 protected:
  // Clicks the centre of the element Selector finds at Index.
  void ClickOn(const std::string& Selector, int Index) {
    const auto [X, Y] = CentreOf(Selector, Index);
    ClickAt(Preview->WebBrowser1, X, Y);
  }
  bool PictureShown(int Index) {
    return EvaluateInReport("String(document.images[" + std::to_string(Index) +
                            "].complete && document.images[" + std::to_string(Index) +
                            "].naturalWidth > 0)") == "true";
  }
};

TEST_F(ReportClickTest, APictureSavesOnAClickWhileAnotherPictureNeverAnswers) {
  Serve("/hold/never.png", qeltest::MakePng(30, 30, 0x808080u));
  const std::string A = ServePicture("/pics/a.png", 1);
  const std::string B = ServePicture("/pics/b.png", 2);
  SetLists({Url("/hold/never.png"), Url("/pics/a.png"), Url("/pics/b.png")});
  Main->BuildPicturePage(Preview->WebBrowser1);
  TWebBrowser& Browser = Preview->WebBrowser1;
  ASSERT_TRUE(WaitFor([&] { return Browser.ReadyState() == 3 && Held() && PictureShown(1); },
                      "the report parsed, its second picture in and the first one held"));

  ClickOn("img", 1);
  ASSERT_TRUE(WaitFor([&] { return Driver.Messages.size() == 1; }, "the message of the save"));
  EXPECT_EQ(Driver.Messages[0], "已保存到" + PicFolder + "/a.png");
  EXPECT_EQ(ReadFile(PicFolder + "/a.png"), A);
  // The held picture still has not come: the document is not complete.
  EXPECT_EQ(Browser.ReadyState(), 3);

  // Once it completes the report is hooked again, once: one click, one save.
  Release();
  ASSERT_TRUE(WaitFor([&] { return Browser.ReadyState() == 4; }, "the report complete"));
  const int Before = Requests("/pics/b.png");
  ClickOn("img", 2);
  ASSERT_TRUE(WaitFor([&] { return Driver.Messages.size() == 2; }, "the second message"));
  EXPECT_EQ(Driver.Messages[1], "已保存到" + PicFolder + "/b.png");
  EXPECT_EQ(ReadFile(PicFolder + "/b.png"), B);
  qeltest::Settle();
  EXPECT_EQ(Driver.Messages.size(), 2u);
  EXPECT_EQ(Requests("/pics/b.png"), Before + 1);
}

TEST_F(ReportClickTest, OtherSchemesOpenWithTheirOwnHandlerAndScriptsDataAndFilesNever) {
  // Between the refused links, links that are opened: each one's record shows that the clicks
  // before it have been handled.
  const std::vector<std::string> Links = {"javascript:void('js')", "qel-test:after-javascript",
                                          "data:text/plain,data",  "qel-test:after-data",
                                          "vbscript:msgbox(1)",    "qel-test:after-vbscript",
                                          "file:///etc/hostname",  "qel-test:after-file",
                                          "ftp://127.0.0.1/x.bin", "sftp://127.0.0.1/y.bin",
                                          "no-handler:z",          "qel-test:last"};
  SetLists({}, {}, Links);
  ShowReport(rOther);
  for (int I = 0; I < static_cast<int>(Links.size()); ++I) ClickOn("a", I);

  std::vector<TShellRecord> Expected = {{"qel-test:after-javascript"},
                                        {"qel-test:after-data"},
                                        {"qel-test:after-vbscript"},
                                        {"qel-test:after-file"},
                                        {"ftp://127.0.0.1/x.bin"},
                                        {"sftp://127.0.0.1/y.bin"},
                                        {"qel-test:last"}};
  qeltest::WaitForShellRecords(Expected.size());
  std::vector<TShellRecord> Opened = qeltest::ShellOpenedBefore("http://marker.invalid/after");
  std::sort(Opened.begin(), Opened.end());
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Opened, Expected);
  // Nothing was saved (the downloader takes http and https only) and the report stays.
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{});
  EXPECT_EQ(Preview->WebBrowser1.LocationURL(), "about:blank");
  EXPECT_NE(Preview->WebBrowser1.BodyInnerText().find("其他提取"), std::string::npos);
}

// A click on the save link of a picture whose answer is cut off keeps the file already there byte
// for byte and shows nothing; a whole empty answer replaces the file and says so.
TEST_F(ReportClickTest, ASaveLinkOfACutAnswerKeepsTheOldFile) {
  struct TCase {
    std::string Name;
    std::unique_ptr<qeltest::TRawServer> Server;
  };
  std::vector<TCase> Cases;
  // The report's pictures are fetched by the browser too: only the saves are counted.
  auto Saves = std::make_shared<std::atomic<int>>(0);
  auto Serving = [Saves](std::function<void(int)> Answer) {
    return std::make_unique<qeltest::TRawServer>([Saves, Answer](qeltest::TRawServer& S, int Fd) {
      if (S.RequestHead().find("AppleWebKit") == std::string::npos) ++*Saves;
      Answer(Fd);
    });
  };
  for (const qeltest::TCutAnswer& Cut : qeltest::CutAnswers())
    Cases.push_back(
        {std::string(Cut.Name) + ".gif", Serving([Cut](int Fd) { qeltest::SendCut(Cut, Fd); })});
  Cases.push_back({"WholeEmpty.gif", Serving([](int Fd) {
                     qeltest::TRawServer::SendAll(Fd, qeltest::WholeEmptyAnswer);
                   })});
  std::vector<std::string> List;
  std::set<std::string> Expected;
  for (const TCase& C : Cases) {
    List.push_back(C.Server->Url("/" + C.Name));
    qeltest::WriteFile(PicFolder + "/" + C.Name, "precious " + C.Name);
    Expected.insert(C.Name);
  }
  SetLists(List);
  ShowReport(rPictures);
  Preview->PnlHint->set_text("earlier");
  qeltest::TLogCatcher Log;
  for (size_t I = 0; I < Cases.size(); ++I) {
    SCOPED_TRACE(Cases[I].Name);
    EvaluateInReport("document.querySelectorAll('a.moreintro')[" + std::to_string(I) +
                     "].scrollIntoView({block: 'center'}), ''");
    ClickOn("a.moreintro", static_cast<int>(I));
    ASSERT_TRUE(WaitFor(
        [&] { return *Saves == static_cast<int>(I) + 1 && Preview->FDownloader == nullptr; },
        "the save of the click"));
  }
  qeltest::Settle();
  for (size_t I = 0; I + 1 < Cases.size(); ++I) {
    SCOPED_TRACE(Cases[I].Name);
    EXPECT_EQ(ReadFile(PicFolder + "/" + Cases[I].Name), "precious " + Cases[I].Name);
    EXPECT_TRUE(Log.Holds(List[I])) << "the failure is not in the log";
  }
  const std::string EmptyFile = PicFolder + "/WholeEmpty.gif";
  EXPECT_EQ(std::filesystem::file_size(EmptyFile), 0u) << "a whole empty answer did not replace";
  std::set<std::string> Got;
  for (const auto& E : std::filesystem::directory_iterator(PicFolder))
    Got.insert(E.path().filename());
  EXPECT_EQ(Got, Expected);
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{"已保存到" + EmptyFile});
  EXPECT_EQ(Hint(), "已保存到" + EmptyFile);
}

}  // namespace
