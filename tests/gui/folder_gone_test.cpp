// The resource folder taken away while the program runs: deleted, replaced by a plain file of the
// same name, or moved elsewhere (as into the wastebasket), before a save or while its download
// waits. The real main window and report window, a server on 127.0.0.1, real folders. Each case
// checks that nothing crashes or hangs, that the window stays live, that nothing is left or
// written anywhere else, what the user sees afterwards, and that the same save works once the
// folder is back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "../support/TestHttpServer.h"
#include "PreviewFixture.h"

namespace {

namespace fs = std::filesystem;
using qeltest::ReadFile;
using qeltest::TTicker;
using V = std::vector<std::string>;

enum class TChange { Deleted, PlainFile, MovedAway };

struct TGoneCase {
  const char* Label;
  TChange How;
  bool During;  // while the first download waits for the server; else before the command
};

void PrintTo(const TGoneCase& C, std::ostream* Os) {
  *Os << C.Label;
}

const TGoneCase kGoneCases[] = {
    {"DeletedBefore", TChange::Deleted, false},    {"PlainFileBefore", TChange::PlainFile, false},
    {"DeletedDuring", TChange::Deleted, true},     {"PlainFileDuring", TChange::PlainFile, true},
    {"MovedAwayDuring", TChange::MovedAway, true},
};

const char* const kPlainText = "a plain file where the folder was";

std::set<std::string> Names(const std::string& Folder) {
  std::set<std::string> Got;
  std::error_code Ec;
  for (const auto& E : fs::directory_iterator(Folder, Ec)) Got.insert(E.path().filename());
  return Got;
}

// Every name below Folder that looks like a download's temporary file.
V TemporaryFilesBelow(const std::string& Folder) {
  V Found;
  std::error_code Ec;
  for (auto It = fs::recursive_directory_iterator(Folder, Ec);
       !Ec && It != fs::recursive_directory_iterator(); It.increment(Ec)) {
    const std::string Name = It->path().filename();
    if (Name.find(".part") != std::string::npos) Found.push_back(It->path());
  }
  return Found;
}

V Sorted(V Items) {
  std::sort(Items.begin(), Items.end());
  return Items;
}

class FolderGoneTest : public qeltest::TPreviewFixture {
 protected:
  void SetUp() override {
    TPreviewFixture::SetUp();
    if (HasFatalFailure()) return;
    // An empty working folder of its own: a file written there by mistake shows.
    OldCwd = fs::current_path();
    fs::current_path(Cwd.Path());
    ParentBefore = Dir.Entries();
    ParentBefore.erase("web");
    qeltest::WriteFile(PicFolder + "/old.txt", "kept");
  }
  void TearDown() override {
    if (!OldCwd.empty()) fs::current_path(OldCwd);
    TPreviewFixture::TearDown();
  }

  std::string Moved() const { return Trash / "web"; }

  void Change(TChange How) {
    switch (How) {
      case TChange::Deleted:
        fs::remove_all(PicFolder);
        break;
      case TChange::PlainFile:
        fs::remove_all(PicFolder);
        qeltest::WriteFile(PicFolder, kPlainText);
        break;
      case TChange::MovedAway:
        fs::rename(PicFolder, Moved());
        break;
    }
  }
  // The user makes the folder again.
  void Restore() {
    if (fs::is_regular_file(PicFolder)) fs::remove(PicFolder);
    fs::create_directories(PicFolder);
  }

  // Changes the folder once the first held download waits, then lets that download go once the
  // GUI timer has ticked on; both from the main loop, while Running() holds.
  struct TDuring {
    bool ChangedWhileRunning = false;
    bool ReleasedWhileRunning = false;
  };
  void ChangeWhileHeld(TChange How, TTicker& Ticker, TDuring& D, std::function<bool()> Running) {
    RunWhen([this] { return Held(); },
            [this, How, &Ticker, &D, Running] {
              Change(How);
              D.ChangedWhileRunning = Running();
              const int At = Ticker.Ticks();
              RunWhen([&Ticker, At] { return Ticker.Ticks() >= At + 5; },
                      [this, &D, Running] {
                        D.ReleasedWhileRunning = Running();
                        Release();
                      });
            });
  }
  void ExpectRanLive(const TGoneCase& C, const TDuring& D) {
    if (!C.During) return;
    EXPECT_TRUE(D.ChangedWhileRunning) << "the folder was not changed during the download";
    EXPECT_TRUE(D.ReleasedWhileRunning) << "the GUI timer stood still during the download";
  }

  // Nothing left or written outside the folder: the working folder stays empty, the parent holds
  // what it held, no temporary file anywhere, a plain file or a moved folder as they were.
  void ExpectNothingStray(TChange How) {
    EXPECT_TRUE(Names(Cwd.Path()).empty()) << "written into the working folder";
    std::set<std::string> Parent = Dir.Entries();
    Parent.erase("web");
    EXPECT_EQ(Parent, ParentBefore) << "written beside the resource folder";
    EXPECT_EQ(TemporaryFilesBelow(Dir.Path()), V{});
    EXPECT_EQ(TemporaryFilesBelow(Cwd.Path()), V{});
    EXPECT_EQ(TemporaryFilesBelow(Trash.Path()), V{});
    if (How == TChange::PlainFile) {
      EXPECT_TRUE(fs::is_regular_file(PicFolder));
      EXPECT_EQ(ReadFile(PicFolder), kPlainText);
    }
    if (How == TChange::MovedAway) {
      EXPECT_EQ(Names(Moved()), std::set<std::string>{"old.txt"});
      EXPECT_EQ(ReadFile(Moved() + "/old.txt"), "kept");
    }
  }
  // What the saved list may show once the command has refreshed it: a missing folder is made
  // again, empty; a plain file in its place lists nothing.
  void ExpectEmptyListAfterRefresh(TChange How) {
    EXPECT_EQ(SavedListItems(), V{});
    if (How == TChange::PlainFile) {
      EXPECT_TRUE(fs::is_regular_file(PicFolder));
    } else {
      EXPECT_TRUE(fs::is_directory(PicFolder));
      EXPECT_EQ(Names(PicFolder), std::set<std::string>{});
    }
  }
  void ExpectSaneBar() {
    EXPECT_GE(Preview->ProgressBar1.Position(), 0);
    EXPECT_LE(Preview->ProgressBar1.Position(), std::max(Preview->ProgressBar1.Max(), 0));
  }

  qeltest::TTempDir Cwd;
  qeltest::TTempDir Trash;
  fs::path OldCwd;
  std::set<std::string> ParentBefore;
};

// --- the report window: click to save ------------------------------------------------------------

class ClickSaveGone : public FolderGoneTest, public testing::WithParamInterface<TGoneCase> {};

TEST_P(ClickSaveGone, FailsQuietlyLeavesNothingAndTheSameClickWorksOnceTheFolderIsBack) {
  const TGoneCase& C = GetParam();
  const std::string A = ServePicture("/hold/a.png", 1, 300, 200);
  ShowReport(rPictures);
  Preview->PnlHint->set_text("earlier");
  TTicker Ticker(10);
  TDuring D;
  if (C.During) {
    ChangeWhileHeld(C.How, Ticker, D, [this] { return Preview->FDownloader != nullptr; });
  } else {
    Release();
    Change(C.How);
  }

  Deliver("IMG", {{"src", Url("/hold/a.png")}});
  Release();
  ExpectRanLive(C, D);
  EXPECT_EQ(Preview->FDownloader, nullptr);
  EXPECT_EQ(Hint(), "earlier");
  EXPECT_EQ(Driver.Messages, V{});
  ExpectSaneBar();
  ExpectEmptyListAfterRefresh(C.How);
  ExpectNothingStray(C.How);

  Restore();
  Deliver("IMG", {{"src", Url("/hold/a.png")}});
  EXPECT_EQ(ReadFile(PicFolder + "/a.png"), A);
  EXPECT_EQ(Names(PicFolder), std::set<std::string>{"a.png"});
  EXPECT_EQ(Hint(), "已保存到" + PicFolder + "/a.png");
  EXPECT_EQ(Driver.Messages, V{"已保存到" + PicFolder + "/a.png"});
  EXPECT_EQ(SavedListItems(), V{"a.png"});
  EXPECT_EQ(Preview->ProgressBar1.Position(), static_cast<int>(A.size()));
  EXPECT_EQ(Preview->ProgressBar1.Max(), static_cast<int>(A.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ClickSaveGone, testing::ValuesIn(kGoneCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// --- the report window: save all ---------------------------------------------------------------

class SaveAllGone : public FolderGoneTest, public testing::WithParamInterface<TGoneCase> {};

TEST_P(SaveAllGone, SavesNothingAnywhereAndTheNextSaveAllSavesEveryFile) {
  const TGoneCase& C = GetParam();
  const std::string A = ServePicture("/hold/a.png", 1, 300, 200);
  const std::string B = ServePicture("/pics/b.png", 2);
  const std::string Cc = ServePicture("/pics/x/c.png", 3);
  SetLists({Url("/hold/a.png"), Url("/pics/b.png"), Url("/pics/x/c.png")});
  SaveAllPictures = true;
  Preview->PnlHint->set_text("earlier");
  TTicker Ticker(10);
  TDuring D;
  if (C.During) {
    ChangeWhileHeld(C.How, Ticker, D, [this] { return Preview->FDownloader != nullptr; });
  } else {
    Release();
    Change(C.How);
  }

  qeltest::Click(*Preview->BtnSaveAll);
  Release();
  ExpectRanLive(C, D);
  EXPECT_EQ(Preview->FDownloader, nullptr);
  EXPECT_EQ(Hint(), "earlier");
  EXPECT_EQ(Driver.Messages, V{});
  ExpectSaneBar();
  ExpectEmptyListAfterRefresh(C.How);
  ExpectNothingStray(C.How);

  Restore();
  qeltest::Click(*Preview->BtnSaveAll);
  EXPECT_EQ(ReadFile(PicFolder + "/a.png"), A);
  EXPECT_EQ(ReadFile(PicFolder + "/b.png"), B);
  EXPECT_EQ(ReadFile(PicFolder + "/c.png"), Cc);
  EXPECT_EQ(Names(PicFolder), (std::set<std::string>{"a.png", "b.png", "c.png"}));
  EXPECT_EQ(Hint(), "已保存到" + PicFolder + "/c.png");
  EXPECT_EQ(Driver.Messages, V{});
  EXPECT_EQ(Sorted(SavedListItems()), (V{"a.png", "b.png", "c.png"}));
  EXPECT_EQ(Preview->ProgressBar1.Position(), static_cast<int>(Cc.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveAllGone, testing::ValuesIn(kGoneCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// The user moves the folder away and makes a new one while the first file downloads: that file
// is lost, the ones after it land in the new folder.
TEST_F(FolderGoneTest, AFolderMadeAgainDuringASaveAllTakesTheFilesAfterIt) {
  ServePicture("/hold/a.png", 1, 300, 200);
  const std::string B = ServePicture("/pics/b.png", 2);
  const std::string Cc = ServePicture("/pics/x/c.png", 3);
  SetLists({Url("/hold/a.png"), Url("/pics/b.png"), Url("/pics/x/c.png")});
  SaveAllPictures = true;
  TTicker Ticker(10);
  TDuring D;
  ChangeWhileHeld(TChange::MovedAway, Ticker, D,
                  [this] { return Preview->FDownloader != nullptr; });
  RunWhen([this] { return !fs::exists(PicFolder); }, [this] { fs::create_directory(PicFolder); });
  qeltest::Click(*Preview->BtnSaveAll);
  ExpectRanLive({"", TChange::MovedAway, true}, D);
  EXPECT_EQ(Names(PicFolder), (std::set<std::string>{"b.png", "c.png"}));
  EXPECT_EQ(ReadFile(PicFolder + "/b.png"), B);
  EXPECT_EQ(ReadFile(PicFolder + "/c.png"), Cc);
  EXPECT_EQ(Sorted(SavedListItems()), (V{"b.png", "c.png"}));
  EXPECT_EQ(Hint(), "已保存到" + PicFolder + "/c.png");
  EXPECT_EQ(Driver.Messages, V{});
  ExpectNothingStray(TChange::MovedAway);
}

// --- the extraction kinds on a page in the main browser ------------------------------------------

// A page that names two style sheets: the first is held by the server until released.
class ExtractionGone : public FolderGoneTest {
 protected:
  void SetUp() override {
    FolderGoneTest::SetUp();
    if (HasFatalFailure()) return;
    Serve("/hold/a.css", SheetA);
    Serve("/files/b.css", SheetB);
    // Named by links, which the browser does not fetch itself.
    const std::string Links =
        "<a href=\"" + Url("/hold/a.css") + "\">a</a><a href=\"" + Url("/files/b.css") + "\">b</a>";
    Site.Page("/site/index.html",
              "<html><head><title>Gone</title></head><body><img src=\"p.gif\">"
              "<p>Some text</p>" +
                  Links + "</body></html>");
    Site.Page("/site/p.gif", "GIF89a", "image/gif");
    OpenInMainBrowser(Site.Url("/site/index.html"));
  }
  void Run(int Kind) {
    Main->SelectDocType(Kind);
    Main->LBDocTypeClick();
  }
  std::string SheetsMessage() const {
    return "已保存" + Url("/hold/a.css") + "\r\n" + Url("/files/b.css") +
           "\r\n,你可以在『已保存资源列表』中找到。";
  }

  const std::string SheetA = "a{background:url(from-a.gif)}\n";
  const std::string SheetB = "b{background:url(from-b.gif)}\n";
  TTestHttpServer Site;
};

struct TSheetsCase {
  TGoneCase Gone;
  V Saved;  // the sheets found in the folder after the run
};

void PrintTo(const TSheetsCase& C, std::ostream* Os) {
  *Os << C.Gone.Label;
}

class SheetsGone : public ExtractionGone, public testing::WithParamInterface<TSheetsCase> {};

// The style sheets' downloads make a missing folder again (a plain file stops them); a sheet whose
// folder went during its download is lost, the next one is saved.
TEST_P(SheetsGone, SaveWhatTheFolderTakesAndAllOfThemOnceItIsBack) {
  const TSheetsCase& C = GetParam();
  TTicker Ticker(10);
  TDuring D;
  bool Running = false;
  if (C.Gone.During) {
    ChangeWhileHeld(C.Gone.How, Ticker, D, [&] { return Running; });
  } else {
    Release();
    Change(C.Gone.How);
  }

  Running = true;
  Run(4);
  Running = false;
  Release();
  ExpectRanLive(C.Gone, D);
  EXPECT_EQ(Driver.Messages, V{SheetsMessage()});
  if (C.Saved.empty()) {
    ExpectEmptyListAfterRefresh(C.Gone.How);
  } else {
    EXPECT_EQ(Sorted(SavedListItems()), C.Saved);
    std::set<std::string> Expected(C.Saved.begin(), C.Saved.end());
    EXPECT_EQ(Names(PicFolder), Expected);
    for (const std::string& Name : C.Saved)
      EXPECT_EQ(ReadFile(PicFolder + "/" + Name), Name == "a.css" ? SheetA : SheetB);
  }
  ExpectNothingStray(C.Gone.How);
  // The report window was not involved.
  EXPECT_EQ(Preview->ProgressBar1.Position(), Preview->ProgressBar1.Min());

  Restore();
  Run(4);
  EXPECT_EQ(Driver.Messages, (V{SheetsMessage(), SheetsMessage()}));
  EXPECT_EQ(ReadFile(PicFolder + "/a.css"), SheetA);
  EXPECT_EQ(ReadFile(PicFolder + "/b.css"), SheetB);
  EXPECT_EQ(Sorted(SavedListItems()), (V{"a.css", "b.css"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SheetsGone,
                         testing::Values(TSheetsCase{kGoneCases[0], {"a.css", "b.css"}},
                                         TSheetsCase{kGoneCases[1], {}},
                                         TSheetsCase{kGoneCases[2], {"b.css"}},
                                         TSheetsCase{kGoneCases[3], {}},
                                         TSheetsCase{kGoneCases[4], {"b.css"}}),
                         [](const auto& Info) { return std::string(Info.param.Gone.Label); });

// The picture kind downloads the sheets on its way: a sheet lost with its folder adds nothing,
// the report still comes.
TEST_F(ExtractionGone, APictureRunWhoseFolderGoesDuringASheetStillShowsItsReport) {
  TTicker Ticker(10);
  TDuring D;
  bool Running = false;
  ChangeWhileHeld(TChange::MovedAway, Ticker, D, [&] { return Running; });
  Running = true;
  Run(2);
  Running = false;
  ExpectRanLive({"", TChange::MovedAway, true}, D);
  EXPECT_EQ(Sorted(V(WebPageDoc.PictureList->begin(), WebPageDoc.PictureList->end())),
            Sorted({Url("/files/from-b.gif"), Site.Url("/site/p.gif")}));
  EXPECT_TRUE(WaitForPictureReport());
  EXPECT_EQ(Preview->ProgressBar1.Position(), Preview->ProgressBar1.Min());
  EXPECT_EQ(Names(PicFolder), std::set<std::string>{"b.css"});
  EXPECT_EQ(SavedListItems(), V{"b.css"});
  EXPECT_EQ(Driver.Messages, V{});
  ExpectNothingStray(TChange::MovedAway);
}

// The text and the page itself write nothing: a missing folder stays missing.
TEST_F(ExtractionGone, TextAndThePageItselfTouchNoFolder) {
  for (TChange How : {TChange::Deleted, TChange::PlainFile}) {
    SCOPED_TRACE(How == TChange::Deleted ? "deleted" : "plain file");
    if (fs::exists(PicFolder)) fs::remove_all(PicFolder);
    Change(How);
    Run(1);
    EXPECT_EQ(Main->MmMessageText().substr(0, 4), "Gone");
    EXPECT_NE(Main->MmMessageText().find("Some text"), std::string::npos);
    Run(0);
    EXPECT_TRUE(Main->PnlMain->get_visible());
    EXPECT_EQ(fs::exists(PicFolder), How == TChange::PlainFile);
    EXPECT_EQ(Driver.Messages, V{});
    ExpectNothingStray(How);
  }
}

// --- the saved-files column ----------------------------------------------------------------------

class ColumnGone : public FolderGoneTest, public testing::WithParamInterface<TChange> {};

TEST_P(ColumnGone, EntriesThatVanishedPreviewNothingDeleteNothingAndTheListEmpties) {
  const TChange How = GetParam();
  qeltest::WriteFile(PicFolder + "/p.bmp", "not read");
  Main->RefreshSavedList();
  ASSERT_EQ(Sorted(SavedListItems()), (V{"old.txt", "p.bmp"}));
  const auto Index = [&](const std::string& Name) {
    const V Items = SavedListItems();
    return static_cast<int>(std::find(Items.begin(), Items.end(), Name) - Items.begin());
  };
  Main->LblHint->set_text("earlier");
  Main->PnlImgPreview->set_visible(true);
  const std::string Location = Main->WebBrowser1.LocationURL();
  Change(How);

  // A click on an entry whose file is gone: the preview goes, the status line stays.
  Main->BitmapListBox.SetItemIndex(Index("p.bmp"));
  Main->BitmapListBoxClick();
  EXPECT_FALSE(Main->PnlImgPreview->get_visible());
  EXPECT_EQ(std::string(Main->LblHint->get_text()), "earlier");
  qeltest::Settle(5);
  EXPECT_EQ(Main->WebBrowser1.LocationURL(), Location);

  // Deleting it passes over it silently and refreshes the list; a moved file is not touched.
  Main->BitmapListBox.SetSelected(Index("old.txt"), true);
  Main->BitmapListBoxKeyDown(GDK_KEY_Delete, Gdk::ModifierType(0));
  EXPECT_EQ(Driver.Messages, V{});
  ExpectEmptyListAfterRefresh(How);
  if (How == TChange::MovedAway) {
    EXPECT_EQ(Names(Moved()), (std::set<std::string>{"old.txt", "p.bmp"}));
  }

  // Leaving the folder field refreshes again, without a message.
  Main->EdtPicPathExit();
  EXPECT_EQ(Driver.Messages, V{});
  EXPECT_EQ(std::string(Main->EdtPicPath->get_text()), PicFolder);
  ExpectEmptyListAfterRefresh(How);
  if (How == TChange::MovedAway) fs::remove(Moved() + "/p.bmp");
  ExpectNothingStray(How);

  // Opening the folder: a plain file in its place is named as missing.
  Main->BtnOpenCurPathClick();
  if (How == TChange::PlainFile) {
    EXPECT_EQ(Driver.Messages, V{"不存在文件夹：" + PicFolder});
    EXPECT_EQ(ReadFile(PicFolder), kPlainText);
  } else {
    EXPECT_EQ(Driver.Messages, V{});
    EXPECT_TRUE(fs::is_directory(PicFolder));
  }
  Driver.Messages.clear();

  // Back again: a click-save lands there and shows, and a click on it names it.
  Restore();
  const std::string A = ServePicture("/pics/a.png", 1);
  ShowReport(rPictures);
  Deliver("IMG", {{"src", Url("/pics/a.png")}});
  EXPECT_EQ(ReadFile(PicFolder + "/a.png"), A);
  ASSERT_EQ(SavedListItems(), V{"a.png"});
  Main->BitmapListBox.SetItemIndex(0);
  Main->BitmapListBoxClick();
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !Main->PreviewPending(); }));
  EXPECT_EQ(std::string(Main->LblHint->get_text()), "当前文件:" + PicFolder + "/a.png");
  EXPECT_TRUE(Main->PnlImgPreview->get_visible());
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnGone,
                         testing::Values(TChange::Deleted, TChange::PlainFile, TChange::MovedAway),
                         [](const auto& Info) {
                           switch (Info.param) {
                             case TChange::Deleted:
                               return std::string("Deleted");
                             case TChange::PlainFile:
                               return std::string("PlainFile");
                             default:
                               return std::string("MovedAway");
                           }
                         });

}  // namespace
