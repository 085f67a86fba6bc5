// The extraction kinds end to end: the real main window and browser, the report window, a small
// site on a test server, the resource folder in a temporary folder.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "../support/TempDir.h"
#include "../support/TestHttpServer.h"
#include "Collectors.h"
#include "MainWindowFixture.h"
#include "MessageBox.h"
#include "NetTestSupport.h"
#include "PreviewState.h"
#include "WebPageDoc.h"
#include "main.h"
#include "preview.h"

namespace {

using V = std::vector<std::string>;

// Works on a copy, so the page's own list keeps its order. Duplicates stay in the result, so an
// address collected twice makes the comparisons below fail.
V Sorted(const TStringList* L) {
  V R(L->begin(), L->end());
  std::sort(R.begin(), R.end());
  return R;
}

class ExtractionTest : public TMainWindowFixture {
 protected:
  // The pages are registered before the base SetUp. Between them they mix relative, root-relative,
  // unquoted, single-quoted and upper-case forms, and each kind of extraction has something to
  // find and something to leave out.
  void SetUp() override {
    Server.Page("/site/index.html",
                "<html><head><title>Site</title>"
                "<link rel=\"stylesheet\" href=\"css/a.css\">"
                "<link rel=\"stylesheet\" href=\"/other/b.css\"></head>"
                "<body style=\"background:url(img/bg.gif)\">"
                "<img src=\"img/one.gif\" alt=\"one\"><img src='/img/two.PNG'>"
                "<embed src=\"movie.swf\">"
                "<iframe src=\"frame.html\"></iframe>"
                "<a href=\"files/pack.zip\">zip</a><a href=\"m/clip.swf\">clip</a>"
                "<a href=\"page2.html\">page</a><a href=\"#top\">fragment</a>"
                "<a href=\"javascript:void(0)\">script</a><a href=\"files/doc.pdf\">pdf</a>"
                "<p>Hello text</p></body></html>");
    // Addresses in a sheet are resolved against the sheet, not the page: ../img/css1.gif from
    // /site/css/ is /site/img/css1.gif.
    Server.Page("/site/css/a.css", "a{background:url(../img/css1.gif)}\n", "text/css");
    Server.Page("/other/b.css", "b{background:url(pic/css2.JPG)}\nc{x:url(anim.swf)}\n",
                "text/css");
    Server.Page("/site/frame.html",
                "<html><body><img src=\"fimg.gif\"><embed src='f.swf'></body></html>");
    TMainWindowFixture::SetUp();
  }
  // Waits for both the complete state (4) and the address, as either alone could be met by a
  // different moment of loading.
  void OpenSite() {
    Form->EdtURL->set_text(Server.Url("/site/index.html"));
    Form->NavigateToUrl();
    ASSERT_TRUE(qeltest::PumpUntil([&] {
      return Form->WebBrowser1.ReadyState() == 4 &&
             Form->WebBrowser1.LocationURL() == Server.Url("/site/index.html");
    }));
  }
  // Picks the kind and calls the click handler directly. As used here: 0 goes back to the page, 1
  // is text, 2 pictures, 3 Flash, 4 style sheets, 5 other link targets.
  void Run(int Kind) {
    Form->SelectDocType(Kind);
    Form->LBDocTypeClick();
  }
  std::string U(const std::string& Path) const { return Server.Url(Path); }
  // The report page once it holds Text (the report loads after the run's blank page).
  std::string Report(const std::string& Text) {
    // Keeps the last text that could be read. If Text never comes, that is still returned, so
    // callers search the result again instead of trusting the wait.
    std::string Page;
    qeltest::PumpUntil([&] {
      try {
        // With no report window this reads as empty and the wait goes on; a page that can't be
        // read yet throws, which counts as not there yet.
        Page = FrmPreview ? FrmPreview->WebBrowser1.BodyOuterHtml() : "";
      } catch (...) {
      }
      return Page.find(Text) != std::string::npos;
    });
    return Page;
  }
};

TEST_F(ExtractionTest, PicturesComeFromTheHtmlTheStyleSheetsAndTheFrames) {
  OpenSite();
  Run(2);
  EXPECT_TRUE(SaveAllPictures);
  ASSERT_NE(FrmPreview, nullptr);
  EXPECT_TRUE(FrmPreview->get_visible());
  V Expected;
  // The picture named in the sheet as css2.JPG is expected with a lower-case ending, while two.PNG
  // from the markup keeps its case.
  for (const char* P : {"/site/img/bg.gif", "/site/img/one.gif", "/img/two.PNG",
                        "/site/img/css1.gif", "/other/pic/css2.jpg", "/site/fimg.gif"})
    Expected.push_back(U(P));
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Sorted(WebPageDoc.PictureList.get()), Expected);
  // Only one.gif has an alt text, yet the two lists must stay the same length, so pictures without
  // one need an entry too.
  EXPECT_EQ(WebPageDoc.PictureAltList->Count(), WebPageDoc.PictureList->Count());
  // The report shows every picture with its save link; the bar is back at its minimum.
  const std::string Page = Report("图片提取");
  EXPECT_NE(Page.find("图片提取"), std::string::npos);
  EXPECT_NE(Page.find(U("/site/img/one.gif")), std::string::npos);
  EXPECT_NE(Page.find("保存本图片"), std::string::npos);
  EXPECT_EQ(FrmPreview->ProgressBar1.Position(), FrmPreview->ProgressBar1.Min());
  // The style sheets were downloaded into the resource folder on the way.
  EXPECT_TRUE(std::filesystem::exists(Folder + "/a.css"));
  EXPECT_TRUE(std::filesystem::exists(Folder + "/b.css"));
  EXPECT_TRUE(Form->PnlMain->get_visible());
}

TEST_F(ExtractionTest, FlashMoviesComeFromTheHtmlTheStyleSheetsAndTheFrames) {
  OpenSite();
  Run(3);
  EXPECT_FALSE(SaveAllPictures);
  // One movie from each source: the sheet's anim.swf, the frame's f.swf, the linked clip.swf and
  // the embedded movie.swf.
  EXPECT_EQ(Sorted(WebPageDoc.FlashList.get()), (V{U("/other/anim.swf"), U("/site/f.swf"),
                                                   U("/site/m/clip.swf"), U("/site/movie.swf")}));
  EXPECT_NE(Report("Flash提取").find("保存本Flash"), std::string::npos);
}

TEST_F(ExtractionTest, TextShowsTheTitleFollowedByTheBodyInTheMemo) {
  OpenSite();
  Run(1);
  EXPECT_TRUE(Form->MmMessageScroll->get_visible());
  EXPECT_FALSE(Form->PnlMain->get_visible());
  EXPECT_EQ(Form->MmMessageText().substr(0, 4), "Site");
  EXPECT_NE(Form->MmMessageText().find("Hello text"), std::string::npos);
  EXPECT_EQ(WebPageDoc.CurrentPageText, Form->MmMessageText());
  // Kind 0 must undo the swap of panel and memo that kind 1 made.
  Run(0);
  EXPECT_TRUE(Form->PnlMain->get_visible());
  EXPECT_FALSE(Form->MmMessageScroll->get_visible());
}

TEST_F(ExtractionTest, StyleSheetsAreSavedAndNamedWithoutTheReportWindow) {
  OpenSite();
  // FrmPreview is global and may already be set, so its absence is checked after the run only if
  // it was null before.
  const bool Existed = FrmPreview != nullptr;
  Run(4);
  EXPECT_TRUE(std::filesystem::exists(Folder + "/a.css"));
  // The saved bytes keep the upper-case JPG: scanning for addresses must not alter the file.
  EXPECT_EQ(qeltest::ReadFileBytes(Folder + "/b.css"),
            "b{background:url(pic/css2.JPG)}\nc{x:url(anim.swf)}\n");
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "已保存" + U("/site/css/a.css") + "\r\n" + U("/other/b.css") +
                             "\r\n,你可以在『已保存资源列表』中找到。");
  if (!Existed) {
    EXPECT_EQ(FrmPreview, nullptr);
  }
  auto Items = Form->BitmapListBox.Items();
  EXPECT_NE(std::find(Items.begin(), Items.end(), "a.css"), Items.end());
}

TEST_F(ExtractionTest, OtherTargetsAreTheLinksThatAreNeitherPagesNorScriptsNorFragments) {
  OpenSite();
  // Emptied first, so that the clip found below can only come from this run.
  WebPageDoc.FlashList->Clear();
  Run(5);
  EXPECT_EQ(Sorted(WebPageDoc.OtherList.get()),
            (V{U("/site/files/doc.pdf"), U("/site/files/pack.zip")}));
  // A link to a movie goes to the Flash list instead of the other targets. The embedded movie.swf
  // is absent because this kind follows links only.
  EXPECT_EQ(Sorted(WebPageDoc.FlashList.get()), (V{U("/site/m/clip.swf")}));
  EXPECT_NE(Report("其他提取").find(U("/site/files/pack.zip")), std::string::npos);
}

TEST_F(ExtractionTest, AKindPickedBeforeAnyPageLoadsTheAddressAndRunsOnce) {
  Form->EdtURL->set_text(Server.Url("/site/index.html"));
  Form->HideBrowserPages();
  Run(4);
  // The run is pending: it waits for the page to complete, so no message may have appeared yet.
  EXPECT_TRUE(Form->ExtractOnComplete());
  EXPECT_TRUE(Messages.empty());
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !Messages.empty(); }));
  EXPECT_FALSE(Form->ExtractOnComplete());
  // Gives a wrongly repeated run time to add a second message before the count is checked.
  qeltest::Settle();
  EXPECT_EQ(Messages.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(Folder + "/b.css"));
}

TEST_F(ExtractionTest, AKindPickedWithAnEmptyAddressBarAsksForAPage) {
  // Blanks alone count as an empty address.
  Form->EdtURL->set_text("  ");
  Form->HideBrowserPages();
  Run(2);
  EXPECT_EQ(Messages, V{"请选择一个网页"});
  // The request stays pending although nothing is loading, which is what lets the next page opened
  // below start the run without another click.
  EXPECT_TRUE(Form->ExtractOnComplete());
  EXPECT_EQ(Form->WebBrowser1.LocationURL(), "");
  // The next page the user opens runs the kind then selected.
  Form->EdtURL->set_text(Server.Url("/site/index.html"));
  Form->NavigateToUrl();
  ASSERT_TRUE(qeltest::PumpUntil([&] { return WebPageDoc.PictureList->Count() > 0; }));
  EXPECT_TRUE(SaveAllPictures);
  EXPECT_FALSE(Form->ExtractOnComplete());
}

// Style sheets in another character set and sheets larger than the scan bound, downloaded from
// the test server by a real picture extraction.
class SheetExtractionTest : public TMainWindowFixture {
 protected:
  void SetUp() override {
    // 图片/猫.gif and 背景.png in GBK.
    const std::string Cat = "\xCD\xBC\xC6\xAC/\xC3\xA8.gif", Back = "\xB1\xB3\xBE\xB0.png";
    // This sheet declares its character set in its own first rule; the next one has it only in the
    // response header.
    RuleSheet = "@charset \"gbk\";\r\na{background:url(" + Cat + ")}\r\n";
    HeaderSheet = "b{background:url('../" + Back + "')}\n";
    // near.gif stands at the very start and far.gif after 3 MiB of padding, so a bound of 1 MiB
    // falls between them.
    BigSheet = "c{background:url(near.gif)}\n";
    while (BigSheet.size() < (3u << 20)) BigSheet += "p{margin:0;color:#123456}\n";
    BigSheet += "d{background:url(far.gif)}\n";
    Server.Page("/cn/index.html",
                "<html><head><link rel=\"stylesheet\" href=\"css/rule.css\">"
                "<link rel=\"stylesheet\" href=\"css/header.css\">"
                "<link rel=\"stylesheet\" href=\"css/big.css\"></head><body>页</body></html>");
    Server.Page("/cn/css/rule.css", RuleSheet, "text/css");
    Server.Page("/cn/css/header.css", HeaderSheet, "text/css; charset=GBK");
    Server.Page("/cn/css/big.css", BigSheet, "text/css");
    TMainWindowFixture::SetUp();
  }
  void TearDown() override {
    // The bound is global: it is put back for later tests, once the base class has finished its
    // own teardown.
    TMainWindowFixture::TearDown();
    SheetScanLimit = FSavedLimit;
  }

  std::string RuleSheet, HeaderSheet, BigSheet;
  // Read when the fixture is constructed, before the test body lowers the bound.
  size_t FSavedLimit = SheetScanLimit;
};

TEST_F(SheetExtractionTest, SheetsAreScannedInTheirCharsetUpToTheBoundAndSavedAsServed) {
  SheetScanLimit = 1u << 20;
  Form->EdtURL->set_text(Server.Url("/cn/index.html"));
  Form->NavigateToUrl();
  ASSERT_TRUE(qeltest::PumpUntil([&] {
    return Form->WebBrowser1.ReadyState() == 4 &&
           Form->WebBrowser1.LocationURL() == Server.Url("/cn/index.html");
  }));
  Form->SelectDocType(2);
  Form->LBDocTypeClick();
  // far.gif is missing because it lies past the bound. The GBK names come out as UTF-8, and ../
  // from /cn/css/ leads to /cn/.
  EXPECT_EQ(Sorted(WebPageDoc.PictureList.get()),
            (V{Server.Url("/cn/css/near.gif"), Server.Url("/cn/css/图片/猫.gif"),
               Server.Url("/cn/背景.png")}));
  EXPECT_EQ(qeltest::ReadFileBytes(Folder + "/rule.css"), RuleSheet);
  EXPECT_EQ(qeltest::ReadFileBytes(Folder + "/header.css"), HeaderSheet);
  // The bound limits the scan, not the download: all 3 MiB are saved.
  EXPECT_EQ(qeltest::ReadFileBytes(Folder + "/big.css"), BigSheet);
}

// Without a report window (the window could not be made) the report's entry point shows nothing,
// says so in the log, and its progress steps do nothing.
TEST(ReportEntryTest, WithoutAReportWindowNothingIsShownAndTheLogSaysSo) {
  // A plain TEST without the window fixture. If a report window existed, the calls below would
  // take another path, so the test stops here.
  ASSERT_EQ(FrmPreview, nullptr);
  qeltest::TLogCatcher Logged;
  ShowReport(std::string("<html><body>report</body></html>"));
  // The entry point also accepts no report at all, and must cope with that while the window is
  // missing.
  ShowReport(std::nullopt);
  StepReportProgress();
  EXPECT_EQ(FrmPreview, nullptr);
  EXPECT_TRUE(Logged.Holds("there is no report window"));
}

}  // namespace
