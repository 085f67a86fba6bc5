// The resource folder and the saved list over real files in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DownloadNames.h"
#include "SavedList.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the main window's folder field, status line, message box and list.
class TFakeView : public TSavedListView {
 public:
  std::string PicPath;
  std::vector<std::string> Items;
  // -1 means that no item has the focus.
  int FocusIndex = -1;
  // Reads, added items, the update pair and folder reports leave no entry here; tests look at
  // Items, ShownAtEnd and Folders for those. An exact comparison of the log therefore covers text,
  // focus, hint, message, clear and index calls.
  std::vector<std::string> Log;  // every call, in order
  int FailAtItem = -1;           // AddSavedItem throws when the list holds this many items

  std::string PicPathText() override { return PicPath; }
  void SetPicPathText(const std::string& Text) override {
    PicPath = Text;
    Log.push_back("text:" + Text);
  }
  void FocusPicPath() override { Log.push_back("focus"); }
  void ShowHint(const std::string& Text) override { Log.push_back("hint:" + Text); }
  void ShowMessage(const std::string& Text) override { Log.push_back("message:" + Text); }
  // Clearing also drops the focus, so a test that finds -1 afterwards knows that no later call set
  // it again.
  void ClearSavedList() override {
    Items.clear();
    FocusIndex = -1;
    Log.push_back("clear");
  }
  void AddSavedItem(const std::string& Name) override {
    // The size is compared before the item goes in: with FailAtItem = 1 the first item is added
    // and the second call throws. The default -1 equals no size, so nothing fails.
    if (static_cast<int>(Items.size()) == FailAtItem) throw std::runtime_error("list failed");
    Items.push_back(Name);
  }
  int SavedItemCount() override { return static_cast<int>(Items.size()); }
  void SetSavedItemIndex(int Index) override {
    // Remembers a focus move made while an update is still open, which the final state alone would
    // not show.
    if (Updating > 0) IndexDuringUpdate = true;
    FocusIndex = Index;
    Log.push_back("index:" + std::to_string(Index));
  }
  // The list's updates: how many are open, and the items shown as each ended.
  int Updating = 0;
  // Gets one entry for each update that ends, so its length tells how many there were and its
  // values how full the list was.
  std::vector<size_t> ShownAtEnd;
  bool IndexDuringUpdate = false;
  void BeginSavedListUpdate() override { ++Updating; }
  void EndSavedListUpdate() override {
    --Updating;
    ShownAtEnd.push_back(Items.size());
  }
  // The folders the list was refilled from, with the items present when each was reported.
  std::vector<std::string> Folders;
  void SavedListFolderChanged(const std::string& Folder) override {
    // The suffix makes a comparison of Folders fail when a folder is reported while old items are
    // still in the list.
    Folders.push_back(Folder + (Items.empty() ? "" : " (not emptied)"));
  }
};

class SavedListTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the pattern must be a writable string and holds the
    // real folder name afterwards.
    std::string Pattern = (fs::temp_directory_path() / "qel-saved-XXXXXX").string();
    ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
    Root = Pattern;
    // Some tests move into Root, and the current folder belongs to the whole process, so it has to
    // be put back for the tests that follow.
    OldCwd = fs::current_path();
  }
  void TearDown() override {
    // Leaves the temporary folder before it is removed.
    fs::current_path(OldCwd);
    // With an error code remove_all reports a failure through it instead of throwing out of
    // TearDown.
    std::error_code Ec;
    fs::remove_all(Root, Ec);
  }

  static void Touch(const fs::path& File, const std::string& Content = "x") {
    std::ofstream(File, std::ios::binary) << Content;
  }

  // The names of the files of Folder in the order the file system gives them.
  static std::vector<std::string> FileSystemOrder(const fs::path& Folder) {
    std::vector<std::string> Names;
    // The order of a directory_iterator is unspecified, so expectations are read from the folder
    // itself rather than written down. is_directory follows links: a link to a folder is left out,
    // a link to a file is kept.
    for (const auto& Entry : fs::directory_iterator(Folder))
      if (!Entry.is_directory()) Names.push_back(Entry.path().filename().string());
    return Names;
  }

  static int PositionOf(const std::vector<std::string>& Names, const std::string& Name) {
    auto It = std::find(Names.begin(), Names.end(), Name);
    // -1 stands for a name that is not there.
    return It == Names.end() ? -1 : static_cast<int>(It - Names.begin());
  }

  fs::path Root;
  fs::path OldCwd;
};

// A plain vector can be compared with the expected names, and gtest prints its elements when they
// differ.
std::vector<std::string> ToVector(const TStringList& List) {
  return {List.begin(), List.end()};
}

TEST_F(SavedListTest, ListsFilesWithHiddenOnesButNoFoldersAndAppends) {
  Touch(Root / "a.gif");
  Touch(Root / ".hidden.png");
  Touch(Root / "readonly.jpg");
  fs::permissions(Root / "readonly.jpg", fs::perms::owner_read);
  fs::create_directory(Root / "sub");
  Touch(Root / "sub" / "inner.gif");
  fs::create_directory(Root / ".hiddendir");
  // The two links show that the target decides: this one leads to a folder and must not be listed,
  // the next leads to a file and must be.
  fs::create_directory_symlink(Root / "sub", Root / "linkdir");
  fs::create_symlink(Root / "a.gif", Root / "link.gif");

  TStringList List;
  // An entry from before the call, which shows that ListFiles appends and does not empty the list.
  List.Add("kept");
  // ListFiles is given the folder with its closing "/", and the entries expected are this text
  // with the file name directly behind it.
  const std::string Folder = Root.string() + "/";
  ListFiles(Folder, "", List);

  std::vector<std::string> Expected = {"kept"};
  for (const std::string& Name : FileSystemOrder(Root)) Expected.push_back(Folder + Name);
  EXPECT_EQ(ToVector(List), Expected);
  // Compares against names written out by hand as well, since FileSystemOrder applies a filter of
  // its own that could share a mistake. The first element is skipped because it is "kept".
  std::vector<std::string> Sorted(Expected.begin() + 1, Expected.end());
  std::sort(Sorted.begin(), Sorted.end());
  EXPECT_EQ(Sorted, (std::vector<std::string>{Folder + ".hidden.png", Folder + "a.gif",
                                              Folder + "link.gif", Folder + "readonly.jpg"}));
}

// The downloader's hidden temporary names are left out, and only they: names that merely look
// like them stay.
TEST_F(SavedListTest, LeavesOutExactlyTheTemporaryNamesOfDownloads) {
  // Exactly the longest name part a temporary name may carry. PartialDownloadName gets three
  // characters more and must still give a name that is recognised, while the last entry of Kept is
  // one character over and is not.
  const std::string Long(kPartialNameMax, 'n');
  const std::vector<std::string> Temporary = {
      PartialDownloadName("pic.gif", "aB3xY9"), PartialDownloadName("图片.png", "000000"),
      PartialDownloadName(Long + "cut", "zzzzzz"), ".a.part-Q1w2E3"};
  // Each of these misses the pattern in some way: no ending, five or seven characters instead of
  // six, a "-" among the six, no leading dot, nothing between the dot and ".part-", capitals, or
  // too long a name part.
  const std::vector<std::string> Kept = {"pic.gif",
                                         ".pic.gif",
                                         ".pic.gif.part-",
                                         ".pic.gif.part-aB3xY",
                                         ".pic.gif.part-aB3xY9z",
                                         ".pic.gif.part-aB3x-9",
                                         "pic.gif.part-aB3xY9",
                                         "..part-aB3xY9",
                                         ".pic.gif.PART-aB3xY9",
                                         "." + Long + "n.part-aB3xY9"};
  for (const std::string& Name : Temporary) {
    EXPECT_TRUE(IsPartialDownloadName(Name)) << Name;
    Touch(Root / Name);
  }
  for (const std::string& Name : Kept) {
    EXPECT_FALSE(IsPartialDownloadName(Name)) << Name;
    Touch(Root / Name);
  }
  TStringList List;
  ListFiles(Root.string() + "/", "", List);
  std::vector<std::string> Got;
  // Entries carry the folder in front, so they are cut back to bare names before the comparison.
  for (const std::string& Path : List) Got.push_back(ExtractPicName(Path));
  std::vector<std::string> Want = Kept;
  std::sort(Got.begin(), Got.end());
  std::sort(Want.begin(), Want.end());
  EXPECT_EQ(Got, Want);
}

TEST_F(SavedListTest, ListsNamesWithChineseAndShellCharactersAsTheyAre) {
  // These names would change meaning if they passed through a shell or were split at blanks,
  // backslashes or colons. They have to come back byte for byte.
  const std::vector<std::string> Names = {"图片 一.png", "$(touch pwned).gif",   "a;b|c`d`.png",
                                          "-rf.gif",     "back\\slash &'\".jpg", "名字:冒号.bmp"};
  for (const std::string& Name : Names) Touch(Root / Name);
  TStringList List;
  ListFiles(Root.string() + "/", "", List);
  std::vector<std::string> Got;
  for (const std::string& Path : List) Got.push_back(ExtractPicName(Path));
  std::vector<std::string> Want = Names;
  std::sort(Got.begin(), Got.end());
  std::sort(Want.begin(), Want.end());
  EXPECT_EQ(Got, Want);
  // Running "$(touch pwned)" would create this file in the current folder, so both the listed
  // folder and the current one are checked.
  EXPECT_FALSE(fs::exists(Root / "pwned"));
  EXPECT_FALSE(fs::exists(OldCwd / "pwned"));
}

TEST_F(SavedListTest, MissingOrUnreadableFolderListsNothing) {
  TStringList List;
  List.Add("kept");
  ListFiles((Root / "missing").string() + "/", "", List);
  Touch(Root / "plain.txt");
  // A plain file followed by "/" cannot be opened as a folder. Like the missing folder, it must
  // add nothing and throw nothing.
  ListFiles((Root / "plain.txt").string() + "/", "", List);
  EXPECT_EQ(ToVector(List), std::vector<std::string>{"kept"});
}

struct TMaskCase {
  const char* Mask;
  std::vector<std::string> Listed;  // sorted
};

void PrintTo(const TMaskCase& C, std::ostream* Os) {
  *Os << "mask '" << C.Mask << "'";
}

class MaskRuleTest : public SavedListTest, public testing::WithParamInterface<TMaskCase> {};

TEST_P(MaskRuleTest, TakesNamesHoldingTheMask) {
  // The set mixes letter case, a blank before the dot, a name outside ASCII and ".gif" at the
  // start of a name, so each mask below picks a different part of it.
  for (const char* Name : {"a.gif", "B.GiF", "c.png", "x .gif", "图片.GIF", ".gifhidden"})
    Touch(Root / Name);
  TStringList List;
  ListFiles(Root.string() + "/", GetParam().Mask, List);
  std::vector<std::string> Got;
  for (const std::string& Path : List) Got.push_back(ExtractPicName(Path));
  std::sort(Got.begin(), Got.end());
  EXPECT_EQ(Got, GetParam().Listed);
}

// Written in byte order, as the test sorts what it got: "." comes before capitals, capitals before
// small letters, and the Chinese name last.
const std::vector<std::string> AllMaskFiles = {".gifhidden", "B.GiF",  "a.gif",
                                               "c.png",      "x .gif", "图片.GIF"};

// A mask that is blank, or ".*" once trimmed, takes every file. Any other is searched for as plain
// text, ignoring the case of ASCII letters: ".GIF" finds "a.gif", but "*.gif" finds nothing
// because the star is an ordinary character. " .gif" keeps its blank and so matches "x .gif"
// alone.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskRuleTest,
    testing::Values(TMaskCase{"", AllMaskFiles}, TMaskCase{" \t", AllMaskFiles},
                    TMaskCase{".*", AllMaskFiles}, TMaskCase{"  .* ", AllMaskFiles},
                    TMaskCase{".GIF", {".gifhidden", "B.GiF", "a.gif", "x .gif", "图片.GIF"}},
                    TMaskCase{"png", {"c.png"}},
                    // The mask itself is not trimmed.
                    TMaskCase{" .gif", {"x .gif"}}, TMaskCase{"图片", {"图片.GIF"}},
                    TMaskCase{"*.gif", {}}));

TEST_F(SavedListTest, MissingFolderIsCreatedWithItsParentsAndListsEmpty) {
  TFakeView View;
  View.PicPath = (Root / "one" / "二" / "three").string();
  int CurPicIndex = 0;
  RefreshSavedList(View, "", CurPicIndex);
  EXPECT_TRUE(fs::is_directory(Root / "one" / "二" / "three"));
  // No hint and no focus call: a folder that had to be created counts as usable, and an empty list
  // has no item to focus.
  EXPECT_EQ(View.Log, std::vector<std::string>{"clear"});
  EXPECT_TRUE(View.Items.empty());

  // A closing "/" is taken as the same folder.
  View.PicPath = (Root / "four" / "five").string() + "/";
  // The text comes back as typed, closing "/" included.
  EXPECT_EQ(GetPicFolder(View), View.PicPath);
  EXPECT_TRUE(fs::is_directory(Root / "four" / "five"));
}

struct TUnusableCase {
  const char* Text;
  bool Exists;  // the text names an existing folder relative to the current one
};

void PrintTo(const TUnusableCase& C, std::ostream* Os) {
  *Os << "'" << C.Text << "'" << (C.Exists ? " existing" : "");
}

class UnusableFolderTest : public SavedListTest,
                           public testing::WithParamInterface<TUnusableCase> {};

TEST_P(UnusableFolderTest, ReportsInStatusLineFocusesFieldAndEmptiesList) {
  // Relative texts resolve against the current folder, so a folder created by mistake would turn
  // up under Root, where the walk below finds it.
  fs::current_path(Root);
  if (GetParam().Exists) fs::create_directories(Root / GetParam().Text);
  Touch(Root / "not-listed.gif");
  TFakeView View;
  View.PicPath = GetParam().Text;
  // A filled list with a focus, so that the emptying can be seen.
  View.Items = {"old.gif"};
  View.FocusIndex = 0;
  int CurPicIndex = 0;
  RefreshSavedList(View, "old.gif", CurPicIndex);
  EXPECT_EQ(View.Log,
            (std::vector<std::string>{"hint:请选择一个合法的文件夹名称", "focus", "clear"}));
  EXPECT_TRUE(View.Items.empty());
  EXPECT_EQ(View.FocusIndex, -1);
  EXPECT_EQ(CurPicIndex, 0);
  std::vector<std::string> Left;
  // Walks below the top level as well, so that for "a/b" the parent and the child would both show.
  for (const auto& Entry : fs::recursive_directory_iterator(Root))
    Left.push_back(fs::relative(Entry.path(), Root).string());
  std::vector<std::string> Expected = {"not-listed.gif"};
  if (GetParam().Exists) Expected = {"not-listed.gif", GetParam().Text};
  std::sort(Left.begin(), Left.end());
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Left, Expected) << "no folder may be created for an unusable name";

  View.Log.clear();
  // Asked on its own, GetPicFolder gives the hint and the focus but does not touch the list; the
  // "clear" seen above comes from RefreshSavedList.
  EXPECT_EQ(GetPicFolder(View), "");
  EXPECT_EQ(View.Log, (std::vector<std::string>{"hint:请选择一个合法的文件夹名称", "focus"}));
}

// Whatever does not begin with "/" is refused, even if it names an existing folder as "here" does.
// " /untrimmed" shows that no trimming happens at this point, as its leading blank is enough to
// refuse it.
INSTANTIATE_TEST_SUITE_P(Names, UnusableFolderTest,
                         testing::Values(TUnusableCase{"", false}, TUnusableCase{"pics", false},
                                         TUnusableCase{"a/b", false},
                                         TUnusableCase{" /untrimmed", false},
                                         TUnusableCase{"here", true}));

TEST_F(SavedListTest, RefusedFolderIsReturnedWithoutMessageAndListsNothing) {
  Touch(Root / "file");
  TFakeView View;
  // A folder cannot be created below a plain file. The text is still an absolute path, so it is
  // returned as it is and the failure shows only as an empty list.
  View.PicPath = (Root / "file" / "below").string();
  int CurPicIndex = 0;
  EXPECT_EQ(GetPicFolder(View), View.PicPath);
  RefreshSavedList(View, "", CurPicIndex);
  EXPECT_EQ(View.Log, std::vector<std::string>{"clear"});
  EXPECT_TRUE(View.Items.empty());
}

TEST_F(SavedListTest, FocusGoesToTheRememberedFileAndStaysAfterItIsGone) {
  for (const char* Name : {"a.gif", "b.png", ".c.jpg", "d.bmp"}) Touch(Root / Name);
  fs::create_directory(Root / "sub");
  TFakeView View;
  View.PicPath = Root.string();
  const std::vector<std::string> Order = FileSystemOrder(Root);
  // Depends on the file system, anywhere from 0 to 3, so the checks below are written in terms of
  // Pos.
  const int Pos = PositionOf(Order, "b.png");

  // Only the name part of the remembered file counts.
  int CurPicIndex = 0;
  RefreshSavedList(View, "/elsewhere/folder/b.png", CurPicIndex);
  EXPECT_EQ(View.Items, Order);
  EXPECT_EQ(CurPicIndex, Pos);
  EXPECT_EQ(View.FocusIndex, Pos);
  EXPECT_EQ(View.Log.front(), "clear");
  EXPECT_EQ(View.Log.back(), "index:" + std::to_string(Pos));

  // Letter case counts: no match, the focus goes to the previous position.
  const int Previous = (Pos + 1) % 4;
  int Other = Previous;
  RefreshSavedList(View, "B.PNG", Other);
  EXPECT_EQ(Other, Previous);
  EXPECT_EQ(View.FocusIndex, Previous);

  // The remembered file deleted: the position stays, now on another file.
  fs::remove(Root / "b.png");
  RefreshSavedList(View, "b.png", CurPicIndex);
  EXPECT_EQ(CurPicIndex, Pos);
  EXPECT_EQ(View.Items, FileSystemOrder(Root));
  // Three files are left. Positions 0 to 2 still hold an item, but if b.png was last, position 3
  // is past the end and nothing gets the focus.
  EXPECT_EQ(View.FocusIndex, Pos < 3 ? Pos : -1);

  // A list shorter than the position: no item has the focus.
  int Far = 7;
  View.Log.clear();
  RefreshSavedList(View, "b.png", Far);
  EXPECT_EQ(Far, 7);
  EXPECT_EQ(View.FocusIndex, -1);
  // Not only is the focus absent, the view must not be asked to set an index at all, not even -1.
  EXPECT_EQ(std::count_if(View.Log.begin(), View.Log.end(),
                          [](const std::string& S) { return S.starts_with("index:"); }),
            0);
}

TEST_F(SavedListTest, EmptyFolderGivesEmptyListAndNoFocus) {
  TFakeView View;
  View.PicPath = Root.string();
  View.Items = {"stale.gif"};
  int CurPicIndex = 0;
  RefreshSavedList(View, "stale.gif", CurPicIndex);
  EXPECT_EQ(View.Log, std::vector<std::string>{"clear"});
  EXPECT_EQ(View.FocusIndex, -1);
}

TEST_F(SavedListTest, FailureWhileFillingEndsTheRefreshSilently) {
  for (const char* Name : {"a.gif", "b.gif", "c.gif"}) Touch(Root / Name);
  TFakeView View;
  View.PicPath = Root.string();
  View.FailAtItem = 1;
  int CurPicIndex = 0;
  EXPECT_NO_THROW(RefreshSavedList(View, "", CurPicIndex));
  // What was added before the failure stays; here that is the first file in the order of the file
  // system.
  EXPECT_EQ(View.Items, std::vector<std::string>{FileSystemOrder(Root)[0]});
  EXPECT_EQ(View.FocusIndex, -1);
  // The list's update still ends, showing what was added.
  EXPECT_EQ(View.Updating, 0);
  EXPECT_EQ(View.ShownAtEnd, std::vector<size_t>{1});
}

TEST_F(SavedListTest, TheListIsFilledInOneUpdateBeforeTheFocusMoves) {
  for (const char* Name : {"a.gif", "b.gif", "c.gif"}) Touch(Root / Name);
  TFakeView View;
  View.PicPath = Root.string();
  int CurPicIndex = 0;
  RefreshSavedList(View, "c.gif", CurPicIndex);
  // One entry of 3 means a single update around all the items, not one for each item.
  EXPECT_EQ(View.ShownAtEnd, std::vector<size_t>{3});
  EXPECT_EQ(View.Updating, 0);
  EXPECT_FALSE(View.IndexDuringUpdate);
  EXPECT_EQ(View.FocusIndex, PositionOf(FileSystemOrder(Root), "c.gif"));
  // An unusable folder empties the list in an update as well.
  View.PicPath = "relative";
  RefreshSavedList(View, "c.gif", CurPicIndex);
  // The added 0 is the second refresh: its update ended with the list empty.
  EXPECT_EQ(View.ShownAtEnd, (std::vector<size_t>{3, 0}));
}

TEST_F(SavedListTest, LeavingTheFieldTrimsItAndRefreshes) {
  Touch(Root / "a.gif");
  TFakeView View;
  View.PicPath = " \t" + Root.string() + " \r\n";
  int CurPicIndex = 0;
  EdtPicPathExit(View, "a.gif", CurPicIndex);
  EXPECT_EQ(View.PicPath, Root.string());
  // The trimmed text is written back before the list is refilled, and a.gif as the only file gets
  // index 0.
  EXPECT_EQ(View.Log, (std::vector<std::string>{"text:" + Root.string(), "clear", "index:0"}));
  EXPECT_EQ(View.Items, std::vector<std::string>{"a.gif"});

  // Only blanks: the field is emptied, the message shown, the list left as it was.
  View.PicPath = "   \t ";
  View.Log.clear();
  EdtPicPathExit(View, "a.gif", CurPicIndex);
  EXPECT_EQ(View.PicPath, "");
  // No "clear" here: unlike an unusable folder, a blank field stops before the refresh, so items
  // and focus survive.
  EXPECT_EQ(View.Log, (std::vector<std::string>{"text:", "message:请输入路径"}));
  EXPECT_EQ(View.Items, std::vector<std::string>{"a.gif"});
  EXPECT_EQ(View.FocusIndex, 0);
}

// Only "/" separates. A colon stays part of the name, and a path that ends in "/" has an empty
// name.
TEST(ExtractPicName, TakesWhatFollowsTheLastSlash) {
  EXPECT_EQ(ExtractPicName("/a/b/c.gif"), "c.gif");
  EXPECT_EQ(ExtractPicName("c.gif"), "c.gif");
  EXPECT_EQ(ExtractPicName("/a/b/"), "");
  EXPECT_EQ(ExtractPicName("C:pic.gif"), "C:pic.gif");
  EXPECT_EQ(ExtractPicName("/图/片.gif"), "片.gif");
}

}  // namespace

TEST_F(SavedListTest, TheViewLearnsWhichFolderTheItemsCameFrom) {
  Touch(Root / "a.gif");
  TFakeView View;
  View.PicPath = Root.string();
  int CurPicIndex = 0;
  RefreshSavedList(View, "", CurPicIndex);
  EXPECT_EQ(View.Folders, std::vector<std::string>{Root.string()});

  // An unusable text empties the list: its items come from no folder.
  View.PicPath = "relative";
  // Reports an empty folder name, the second entry expected below.
  RefreshSavedList(View, "", CurPicIndex);
  // Leaving the field refreshes from the trimmed text; an emptied field keeps the last folder.
  View.PicPath = " " + Root.string() + " ";
  EdtPicPathExit(View, "", CurPicIndex);
  View.PicPath = " ";
  EdtPicPathExit(View, "", CurPicIndex);
  // Three entries for four calls: the last one, with the blank field, refreshes nothing and so
  // reports no folder. The items shown still belong to Root.
  EXPECT_EQ(View.Folders, (std::vector<std::string>{Root.string(), "", Root.string()}));
  EXPECT_EQ(View.Items, std::vector<std::string>{"a.gif"});
}
