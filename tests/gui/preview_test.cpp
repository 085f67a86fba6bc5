// The report window with the real main window, the real browser and a server on 127.0.0.1: the
// report pages it shows, saving a clicked resource (clicks handed to the report's sink as the
// browser hands a user's click), the save-all commands, and the window staying live meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "PreviewFixture.h"
#include "SaveRules.h"
#include "ShellRecorder.h"
#include "dirselect.h"

namespace {

namespace fs = std::filesystem;
using qeltest::ReadFile;
using qeltest::TPreviewFixture;

// Counts overlapping matches too, because the search resumes one character after each hit: "aa"
// occurs twice in "aaa". The tests pass tags and captions, which cannot overlap themselves, so
// there the result is the plain number of occurrences.
int Count(const std::string& Text, const std::string& Part) {
  int N = 0;
  for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) ++N;
  return N;
}

// The names in Folder, hidden ones too (a left-over temporary file would show).
std::set<std::string> Names(const std::string& Folder) {
  // A set makes the comparison independent of the order in which the directory is read. A folder
  // that cannot be opened sets Ec and yields an empty set, the same result as an empty folder, so
  // tests about a missing folder ask fs::exists instead.
  std::set<std::string> Got;
  std::error_code Ec;
  for (const auto& E : fs::directory_iterator(Folder, Ec)) Got.insert(E.path().filename());
  return Got;
}

// Adds nothing to the fixture; it names the suite and is the base of the parameterised suites
// below, which need the same window, server and helpers.
class PreviewTest : public TPreviewFixture {};

// --- the window ------------------------------------------------------------------------------

TEST_F(PreviewTest, IsBuiltOnceWithItsBandsAndShownAgainAfterClosing) {
  // Widgets have no size until GTK has laid the window out, so the height and width checks below
  // would read 0 without this wait.
  ASSERT_TRUE(WaitFor([&] { return Preview->PnlHint->get_width() > 0; }, "the layout"));
  EXPECT_EQ(std::string(Preview->get_title()), "资源提取");
  int W = 0, H = 0;
  // The default size is the one the window asks for, so these two numbers do not depend on what
  // the display grants.
  Preview->get_default_size(W, H);
  EXPECT_EQ(W, 831);
  EXPECT_EQ(H, 496);
  EXPECT_EQ(Preview->Panel1->get_height(), 32);
  EXPECT_EQ(Preview->Panel2->get_height(), 22);
  graphene_rect_t Bounds;
  // Bounds is the hint panel's rectangle in Panel2's own coordinates. Its left edge plus its width
  // therefore equals Panel2's width exactly when the panel sits flush against the band's right
  // end.
  ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(Preview->PnlHint->gobj()),
                                        GTK_WIDGET(Preview->Panel2->gobj()), &Bounds));
  EXPECT_EQ(Bounds.size.width, 591);
  EXPECT_EQ(Bounds.origin.x + Bounds.size.width, Preview->Panel2->get_width());
  EXPECT_EQ(Hint(), "");
  // The browser fills what the bands leave.
  EXPECT_EQ(Preview->WebBrowser1.get_width(), Preview->PnlBrowser->get_width());
  EXPECT_GT(Preview->WebBrowser1.get_height(), 300);
  EXPECT_EQ(std::string(Preview->BtnSaveAll->get_tooltip_text()), "全部保存");
  // Setting a tooltip text in GTK also turns the tooltip on, so a button with a text and no
  // tooltip must have it switched off after the text is set. The text stays readable but is not
  // shown.
  EXPECT_FALSE(Preview->BtnSaveAll->get_has_tooltip());
  EXPECT_EQ(std::string(Preview->BtnSaveAllAs->get_tooltip_text()), "全部另存为");
  EXPECT_TRUE(Preview->BtnSaveAllAs->get_has_tooltip());
  EXPECT_EQ(std::string(Preview->LblOpenHelp->get_text()),
            "温馨提示：为了尽量的提取更多图片，软件可能会提取已不存在的图片，单击查看详情。");
  EXPECT_TRUE(Preview->LblOpenHelp->has_css_class("open-help"));
  EXPECT_EQ(Preview->FDownloader, nullptr);

  // The close button and the title bar only hide it; the next showing brings back the same.
  Preview->PnlHint->set_text("kept");
  // The hint text set just before acts as a mark: a window built anew would come up with an empty
  // hint, so finding "kept" at the end shows that both ways of closing preserved the window and
  // its state.
  Preview->BtnCloseClick();
  EXPECT_FALSE(Preview->get_visible());
  ShowPreviewForm();
  EXPECT_EQ(FrmPreview, Preview);
  EXPECT_TRUE(Preview->get_visible());
  Preview->close();
  EXPECT_FALSE(Preview->get_visible());
  EXPECT_EQ(FrmPreview, Preview);
  ShowPreviewForm();
  EXPECT_TRUE(Preview->get_visible());
  EXPECT_EQ(Hint(), "kept");
}

// --- report pages ----------------------------------------------------------------------------

class ReportRows : public PreviewTest, public testing::WithParamInterface<int> {};

// Runs once for each list length given below. The pictures are not served by this test, so it
// checks the markup built from the list, not loaded images.
TEST_P(ReportRows, ThePictureReportShowsEveryEntryFourToARow) {
  const int N = GetParam();
  std::vector<std::string> Pictures;
  for (int I = 0; I < N; ++I) Pictures.push_back(Url("/pics/p" + std::to_string(I) + ".png"));
  SetLists(Pictures);
  ShowReport(rPictures);
  const std::string Body = Preview->WebBrowser1.BodyOuterHtml();
  // Four entries fill a row and a started row counts whole: 1 entry gives (1+3)/4 = 1 row, 5
  // entries give (5+3)/4 = 2. An empty list still has one row, which holds the "no pictures" text.
  // The counts below add 1 for the row above the entries, so 5 entries make 3 rows in total.
  const int Rows = N == 0 ? 1 : (N + 3) / 4;
  EXPECT_EQ(Count(Body, "<tr>"), 1 + Rows) << Body;
  EXPECT_EQ(Count(Body, "</tr>"), 1 + Rows);
  EXPECT_EQ(Count(Body, "图片提取"), 1);
  EXPECT_EQ(Count(Body, "没有任何图片。"), N == 0 ? 1 : 0);
  EXPECT_EQ(Count(Body, "保存本图片"), N);
  // Each cell gives the click its entry back, from the picture and from its save link.
  for (int I = 0; I < N; ++I) {
    EXPECT_EQ(ElementAt("img", I).GetAttribute("src"), Pictures[I]);
    EXPECT_EQ(ElementAt("img", I).GetAttribute("alt"), "alt " + std::to_string(I));
    EXPECT_EQ(ElementAt("a.moreintro", I).GetAttribute("href"), Pictures[I]);
  }
  // The template's style sheet came with it.
  EXPECT_NE(Preview->WebBrowser1.RootOuterHtml().find("td.yemei"), std::string::npos);
  EXPECT_EQ(Preview->WebBrowser1.LocationURL(), "about:blank");
}

// The three lengths cover the empty report, a single unfilled row, and a fifth entry that has to
// start a second row.
INSTANTIATE_TEST_SUITE_P(Entries, ReportRows, testing::Values(0, 1, 5));

TEST_F(PreviewTest, TheFlashAndOtherReportsShowTheirLists) {
  SetLists({}, {Url("/flash/a.swf")}, {Url("/files/doc.pdf"), Url("/files/b.zip")});
  ShowReport(rFlash);
  std::string Body = Preview->WebBrowser1.BodyOuterHtml();
  EXPECT_EQ(Count(Body, "保存本Flash"), 1);
  EXPECT_EQ(ElementAt("embed").GetAttribute("src"), Url("/flash/a.swf"));
  // Link 0 is the one the movie itself stands in; link 1 is the save link beside it, whose address
  // the click handler will read.
  EXPECT_EQ(ElementAt("a", 1).GetAttribute("href"), Url("/flash/a.swf"));

  ShowReport(rOther);
  Body = Preview->WebBrowser1.BodyOuterHtml();
  EXPECT_EQ(Count(Body, "<tr>"), 2);
  EXPECT_EQ(ElementAt("a", 0).GetAttribute("href"), Url("/files/doc.pdf"));
  EXPECT_EQ(ElementAt("a", 1).GetAttribute("target"), "_blank");
  EXPECT_EQ(Preview->WebBrowser1.BodyInnerText().find(Url("/files/b.zip")) != std::string::npos,
            true);
}

TEST_F(PreviewTest, AReportStartedDuringAnotherReportsWaitIsReplacedByIt) {
  SetLists({Url("/pics/a.png")}, {Url("/flash/a.swf")});
  // Runs inside the picture report's wait for its blank page.
  bool FlashBuilt = false;
  // Queued before ShowReport, this runs as soon as the picture report turns the main loop while
  // waiting. The whole Flash report is then built inside that wait, and the picture report loads
  // its own page over it afterwards.
  Glib::signal_idle().connect_once([&] {
    Main->BuildFlashPage(Preview->WebBrowser1);
    FlashBuilt = true;
  });
  ShowReport(rPictures);
  // Without this check the next one would also pass if the nested report had never been built. The
  // flag is set after BuildFlashPage returns, so it proves the nested build ran to its end.
  EXPECT_TRUE(FlashBuilt);
  EXPECT_EQ(Preview->WebBrowser1.BodyInnerText().find("Flash提取"), std::string::npos);
}

// --- click to save ---------------------------------------------------------------------------

TEST_F(PreviewTest, AClickOnAPictureOrItsSaveLinkSavesItIntoTheResourceFolder) {
  const std::string A = ServePicture("/pics/a.png", 1);
  const std::string B = ServePicture("/pics/sub/b.png", 2);
  SetLists({Url("/pics/a.png"), Url("/pics/sub/b.png")});
  ShowReport(rPictures);

  // DeliverClick returns after the save has finished, since the save runs the main loop itself
  // until the download ends. The file, hint and message can therefore be checked at once, with no
  // WaitFor.
  Preview->WebBrowser1.DeliverClick(ElementAt("img", 0));
  EXPECT_EQ(ReadFile(PicFolder + "/a.png"), A);
  EXPECT_EQ(Hint(), "已保存到" + PicFolder + "/a.png");
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{"已保存到" + PicFolder + "/a.png"});
  EXPECT_EQ(SavedListItems(), std::vector<std::string>{"a.png"});
  EXPECT_EQ(Preview->FSavePath, PicFolder);
  EXPECT_EQ(Preview->FDownloader, nullptr);
  // The bar shows the last report of the download: all of it.
  EXPECT_EQ(Preview->ProgressBar1.Max(), static_cast<int>(A.size()));
  EXPECT_EQ(Preview->ProgressBar1.Position(), static_cast<int>(A.size()));

  Preview->WebBrowser1.DeliverClick(ElementAt("a.moreintro", 1));
  EXPECT_EQ(ReadFile(PicFolder + "/b.png"), B);
  EXPECT_EQ(Hint(), "已保存到" + PicFolder + "/b.png");
  ASSERT_EQ(Driver.Messages.size(), 2u);
  EXPECT_EQ(Driver.Messages[1], "已保存到" + PicFolder + "/b.png");
  // Sorted before comparing, so the test does not depend on the order in which the saved list
  // shows its files.
  std::vector<std::string> Items = SavedListItems();
  std::sort(Items.begin(), Items.end());
  EXPECT_EQ(Items, (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(PreviewTest, TheResourceFolderIsTheMainWindowsFieldAsItStandsAtTheClick) {
  ShowReport(rPictures);
  ServePicture("/pics/a.png", 1);
  const std::string Other = Dir / "other";
  fs::create_directories(Other);
  // Changed after the report is shown and before the click. The save must read the field at the
  // click; a folder remembered when the report was built would put the file into PicFolder.
  Main->EdtPicPath->set_text(Other);
  Deliver("IMG", {{"src", Url("/pics/a.png")}});
  EXPECT_TRUE(fs::exists(Other + "/a.png"));
  EXPECT_FALSE(fs::exists(PicFolder + "/a.png"));
  EXPECT_EQ(Preview->FSavePath, Other);
}

// One click that must not save anything. Path is both served and used as the address in Attribute;
// an empty Path stands for an attribute holding two spaces. Label becomes part of the test's name,
// so it has to be unique and made of letters, digits or underscores.
struct TSkipCase {
  const char* Label;
  const char* Tag;
  const char* Attribute;
  const char* Path;
  bool Refreshed;  // the saved list is refreshed after the click
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case;
// otherwise it would dump the struct's bytes.
void PrintTo(const TSkipCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class ClickSkip : public PreviewTest, public testing::WithParamInterface<TSkipCase> {};

// The path is really served, so a wrongly started download would succeed and show up as a request,
// a file, a new hint and a message. The refresh is observed through late.txt, written after the
// list was last filled: it appears in the list only if the click refreshed it.
TEST_P(ClickSkip, DownloadsNothingAndShowsNothing) {
  const TSkipCase& C = GetParam();
  ShowReport(rPictures);
  Serve(C.Path, "content");
  Preview->PnlHint->set_text("earlier");
  // A file that only a refresh of the saved list shows.
  qeltest::WriteFile(PicFolder + "/late.txt", "x");
  ASSERT_TRUE(SavedListItems().empty());
  // For the BlankAddress case this passes two spaces, so the address is present but has nothing in
  // it once trimmed.
  Deliver(C.Tag, {{C.Attribute, *C.Path ? Url(C.Path) : std::string("  ")}});
  EXPECT_EQ(AllRequests(), 0);
  EXPECT_EQ(Names(PicFolder), std::set<std::string>{"late.txt"});
  EXPECT_EQ(Hint(), "earlier");
  EXPECT_TRUE(Driver.Messages.empty());
  EXPECT_EQ(SavedListItems(),
            C.Refreshed ? std::vector<std::string>{"late.txt"} : std::vector<std::string>{});
}

// Page addresses are dropped before the refresh, archives and programs after it, hence the
// differing flags. The page test looks at the whole address in either letter case: "x.HTM" in a
// query counts, and so does "view.php" in the middle of a path that ends in "p.png". The lowercase
// "a" tag is treated as a link like "A".
INSTANTIATE_TEST_SUITE_P(
    Cases, ClickSkip,
    testing::Values(
        TSkipCase{"PageLink", "A", "href", "/files/index.html", false},
        TSkipCase{"PageInQuery", "A", "href", "/files/get?from=x.HTM", false},
        TSkipCase{"PagePicture", "IMG", "src", "/files/view.php/p.png", false},
        TSkipCase{"ArchiveLink", "A", "href", "/files/a.zip", true},
        TSkipCase{"ProgramLink", "a", "href", "/files/SETUP.EXE", true},
        TSkipCase{"ArchiveInCapitals", "A", "href", "/files/a.TAR", true},
        TSkipCase{"NeitherLinkNorPicture", "EMBED", "src", "/flash/a.swf", false},
        TSkipCase{"LinkWithoutAddress", "A", "name", "/files/a.png", false},
        TSkipCase{"BlankAddress", "A", "href", "", false},
        // An address ending in "/" has no file name: the save fails, the list is refreshed.
        TSkipCase{"NoFileName", "A", "href", "/files/dir/", true}),
    [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(PreviewTest, AFailedDownloadLeavesNoFileAndTheHintAsItWas) {
  ShowReport(rPictures);
  ServePicture("/pics/ok.png", 1);
  Deliver("IMG", {{"src", Url("/pics/ok.png")}});
  ASSERT_EQ(Hint(), "已保存到" + PicFolder + "/ok.png");
  // SaveResource is called directly here and takes its target folder from FSavePath, which a
  // delivered click would set from the main window's field.
  Preview->FSavePath = PicFolder;
  Preview->SaveResource(Url("/pics/missing.png"), true);
  Deliver("IMG", {{"src", Url("/elsewhere/gone.png")}});
  EXPECT_EQ(Requests("/pics/missing.png"), 1);
  EXPECT_EQ(Requests("/elsewhere/gone.png"), 1);
  EXPECT_EQ(Names(PicFolder), std::set<std::string>{"ok.png"});
  EXPECT_EQ(Hint(), "已保存到" + PicFolder + "/ok.png");
  // The single message is that of the successful ok.png save at the start; neither failed download
  // added one, and the hint still names ok.png.
  EXPECT_EQ(Driver.Messages.size(), 1u);
  EXPECT_EQ(Preview->FDownloader, nullptr);
  // A folder that does not exist fails the same way.
  Preview->FSavePath = PicFolder + "/none";
  Preview->SaveResource(Url("/pics/ok.png"), true);
  EXPECT_FALSE(fs::exists(PicFolder + "/none"));
  EXPECT_EQ(Driver.Messages.size(), 1u);
}

TEST_F(PreviewTest, AConnectionDroppedHalfWayLeavesTheExistingFileAsItWas) {
  ShowReport(rPictures);
  // The header promises 100000 bytes and 30000 are sent, so the end of the connection is a broken
  // transfer, not a short but complete file.
  qeltest::TRawServer Raw([](qeltest::TRawServer&, int Fd) {
    qeltest::TRawServer::SendAll(Fd,
                                 "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                 "Content-Length: 100000\r\n\r\n" +
                                     std::string(30000, 'p'));
  });
  qeltest::WriteFile(PicFolder + "/drop.png", "the old picture");
  Preview->PnlHint->set_text("earlier");
  Deliver("IMG", {{"src", Raw.Url("/pics/drop.png")}});
  EXPECT_EQ(Raw.Requests(), 1);
  // The old content survives only if the incoming bytes are kept apart from the target file until
  // the download is complete. Writing straight into drop.png would leave 30000 bytes of 'p'.
  EXPECT_EQ(ReadFile(PicFolder + "/drop.png"), "the old picture");
  EXPECT_EQ(Names(PicFolder), std::set<std::string>{"drop.png"});
  EXPECT_EQ(Hint(), "earlier");
  EXPECT_TRUE(Driver.Messages.empty());
}

TEST_F(PreviewTest, AStalledServerGivesUpWhileTheWindowStaysLive) {
  ShowReport(rPictures);
  // Sends 1000 of the promised 100000 bytes and then holds the connection open, so the client sees
  // neither more data nor an end and has to give up by its own stall timeout.
  qeltest::TRawServer Raw([](qeltest::TRawServer& S, int Fd) {
    qeltest::TRawServer::SendAll(Fd,
                                 "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                 "Content-Length: 100000\r\n\r\n" +
                                     std::string(1000, 'p'));
    S.WaitForEnd(Fd);
  });
  Preview->StallTimeoutSec = 1;
  // A GUI timer, and a GUI event that comes in while the save waits.
  qeltest::TTicker Ticker(10);
  bool Handled = false;
  // Must be set up before Deliver, which does not return until the save has given up. The action
  // runs from the main loop in the meantime, and a non-null FDownloader shows that the save was
  // still under way then.
  RunWhen([&] { return Raw.Requests() == 1; }, [&] { Handled = Preview->FDownloader != nullptr; });
  Deliver("IMG", {{"src", Raw.Url("/stall.png")}});
  EXPECT_TRUE(Handled);
  EXPECT_GE(Ticker.Ticks(), 30);  // a second of 10 ms ticks, less the pauses
  EXPECT_TRUE(Names(PicFolder).empty());
  EXPECT_TRUE(Driver.Messages.empty());
  EXPECT_EQ(Preview->FDownloader, nullptr);
}

// Calls the progress handler directly, with no transfer behind Sender, to check how 64-bit byte
// counts are fitted to the bar's int range.
TEST_F(PreviewTest, TheBarTakesByteCountsBeyondItsRange) {
  TDownLoadURL Sender;
  bool Cancel = false;
  const uint64_t GiB = 1ull << 30;
  Preview->DownloadProgress(Sender, 3 * GiB, 6 * GiB, dsEndDownloadData, "", Cancel);
  EXPECT_FALSE(Cancel);
  // 6 GiB does not fit an int, so both counts must be scaled down together. Dividing by 4, for
  // example, gives a maximum of 1610612736 and a position of 805306368: above INT_MAX / 2 and
  // still exactly half full. The lower bound rules out a scaling that throws away more precision
  // than needed.
  EXPECT_GT(Preview->ProgressBar1.Max(), INT_MAX / 2);
  EXPECT_EQ(Preview->ProgressBar1.Position() * 2, Preview->ProgressBar1.Max());
  // Size not known yet.
  Preview->DownloadProgress(Sender, 5000, 0, dsDownloadingData, "", Cancel);
  // With a total of 0 the bar is reset to empty, although 5000 bytes have arrived; the earlier
  // scaled maximum must not linger.
  EXPECT_EQ(Preview->ProgressBar1.Max(), 0);
  EXPECT_EQ(Preview->ProgressBar1.Position(), 0);
  Preview->DownloadProgress(Sender, 10, 40, dsBeginDownloadData, "", Cancel);
  // Counts that fit are passed on unchanged, which also shows that no scale is carried over from
  // the large download.
  EXPECT_EQ(Preview->ProgressBar1.Max(), 40);
  EXPECT_EQ(Preview->ProgressBar1.Position(), 10);
}

// A save started during another save's download runs inside it to its end; the outer one then
// goes on, into its own folder.
TEST_F(PreviewTest, ASaveDuringASaveAllRunsNestedAndTheSaveAllKeepsItsFolder) {
  ShowReport(rPictures);
  const std::string A = ServePicture("/hold/a.png", 1);
  const std::string B = ServePicture("/pics/b.png", 2);
  const std::string C = ServePicture("/pics/c.png", 3);
  SetLists({Url("/hold/a.png"), Url("/pics/b.png")});
  SaveAllPictures = true;
  const std::string Chosen = Dir / "chosen";
  fs::create_directories(Chosen);

  // The downloaders live only while their saves run: compared while the outer one runs.
  bool OuterRan = false;
  bool OuterBack = false;
  // The server holds a.png until Release, so the action runs while the outer download is certainly
  // unfinished. Release comes last: called before the inner click, it could let the outer save end
  // first and leave nothing to nest in.
  RunWhen([&] { return Held(); },
          [&] {
            TDownLoadURL* const Outer = Preview->FDownloader;
            OuterRan = Outer != nullptr;
            Deliver("IMG", {{"src", Url("/pics/c.png")}});
            // The inner save puts its own downloader into FDownloader and must put the outer one
            // back when it ends. The pointers are compared here because Outer is no longer valid
            // once SaveAllResources moves on.
            OuterBack = Preview->FDownloader == Outer;
            Release();
          });
  Preview->FSavePath = Chosen;
  // The inner click sets FSavePath to the resource folder, as a click always does in these tests.
  // b.png is fetched after that, so it reaches the chosen folder only if the save-all keeps its
  // own copy of the path from the start.
  Preview->SaveAllResources();

  ASSERT_TRUE(OuterRan);
  EXPECT_TRUE(OuterBack);
  EXPECT_EQ(Preview->FDownloader, nullptr);
  // The inner save went to the resource folder, with its message; the save-all to its folder.
  EXPECT_EQ(ReadFile(PicFolder + "/c.png"), C);
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{"已保存到" + PicFolder + "/c.png"});
  EXPECT_EQ(ReadFile(Chosen + "/a.png"), A);
  EXPECT_EQ(ReadFile(Chosen + "/b.png"), B);
  EXPECT_EQ(Names(PicFolder), std::set<std::string>{"c.png"});
  EXPECT_EQ(Hint(), "已保存到" + Chosen + "/b.png");
}

// --- save all --------------------------------------------------------------------------------

TEST_F(PreviewTest, SaveAllSavesThePictureListIntoTheResourceFolder) {
  const std::string A = ServePicture("/pics/a.png", 1);
  const std::string B = ServePicture("/pics/x/b.png", 2);
  ServePicture("/pics/page.html", 3);
  ServePicture("/pics/a.zip", 4);
  // The list mixes two good pictures with a page, an archive and a missing file. The page and
  // archive are served, so their zero request counts show they were skipped by address, while the
  // missing picture is asked for once and passed over.
  SetLists({Url("/pics/a.png"), Url("/pics/page.html"), Url("/pics/x/b.png"), Url("/pics/a.zip"),
            Url("/pics/missing.png")},
           {Url("/flash/not-this.swf")});
  SaveAllPictures = true;
  qeltest::Click(*Preview->BtnSaveAll);
  EXPECT_EQ(ReadFile(PicFolder + "/a.png"), A);
  EXPECT_EQ(ReadFile(PicFolder + "/b.png"), B);
  EXPECT_EQ(Names(PicFolder), (std::set<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(Requests("/pics/page.html"), 0);
  EXPECT_EQ(Requests("/pics/a.zip"), 0);
  EXPECT_EQ(Requests("/pics/missing.png"), 1);
  EXPECT_EQ(Requests("/flash/not-this.swf"), 0);
  // The last successful file, no message box, the list refreshed.
  EXPECT_EQ(Hint(), "已保存到" + PicFolder + "/b.png");
  EXPECT_TRUE(Driver.Messages.empty());
  std::vector<std::string> Items = SavedListItems();
  std::sort(Items.begin(), Items.end());
  EXPECT_EQ(Items, (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(PreviewTest, SaveAllTakesTheFlashListUntilAnExtractionPicksPictures) {
  Serve("/flash/a.swf", "movie a");
  Serve("/flash/b.swf", "movie b");
  ServePicture("/pics/p.png", 1);
  SetLists({Url("/pics/p.png")}, {Url("/flash/a.swf"), Url("/flash/b.swf")});
  // The flag decides which of the two lists a save-all takes, and this test relies on it being
  // false at the start.
  ASSERT_FALSE(SaveAllPictures);
  Preview->BtnSaveAllClick();
  EXPECT_EQ(ReadFile(PicFolder + "/a.swf"), "movie a");
  EXPECT_EQ(ReadFile(PicFolder + "/b.swf"), "movie b");
  EXPECT_EQ(Requests("/pics/p.png"), 0);
  EXPECT_EQ(Hint(), "已保存到" + PicFolder + "/b.swf");
}

TEST_F(PreviewTest, EntriesWithTheSameLastSegmentEndInOneFileOfTheLater) {
  ServePicture("/pics/one/same.png", 1);
  const std::string Later = ServePicture("/pics/two/same.png", 2);
  // File names come from the last path segment alone, so both entries map to same.png. List order
  // decides: the second download replaces the first file, with no renaming and no question.
  SetLists({Url("/pics/one/same.png"), Url("/pics/two/same.png")});
  SaveAllPictures = true;
  Preview->BtnSaveAllClick();
  EXPECT_EQ(Names(PicFolder), std::set<std::string>{"same.png"});
  EXPECT_EQ(ReadFile(PicFolder + "/same.png"), Later);
  // The bar ends with the last download's progress.
  EXPECT_EQ(Preview->ProgressBar1.Max(), static_cast<int>(Later.size()));
  EXPECT_EQ(Preview->ProgressBar1.Position(), static_cast<int>(Later.size()));
}

TEST_F(PreviewTest, SaveAllOfAnEmptyListOrIntoAMissingFolderSavesNothingQuietly) {
  qeltest::WriteFile(PicFolder + "/late.txt", "x");
  SetLists({});
  SaveAllPictures = true;
  Preview->BtnSaveAllClick();
  // late.txt shows that the list is refreshed even when there was nothing to save.
  EXPECT_EQ(SavedListItems(), std::vector<std::string>{"late.txt"});

  ServePicture("/pics/a.png", 1);
  SetLists({Url("/pics/a.png")});
  Preview->FSavePath = Dir / "missing";
  // Called directly with FSavePath set, because the button's command saves into the resource
  // folder, which exists.
  Preview->SaveAllResources();
  EXPECT_FALSE(fs::exists(Dir / "missing"));
  EXPECT_EQ(Hint(), "");
  EXPECT_TRUE(Driver.Messages.empty());
}

TEST_F(PreviewTest, ClosingDuringASaveAllHidesAtOnceAndTheSaveAllRunsToItsEnd) {
  const std::string A = ServePicture("/hold/a.png", 1);
  const std::string B = ServePicture("/pics/b.png", 2);
  SetLists({Url("/hold/a.png"), Url("/pics/b.png")});
  SaveAllPictures = true;
  bool HiddenDuringSave = false;
  RunWhen([&] { return Held(); },
          [&] {
            Preview->BtnCloseClick();
            // Both facts are recorded inside the action, since by the time BtnSaveAllClick returns
            // the downloader is gone. Closing must merely hide the window: the running save-all
            // still uses it, and b.png is fetched after the close.
            HiddenDuringSave = !Preview->get_visible() && Preview->FDownloader != nullptr;
            Release();
          });
  Preview->BtnSaveAllClick();
  EXPECT_TRUE(HiddenDuringSave);
  EXPECT_FALSE(Preview->get_visible());
  EXPECT_EQ(ReadFile(PicFolder + "/a.png"), A);
  EXPECT_EQ(ReadFile(PicFolder + "/b.png"), B);
  EXPECT_EQ(Names(PicFolder), (std::set<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(SavedListItems().size(), 2u);
}

// --- save all as, the tip label --------------------------------------------------------------

TEST_F(PreviewTest, SaveAllAsCancelledDoesNothingAtAll) {
  ServePicture("/pics/a.png", 1);
  SetLists({Url("/pics/a.png")});
  SaveAllPictures = true;
  const std::string Remembered = DefaultSavePath;
  // Queued before the click because the command stays in the folder chooser until it is answered;
  // the driver runs this action when that window is up.
  Driver.Then([](Gtk::Window& W) {
    EXPECT_EQ(&W, FrmDirSelect);
    qeltest::Click(*FrmDirSelect->BtnCancel);
  });
  qeltest::Click(*Preview->BtnSaveAllAs);
  EXPECT_TRUE(Driver.AllActionsRun());
  EXPECT_EQ(AllRequests(), 0);
  EXPECT_EQ(DefaultSavePath, Remembered);
  EXPECT_EQ(Preview->FSavePath, "");
  EXPECT_EQ(Hint(), "");
  // Nothing was opened before the marker.
  const auto Records = qeltest::ShellRecordsUpTo("http://marker.invalid/after");
  EXPECT_EQ(Records, (std::vector<qeltest::TShellRecord>{{"http://marker.invalid/after"}}));
}

TEST_F(PreviewTest, SaveAllAsSavesIntoTheChosenFolderRemembersItAndOpensIt) {
  const std::string A = ServePicture("/pics/a.png", 1);
  SetLists({Url("/pics/a.png")});
  SaveAllPictures = true;
  const std::string Remembered = Dir / "remembered";
  const std::string Chosen = Dir / "chosen folder";
  fs::create_directories(Remembered);
  fs::create_directories(Chosen);
  DefaultSavePath = Remembered;
  // The remembered folder is preset when the chooser is first made, so the Preset check below
  // holds only if no chooser exists yet.
  ASSERT_EQ(FrmDirSelect, nullptr);
  std::string Preset;
  // FrmDirSelect is read inside the action, not before: it is still null when the action is
  // queued. The preset is taken before SetPath replaces it.
  Driver.Then([&](Gtk::Window&) {
    Preset = FrmDirSelect->ShellTreeView1->Path();
    FrmDirSelect->ShellTreeView1->SetPath(Chosen);
    qeltest::Click(*FrmDirSelect->BtnConfirm);
  });
  Preview->BtnSaveAllAsClick();
  EXPECT_EQ(Preset, Remembered);  // made by this command: preset to the remembered folder
  EXPECT_EQ(ReadFile(Chosen + "/a.png"), A);
  EXPECT_FALSE(fs::exists(PicFolder + "/a.png"));
  EXPECT_EQ(DefaultSavePath, Chosen);
  EXPECT_EQ(Preview->FSavePath, Chosen);
  EXPECT_EQ(Hint(), "已保存到" + Chosen + "/a.png");
  EXPECT_TRUE(Driver.Messages.empty());
  EXPECT_EQ(qeltest::WaitForShellRecords(1), (std::vector<qeltest::TShellRecord>{{Chosen}}));

  // The chooser is kept and opens where it was left, whatever is remembered now; an empty list
  // still opens the folder.
  qeltest::ClearShellRecords();
  SetLists({});
  DefaultSavePath = Remembered;
  Driver.Then([&](Gtk::Window&) {
    Preset = FrmDirSelect->ShellTreeView1->Path();
    qeltest::Click(*FrmDirSelect->BtnConfirm);
  });
  Preview->BtnSaveAllAsClick();
  // DefaultSavePath was set back to the remembered folder, so finding the chosen one here shows
  // that the existing chooser was reused without a new preset. Confirming then stores its folder
  // again, though no file was saved.
  EXPECT_EQ(Preset, Chosen);
  EXPECT_EQ(DefaultSavePath, Chosen);
  EXPECT_EQ(qeltest::WaitForShellRecords(1), (std::vector<qeltest::TShellRecord>{{Chosen}}));
}

TEST_F(PreviewTest, ARememberedFolderThatIsGoneStillOpensTheChooser) {
  DefaultSavePath = Dir / "gone";
  std::string Preset = "unset";
  Driver.Then([&](Gtk::Window&) {
    Preset = FrmDirSelect->ShellTreeView1->Path();
    qeltest::Click(*FrmDirSelect->BtnCancel);
  });
  Preview->BtnSaveAllAsClick();
  // Preset starts as "unset", which also differs from the missing folder, so the next check means
  // something only if the chooser really opened and the action ran.
  EXPECT_TRUE(Driver.AllActionsRun());
  EXPECT_NE(Preset, Dir / "gone");
  // Cancelling leaves the remembered folder untouched even though it does not exist; the chooser's
  // substitute is not stored.
  EXPECT_EQ(DefaultSavePath, Dir / "gone");
}

TEST_F(PreviewTest, TheTipOpensTheQuestionsPageOnTheMakersSite) {
  Preview->LblOpenHelpClick();
  // The expected address is the site's default, which holds because main clears QELZARNIK_SITE
  // before the tests run.
  EXPECT_EQ(qeltest::WaitForShellRecords(1),
            (std::vector<qeltest::TShellRecord>{{"http://www.example.com/FAQ/FAQ5.asp"}}));
}

}  // namespace
