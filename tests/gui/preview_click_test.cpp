// Real pointer clicks in the report window's pages, end to end: the browser's click, the sink on
// the document, the save, the message box, and a link to a new window opening in the desktop's
// default browser. These run alone on the display: the pointer goes to whatever window is on top.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "PointerInput.h"
#include "PreviewFixture.h"
#include "ShellRecorder.h"
#include "ShownMenu.h"

namespace {

using qeltest::ReadFile;

class PreviewClickTest : public qeltest::TPreviewFixture {
 protected:
  // Clicks the centre of the element Selector finds at Index, once the report's pictures are in.
  void ClickOn(const std::string& Selector, int Index = 0) {
    ASSERT_TRUE(WaitFor(
        [&] {
          return EvaluateInReport(
                     "String(Array.from(document.images).every("
                     "i => i.complete && i.naturalWidth > 0))") == "true";
        },
        "the report's pictures"));
    const auto [X, Y] = CentreOf(Selector, Index);
    ClickAt(Preview->WebBrowser1, X, Y);
  }
};

TEST_F(PreviewClickTest, ClickingAPictureOrItsSaveLinkSavesItAndSaysSo) {
  const std::string A = ServePicture("/pics/a.png", 1);
  const std::string B = ServePicture("/pics/deep/b.png", 2);
  SetLists({Url("/pics/a.png"), Url("/pics/deep/b.png")});
  ShowReport(rPictures);

  ClickOn("img", 0);
  ASSERT_TRUE(WaitFor([&] { return Driver.Messages.size() == 1; }, "the message of the save"));
  EXPECT_EQ(Driver.Messages[0], "已保存到" + PicFolder + "/a.png");
  EXPECT_EQ(ReadFile(PicFolder + "/a.png"), A);
  EXPECT_EQ(Hint(), "已保存到" + PicFolder + "/a.png");
  EXPECT_EQ(SavedListItems(), std::vector<std::string>{"a.png"});

  // The save link cancels its own navigation: the report stays, no window is asked for.
  ClickOn("a.moreintro", 1);
  ASSERT_TRUE(WaitFor([&] { return Driver.Messages.size() == 2; }, "the second message"));
  EXPECT_EQ(Driver.Messages[1], "已保存到" + PicFolder + "/b.png");
  EXPECT_EQ(ReadFile(PicFolder + "/b.png"), B);
  EXPECT_EQ(Preview->WebBrowser1.LocationURL(), "about:blank");
  EXPECT_NE(Preview->WebBrowser1.BodyInnerText().find("图片提取"), std::string::npos);
  EXPECT_EQ(qeltest::ShellRecordsUpTo("http://marker.invalid/after"),
            (std::vector<qeltest::TShellRecord>{{"http://marker.invalid/after"}}));
}

TEST_F(PreviewClickTest, ALinkOfTheOtherTargetsIsSavedAndOpensInTheDefaultBrowser) {
  Serve("/files/doc.pdf", "%PDF-1.4 a document");
  SetLists({}, {}, {Url("/files/doc.pdf")});
  ShowReport(rOther);

  ClickOn("a", 0);
  ASSERT_TRUE(WaitFor([&] { return Driver.Messages.size() == 1; }, "the message of the save"));
  EXPECT_EQ(Driver.Messages[0], "已保存到" + PicFolder + "/doc.pdf");
  EXPECT_EQ(ReadFile(PicFolder + "/doc.pdf"), "%PDF-1.4 a document");
  EXPECT_EQ(qeltest::WaitForShellRecords(1),
            (std::vector<qeltest::TShellRecord>{{Url("/files/doc.pdf")}}));
  // No window of our own: the report stays, and only the save asked the server.
  EXPECT_EQ(Preview->WebBrowser1.LocationURL(), "about:blank");
  EXPECT_EQ(Requests("/files/doc.pdf"), 1);
}

// A click on a movie does nothing at all, though the movie stands inside a link to its file; the
// save link beside it still saves.
TEST_F(PreviewClickTest, AClickOnAMovieDoesNothingAndItsSaveLinkSaves) {
  Serve("/flash/a.swf", "FWS movie a");
  SetLists({}, {Url("/flash/a.swf")});
  ShowReport(rFlash);
  EXPECT_NE(EvaluateInReport("String(document.querySelector('embed').getBoundingClientRect()"
                             ".width)"),
            "0");

  ClickOn("embed");
  ClickOn("object");
  ClickOn("a", 1);
  ASSERT_TRUE(WaitFor([&] { return Driver.Messages.size() == 1; }, "the message of the save"));
  EXPECT_EQ(Driver.Messages[0], "已保存到" + PicFolder + "/a.swf");
  EXPECT_EQ(ReadFile(PicFolder + "/a.swf"), "FWS movie a");
  // The movie's clicks were handled before the save link's: nothing was handed on by then.
  EXPECT_EQ(qeltest::ShellOpenedBefore("http://marker.invalid/after"),
            std::vector<qeltest::TShellRecord>{});
  EXPECT_EQ(Preview->WebBrowser1.LocationURL(), "about:blank");
  EXPECT_NE(Preview->WebBrowser1.BodyInnerText().find("Flash提取"), std::string::npos);
}

// A right click in a report shows no menu: the page sees the click, and by the time it has,
// the menu WebKit would show would be there.
TEST_F(PreviewClickTest, ARightClickInAReportShowsNoMenu) {
  ServePicture("/pics/a.png", 1);
  SetLists({Url("/pics/a.png")});
  ShowReport(rPictures);
  EvaluateInReport(
      "window.qelMenus = 0; document.addEventListener('contextmenu', () => ++window.qelMenus), "
      "''");
  struct TTarget {
    const char* Selector;
    int Index;
  };
  for (const TTarget T : {TTarget{"img", 0}, TTarget{"a", 0}, TTarget{"td", 0}}) {
    const auto [X, Y] = CentreOf(T.Selector, T.Index);
    const std::string Before = EvaluateInReport("String(window.qelMenus)");
    ClickAt(Preview->WebBrowser1, X, Y, 3);
    ASSERT_TRUE(WaitFor([&] { return EvaluateInReport("String(window.qelMenus)") != Before; },
                        std::string("the right click on ") + T.Selector));
    qeltest::Settle(5);
    EXPECT_EQ(qeltest::ShownPopover(GTK_WIDGET(Preview->WebBrowser1.View())), nullptr)
        << T.Selector;
  }
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{});
  EXPECT_EQ(SavedListItems(), std::vector<std::string>{});
}

}  // namespace
