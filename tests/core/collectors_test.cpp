/*
 * Runs the collectors for pictures, Flash movies, style sheets, frames and links against a made-up
 * page and network, and compares the lists they fill, the calls they make and the files they save.
 * The collectors file their finds in the global WebPageDoc, so the fixture creates its lists
 * before each test and frees them afterwards. TFakeHost stands for the page and the network at
 * once and logs calls in order, which lets a test check sequence as well as result. Its log and
 * step count grow over all runs within one test unless the test clears them.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Collectors.h"
#include "PageScanners.h"
#include "WebPageDoc.h"

namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

// Lowers A to Z and leaves every other byte alone, so text in GBK or UTF-8 keeps its characters
// whatever the locale.
std::string LowerAsciiCopy(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return S;
}

V Lines(const TStringList& L) {
  return {L.begin(), L.end()};
}
// Dereferences the list, so call it only while the resource lists exist; after FreeResourceLists
// test the pointer itself.
V Lines(const std::unique_ptr<TStringList>& L) {
  return Lines(*L);
}
V Lines(const std::unique_ptr<TResourceList>& L) {
  return Lines(*L);
}

const std::string kPage = "http://host/dir/page.html";

// The page, the network and the window as the collectors see them: a document, frames fetched from
// a table of pages, downloads written from a table of bodies into real files, and a log of every
// call that has an effect the user sees.
class TFakeHost : public TPageSource, public TFetcher {
 public:
  std::string Html;
  std::string Location = kPage;
  bool DocumentFails = false;
  V Frames;
  bool FramesFail = false;
  std::map<std::string, std::string> Pages;         // frame address -> HTML
  // An address without an entry here makes the download fail, after the call has been logged.
  std::map<std::string, std::string> Bodies;        // download address -> file body
  std::map<std::string, std::string> ContentTypes;  // download address -> Content-Type
  std::string PicPath;
  V Links;
  // Zero-based indexes into Links whose reading throws; the other links still answer.
  std::set<int> BadLinks;
  bool LinksFail = false;
  int FailAtStep = 0;                // the step (1-based) that throws; 0: none
  std::function<void()> DuringWait;  // runs inside each download and link read, as a nested run

  // Counts a throwing step too, so a run that fails at step 3 leaves 3 here.
  int Steps = 0;
  V Log;

  std::string DocumentHtml() override {
    if (DocumentFails) throw std::runtime_error("no document");
    return Html;
  }
  std::string LocationUrl() override { return Location; }
  // Logs before it may throw, so a test can tell a listing that failed from one that was never
  // asked for.
  TStringList FrameUrls() override {
    Log.push_back("frames");
    if (FramesFail) throw std::runtime_error("frames");
    TStringList L;
    for (const auto& F : Frames) L.Add(F);
    return L;
  }
  std::string FetchFrameHtml(const std::string& Url) override {
    Log.push_back("fetch " + Url);
    auto It = Pages.find(Url);
    if (It == Pages.end()) throw std::runtime_error("404");
    return It->second;
  }
  // The order matters: the call is logged first, then the nested run takes place, and the body is
  // looked up before the file is opened. An unknown address therefore leaves a log entry but no
  // file.
  std::string DownloadFile(const std::string& Url, const std::string& FileName) override {
    Log.push_back("download " + Url + " > " + FileName);
    if (DuringWait) DuringWait();
    auto It = Bodies.find(Url);
    if (It == Bodies.end()) throw std::runtime_error("404");
    // Binary mode keeps CR LF as served, and truncation lets a second download of the same name
    // replace the first.
    std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
    Out << It->second;
    if (!Out) throw std::runtime_error("write");
    auto Type = ContentTypes.find(Url);
    // An empty string stands for an answer without a Content-Type.
    return Type == ContentTypes.end() ? std::string() : Type->second;
  }
  std::string PicPathText() { return PicPath; }
  void StepProgress() {
    ++Steps;
    Log.push_back("step");
    if (Steps == FailAtStep) throw std::runtime_error("step");
  }
  void RefreshSavedList() { Log.push_back("refresh"); }
  void ShowMessage(const std::string& Text) { Log.push_back("message " + Text); }
  int LinkCount() override {
    if (LinksFail) throw std::runtime_error("no links");
    return static_cast<int>(Links.size());
  }
  std::string LinkTarget(int Index) override {
    // The nested run comes before the link is read, so the lists may already be gone when the
    // collector gets its answer.
    if (DuringWait) DuringWait();
    if (BadLinks.count(Index)) throw std::runtime_error("link");
    return Links.at(static_cast<size_t>(Index));
  }

  // One run over this page, this network and this window.
  TCollectorRun Run() {
    // The host is passed twice, once as page source and once as fetcher. The folder is read at
    // this moment, so set PicPath before calling Run; the two callbacks hold a pointer to the
    // host, which must outlive the run.
    return {WebPageDoc,
            *this,
            *this,
            PicPathText(),
            [this] { StepProgress(); },
            [this] { RefreshSavedList(); }};
  }
  // The window shows the message of the style-sheet kind, when there is one.
  void ShowMessageOf(const std::string& Text) {
    if (!Text.empty()) ShowMessage(Text);
  }

  // The log without the progress steps.
  V Calls() const {
    // Leaves out "step" entries so that call tests need not know where the progress bar moves;
    // tests that care about that compare Log itself.
    V R;
    for (const auto& L : Log)
      if (L != "step") R.push_back(L);
    return R;
  }
};

// Fresh resource lists and a temporary resource folder for each test.
class CollectorsTest : public testing::Test {
 protected:
  void SetUp() override {
    CreateResourceLists();
    // mkdtemp replaces the six X's in place, hence the writable buffer passed through data().
    std::string Templ = (fs::temp_directory_path() / "qel-collect-XXXXXX").string();
    ASSERT_NE(mkdtemp(Templ.data()), nullptr);
    FTemp = Templ;
    // The folder is named but not created: a download has to create it, and SavedNames reads it as
    // empty until then.
    Host.PicPath = (FTemp / "pics").string();
  }
  // Some tests have already freed the lists, so this may be a second call to FreeResourceLists.
  // The error code keeps a failed removal from throwing out of the teardown.
  void TearDown() override {
    FreeResourceLists();
    std::error_code Ec;
    fs::remove_all(FTemp, Ec);
  }
  static std::string ReadFile(const fs::path& P) {
    std::ifstream In(P, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  }
  // The names of the files in the resource folder.
  std::set<std::string> SavedNames() const { return NamesIn(Host.PicPath); }
  // With an error code, a folder that is missing or is no folder yields no entries instead of an
  // exception, so the result is an empty set.
  static std::set<std::string> NamesIn(const fs::path& Folder) {
    std::set<std::string> R;
    std::error_code Ec;
    for (const auto& E : fs::directory_iterator(Folder, Ec)) R.insert(E.path().filename());
    return R;
  }
  fs::path FTemp;
  TFakeHost Host;
  // Counts steps of collectors that are handed CountStep directly. Those started through
  // Host.Run() count in Host.Steps instead.
  int FSteps = 0;
  TStepProc CountStep = [this] { ++FSteps; };
};

// ---- Pictures in an HTML text ----------------------------------------------------------------

struct TPictureCase {
  const char* Name;
  std::string Html;
  // In the order of filing, which follows the extension searched for and not the place in the
  // text.
  V Pictures;
};

void PrintTo(const TPictureCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// CollectorsTest is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class PicturesFromHtmlTest : public CollectorsTest,
                             public testing::WithParamInterface<TPictureCase> {};

// The bar moves twice before the search results begin and once for each of the eleven extensions,
// 2 + 11 = 13, whether or not anything is found.
TEST_P(PicturesFromHtmlTest, FilesByExtensionIntoBothListsInThirteenSteps) {
  const auto& C = GetParam();
  CollectPicturesFromHtml(C.Html, kPage, CountStep);
  EXPECT_EQ(Lines(WebPageDoc.PictureList), C.Pictures);
  EXPECT_EQ(Lines(WebPageDoc.PictureAltList), C.Pictures);
  EXPECT_EQ(FSteps, 13);
}

// In the first case ".gif" is searched before ".png", so a.gif precedes b.png although it stands
// behind it in the text; "A.GIF" differs from a.gif only in case and is dropped. Repeats are
// judged on the resolved address, which is why a relative and an absolute form of one picture
// count as one. The form found first keeps its capitals.
INSTANTIATE_TEST_SUITE_P(
    Table, PicturesFromHtmlTest,
    testing::Values(
        TPictureCase{"FirstFormOfEachAddressByExtension",
                     "src='b.png' src='a.gif' src='A.GIF'",
                     {"http://host/dir/a.gif", "http://host/dir/b.png"}},
        TPictureCase{"NoPicture", "<p>nothing to see. really.</p>", {}},
        TPictureCase{"EmptyText", "", {}},
        TPictureCase{"ElevenExtensionsInListOrder",
                     "x.wmf x.EMF x.svg x.psd x.tiff x.bmp x.ico x.jpeg x.jpg x.png x.gif",
                     {"http://host/dir/x.gif", "http://host/dir/x.png", "http://host/dir/x.jpg",
                      "http://host/dir/x.jpeg", "http://host/dir/x.ico", "http://host/dir/x.bmp",
                      "http://host/dir/x.tiff", "http://host/dir/x.psd", "http://host/dir/x.svg",
                      "http://host/dir/x.EMF", "http://host/dir/x.wmf"}},
        TPictureCase{"ParenthesisEndsAndCaseKept",
                     "style=background:url(Bg.PNG)",
                     {"http://host/dir/Bg.PNG"}},
        TPictureCase{"AddressTrimmed", "src=\"\n\tpics/a.gif\t\"", {"http://host/dir/pics/a.gif"}},
        TPictureCase{"ChineseNames",
                     "<img src=\"图片/猫.JPG\" alt=\"猫\">",
                     {"http://host/dir/图片/猫.JPG"}},
        TPictureCase{"RelativeAndAbsoluteFormsOfOneAddress",
                     "src='http://host/dir/a.gif' src=a.gif src=' HTTP://HOST/dir/a.gif'",
                     {"http://host/dir/a.gif"}},
        TPictureCase{"OtherHostsAndParents",
                     "src=../up.gif src=https://cdn/x.svg",
                     {"http://host/up.gif", "https://cdn/x.svg"}}));

TEST_F(CollectorsTest, TwoPictureRunsInARowStepThirteenTimesEach) {
  const std::string Html = "<img src=a.gif><img src=b.jpg>";
  CollectPicturesFromHtml(Html, kPage, CountStep);
  const V First = Lines(WebPageDoc.PictureList);
  // The dispatch clears the lists between runs.
  WebPageDoc.PictureList->Clear();
  // Both lists must be emptied together, since they are expected to hold the same addresses after
  // each run.
  WebPageDoc.PictureAltList->Clear();
  CollectPicturesFromHtml(Html, kPage, CountStep);
  EXPECT_EQ(FSteps, 26);
  EXPECT_EQ(Lines(WebPageDoc.PictureList), First);
  EXPECT_EQ(First, (V{"http://host/dir/a.gif", "http://host/dir/b.jpg"}));
  // Without clearing, nothing is filed twice.
  CollectPicturesFromHtml(Html, kPage, CountStep);
  // The third run steps its full thirteen, 3 * 13 = 39, although it files nothing new.
  EXPECT_EQ(FSteps, 39);
  EXPECT_EQ(Lines(WebPageDoc.PictureList), First);
  EXPECT_EQ(Lines(WebPageDoc.PictureAltList), First);
}

TEST_F(CollectorsTest, AFailingStepEndsThePictureCollectorKeepingWhatItFiled) {
  // The third step follows the ".gif" search.
  int Calls = 0;
  // The exception ends the search inside the collector and does not reach the caller; if it
  // escaped, this test would fail here.
  CollectPicturesFromHtml("a.png b.gif", kPage, [&] {
    if (++Calls == 3) throw std::runtime_error("bar gone");
  });
  EXPECT_EQ(Calls, 3);
  // The ".gif" search was finished before the step threw, so b.gif stays; ".png" was never
  // searched, so a.png is missing.
  EXPECT_EQ(Lines(WebPageDoc.PictureList), V{"http://host/dir/b.gif"});
  // No bar at all steps nothing and files everything.
  WebPageDoc.PictureList->Clear();
  WebPageDoc.PictureAltList->Clear();
  CollectPicturesFromHtml("a.png b.gif", kPage, nullptr);
  EXPECT_EQ(Lines(WebPageDoc.PictureList), (V{"http://host/dir/b.gif", "http://host/dir/a.png"}));
}

// A picture search without lists still runs through its steps, while the sheet collector ends
// before its first one. The Flash and link collectors must also return without touching the freed
// lists.
TEST_F(CollectorsTest, PicturesWithoutListsSkipEachAddressAndStillStep) {
  FreeResourceLists();
  CollectPicturesFromHtml("a.gif b.png", kPage, CountStep);
  EXPECT_EQ(FSteps, 13);
  CollectFlashFromHtml("a.swf", kPage);
  CollectDocumentLinks(Host.Run());
  CollectPicturesFromCss(Host.Run());
  EXPECT_EQ(Host.Steps, 0);
}

TEST_F(CollectorsTest, EachPictureExtensionHasItsOwnGuard) {
  std::string Html;
  // The page holds 10,001 GIF names. The search for ".gif" takes 10,000 of them, g0 to g9999, and
  // leaves out g10000; the PNG search then starts its own count and still finds last.png, so the
  // list ends with 10,001 entries.
  for (int I = 0; I < 10001; ++I) Html += " g" + std::to_string(I) + ".gif";
  Html += " last.png";
  CollectPicturesFromHtml(Html, kPage, CountStep);
  // An ASSERT, because the lines below index the list up to 10000.
  ASSERT_EQ(WebPageDoc.PictureList->Count(), 10001);
  EXPECT_EQ((*WebPageDoc.PictureList)[9999], "http://host/dir/g9999.gif");
  EXPECT_EQ((*WebPageDoc.PictureList)[10000], "http://host/dir/last.png");
  EXPECT_EQ(WebPageDoc.PictureAltList->Count(), 10001);
}

// ---- Flash movies in an HTML text ------------------------------------------------------------

struct TFlashCase {
  const char* Name;
  std::string Html;
  V Movies;
};

void PrintTo(const TFlashCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class FlashFromHtmlTest : public CollectorsTest, public testing::WithParamInterface<TFlashCase> {};

// Unlike the picture search, this one lowers the whole address, does not trim it and takes no step
// function.
TEST_P(FlashFromHtmlTest, FilesLoweredUntrimmedNonPageAddresses) {
  const auto& C = GetParam();
  CollectFlashFromHtml(C.Html, kPage);
  EXPECT_EQ(Lines(WebPageDoc.FlashList), C.Movies);
  EXPECT_EQ(WebPageDoc.PictureList->Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlashFromHtmlTest,
    testing::Values(
        TFlashCase{"ParenthesisDoesNotEndAnAddress",
                   "src=Movie.SWF?x=1 src='movie.swf' style=background:url(m2.swf)",
                   {"http://host/dir/movie.swf", "http://host/dir/background:url(m2.swf"}},
        TFlashCase{"NotTrimmed", "=\nm3.swf", {"http://host/dir/\nm3.swf"}},
        TFlashCase{"SearchGoesOnBehindTheWholeMatch",
                   "a.swf,b.swf",
                   {"http://host/dir/a.swf", "http://host/dir/,b.swf"}},
        TFlashCase{
            "AdjacentMatches", "a.swfb.swf", {"http://host/dir/a.swf", "http://host/dir/b.swf"}},
        TFlashCase{
            "PageAddressDropped", "src='http://other/get.php/a.swf' src=/show.aspx/b.swf", {}},
        TFlashCase{"EqualsSignEndsAQuery",
                   "src='http://other/get.php?f=a.swf'",
                   {"http://host/dir/a.swf"}},
        TFlashCase{"BareHostDropped", "src=http://flash.swf", {}},
        TFlashCase{"WholeAddressLowered",
                   "<embed src=\"HTTP://Cdn/Movies/Intro.SWF\">",
                   {"http://cdn/movies/intro.swf"}},
        TFlashCase{
            "ChineseNameKept", "<embed src=\"动画/片头.SWF\">", {"http://host/dir/动画/片头.swf"}},
        TFlashCase{"NoMovie", "<p>a.sw f.swg</p>", {}}));

TEST_F(CollectorsTest, FlashScanEndsAfterTenThousandMatches) {
  // One count right at the limit and one just above it: both must file 10,000 movies and leave the
  // same counter.
  for (int Count : {10000, 10001}) {
    WebPageDoc.FlashList->Clear();
    std::string Html;
    for (int I = 0; I < Count; ++I) Html += " m" + std::to_string(I) + ".swf";
    CollectFlashFromHtml(Html, kPage);
    ASSERT_EQ(WebPageDoc.FlashList->Count(), 10000) << Count;
    EXPECT_EQ((*WebPageDoc.FlashList)[9999], "http://host/dir/m9999.swf");
    // The counter ends one above the number of matches taken: 10,001 after 10,000 movies, and 2
    // after the single movie below.
    EXPECT_EQ(ScanCount, 10001);
  }
  // Each scan counts anew.
  CollectFlashFromHtml("x.swf", kPage);
  EXPECT_EQ(ScanCount, 2);
}

// ---- Style sheets ----------------------------------------------------------------------------

TEST_F(CollectorsTest, FindUrlsInDocumentScansTheDocumentAgainstItsLocation) {
  // The sheet named twice is listed twice, and its capitals stay: unlike the picture lists, this
  // one keeps repeats.
  Host.Html = "<LINK href='Css/A.CSS'><link href=\"/s/b.css\"><link href='Css/A.CSS'>";
  EXPECT_EQ(Lines(FindUrlsInDocument(".css", Host)),
            (V{"http://host/dir/Css/A.CSS", "http://host/s/b.css", "http://host/dir/Css/A.CSS"}));
  Host.DocumentFails = true;
  // A document that cannot be read gives an empty list and not an exception.
  EXPECT_EQ(FindUrlsInDocument(".css", Host).Count(), 0);
  Host.DocumentFails = false;
  Host.Html.clear();
  for (int I = 0; I < 10001; ++I) Host.Html += " s" + std::to_string(I) + ".css";
  // The same limit as for pictures and movies: of 10,001 names 10,000 are taken.
  EXPECT_EQ(FindUrlsInDocument(".css", Host).Count(), 10000);
}

struct TNameCase {
  const char* Url;
  bool Usable;
  // The name expected behind the folder. It is not compared when Usable is false.
  std::string Name;
};

void PrintTo(const TNameCase& C, std::ostream* Os) {
  *Os << "'" << C.Url << "'";
}

class SavedFileNameTest : public testing::TestWithParam<TNameCase> {};

// On refusal the output argument must keep its old value, which the word "unchanged" shows.
TEST_P(SavedFileNameTest, TakesEveryCharacterBehindTheLastSlash) {
  const auto& C = GetParam();
  std::string FileName = "unchanged";
  EXPECT_EQ(MakeSavedFileName("/data/资源", C.Url, FileName), C.Usable);
  EXPECT_EQ(FileName, C.Usable ? "/data/资源/" + C.Name : "unchanged");
}

// The last slash counts wherever it stands: "s.php?path=/a/b.css" is saved as "b.css". Queries,
// fragments and percent escapes stay in the name undecoded, and an address without a slash is a
// name as a whole. An empty name, "." and ".." are refused since they name no file in the folder,
// while "..." is an ordinary name.
INSTANTIATE_TEST_SUITE_P(
    Table, SavedFileNameTest,
    testing::Values(
        TNameCase{"http://host/css/site.css", true, "site.css"},
        TNameCase{"http://host/样式/主题 一.css", true, "主题 一.css"},
        TNameCase{"http://host/s.css?v=2&x=1", true, "s.css?v=2&x=1"},
        TNameCase{"http://host/s.php?path=/a/b.css", true, "b.css"},
        TNameCase{"http://host/a%20b.css#top", true, "a%20b.css#top"},
        TNameCase{"http://host/$(touch x);`id`|&>y*.css", true, "$(touch x);`id`|&>y*.css"},
        TNameCase{"http://host/a\\b.css", true, "a\\b.css"},
        TNameCase{"http://host/...", true, "..."}, TNameCase{"site.css", true, "site.css"},
        TNameCase{"http://host/css/", false, ""}, TNameCase{"http://host/css/.", false, ""},
        TNameCase{"http://host/css/..", false, ""}, TNameCase{"..", false, ""},
        TNameCase{"", false, ""}));

TEST(SavedFileName, KeepsTheFolderTextAndRefusesControlCharacters) {
  std::string FileName;
  ASSERT_TRUE(MakeSavedFileName("/tmp/x/", "http://h/a.css", FileName));
  // The slash is added even when the folder already ends in one; POSIX paths treat the two as one.
  EXPECT_EQ(FileName, "/tmp/x//a.css");
  for (int B = 0; B < 0x80; ++B) {
    const std::string Url = "http://h/a" + std::string(1, static_cast<char>(B)) + "b.css";
    FileName = "unchanged";
    const bool Control = B < 0x20 || B == 0x7F;
    EXPECT_EQ(MakeSavedFileName("/tmp", Url, FileName), !Control) << B;
    if (Control) {
      EXPECT_EQ(FileName, "unchanged") << B;
    }
  }
}

TEST_F(CollectorsTest, DownloadToPicFolderCreatesTheFolderAndReadsTheLines) {
  // Three folder levels are missing, so the download has to create them all, including one with a
  // Chinese name.
  Host.PicPath = (FTemp / "new" / "层" / "pics").string();
  const std::string Url = "http://host/css/a.css?v=1";
  // CR LF, LF and CR each count as one line break, giving four lines; the saved file must keep the
  // breaks as they were served.
  Host.Bodies[Url] = "one\r\ntwo\nthree\rfour";
  EXPECT_EQ(Lines(DownloadToPicFolder(Host, Host.PicPath, Url)),
            (V{"one", "two", "three", "four"}));
  EXPECT_EQ(Host.Calls(), V{"download " + Url + " > " + Host.PicPath + "/a.css?v=1"});
  EXPECT_EQ(ReadFile(fs::path(Host.PicPath) / "a.css?v=1"), "one\r\ntwo\nthree\rfour");
  // The same name again replaces the file.
  Host.Bodies[Url] = "x{}";
  EXPECT_EQ(Lines(DownloadToPicFolder(Host, Host.PicPath, Url)), V{"x{}"});
  EXPECT_EQ(SavedNames(), std::set<std::string>{"a.css?v=1"});
}

// A shell would run the commands in this name. Finding one file with the literal name, and nothing
// called pwned or pwned2, shows that the name is used as plain text.
TEST_F(CollectorsTest, ShellMetacharactersAreAPlainFileName) {
  const std::string Url = "http://host/$(touch pwned);`touch pwned2`.css";
  Host.Bodies[Url] = "a{}";
  EXPECT_EQ(Lines(DownloadToPicFolder(Host, Host.PicPath, Url)), V{"a{}"});
  EXPECT_EQ(SavedNames(), std::set<std::string>{"$(touch pwned);`touch pwned2`.css"});
}

struct TFailedDownloadCase {
  const char* Name;
  std::string Url;
  std::string PicPath;  // relative to the temporary folder when it begins with "@"
  // Whether the failure comes after the request was made. For an unusable name or folder the
  // network must not be asked at all.
  bool Downloads;
};

void PrintTo(const TFailedDownloadCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class FailedDownloadTest : public CollectorsTest,
                           public testing::WithParamInterface<TFailedDownloadCase> {};

// Every failure looks alike to the caller: an empty list. The calls and the folders tell where it
// happened.
TEST_P(FailedDownloadTest, GivesNoLinesAndLeavesNoFile) {
  const auto& C = GetParam();
  // Absolute folders are not known when the table is built, so "@pics" becomes "pics" inside this
  // test's temporary folder. Without the mark the text is used as it is, which allows the empty
  // and the relative folder.
  if (C.PicPath.rfind("@", 0) == 0)
    Host.PicPath = (FTemp / C.PicPath.substr(1)).string();
  else
    Host.PicPath = C.PicPath;
  fs::create_directories(FTemp / "pics");
  // The temporary stream is closed at the end of this statement, so the file exists before the
  // download is tried.
  std::ofstream(FTemp / "plainfile") << "x";
  Host.Bodies["http://host/a.css"] = "a{}";  // only this one answers
  EXPECT_EQ(DownloadToPicFolder(Host, Host.PicPath, C.Url).Count(), 0);
  EXPECT_EQ(Host.Calls().size(), C.Downloads ? 1u : 0u);
  EXPECT_EQ(NamesIn(FTemp / "pics"), std::set<std::string>{});
  // Nothing new may appear beside the folder either, such as a partly written file or a new
  // directory.
  EXPECT_EQ(NamesIn(FTemp), (std::set<std::string>{"pics", "plainfile"}));
}

// ServerFails is the one case that gets as far as a request. The others stop earlier, on a name
// that is empty or made of dots, or on a folder that is empty, relative or really a file.
INSTANTIATE_TEST_SUITE_P(
    Table, FailedDownloadTest,
    testing::Values(TFailedDownloadCase{"ServerFails", "http://host/missing.css", "@pics", true},
                    TFailedDownloadCase{"EmptyName", "http://host/css/", "@pics", false},
                    TFailedDownloadCase{"DotName", "http://host/.", "@pics", false},
                    TFailedDownloadCase{"DotDotName", "http://host/..", "@pics", false},
                    TFailedDownloadCase{"EmptyFolder", "http://host/a.css", "", false},
                    TFailedDownloadCase{"RelativeFolder", "http://host/a.css", "pics", false},
                    TFailedDownloadCase{"FolderIsAFile", "http://host/a.css", "@plainfile",
                                        false}));

// A page with three sheet entries (one sheet twice), a picture in its HTML, relative references
// in its sheets, a movie named only in a sheet.
class CssCollectorsTest : public CollectorsTest {
 protected:
  // The base part comes first because it creates the lists and sets the folder. kA and kB can be
  // used here although they are declared further down, since members are initialised before SetUp
  // runs.
  void SetUp() override {
    CollectorsTest::SetUp();
    Host.Html =
        "<link rel=stylesheet href=\"css/a.css\"><link href='/style/b.css'>"
        "<img src=\"p.gif\"><link href=\"css/a.css\">";
    // References resolve against the sheet and not the page: "../img/bg.gif" gives
    // "/dir/img/bg.gif" and "p.gif" gives "/dir/css/p.gif". "/dir/P.GIF" is the page's own picture
    // in capitals and adds nothing.
    Host.Bodies[kA] =
        "body{background:url(../img/bg.gif)}\r\n.x{background:url(p.gif)}\n"
        ".y{background:url(/dir/P.GIF)}";
    Host.Bodies[kB] = "a{background:url(Logo.PNG)} b{background:url(movie.swf)}\n";
  }
  const std::string kA = "http://host/dir/css/a.css";
  const std::string kB = "http://host/style/b.css";
  // The log entry that TFakeHost writes for one download. It reads PicPath when called, so it
  // belongs after SetUp.
  std::string Dl(const std::string& Url, const std::string& Name) const {
    return "download " + Url + " > " + Host.PicPath + "/" + Name;
  }
};

TEST_F(CssCollectorsTest, PictureRunFilesPageThenSheetsResolvedAgainstEachSheet) {
  // The page goes first, as its pictures are to stand before those of the sheets.
  CollectPicturesFromHtml(Host.Html, kPage, [this] { Host.StepProgress(); });
  CollectPicturesFromCss(Host.Run());
  // Four remain from the page and three sheet entries: repeats are dropped across all of them, and
  // finds in sheets are lowered, so "Logo.PNG" becomes "logo.png".
  const V Pictures{"http://host/dir/p.gif", "http://host/dir/img/bg.gif",
                   "http://host/dir/css/p.gif", "http://host/style/logo.png"};
  EXPECT_EQ(Lines(WebPageDoc.PictureList), Pictures);
  EXPECT_EQ(Lines(WebPageDoc.PictureAltList), Pictures);
  // The sheet list keeps the second mention of a.css, and that entry is downloaded and counted
  // again.
  EXPECT_EQ(Lines(WebPageDoc.CssList), (V{kA, kB, kA}));
  EXPECT_EQ(WebPageDoc.FlashList->Count(), 0);
  // 13 for the page, N + 2 for its three sheet entries.
  EXPECT_EQ(Host.Steps, 13 + 5);
  V Expected(13, "step");
  // After the thirteen steps of the page come two more, then each download followed by one step,
  // and the list of saved files is refreshed once at the very end.
  for (const auto& L : {std::string("step"), std::string("step"), Dl(kA, "a.css"),
                        std::string("step"), Dl(kB, "b.css"), std::string("step"), Dl(kA, "a.css"),
                        std::string("step"), std::string("refresh")})
    Expected.push_back(L);
  EXPECT_EQ(Host.Log, Expected);
  // Three downloads but two files, because the second a.css replaces the first.
  EXPECT_EQ(SavedNames(), (std::set<std::string>{"a.css", "b.css"}));
  EXPECT_EQ(ReadFile(fs::path(Host.PicPath) / "b.css"), Host.Bodies[kB]);
}

// The page itself names no movie, so the one filed comes from b.css, resolved against that sheet.
// The Flash search of the page takes no steps, which leaves N + 2 = 5 for the sheets.
TEST_F(CssCollectorsTest, FlashRunFilesTheSheetsMovieAndLeavesThePicturesAlone) {
  WebPageDoc.PictureList->Add("http://host/old.gif");
  WebPageDoc.PictureAltList->Add("http://host/old.gif");
  CollectFlashFromHtml(Host.Html, kPage);
  CollectFlashFromCss(Host.Run());
  EXPECT_EQ(Lines(WebPageDoc.FlashList), V{"http://host/style/movie.swf"});
  EXPECT_EQ(Lines(WebPageDoc.PictureList), V{"http://host/old.gif"});
  EXPECT_EQ(Host.Steps, 5);
  EXPECT_EQ(Host.Calls(), (V{Dl(kA, "a.css"), Dl(kB, "b.css"), Dl(kA, "a.css"), "refresh"}));
}

// Both sheets are saved as site.css, the second over the first. Each must be scanned before the
// next download replaces it, or a.gif would be lost.
TEST_F(CollectorsTest, SheetsWithOneNameUnderTwoFoldersBothContribute) {
  Host.Html = "<link href='one/site.css'><link href='two/site.css'>";
  Host.Bodies["http://host/dir/one/site.css"] = "a{background:url(a.gif)}";
  Host.Bodies["http://host/dir/two/site.css"] = "b{background:url(b.gif)}";
  CollectPicturesFromCss(Host.Run());
  EXPECT_EQ(Lines(WebPageDoc.PictureList),
            (V{"http://host/dir/one/a.gif", "http://host/dir/two/b.gif"}));
  EXPECT_EQ(SavedNames(), std::set<std::string>{"site.css"});
  EXPECT_EQ(ReadFile(fs::path(Host.PicPath) / "site.css"), "b{background:url(b.gif)}");
}

// ---- Large sheets and character sets ----------------------------------------------------------

// Lowers the scan bound for one test.
class TScanLimit {
 public:
  // SheetScanLimit is a global that later tests share, so its value is kept here.
  explicit TScanLimit(size_t Limit) : FSaved(SheetScanLimit) { SheetScanLimit = Limit; }
  // Runs also when an ASSERT leaves the test early, so a lowered bound never reaches the next
  // test.
  ~TScanLimit() { SheetScanLimit = FSaved; }

 private:
  size_t FSaved;
};

TEST_F(CollectorsTest, TheScanBoundIsThatOfAFrameDocument) {
  // 64 * 1,048,576 = 67,108,864 bytes.
  EXPECT_EQ(SheetScanLimit, size_t(64) << 20);
}

// A sheet above the bound is saved whole; what stands in its first part is found, what stands
// behind it is not, and a line that the bound cuts counts as far as it goes.
TEST_F(CollectorsTest, ASheetIsScannedUpToTheBoundAndSavedWhole) {
  // One MiB in place of 64 keeps the sheet small while still putting text on both sides of the
  // bound.
  const TScanLimit Limit(1 << 20);
  const std::string Url = "http://host/dir/big.css";
  std::string Body = "a{background:url(first.gif)}\n";
  while (Body.size() < 600000) Body += "p{margin:0;padding:0;color:#123456}\r\n";
  // Ends in CR alone, while the filler before it uses CR LF and the filler behind it LF, so all
  // three breaks occur below the bound. The capitals are lowered in the result.
  Body += "b{background:url(middle.PNG)}\r";
  while (Body.size() < (1 << 20) - 100) Body += "q{margin:0}\n";
  const std::string Last = "c{background:url(last.jpg)}\n";
  // Pads with blanks so that the text ends exactly 20 bytes before the bound. The filler stopped
  // less than 100 bytes short of the bound, which leaves room for the padding, a line break and
  // Last.
  Body += std::string((1 << 20) - 20 - Last.size() - 1 - Body.size(), ' ') + "\n" + Last;
  const size_t CutLine = Body.size();
  Body += "d{background:url(cut.jpeg)}\n";
  // With 20 bytes left, the bound falls behind "d{background:url(cut": 17 characters of the rule
  // and three of the name. The extension lies beyond it, so no picture is found there.
  ASSERT_LT(CutLine + 17, size_t(1) << 20);  // "d{background:url(" lies before the bound
  ASSERT_GT(CutLine + 24, size_t(1) << 20);  // "cut.jpeg" does not
  // 70,000 pictures behind the bound: none may be listed, but all must be in the saved file.
  for (int I = 0; I < 70000; ++I) Body += "e{background:url(past" + std::to_string(I) + ".gif)}\n";
  ASSERT_GT(Body.size(), size_t(3) << 20);
  Host.Html = "<link href=\"big.css\">";
  Host.Bodies[Url] = Body;

  CollectPicturesFromCss(Host.Run());
  EXPECT_EQ(
      Lines(WebPageDoc.PictureList),
      (V{"http://host/dir/first.gif", "http://host/dir/middle.png", "http://host/dir/last.jpg"}));
  EXPECT_EQ(ReadFile(fs::path(Host.PicPath) / "big.css"), Body);

  // The lines handed back end at the bound as well.
  const TStringList Read = DownloadToPicFolder(Host, Host.PicPath, Url);
  TStringList Whole;
  Whole.SetText(Body.substr(0, size_t(1) << 20));
  EXPECT_EQ(Lines(Read), Lines(Whole));
  // The cut line is handed back as far as it was read, here its first 20 bytes.
  EXPECT_EQ(Read[Read.Count() - 1], Body.substr(CutLine, (size_t(1) << 20) - CutLine));
  EXPECT_EQ(ReadFile(fs::path(Host.PicPath) / "big.css"), Body);
}

// The sheet is read in pieces; the lines and finds are those of the whole text, whatever line
// break (CR LF at every 64 KiB boundary, CR alone, LF alone) or long line meets a piece's end.
TEST_F(CollectorsTest, ASheetReadInPiecesGivesTheLinesOfTheWholeText) {
  const std::string Url = "http://host/dir/css/pieces.css";
  std::string Body;
  const char* const Ends[] = {"\n", "\r", "\r\n"};
  // Builds about 3 MiB of rules with mixed breaks, so that many ends of pieces fall into different
  // surroundings.
  for (int I = 0; Body.size() < (size_t(3) << 20); ++I) {
    // Now and then a line of more than 300,000 bytes, longer than a piece of 256 KiB (262,144), so
    // that a single line spans at least one end of a piece.
    if (I % 997 == 5) {
      Body += std::string(300000, 'x') + " url(long" + std::to_string(I) + ".ico)\n";
      continue;
    }
    // The next multiple of 64 KiB above the present length: 65,536 for a text of 100 bytes,
    // 131,072 for one of exactly 65,536.
    const size_t Boundary = (Body.size() / 65536 + 1) * 65536;
    std::string Line = "i" + std::to_string(I) + "{background:url(../p" +
                       std::to_string(I % 50000) + (I % 3 ? ".gif" : ".PNG") + ")}";
    Body += Line;
    // Lines whose break would cross a 64 KiB boundary end in a CR LF across it.
    if (Body.size() + 2 > Boundary && Body.size() < Boundary) {
      // The condition holds when one byte is left before the boundary. The CR then takes that byte
      // and the LF is the first behind it, e.g. offsets 65,535 and 65,536; a reader that forgets
      // the CR at the end of a piece would see an extra empty line.
      Body += std::string(Boundary - 1 - Body.size(), ' ') + "\r\n";
      continue;
    }
    Body += Ends[I % 3];
  }
  Host.Html = "<link href=\"css/pieces.css\">";
  Host.Bodies[Url] = Body;
  CollectPicturesFromCss(Host.Run());

  TStringList Whole;
  Whole.SetText(Body);
  // Copied before the scan gets a pointer to the list, so the line comparison at the end uses the
  // lines as they were split.
  const TStringList WholeLines = Whole;
  // The expected result comes from a scan of the whole text in one go. That scan reports repeats,
  // so the loop below keeps the first of each, as the collector does.
  const TStringList Found = ScanLinesForPictures(Url, &Whole);
  V Expected;
  std::set<std::string> Seen;
  for (const std::string& F : Found)
    if (Seen.insert(F).second) Expected.push_back(F);
  EXPECT_EQ(Lines(WebPageDoc.PictureList), Expected);
  // Guards against a comparison of two nearly empty lists, which would prove nothing.
  EXPECT_GT(Expected.size(), 5000u);
  EXPECT_EQ(Lines(DownloadToPicFolder(Host, Host.PicPath, Url)), Lines(WholeLines));
}

// A sheet is read and scanned off the calling thread, whose main loop turns meanwhile: an event
// posted before the run is handled during it, while the lists are only part filled; the lists
// end as a scan on one thread fills them, across two sheets, with the page's own find first.
TEST_F(CollectorsTest, TheMainLoopTurnsWhileASheetIsScannedAndTheListsKeepTheirOrder) {
  std::string First, Second;
  for (int I = 0; I < 400000; ++I) First += "a{background:url(p" + std::to_string(I) + ".gif)}\n";
  // The numbers overlap the first sheet by ten: 399990 to 399999 are repeats once "../css/P" is
  // resolved and lowered, and the hundred from 400000 on are new.
  for (int I = 399990; I < 400100; ++I)
    Second += "b{background:url(../css/P" + std::to_string(I) + ".GIF)}\n";
  Host.Html = "<link href=\"css/one.css\"><link href=\"css/two.css\">";
  Host.Bodies["http://host/dir/css/one.css"] = First;
  Host.Bodies["http://host/dir/css/two.css"] = Second;
  // Stands for a find in the page. It must stay in front, and p7 must not be filed again when the
  // first sheet names it.
  WebPageDoc.PictureList->Add("http://host/dir/css/p7.gif");
  WebPageDoc.PictureAltList->Add("http://host/dir/css/p7.gif");
  struct TSeen {
    int Turns = 0;
    // Minus one means that the loop never turned. That value would also pass the "less than" check
    // below, so Turns is checked first.
    int FiledAtFirstTurn = -1;
  } Seen;
  // The callback takes its state through the pointer because GLib expects a plain function, which
  // a lambda with captures cannot become. Returning G_SOURCE_CONTINUE keeps it running for as long
  // as the collector lets the loop turn.
  const guint Idle = g_idle_add(
      [](gpointer P) -> gboolean {
        auto* S = static_cast<TSeen*>(P);
        if (S->Turns++ == 0) S->FiledAtFirstTurn = WebPageDoc.PictureList->Count();
        return G_SOURCE_CONTINUE;
      },
      &Seen);
  CollectPicturesFromCss(Host.Run());
  // The source holds a pointer to a local variable, so it has to be removed before the test
  // returns.
  g_source_remove(Idle);
  EXPECT_GT(Seen.Turns, 0);
  // Fewer than the first sheet's pictures had been filed at the first turn, so the loop did not
  // have to wait for the end of the scan.
  EXPECT_LT(Seen.FiledAtFirstTurn, 400000);

  V Expected{"http://host/dir/css/p7.gif"};
  // p7 is skipped because it already leads the list.
  for (int I = 0; I < 400000; ++I)
    if (I != 7) Expected.push_back("http://host/dir/css/p" + std::to_string(I) + ".gif");
  for (int I = 400000; I < 400100; ++I)
    Expected.push_back("http://host/dir/css/p" + std::to_string(I) + ".gif");
  EXPECT_EQ(Lines(WebPageDoc.PictureList), Expected);
  EXPECT_EQ(Lines(WebPageDoc.PictureAltList), Expected);
  // Two sheets plus two, whatever their size: turning the main loop adds no steps.
  EXPECT_EQ(Host.Steps, 4);
}

// A sheet's text is read in the encoding a browser would use (a byte-order mark, else the
// answer's Content-Type, else an @charset rule at its very start, each label resolved through the
// table of labels), so the lists hold UTF-8; without one, its bytes as they are. The saved file
// keeps the bytes as served.
struct TSheetCharsetCase {
  const char* Name;
  std::string Body;
  // Empty when the server sends none.
  std::string ContentType;
  V Pictures;
};

void PrintTo(const TSheetCharsetCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class SheetCharsetTest : public CollectorsTest,
                         public testing::WithParamInterface<TSheetCharsetCase> {};

// Decoding concerns the lists and not the file: the saved sheet must equal the served bytes even
// where the names were converted.
TEST_P(SheetCharsetTest, TheListsHoldTheNamesInUtf8) {
  const auto& C = GetParam();
  const std::string Url = "http://host/dir/css/site.css";
  Host.Html = "<link href=\"css/site.css\">";
  Host.Bodies[Url] = C.Body;
  Host.ContentTypes[Url] = C.ContentType;
  CollectPicturesFromCss(Host.Run());
  EXPECT_EQ(Lines(WebPageDoc.PictureList), C.Pictures);
  EXPECT_EQ(ReadFile(fs::path(Host.PicPath) / "site.css"), C.Body);
}

// 图片/猫.gif, 背景.png and 小狗.JPG in GBK; 𠀀.gif in GB18030 (four bytes a character).
const std::string kGbkCat = "\xCD\xBC\xC6\xAC/\xC3\xA8.gif";
const std::string kGbkBack = "\xB1\xB3\xBE\xB0.png";
const std::string kGbkDog = "\xD0\xA1\xB9\xB7.JPG";
// Has one address bare, one in single and one in double quotes, with CR LF and LF between them. It
// stands behind its three parts because objects in one source file are initialised in the order of
// their definition.
const std::string kGbkSheet = "a{background:url(" + kGbkCat + ")}\r\nb{background:url('../" +
                              kGbkBack + "')}\nc{background:url(\"" + kGbkDog + "\")}\n";
// Addresses are relative to "css/", so "../" leads back to "/dir/", and the capitals of ".JPG" are
// lowered.
const V kUtf8Pictures{"http://host/dir/css/图片/猫.gif", "http://host/dir/背景.png",
                      "http://host/dir/css/小狗.jpg"};
// What the same sheet gives when no encoding is known: the GBK bytes go into the list unchanged
// except for the lowered ASCII letters.
const V kRawPictures{"http://host/dir/css/" + kGbkCat, "http://host/dir/" + kGbkBack,
                     "http://host/dir/css/" + LowerAsciiCopy(kGbkDog)};
// The same sheet in UTF-8.
const std::string kUtf8Sheet =
    "a{background:url(图片/猫.gif)}\r\nb{background:url('../"
    "背景.png')}\nc{background:url(\"小狗.JPG\")}\n";

// Text in UTF-8 as UTF-16, big or little endian, after a byte-order mark.
std::string Utf16WithMark(const std::string& Utf8, bool Big) {
  std::string Out = Big ? "\xFE\xFF" : "\xFF\xFE";
  // Appends one 16-bit unit, high byte first for big endian and low byte first otherwise.
  auto Unit = [&](unsigned U) {
    const char Hi = static_cast<char>(U >> 8), Lo = static_cast<char>(U & 0xFF);
    Out += Big ? Hi : Lo;
    Out += Big ? Lo : Hi;
  };
  for (size_t I = 0; I < Utf8.size();) {
    const auto B = static_cast<unsigned char>(Utf8[I]);
    // The lead byte tells the length of the sequence. The input must be valid UTF-8, as the
    // following bytes are read without a check.
    const int N = B < 0x80 ? 1 : B < 0xE0 ? 2 : B < 0xF0 ? 3 : 4;
    unsigned Cp = N == 1 ? B : N == 2 ? B & 0x1F : N == 3 ? B & 0x0F : B & 0x07;
    // Each further byte adds six bits: 猫 is E7 8C AB, which gives 7, then 0x1CC, then 0x732B.
    for (int K = 1; K < N; ++K) Cp = (Cp << 6) | (static_cast<unsigned char>(Utf8[I + K]) & 0x3F);
    I += N;
    // Characters above U+FFFF need two units: U+20000 less 0x10000 is 0x10000, which gives D840
    // and DC00.
    if (Cp >= 0x10000) {
      Unit(0xD800 + ((Cp - 0x10000) >> 10));
      Unit(0xDC00 + ((Cp - 0x10000) & 0x3FF));
    } else {
      Unit(Cp);
    }
  }
  return Out;
}

// A GBK sheet whose 猫 is cut by the end of the first piece the sheet is read in (256 KiB).
std::string GbkAcrossAPiece() {
  std::string Body = "@charset \"gbk\";\n/*";
  Body += std::string((256u << 10) - 1 - Body.size() - 6, 'x');
  Body += "*/url(\xC3\xA8.gif)}\n";
  return Body;
}

// Rows with GBK bytes expect readable names where a usable label applies, and the raw bytes
// otherwise. In XUserDefined the byte E9 becomes U+F780 + 0x69 = U+F7E9. In Utf7RuleIgnored a
// UTF-7 decoder would turn "+AC8-" into a slash, so its presence in the result shows that the
// label was passed over. Utf16HeaderWithoutMark cuts off the two bytes of the mark, which leaves
// the header to decide.
INSTANTIATE_TEST_SUITE_P(
    Table, SheetCharsetTest,
    testing::Values(
        TSheetCharsetCase{"CharsetRuleGbk", "@charset \"gbk\";\n" + kGbkSheet, "text/css",
                          kUtf8Pictures},
        TSheetCharsetCase{"CharsetRuleGb2312OnTheSameLine", "@charset \"GB2312\";" + kGbkSheet, "",
                          kUtf8Pictures},
        TSheetCharsetCase{"ContentTypeGbk", kGbkSheet, "text/css; charset=GBK", kUtf8Pictures},
        TSheetCharsetCase{"ContentTypeBeforeRule", "@charset \"utf-8\";\n" + kGbkSheet,
                          "text/css;charset=\"gb2312\"", kUtf8Pictures},
        TSheetCharsetCase{"Gb18030FourByteCharacter",
                          "@charset \"gb18030\";\nx{background:url(\x95\x32\x82\x36.gif)}", "",
                          V{"http://host/dir/css/𠀀.gif"}},
        TSheetCharsetCase{"Latin1Rule", "@charset \"iso-8859-1\";\nx{background:url(caf\xE9.gif)}",
                          "", V{"http://host/dir/css/café.gif"}},
        TSheetCharsetCase{"Utf8AsItIs", "@charset \"utf-8\";\nx{background:url(图片.gif)}", "",
                          V{"http://host/dir/css/图片.gif"}},
        // Undeclared, or declared anywhere but at the very start: the bytes as they are.
        TSheetCharsetCase{"NoDeclaration", kGbkSheet, "text/css", kRawPictures},
        TSheetCharsetCase{"RuleAfterABlank", " @charset \"gbk\";\n" + kGbkSheet, "", kRawPictures},
        TSheetCharsetCase{"RuleInUpperCase", "@CHARSET \"gbk\";\n" + kGbkSheet, "", kRawPictures},
        TSheetCharsetCase{"RuleOnALaterLine", "a{}\n@charset \"gbk\";\n" + kGbkSheet, "",
                          kRawPictures},
        TSheetCharsetCase{"UnknownCharset", "@charset \"x-none\";\n" + kGbkSheet, "", kRawPictures},
        // A byte-order mark decides before the header and the rule.
        TSheetCharsetCase{"Utf16LeWithMark", Utf16WithMark(kUtf8Sheet, false), "text/css",
                          kUtf8Pictures},
        TSheetCharsetCase{"Utf16BeWithMark", Utf16WithMark(kUtf8Sheet, true), "", kUtf8Pictures},
        TSheetCharsetCase{"Utf16MarkBeforeHeader",
                          Utf16WithMark("@charset \"gbk\";\n" + kUtf8Sheet, false),
                          "text/css; charset=gbk", kUtf8Pictures},
        TSheetCharsetCase{"Utf8MarkBeforeHeader", "\xEF\xBB\xBF" + kUtf8Sheet,
                          "text/css; charset=gbk", kUtf8Pictures},
        // Labels that name no encoding are passed over.
        TSheetCharsetCase{"Utf7RuleIgnored",
                          "@charset \"UTF-7\";\nx{background:url(/utf7+AC8-x.gif)}", "",
                          V{"http://host/utf7+ac8-x.gif"}},
        TSheetCharsetCase{"Utf32RuleIgnored", "@charset \"UTF-32\";\nx{background:url(a32.gif)}",
                          "", V{"http://host/dir/css/a32.gif"}},
        TSheetCharsetCase{"UnknownHeaderGivesWayToTheRule", "@charset \"gbk\";\n" + kGbkSheet,
                          "text/css; charset=x-unknown", kUtf8Pictures},
        // A UTF-16 label in plain bytes reads as UTF-8.
        TSheetCharsetCase{"Utf16RuleReadsAsUtf8", "@charset \"utf-16\";\n" + kUtf8Sheet, "",
                          kUtf8Pictures},
        TSheetCharsetCase{"Utf16HeaderWithoutMark", Utf16WithMark(kUtf8Sheet, false).substr(2),
                          "text/css; charset=utf-16le", kUtf8Pictures},
        // Labels of the table: blanks around them and letter case do not count.
        TSheetCharsetCase{"LabelWithBlanksAndCapitals", "@charset \" csGB2312 \";\n" + kGbkSheet,
                          "", kUtf8Pictures},
        TSheetCharsetCase{"ShiftJisLabel",
                          "@charset \"windows-31j\";\nx{background:url(\x89\xE6\x91\x9C.png)}", "",
                          V{"http://host/dir/css/画像.png"}},
        TSheetCharsetCase{"XUserDefined",
                          "@charset \"x-user-defined\";\nx{background:url(caf\xE9.gif)}", "",
                          V{"http://host/dir/css/caf\uF7E9.gif"}},
        // The replacement encoding: nothing readable.
        TSheetCharsetCase{"ReplacementRule", "@charset \"iso-2022-kr\";\nx{background:url(a.gif)}",
                          "", V{}},
        TSheetCharsetCase{"ReplacementHeader", "x{background:url(a.gif)}",
                          "text/css; charset=hz-gb-2312", V{}},
        // A character cut by the end of a piece is read whole.
        TSheetCharsetCase{"GbkCharacterAcrossAPiece", GbkAcrossAPiece(), "",
                          V{"http://host/dir/css/猫.gif"}}),
    [](const testing::TestParamInfo<TSheetCharsetCase>& I) { return std::string(I.param.Name); });

struct TCssFailureCase {
  const char* Name;
  bool DocumentFails;
  std::string Html;
  // One-based, with 0 for no failure. Steps below counts the failing step too.
  int FailAtStep;
  int Steps;
  V Calls;
  V Pictures;
};

void PrintTo(const TCssFailureCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CssFailureTest : public CollectorsTest,
                       public testing::WithParamInterface<TCssFailureCase> {};

// Neither a failing download nor a failing step may throw out of the collector; the log and the
// lists show how far it came.
TEST_P(CssFailureTest, StepsAndCallsAsFarAsTheFailureAllows) {
  const auto& C = GetParam();
  Host.DocumentFails = C.DocumentFails;
  Host.Html = C.Html;
  Host.FailAtStep = C.FailAtStep;
  Host.Bodies["http://host/dir/good.css"] = "a{background:url(x.png)}";
  Host.PicPath = (FTemp / "pics").string();
  CollectPicturesFromCss(Host.Run());
  EXPECT_EQ(Host.Steps, C.Steps);
  V Calls = Host.Calls();
  // Cuts off the target file, which lies in a temporary folder with a different name in each run,
  // so the table can give plain addresses.
  for (auto& L : Calls)
    if (L.rfind("download ", 0) == 0) L = L.substr(0, L.find(" > "));
  EXPECT_EQ(Calls, C.Calls);
  EXPECT_EQ(Lines(WebPageDoc.PictureList), C.Pictures);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CssFailureTest,
    testing::Values(TCssFailureCase{"NoSheets", false, "<p>plain</p>", 0, 2, {"refresh"}, {}},
                    TCssFailureCase{"UnreadableDocument", true, "x.css", 0, 2, {"refresh"}, {}},
                    TCssFailureCase{"FailedSheetThenGoodOne",
                                    false,
                                    "href=bad.css href=good.css",
                                    0,
                                    4,
                                    {"download http://host/dir/bad.css",
                                     "download http://host/dir/good.css", "refresh"},
                                    {"http://host/dir/x.png"}},
                    TCssFailureCase{
                        "FailingFirstStepEndsAll", false, "href=good.css", 1, 1, {}, {}},
                    TCssFailureCase{"FailingSheetStepEndsTheRest",
                                    false,
                                    "href=good.css href=bad.css",
                                    3,
                                    3,
                                    {"download http://host/dir/good.css"},
                                    {"http://host/dir/x.png"}}));

// Saving neither steps the bar nor scans the sheets. The message comes back as the result and is
// shown by the caller, after the refresh. It names every entry, the repeated one included, each
// followed by CR LF.
TEST_F(CssCollectorsTest, SaveCssFilesDownloadsEachEntryRefreshesAndNamesThem) {
  Host.ShowMessageOf(SaveCssFiles(Host.Run()));
  EXPECT_EQ(Host.Steps, 0);
  EXPECT_EQ(Host.Calls(), (V{Dl(kA, "a.css"), Dl(kB, "b.css"), Dl(kA, "a.css"), "refresh",
                             "message 已保存" + kA + "\r\n" + kB + "\r\n" + kA + "\r\n" +
                                 ",你可以在『已保存资源列表』中找到。"}));
  EXPECT_EQ(SavedNames(), (std::set<std::string>{"a.css", "b.css"}));
  EXPECT_EQ(WebPageDoc.PictureList->Count() + WebPageDoc.FlashList->Count(), 0);
}

TEST_F(CollectorsTest, SaveCssFilesMessageNamesFailedSheetsAndKeepsPercentSigns) {
  // The name holds "%s" and "%d", which would be replaced or misread if the message were used as a
  // format string.
  Host.Html = "<link href='css/%s%d.css'><link href='gone.css'>";
  Host.Bodies["http://host/dir/css/%s%d.css"] = "a{}";
  Host.ShowMessageOf(SaveCssFiles(Host.Run()));
  ASSERT_FALSE(Host.Log.empty());
  // The second sheet could not be downloaded and is named all the same: the message lists the
  // sheets found, not the files written.
  EXPECT_EQ(Host.Log.back(),
            "message 已保存http://host/dir/css/%s%d.css\r\nhttp://host/dir/gone.css\r\n"
            ",你可以在『已保存资源列表』中找到。");
  EXPECT_EQ(SavedNames(), std::set<std::string>{"%s%d.css"});
  // No sheet at all: nothing between the first words and the comma.
  Host.Html = "<p>none</p>";
  Host.Log.clear();
  Host.ShowMessageOf(SaveCssFiles(Host.Run()));
  EXPECT_EQ(Host.Log, (V{"refresh", "message 已保存,你可以在『已保存资源列表』中找到。"}));
  // The sheets of the earlier call are gone, so the list is rebuilt for each call and does not
  // grow.
  EXPECT_EQ(WebPageDoc.CssList->Count(), 0);
}

// A download or a link read lets the main loop run, and another extraction may empty or even
// free the lists meanwhile: the collector must end or go on without touching freed lists.
TEST_F(CssCollectorsTest, ANestedRunDuringAWaitEndsTheCollectorSafely) {
  // Empties the sheet list while the first sheet is being downloaded, so index 1 no longer exists
  // when the collector moves on.
  Host.DuringWait = [] { WebPageDoc.CssList->Clear(); };
  CollectPicturesFromCss(Host.Run());
  // The second entry is gone: the rest, the last step and the refresh are skipped.
  EXPECT_EQ(Host.Calls(), V{Dl(kA, "a.css")});
  EXPECT_EQ(Host.Steps, 3);

  Host.Log.clear();
  // Goes further than clearing: the list objects themselves are destroyed during the wait, so a
  // pointer or reference kept across the download would dangle.
  Host.DuringWait = [] { FreeResourceLists(); };
  CollectPicturesFromCss(Host.Run());
  EXPECT_EQ(Host.Calls(), V{Dl(kA, "a.css")});
  CreateResourceLists();
  Host.ShowMessageOf(SaveCssFiles(Host.Run()));
  // Still null after the call, so the collector did not create the lists again behind the back of
  // the nested run.
  EXPECT_FALSE(WebPageDoc.CssList);

  CreateResourceLists();
  // The hook is still set and now frees the lists while the first link is read; neither the
  // archive nor the movie may then be filed.
  Host.Links = {"http://host/a.zip", "http://host/b.swf"};
  CollectDocumentLinks(Host.Run());
  EXPECT_FALSE(WebPageDoc.OtherList);
}

// ---- Frames ----------------------------------------------------------------------------------

class FramesTest : public CollectorsTest {
 protected:
  void SetUp() override {
    CollectorsTest::SetUp();
    // Blanks and line breaks around an address are trimmed. An empty address is passed over, as is
    // one with "about:blank" anywhere in it, even in a query; the comparison minds letter case, so
    // "ABOUT:BLANK.html" is fetched.
    Host.Frames = {"  http://host/f/top.html \r\n", "about:blank",
                   "http://host/x?u=about:blank",   "",
                   "http://host/ABOUT:BLANK.html",  "https://host/secure.html",
                   "http://host/f/deep/inner.html"};
    Host.Pages["http://host/f/top.html"] = "<img src=a.gif><embed src=Top.swf>";
    Host.Pages["http://host/f/deep/inner.html"] =
        "<img src=../a.gif><img src=b.PNG><embed src='../top.swf'>";
    Host.Pages["http://host/ABOUT:BLANK.html"] = "<img src=blank.gif>";
  }
  // Four of the seven entries are fetched. secure.html has no page in the table, so its fetch
  // fails, yet the frame after it is still tried.
  const V kFetches{"frames", "fetch http://host/f/top.html", "fetch http://host/ABOUT:BLANK.html",
                   "fetch https://host/secure.html", "fetch http://host/f/deep/inner.html"};
};

// "a.gif" in top.html and "../a.gif" in deep/inner.html both resolve to "/f/a.gif", which is filed
// once. Resolved against the main page they would point into "/dir/".
TEST_F(FramesTest, PictureFramesFetchedInOrderEachAgainstItsOwnAddress) {
  CollectPicturesFromFrames(Host.Run());
  EXPECT_EQ(Host.Calls(), kFetches);
  EXPECT_EQ(Lines(WebPageDoc.PictureList),
            (V{"http://host/f/a.gif", "http://host/blank.gif", "http://host/f/deep/b.PNG"}));
  // Thirteen steps for each frame that was scanned; none for the failed one.
  EXPECT_EQ(Host.Steps, 3 * 13);
}

// Both frames name one movie, "Top.swf" and "../top.swf", which become equal once resolved and
// lowered.
TEST_F(FramesTest, FlashFramesSkipThePagesAndFileLowered) {
  CollectFlashFromFrames(Host.Run());
  EXPECT_EQ(Host.Calls(), kFetches);
  EXPECT_EQ(Lines(WebPageDoc.FlashList), V{"http://host/f/top.swf"});
  EXPECT_EQ(Host.Steps, 0);
}

TEST_F(FramesTest, AFailedFrameListingFetchesNothing) {
  Host.FramesFail = true;
  CollectPicturesFromFrames(Host.Run());
  CollectFlashFromFrames(Host.Run());
  // One listing for each of the two collectors and no fetch after either; the failure does not
  // reach the caller.
  EXPECT_EQ(Host.Calls(), (V{"frames", "frames"}));
  EXPECT_EQ(WebPageDoc.PictureList->Count() + WebPageDoc.FlashList->Count(), 0);
  EXPECT_EQ(Host.Steps, 0);
}

// The page's "/F/A.GIF" comes first and so gives the form that is kept. The sheet and the frame
// repeat it in other capitals, and the frame's "../dir/C.GIF" repeats the sheet's c.gif.
TEST_F(FramesTest, APictureRunFilesEachAddressOnceAcrossPageSheetAndFrames) {
  Host.Html = "<link href='s.css'><img src='/F/A.GIF'>";
  Host.Bodies["http://host/dir/s.css"] = "x{background:url(/f/a.gif)}\ny{background:url(c.gif)}";
  Host.Pages["http://host/f/top.html"] = "<img src=a.gif><img src=../dir/C.GIF>";
  CollectPicturesFromHtml(Host.Html, kPage, [this] { Host.StepProgress(); });
  CollectPicturesFromCss(Host.Run());
  CollectPicturesFromFrames(Host.Run());
  EXPECT_EQ(Lines(WebPageDoc.PictureList),
            (V{"http://host/F/A.GIF", "http://host/dir/c.gif", "http://host/blank.gif",
               "http://host/f/deep/b.PNG"}));
  EXPECT_EQ(Lines(WebPageDoc.PictureAltList), Lines(WebPageDoc.PictureList));
  // Thirteen for the page, 1 + 2 for its single sheet and thirteen for each of three scanned
  // frames: 55.
  EXPECT_EQ(Host.Steps, 13 + 3 + 3 * 13);
}

// ---- Links -----------------------------------------------------------------------------------

struct TLinkCase {
  const char* Name;
  V Links;
  V Other;
  V Flash;  // after "http://host/old.swf", which the last Flash run left
};

void PrintTo(const TLinkCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class LinksTest : public CollectorsTest, public testing::WithParamInterface<TLinkCase> {};

// The old entry in OtherList must vanish and the one in FlashList must stay: a run starts the
// first list afresh and adds to the second.
TEST_P(LinksTest, SortsTargetsIntoOtherAndFlash) {
  const auto& C = GetParam();
  WebPageDoc.FlashList->Add("http://host/old.swf");
  WebPageDoc.OtherList->Add("http://host/last-run.zip");
  Host.Links = C.Links;
  V Flash{"http://host/old.swf"};
  Flash.insert(Flash.end(), C.Flash.begin(), C.Flash.end());
  // The second run over the same links must leave both lists as they were, so movies already filed
  // are not added again.
  for (int Run = 0; Run < 2; ++Run) {
    CollectDocumentLinks(Host.Run());
    EXPECT_EQ(Lines(WebPageDoc.OtherList), C.Other) << "run " << Run;
    EXPECT_EQ(Lines(WebPageDoc.FlashList), Flash) << "run " << Run;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinksTest,
    testing::Values(
        TLinkCase{"NoLinks", {}, {}, {}},
        TLinkCase{"FragmentsAnywhere",
                  {"http://host/file.zip#part", "http://host/a#b/c.gif", "http://host/#"},
                  {},
                  {}},
        TLinkCase{"ScriptLinksInAnyCase",
                  {"JavaScript:void(0)", "JAVASCRIPT:open('a.zip')", "x:javascript:y/a.gif"},
                  {},
                  {}},
        TLinkCase{"PagesPassedOver",
                  {"http://host/a.HTML", "http://host/x.php?f=a.swf", "mailto:me@host",
                   "http://host/", "http://host", "http://host/a.Jsp?q=1", "https://host"},
                  {},
                  {}},
        TLinkCase{"FlashWithItsCapitalsOnce",
                  {"http://host/Movies/A.SWF", "http://host/movies/a.swf", "http://HOST/old.SWF"},
                  {},
                  {"http://host/Movies/A.SWF"}},
        TLinkCase{"PicturesAndArchivesToOther",
                  {"http://host/pic.gif", "http://host/a.zip", "http://host/PIC.GIF",
                   "http://host/下载/文件.rar", "ftp://host/a.tar"},
                  {"http://host/pic.gif", "http://host/a.zip", "http://host/下载/文件.rar",
                   "ftp://host/a.tar"},
                  {}}));

TEST_F(CollectorsTest, AFailingLinkIsPassedOverAndAMissingCollectionEndsTheWalk) {
  Host.Links = {"http://host/a.zip", "http://host/b.zip", "http://host/c.swf"};
  // Index 1 is b.zip. Its failure costs just that one link, and c.swf behind it is still sorted.
  Host.BadLinks = {1};
  CollectDocumentLinks(Host.Run());
  EXPECT_EQ(Lines(WebPageDoc.OtherList), V{"http://host/a.zip"});
  EXPECT_EQ(Lines(WebPageDoc.FlashList), V{"http://host/c.swf"});
  Host.LinksFail = true;
  CollectDocumentLinks(Host.Run());
  // OtherList is emptied even though the links cannot be counted, so nothing of the previous page
  // remains in it; the movies stay.
  EXPECT_EQ(WebPageDoc.OtherList->Count(), 0);
  EXPECT_EQ(Lines(WebPageDoc.FlashList), V{"http://host/c.swf"});
}

}  // namespace
