// Pictures with hostile names end to end: a page on a test server names them, the real main
// window extracts them, the report window saves them (a click, save all) into a resource folder in
// a temporary folder, and the saved-files column previews, opens (the shell recorder is the
// desktop's default application) and deletes them. Nothing may run, and nothing may be written
// outside the resource folder.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "../support/ModalDriver.h"
#include "../support/PageScript.h"
#include "../support/ShellRecorder.h"
#include "../support/TempDir.h"
#include "../support/TestHttpServer.h"
#include "PreviewFixture.h"
#include "PreviewState.h"
#include "TestMain.h"
#include "WebPageDoc.h"
#include "dirselect.h"
#include "main.h"
#include "preview.h"

namespace {

namespace fs = std::filesystem;
using qeltest::TShellRecord;
using Names = std::set<std::string>;

fs::path Root;  // made by the recorder's registration: the current folder and home lie in it
fs::path Cwd;
fs::path Home;

// One picture of the page: how the page writes its address, the list entry that the extraction
// files for it, the path under which the server answers the download (escapes decoded), and the
// file that a save writes into the resource folder.
struct TName {
  const char* Label;
  const char* Attribute;
  const char* Entry;
  const char* Served;
  const char* Saved;
};

const TName kNames[] = {
    {"LeadingDash", R"(src="-rf.gif")", "/site/-rf.gif", "/site/-rf.gif", "-rf.gif"},
    {"OptionLike", R"(src="--help.png")", "/site/--help.png", "/site/--help.png", "--help.png"},
    {"ShellSeparators", "src=\"a;b|c`d`.png\"", "/site/a;b|c`d`.png", "/site/a;b|c`d`.png",
     "a;b|c`d`.png"},
    {"Backticks", "src=\"`touch${IFS}pwned`.gif\"", "/site/`touch${IFS}pwned`.gif",
     "/site/`touch${IFS}pwned`.gif", "`touch${IFS}pwned`.gif"},
    {"Glob", R"(src="*.gif")", "/site/*.gif", "/site/*.gif", "*.gif"},
    // The scan ends an address at a blank or an opening parenthesis.
    {"CommandSubstitution", R"(src="$(touch pwned).gif")", "/site/pwned).gif", "/site/pwned).gif",
     "pwned).gif"},
    // Escapes stay as written in the name: the name holds no character they stand for.
    {"EscapedSubstitution", R"(src="$%28touch%20pwned%29.gif")", "/site/$%28touch%20pwned%29.gif",
     "/site/$(touch pwned).gif", "$%28touch%20pwned%29.gif"},
    {"EscapedQuote", R"(src="x%22.gif")", "/site/x%22.gif", "/site/x\".gif", "x%22.gif"},
    {"EscapedLineBreak", R"(src="line%0Abreak.gif")", "/site/line%0Abreak.gif",
     "/site/line\nbreak.gif", "line%0Abreak.gif"},
    {"EscapedSlashes", R"(src="..%2F..%2Fevil.gif")", "/site/..%2F..%2Fevil.gif",
     "/site/../../evil.gif", "..%2F..%2Fevil.gif"},
    // The document's own serialisation writes the quote as an entity, which stays.
    {"LiteralQuote", R"(src='x".gif')", "/site/x&quot;.gif", "/site/x&quot;.gif", "x&quot;.gif"},
    // Climbing stops at the site's root; the file lands in the resource folder all the same.
    {"Climbing", R"(src="../../../../evil2.gif")", "/evil2.gif", "/evil2.gif", "evil2.gif"},
    // Not a JPEG: its preview hands the file to the main browser.
    {"EscapedHashJpg", R"(src="x%23y.jpg")", "/site/x%23y.jpg", "/site/x#y.jpg", "x%23y.jpg"},
};
constexpr int kCount = sizeof kNames / sizeof kNames[0];

// Files of the resource folder that no save touches.
const char* const kDecoys[] = {"keep.gif", "-rf", "pwned.gif"};

// A PNG of its own size for each picture, so a preview shows which file it read.
int WidthOf(int I) {
  return 11 + I;
}
int HeightOf(int I) {
  return 7 + 2 * I;
}
std::string PngOf(int I) {
  return qeltest::MakePng(WidthOf(I), HeightOf(I),
                          0x305070u + static_cast<unsigned>(I) * 0x0B0D0Fu);
}

std::string FileUri(const std::string& Path) {
  char* Uri = g_filename_to_uri(Path.c_str(), nullptr, nullptr);
  std::string Text = Uri ? Uri : "";
  g_free(Uri);
  return Text;
}

// Every path under Dir (hidden ones too) but those under Skip.
Names Tree(const fs::path& Dir, const fs::path& Skip = {}) {
  Names Got;
  std::error_code Ec;
  for (auto It = fs::recursive_directory_iterator(Dir, Ec); !Ec && It != fs::end(It);
       It.increment(Ec)) {
    if (!Skip.empty() && It->path() == Skip) {
      It.disable_recursion_pending();
      continue;
    }
    Got.insert(It->path().string());
  }
  return Got;
}

class HostileNamesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qeltest::EnsureGtk()) << "no display";
    qeltest::ClearShellRecords();
    std::string Page = "<html><head><title>Names</title></head><body>";
    for (int I = 0; I < kCount; ++I) {
      Page += std::string("<img ") + kNames[I].Attribute + ">";
      Served.push_back(PngOf(I));
      Server.Page(kNames[I].Served, Served.back(), "image/png");
    }
    Page += "</body></html>";
    Server.Page("/site/index.html", Page);
    ServeControlNames();

    // The resource folder lies a few levels down, so that a name leading out of it would land
    // in a folder that the test watches.
    Folder = Dir / "deep/er/res";
    fs::create_directories(Folder);
    for (const char* Decoy : kDecoys) qeltest::WriteFileBytes(Folder + "/" + Decoy, "decoy");
    std::ofstream(Dir / "defualt.ini", std::ios::binary)
        << "[default]\nPicPath=" << Folder << "\nURLPath=about:blank\n";
    TFrmWebpageAnalysis::SettingsFolder = Dir.Folder();
    Form = TFrmWebpageAnalysis::Create();
    Form->present();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->get_mapped(); }));
    ASSERT_EQ(std::string(Form->EdtPicPath->get_text()), Folder);
    Outside = Tree(Dir.Path(), Folder);
  }

  void TearDown() override {
    // Nothing was written beside the resource folder, and nothing ran.
    EXPECT_EQ(Tree(Dir.Path(), Folder), Outside);
    EXPECT_EQ(Tree(Cwd), Names{});
    for (const fs::path& Place : {Cwd, Home, fs::path(Folder), fs::path(Dir.Path()),
                                  fs::temp_directory_path(), fs::path(Dir.Path()).parent_path()})
      EXPECT_FALSE(fs::exists(Place / "pwned")) << Place;
    for (const std::string& Path : Tree(Root))
      EXPECT_NE(fs::path(Path).filename(), "pwned") << Path;
    EXPECT_FALSE(Driver.TimedOut);
    EXPECT_EQ(Driver.Unexpected, 0);

    delete FrmPreview;  // the window clears FrmPreview as it goes
    if (Form) Form->FormDestroy();
    Form.reset();
    TFrmWebpageAnalysis::SettingsFolder.clear();
  }

  std::string U(const std::string& Path) const { return Server.Url(Path); }
  std::string PathOf(int I) const { return Folder + "/" + kNames[I].Saved; }

  // A page whose style sheet and frame name files by addresses holding NUL, another control
  // character or DEL, each of which the server answers: a save that passed such a name to the
  // system would write ".bashrc", ".profile" and the like.
  void ServeControlNames() {
    using namespace std::string_literals;
    Server.Page("/ctl/index.html",
                "<html><head><link rel=\"stylesheet\" href=\"evil.css\">"
                "<link rel=\"stylesheet\" href=\"bad\x01sheet.css\"></head><body>"
                "<img src=\"ok.gif\"><iframe src=\"frame.html\"></iframe></body></html>");
    Server.Page("/ctl/evil.css",
                "body{background:url(/.bashrc\0.gif)}\nb{background:url(x\x7F.png)}\n"
                "i{background:url(good.png)}\nc{x:url(/.bashrc\0.swf)}\nd{x:url(movie.swf)}\n"s,
                "text/css");
    Server.Page("/ctl/bad\x01sheet.css", "s{background:url(sheet.gif)}\n", "text/css");
    Server.Page("/ctl/frame.html",
                "<html><body><img src=\"/.profile\0.jpg\"><img src=\"t\tab.jpg\">"
                "<img src=\"fine.jpg\"></body></html>"s);
    for (const std::string& Path :
         {"/.bashrc\0.gif"s, "/.profile\0.jpg"s, "/ctl/x\x7F.png"s, "/ctl/t\tab.jpg"s,
          "/.bashrc\0.swf"s, "/.bashrc"s, "/.profile"s})
      Server.Page(Path, "EVIL", "image/png");
    for (const char* Path :
         {"/ctl/ok.gif", "/ctl/good.png", "/ctl/fine.jpg", "/ctl/movie.swf", "/ctl/sheet.gif"})
      Server.Page(Path, std::string("good ") + Path, "image/png");
  }

  // Opens the page of control names and runs Kind until its report shows.
  void ExtractControlNames(int Kind, const std::string& Title) {
    if (Form->WebBrowser1.LocationURL() != U("/ctl/index.html")) {
      OpenPage("/ctl/index.html");
      if (HasFatalFailure()) return;
    }
    RunKindUntil(
        Kind, [&](TWebBrowser& B) { return B.BodyInnerText().find(Title) != std::string::npos; },
        Title);
  }

  // Opens Path of the server and waits until it is loaded.
  void OpenPage(const std::string& Path) {
    Form->EdtURL->set_text(U(Path));
    Form->NavigateToUrl();
    ASSERT_TRUE(qeltest::PumpUntil([&] {
      return Form->WebBrowser1.ReadyState() == 4 && Form->WebBrowser1.LocationURL() == U(Path);
    }));
  }

  // Runs Kind as a click on it does until its report, hooked, is loaded and Shows holds of it.
  void RunKindUntil(int Kind, const std::function<bool(TWebBrowser&)>& Shows,
                    const std::string& What) {
    Form->SelectDocType(Kind);
    Form->LBDocTypeClick();
    ASSERT_NE(FrmPreview, nullptr);
    TWebBrowser& B = FrmPreview->WebBrowser1;
    ASSERT_TRUE(qeltest::PumpUntil([&] {
      if (B.ReadyState() != 4 || !B.HasDocumentClickSink()) return false;
      try {
        return Shows(B);
      } catch (const EBrowserError&) {
        return false;
      }
    })) << What;
  }

  // The plain files of Dir, hidden ones too.
  static Names FilesIn(const fs::path& Dir) {
    Names Got;
    for (const auto& E : fs::directory_iterator(Dir))
      if (!E.is_directory()) Got.insert(E.path().filename());
    return Got;
  }

  // Opens the page and runs the picture extraction until its report shows, hooked.
  void ExtractPictures() {
    OpenPage("/site/index.html");
    if (HasFatalFailure()) return;
    RunKindUntil(
        2,
        [&](TWebBrowser& B) {
          return B.BodyInnerText().find("图片提取") != std::string::npos &&
                 Evaluate("document.images.length") == std::to_string(kCount);
        },
        "the picture report");
  }

  // Runs Script in the report page; its value as text.
  std::string Evaluate(const std::string& Script) {
    return qeltest::EvaluateScript(FrmPreview->WebBrowser1.View(), Script,
                                   [&](const std::function<bool()>& Done) {
                                     const bool Ok = qeltest::PumpUntil(Done);
                                     EXPECT_TRUE(Ok) << Script;
                                     return Ok;
                                   });
  }

  // A click on the report's element that Selector finds at Index, with the attributes that the
  // document gives it, handed to the report's sink as the browser hands a user's click.
  void ClickInReport(const std::string& Selector, int Index) {
    const std::string Json = Evaluate(
        "(() => { const e = document.querySelectorAll(" + nlohmann::json(Selector).dump() + ")[" +
        std::to_string(Index) +
        "]; if (!e) return 'null'; const a = {}; for (const x of e.attributes) a[x.name] = "
        "x.value; return JSON.stringify({tag: e.tagName, attributes: a}); })()");
    const nlohmann::json J = nlohmann::json::parse(Json, nullptr, false);
    ASSERT_TRUE(J.is_object()) << Selector << " " << Index << ": " << Json;
    TDocumentClick Click;
    Click.TagName = J.at("tag").get<std::string>();
    for (const auto& [Name, Value] : J.at("attributes").items())
      Click.Attributes[Name] = Value.get<std::string>();
    FrmPreview->WebBrowser1.DeliverClick(Click);
  }

  // The files of the resource folder, hidden ones too (a left-over temporary file would show).
  Names FilesInFolder() const {
    Names Got;
    for (const auto& E : fs::directory_iterator(Folder)) Got.insert(E.path().filename());
    return Got;
  }
  Names Decoys() const { return Names(std::begin(kDecoys), std::end(kDecoys)); }
  Names AllSaved() const {
    Names Got = Decoys();
    for (const TName& N : kNames) Got.insert(N.Saved);
    return Got;
  }
  Names Listed() const {
    const auto Items = Form->BitmapListBox.Items();
    return Names(Items.begin(), Items.end());
  }
  // Each saved file holds the bytes served for its picture.
  void ExpectServedBytes() {
    for (int I = 0; I < kCount; ++I)
      EXPECT_EQ(qeltest::ReadFileBytes(PathOf(I)), Served[I]) << kNames[I].Label;
    for (const char* Decoy : kDecoys)
      EXPECT_EQ(qeltest::ReadFileBytes(Folder + "/" + Decoy), "decoy") << Decoy;
  }
  int IndexOf(const std::string& Name) const {
    const auto& Items = Form->BitmapListBox.Items();
    auto It = std::find(Items.begin(), Items.end(), Name);
    return It == Items.end() ? -1 : static_cast<int>(It - Items.begin());
  }
  // The item alone selected and holding the focus rectangle, as a click leaves it.
  void PickItem(const std::string& Name) {
    const int Index = IndexOf(Name);
    ASSERT_GE(Index, 0) << Name << " not listed";
    for (int I = 0; I < Form->BitmapListBox.Count(); ++I)
      Form->BitmapListBox.SetSelected(I, I == Index);
    Form->BitmapListBox.SetItemIndex(Index);
  }

  qeltest::TTempDir Dir;
  TTestHttpServer Server;
  qeltest::TModalDriver Driver;
  std::unique_ptr<TFrmWebpageAnalysis> Form;
  std::string Folder;
  std::vector<std::string> Served;
  Names Outside;
};

TEST_F(HostileNamesTest, TheExtractionListsEachPictureByItsAddressAsThePageWritesIt) {
  ASSERT_NO_FATAL_FAILURE(ExtractPictures());
  const TStringList& List = *WebPageDoc.PictureList;
  Names Expected, Got(List.begin(), List.end());
  for (const TName& N : kNames) Expected.insert(U(N.Entry));
  EXPECT_EQ(Got, Expected);
  EXPECT_EQ(List.Count(), kCount);
  // Nothing is fetched or saved before the user asks.
  EXPECT_EQ(FilesInFolder(), Decoys());
}

TEST_F(HostileNamesTest, AClickSavesEachPictureUnderItsPlainNameAndDeleteRemovesExactlyThatFile) {
  ASSERT_NO_FATAL_FAILURE(ExtractPictures());
  Names Messages;
  for (int I = 0; I < kCount; ++I) {
    ClickInReport("img", I);
    Messages.insert(Driver.Messages.empty() ? "" : Driver.Messages.back());
  }
  Names Expected;
  for (int I = 0; I < kCount; ++I) Expected.insert("已保存到" + PathOf(I));
  EXPECT_EQ(Messages, Expected);
  EXPECT_EQ(FilesInFolder(), AllSaved());
  ExpectServedBytes();
  EXPECT_EQ(Listed(), AllSaved());

  // One at a time: each deletion takes exactly its own file.
  Names Left = AllSaved();
  for (const TName& N : kNames) {
    PickItem(N.Saved);
    Form->DeleteSelectedFiles();
    Left.erase(N.Saved);
    EXPECT_EQ(FilesInFolder(), Left) << N.Label;
    EXPECT_EQ(Listed(), Left) << N.Label;
  }
  EXPECT_EQ(Left, Decoys());

  // The save links of the report give the same files.
  for (int I = 0; I < kCount; ++I) ClickInReport("a.moreintro", I);
  EXPECT_EQ(FilesInFolder(), AllSaved());
  ExpectServedBytes();
  EXPECT_EQ(Listed(), AllSaved());

  // All at once: the decoys stay.
  for (int I = 0; I < Form->BitmapListBox.Count(); ++I)
    Form->BitmapListBox.SetSelected(I, Decoys().count(Form->BitmapListBox.Item(I)) == 0);
  Form->DeleteSelectedFiles();
  EXPECT_EQ(FilesInFolder(), Decoys());
  EXPECT_EQ(Listed(), Decoys());
  // Saving and deleting open nothing.
  EXPECT_EQ(qeltest::ShellOpenedBefore(Dir.Path()), std::vector<TShellRecord>{});
}

TEST_F(HostileNamesTest, SaveAllSavesEveryPictureAndTheColumnShowsAndOpensEachByItsOwnPath) {
  ASSERT_NO_FATAL_FAILURE(ExtractPictures());
  ASSERT_TRUE(SaveAllPictures);
  qeltest::Click(*FrmPreview->BtnSaveAll);
  EXPECT_EQ(FilesInFolder(), AllSaved());
  ExpectServedBytes();
  EXPECT_EQ(Listed(), AllSaved());
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{});

  // A click names the file and shows the picture read from it; the one that is no JPEG goes to
  // the main browser as that file.
  for (int I = 0; I < kCount; ++I) {
    const TName& N = kNames[I];
    PickItem(N.Saved);
    Form->BitmapListBoxClick();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return !Form->PreviewPending(); })) << N.Label;
    EXPECT_EQ(std::string(Form->LblHint->get_text()), "当前文件:" + PathOf(I)) << N.Label;
    if (fs::path(N.Saved).extension() == ".jpg") {
      const std::string Uri = FileUri(PathOf(I));
      EXPECT_TRUE(qeltest::PumpUntil([&] { return Form->WebBrowser1.LocationURL() == Uri; }))
          << N.Label << ": " << Form->WebBrowser1.LocationURL();
      continue;
    }
    ASSERT_TRUE(Form->ImgPreview->get_visible()) << N.Label;
    auto Paintable = Form->ImgPreview->get_paintable();
    ASSERT_TRUE(Paintable) << N.Label;
    EXPECT_EQ(Paintable->get_intrinsic_width(), WidthOf(I)) << N.Label;
    EXPECT_EQ(Paintable->get_intrinsic_height(), HeightOf(I)) << N.Label;
  }
  EXPECT_EQ(qeltest::ShellOpenedBefore(Dir.Path()), std::vector<TShellRecord>{});

  // Opening hands the desktop each path as one argument, exactly as it stands.
  for (const TName& N : kNames) {
    PickItem(N.Saved);
    Form->BitmapListBoxDblClick();
  }
  std::vector<TShellRecord> Opened = qeltest::ShellOpenedBefore(Dir.Path());
  std::vector<TShellRecord> Expected;
  for (int I = 0; I < kCount; ++I) Expected.push_back({PathOf(I)});
  std::sort(Opened.begin(), Opened.end());
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Opened, Expected);
  EXPECT_EQ(FilesInFolder(), AllSaved());
}

// Names that hold NUL, another control character or DEL are written by no save: not by save
// all, save all as (confirmed on the home folder), a click in the report, nor the style-sheet
// downloads of the extraction; the other files are saved.
TEST_F(HostileNamesTest, NoSaveWritesANameHoldingAControlCharacter) {
  using namespace std::string_literals;
  ASSERT_NO_FATAL_FAILURE(ExtractControlNames(2, "图片提取"));
  const TStringList& List = *WebPageDoc.PictureList;
  const Names Pictures(List.begin(), List.end());
  // The hostile addresses reached the list: only the saves stand between them and the disk.
  EXPECT_EQ(Pictures.count(U("/.bashrc\0.gif"s)), 1u);
  EXPECT_EQ(Pictures.count(U("/.profile\0.jpg"s)), 1u);
  EXPECT_EQ(Pictures.count(U("/ctl/x\x7F.png")), 1u);
  Names Expected = Decoys();
  Expected.insert("evil.css");
  EXPECT_EQ(FilesInFolder(), Expected) << "the sheet named with \\x01 is not written";

  qeltest::Click(*FrmPreview->BtnSaveAll);
  for (const char* Name : {"ok.gif", "good.png", "fine.jpg"}) Expected.insert(Name);
  EXPECT_EQ(FilesInFolder(), Expected);
  EXPECT_EQ(qeltest::ReadFileBytes(Folder + "/ok.gif"), "good /ctl/ok.gif");

  Driver.Then([&](Gtk::Window&) {
    FrmDirSelect->ShellTreeView1->SetPath(Home.string());
    qeltest::Click(*FrmDirSelect->BtnConfirm);
  });
  qeltest::Click(*FrmPreview->BtnSaveAllAs);
  EXPECT_TRUE(Driver.AllActionsRun());
  EXPECT_EQ(FilesIn(Home), (Names{"ok.gif", "good.png", "fine.jpg"}));

  // A click on each picture of the report and on each save link.
  const int Images = std::stoi(Evaluate("document.images.length"));
  EXPECT_EQ(Images, List.Count());
  for (int I = 0; I < Images; ++I) {
    ClickInReport("img", I);
    ClickInReport("a.moreintro", I);
  }
  EXPECT_EQ(FilesInFolder(), Expected);

  // The Flash kind and its save all.
  ASSERT_NO_FATAL_FAILURE(ExtractControlNames(3, "Flash提取"));
  const TStringList& Flash = *WebPageDoc.FlashList;
  EXPECT_EQ(Names(Flash.begin(), Flash.end()), (Names{U("/.bashrc\0.swf"s), U("/ctl/movie.swf")}));
  qeltest::Click(*FrmPreview->BtnSaveAll);
  Expected.insert("movie.swf");
  EXPECT_EQ(FilesInFolder(), Expected);
  for (const fs::path& Place : {fs::path(Folder), Home, Cwd}) {
    EXPECT_FALSE(fs::exists(Place / ".bashrc")) << Place;
    EXPECT_FALSE(fs::exists(Place / ".profile")) << Place;
  }
}

}  // namespace

const qeltest::TTestProgramSetup HostileNamesSetup(
    [](int, char**) {
      // Before anything reads the desktop's applications, the home folder or the current folder.
      Root = qeltest::RegisterShellRecorder(QEL_SHELL_RECORDER);
      Cwd = Root / "cwd";
      Home = Root / "home";
      fs::create_directories(Cwd);
      fs::create_directories(Home);
      setenv("HOME", Home.c_str(), 1);
      fs::current_path(Cwd);
      return -1;
    },
    [] {
      std::error_code Ec;
      fs::current_path("/", Ec);
      qeltest::RemoveShellRecorder();
    });
