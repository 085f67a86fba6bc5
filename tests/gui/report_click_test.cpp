// Real pointer clicks in report pages that are still loading, and on links of the other-targets
// report whose schemes are not the web's; a long report scrolled with the wheel. These run alone
// on the display: the pointer goes to whatever window is on top.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "PointerInput.h"
#include "PreviewFixture.h"
#include "ReportLoader.h"
#include "ReportPages.h"
#include "ShellRecorder.h"
#include "TextResource.h"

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
  // The report's pictures load lazily, so one that never answers no longer holds the document
  // back; the first one loads with the page here, which keeps the report loading (ready state 3).
  std::string Page = BuildPicturePageText(LoadTextResource(ReportTemplateName));
  const std::string Lazy = " loading=\"lazy\"";
  const size_t First = Page.find(Lazy);
  ASSERT_NE(First, std::string::npos);
  Page.erase(First, Lazy.size());
  TWebBrowser& Browser = Preview->WebBrowser1;
  LoadHtmlIntoBrowser(Browser, Page);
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

// A report far longer than its window: the pictures on screen load with the page, the one at the
// end only once the wheel has brought it near.
TEST_F(ReportClickTest, APictureFarDownLoadsOnlyOnceTheWheelBringsItNear) {
  constexpr int Count = 400;  // a hundred rows
  const auto PathOf = [](int I) { return "/pics/p" + std::to_string(I) + ".png"; };
  std::vector<std::string> Pictures;
  for (int I = 0; I < Count; ++I) {
    ServePicture(PathOf(I), static_cast<unsigned>(I));
    Pictures.push_back(Url(PathOf(I)));
  }
  SetLists(Pictures);
  ShowReport(rPictures);
  TWebBrowser& Browser = Preview->WebBrowser1;

  // The pictures that the window shows, once the first rows have come and settled the layout:
  // each has been asked for and is shown.
  std::vector<int> OnScreen;
  ASSERT_TRUE(WaitFor(
      [&] {
        OnScreen = nlohmann::json::parse(
                       EvaluateInReport("JSON.stringify([...document.images].flatMap((e, i) => {"
                                        " const r = e.getBoundingClientRect();"
                                        " return r.top < innerHeight && r.bottom > 0 ? [i] : [];"
                                        " }))"))
                       .get<std::vector<int>>();
        for (int I : OnScreen)
          if (Requests(PathOf(I)) == 0 || !PictureShown(I)) return false;
        return !OnScreen.empty();
      },
      "the pictures on screen"));
  ASSERT_GE(OnScreen.size(), 4u);
  ASSERT_LT(OnScreen.size(), static_cast<size_t>(Count / 4));
  // The document is complete, so every picture that loads with it has been asked for: not the last.
  ASSERT_EQ(Browser.ReadyState(), 4);
  const std::string Last = PathOf(Count - 1);
  EXPECT_EQ(Requests(Last), 0);
  EXPECT_LT(AllRequests(), Count / 2);

  // The wheel over the report, a few notches at a time, until the server is asked for the last.
  const auto [X, Y] = CentreOf("img", 0);
  MoveTo(Browser, X, Y);
  ASSERT_TRUE(WaitFor(
      [&] {
        if (Requests(Last) > 0) return true;
        ClickAt(Browser, X, Y, 5, 5);  // button 5: the wheel turned down
        qeltest::Settle(5);
        return false;
      },
      "the last picture asked for after scrolling"));
  EXPECT_TRUE(WaitFor([&] { return PictureShown(Count - 1); }, "the last picture shown"));
  EXPECT_GT(std::stod(EvaluateInReport("String(scrollY)")), 0.0);
  // What was shown at the top stays shown, asked for once.
  EXPECT_TRUE(PictureShown(0));
  EXPECT_EQ(Requests(PathOf(0)), 1);
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{});
}

}  // namespace
