// The folder chooser and the new-folder prompt, shown modally over real folders.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "../support/GtkTestEnv.h"
#include "../support/ModalDriver.h"
#include "../support/TempDir.h"
#include "../support/TreeRows.h"
#include "addPath.h"
#include "dirselect.h"

namespace {

namespace fs = std::filesystem;
using qeltest::Click;

// Counts files and folders at any depth, but not Folder itself: SetUp's a, a/b, a/file.txt and c
// count as four. Tests compare the count before and after a command, so a stray file or an extra
// level shows up as well as a missing one.
int CountEntries(const std::string& Folder) {
  int N = 0;
  for (auto It = fs::recursive_directory_iterator(Folder); It != fs::recursive_directory_iterator();
       ++It)
    ++N;
  return N;
}

// Gives each test its own chooser over a fresh folder tree. The forms are reached through the
// globals FrmDirSelect and FormAddPath, so a form that outlived its test would leak into the next
// one; the checks on null at both ends guard against that.
class DirSelectTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here leaves SetUp and gtest skips the test body, but TearDown still runs.
    ASSERT_TRUE(qeltest::EnsureGtk()) << "no display";
    Tmp.MakeFolder("a/b");
    Tmp.MakeFolder("c");
    Tmp.MakeFile("a/file.txt");
    Owner = std::make_unique<Gtk::Window>();
    // Has to hold before Create, which hands back an existing chooser instead of making one for
    // this Owner.
    ASSERT_EQ(FrmDirSelect, nullptr);
    ASSERT_EQ(TFrmDirSelect::Create(Owner.get()), FrmDirSelect);
    ASSERT_NE(FrmDirSelect, nullptr);
    // A borrowed pointer, valid only until Owner is reset.
    Tree = FrmDirSelect->ShellTreeView1;
  }
  void TearDown() override {
    EXPECT_FALSE(Driver.TimedOut);
    EXPECT_EQ(Driver.Unexpected, 0);
    // An action still queued means that an expected window never came up, so the checks inside
    // that action never ran and the test would otherwise pass without them.
    EXPECT_TRUE(Driver.AllActionsRun());
    // Freed with their owners.
    Owner.reset();
    // Resetting Owner has to free the chooser, and the chooser the prompt, and both globals must
    // be cleared on the way.
    EXPECT_EQ(FrmDirSelect, nullptr);
    EXPECT_EQ(FormAddPath, nullptr);
  }
  void ShowChooser() { ShowModal(*FrmDirSelect, Owner.get()); }
  // Runs the new-folder command with a name typed into the prompt and confirmed.
  void AddFolder(const std::string& Name) {
    // Queued before the click, because the click returns only after the modal prompt has closed.
    // Name is captured by value as the driver stores the action, and FormAddPath is read when the
    // action runs, since it is still null before the first prompt is made.
    Driver.Then([Name](Gtk::Window&) {
      FormAddPath->EdtName->set_text(Name);
      Click(*FormAddPath->BtnConfirm);
    });
    Click(*FrmDirSelect->BtnAddPath);
  }

  // Declared first and so destroyed last: the folders outlive the driver and the windows that use
  // them.
  qeltest::TTempDir Tmp;
  qeltest::TModalDriver Driver;
  std::unique_ptr<Gtk::Window> Owner;
  TShellTreeView* Tree = nullptr;
};

TEST_F(DirSelectTest, IsBuiltFromItsLayoutOnceAndKept) {
  EXPECT_EQ(std::string(FrmDirSelect->get_title()), "文件夹选择");
  int W = 0, H = 0;
  FrmDirSelect->get_default_size(W, H);
  EXPECT_EQ(W, 421);
  EXPECT_EQ(H, 363);
  EXPECT_EQ(std::string(FrmDirSelect->Label1->get_text()), "当前路径：");
  EXPECT_EQ(std::string(FrmDirSelect->BtnAddPath->get_tooltip_text()), "新建文件夹");
  EXPECT_TRUE(FrmDirSelect->ShellTreeView1->AutoRefresh());
  // No result exists before the first showing.
  EXPECT_EQ(FrmDirSelect->FSelectedPath, "");
  // A second command, even from another window, uses the same chooser.
  Gtk::Window Other;
  EXPECT_EQ(TFrmDirSelect::Create(&Other), FrmDirSelect);
}

TEST_F(DirSelectTest, ConfirmHandsBackTheSelectedFolderAndCloses) {
  Tree->SetPath(Tmp / "a/b");
  Driver.Then([&](Gtk::Window& W) {
    EXPECT_EQ(&W, FrmDirSelect);
    // The path was set on the tree alone, before showing, so this proves that the field follows
    // the tree's selection.
    EXPECT_EQ(std::string(FrmDirSelect->EdtPath->get_text()), Tmp / "a/b");
    Click(*FrmDirSelect->BtnConfirm);
  });
  // Returns once the chooser has closed. The form is only hidden, not freed, so its result can be
  // read afterwards.
  ShowChooser();
  EXPECT_EQ(FrmDirSelect->FSelectedPath, Tmp / "a/b");
  EXPECT_FALSE(FrmDirSelect->get_visible());
}

enum class TEnd { CancelButton, TitleBar };

class DirSelectEnds : public DirSelectTest, public testing::WithParamInterface<TEnd> {};

// Both ways out without confirming must clear the result of the showing before, or the caller
// would take the old folder for a new choice.
TEST_P(DirSelectEnds, AfterAnEarlierConfirmationGiveAnEmptyResult) {
  Tree->SetPath(Tmp / "c");
  Driver.Then([](Gtk::Window&) { Click(*FrmDirSelect->BtnConfirm); });
  ShowChooser();
  // Without a non-empty result here, the check for an empty one after the second showing would
  // prove nothing.
  ASSERT_EQ(FrmDirSelect->FSelectedPath, Tmp / "c");
  Driver.Then([](Gtk::Window&) {
    if (GetParam() == TEnd::CancelButton)
      Click(*FrmDirSelect->BtnCancel);
    else
      FrmDirSelect->close();
  });
  ShowChooser();
  EXPECT_EQ(FrmDirSelect->FSelectedPath, "");
  EXPECT_FALSE(FrmDirSelect->get_visible());
  // The tree keeps its selection for the next showing.
  EXPECT_EQ(Tree->Path(), Tmp / "c");
}

INSTANTIATE_TEST_SUITE_P(Ends, DirSelectEnds, testing::Values(TEnd::CancelButton, TEnd::TitleBar),
                         [](const auto& Info) {
                           return Info.param == TEnd::CancelButton ? "CancelButton" : "TitleBar";
                         });

TEST_F(DirSelectTest, ConfirmWithNothingSelectedAsksForAPathAndStaysOpen) {
  // Clears any selection the tree already has, so that confirming finds no path.
  Tree->get_selection()->unselect_all();
  Driver.Then([&](Gtk::Window&) {
    Click(*FrmDirSelect->BtnConfirm);
    // Comparing the whole list also proves that exactly one message came up.
    EXPECT_EQ(Driver.Messages, (std::vector<std::string>{"请选择一个路径"}));
    EXPECT_TRUE(FrmDirSelect->get_visible());
    EXPECT_EQ(FrmDirSelect->FSelectedPath, "");
    // Then a folder is picked and confirmed.
    Tree->SetPath(Tmp / "a");
    // Ends the same showing that refused the first attempt; ShowChooser returns only after this.
    Click(*FrmDirSelect->BtnConfirm);
  });
  ShowChooser();
  EXPECT_EQ(FrmDirSelect->FSelectedPath, Tmp / "a");
}

TEST_F(DirSelectTest, MouseInTheTreeFillsThePathFieldAndADoubleClickConfirms) {
  Tree->SetPath(Tmp / "c");
  Driver.Then([&](Gtk::Window&) {
    // Row positions are meaningful only once the tree is on screen and its layout has settled, so
    // both waits come before RowPoint.
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Tree->get_mapped(); }));
    qeltest::Settle();
    double X = 0, Y = 0;
    ASSERT_TRUE(qeltest::RowPoint(*Tree, Tree->FindNode(Tmp / "a"), X, Y));
    // The selection starts at c, so the field can show a only if this press took effect. A single
    // press, here with the secondary button, must not confirm.
    Tree->MouseDown(GDK_BUTTON_SECONDARY, 1, X, Y);
    EXPECT_EQ(std::string(FrmDirSelect->EdtPath->get_text()), Tmp / "a");
    EXPECT_TRUE(FrmDirSelect->get_visible());
    // A double click arrives as a press with count 1 followed by one with count 2, and the pair is
    // what confirms.
    Tree->MouseDown(GDK_BUTTON_PRIMARY, 1, X, Y);
    Tree->MouseDown(GDK_BUTTON_PRIMARY, 2, X, Y);
  });
  ShowChooser();
  EXPECT_EQ(FrmDirSelect->FSelectedPath, Tmp / "a");
}

TEST_F(DirSelectTest, AKeyInTheTreeCopiesTheSelectionAsItWasIntoThePathField) {
  Tree->SetPath(Tmp / "a/b");
  // Emptied so that text already in the field cannot satisfy the check below.
  FrmDirSelect->EdtPath->set_text("");
  // The handler sees the key before the tree acts on it, so the field gets the path selected
  // before the move, a/b.
  FrmDirSelect->ShellTreeView1KeyDown(GDK_KEY_Down);
  EXPECT_EQ(std::string(FrmDirSelect->EdtPath->get_text()), Tmp / "a/b");
  // Through the tree's own key handling.
  FrmDirSelect->EdtPath->set_text("");
  Tree->KeyDown(GDK_KEY_Up);
  EXPECT_EQ(std::string(FrmDirSelect->EdtPath->get_text()), Tmp / "a/b");
}

struct TTyped {
  const char* Name;
  const char* Text;  // after the temporary folder; "~" for a text of its own
  guint Key;
  const char* Selected;  // after the temporary folder; "~" for a path of its own
};

class EnterInThePathField : public DirSelectTest, public testing::WithParamInterface<TTyped> {};

TEST_P(EnterInThePathField, SelectsATypedFolderWithoutConfirmingIt) {
  const auto& P = GetParam();
  // Starts on a folder that no case types, so "/c" as the expected path means that the tree did
  // not move.
  Tree->SetPath(Tmp / "c");
  // A leading "~" is dropped and the rest used as it is: "~a" gives the relative text "a" and "~"
  // gives an empty one. Other texts are appended to the temporary folder without a separator, so
  // they must begin with a slash.
  const std::string Text = P.Text[0] == '~' ? std::string(P.Text + 1) : Tmp.Path() + P.Text;
  FrmDirSelect->EdtPath->set_text(Text);
  FrmDirSelect->EdtPathKeyDown(P.Key);
  EXPECT_EQ(Tree->Path(),
            P.Selected[0] == '~' ? std::string(P.Selected + 1) : Tmp.Path() + P.Selected);
  EXPECT_EQ(FrmDirSelect->FSelectedPath, "");
  // The typed text is not normalised: "/a/b/" keeps its last slash although the tree's path is
  // "/a/b".
  EXPECT_EQ(std::string(FrmDirSelect->EdtPath->get_text()), Text);
}

INSTANTIATE_TEST_SUITE_P(Texts, EnterInThePathField,
                         testing::Values(TTyped{"Folder", "/a/b", GDK_KEY_Return, "/a/b"},
                                         TTyped{"TrailingSlash", "/a/b/", GDK_KEY_Return, "/a/b"},
                                         TTyped{"KeypadEnter", "/a", GDK_KEY_KP_Enter, "/a"},
                                         TTyped{"OtherKey", "/a/b", GDK_KEY_Tab, "/c"},
                                         TTyped{"Missing", "/a/none", GDK_KEY_Return, "/c"},
                                         TTyped{"AFile", "/a/file.txt", GDK_KEY_Return, "/c"},
                                         TTyped{"Relative", "~a", GDK_KEY_Return, "/c"},
                                         // Empty, the text is "/": the root.
                                         TTyped{"Empty", "~", GDK_KEY_Return, "~/"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(DirSelectTest, EnterReachesThePathFieldThroughItsActivation) {
  FrmDirSelect->EdtPath->set_text(Tmp / "a/b");
  // GtkEntry emits this signal on Enter. Emitting it runs the connected handler before the call
  // returns, so the tree can be checked at once.
  g_signal_emit_by_name(FrmDirSelect->EdtPath->gobj(), "activate");
  EXPECT_EQ(Tree->Path(), Tmp / "a/b");
}

struct TNewName {
  const char* Name;
  const char* Typed;
  const char* Selected;  // after the temporary folder
  // Counts only levels that did not exist: "x/y" adds 2, while "b/z" adds 1 because SetUp made b.
  int NewEntries;
};

class NewFolderNames : public DirSelectTest, public testing::WithParamInterface<TNewName> {};

TEST_P(NewFolderNames, MakeTheFolderUnderTheSelectionAndSelectIt) {
  const auto& P = GetParam();
  Tree->SetPath(Tmp / "a");
  const int Before = CountEntries(Tmp.Path());
  AddFolder(P.Typed);
  // Tells that the prompt accepted the name, not that a folder was made: it is true for
  // BlockedByAFile too.
  EXPECT_TRUE(FormAddPath->FConfirmed);
  EXPECT_EQ(Tree->Path(), Tmp.Path() + P.Selected);
  EXPECT_EQ(CountEntries(Tmp.Path()) - Before, P.NewEntries);
  if (P.NewEntries > 0) {
    EXPECT_TRUE(qeltest::IsFolder(Tmp.Path() + P.Selected));
  }
  EXPECT_TRUE(Driver.Messages.empty());
  EXPECT_EQ(FrmDirSelect->FSelectedPath, "");
}

INSTANTIATE_TEST_SUITE_P(
    Names, NewFolderNames,
    testing::Values(TNewName{"OneLevel", "new", "/a/new", 1},
                    TNewName{"TwoLevels", "x/y", "/a/x/y", 2},
                    TNewName{"Trimmed", "  spaced \t", "/a/spaced", 1},
                    TNewName{"InnerSpacesKept", "two words", "/a/two words", 1},
                    TNewName{"Existing", "b", "/a/b", 0},
                    TNewName{"ExistingThenNew", "b/z", "/a/b/z", 1},
                    TNewName{"Hidden", ".cache", "/a/.cache", 1},
                    TNewName{"Chinese", "资源/图片", "/a/资源/图片", 2},
                    // A file stands in the way: nothing is made and the tree stays.
                    TNewName{"BlockedByAFile", "file.txt/sub", "/a", 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Needs no fixture, as it only compares strings. The last case keeps the leading space, so the
// trimming seen in NewFolderNames has to happen before the name gets here.
TEST(NewFolderPathTest, JoinsTheSelectionAndTheName) {
  EXPECT_EQ(NewFolderPath("/tmp/a", "x/y"), "/tmp/a/x/y");
  EXPECT_EQ(NewFolderPath("/", "n"), "/n");
  // Nothing selected: a folder at the root.
  EXPECT_EQ(NewFolderPath("", "n"), "/n");
  EXPECT_EQ(NewFolderPath("/tmp/a", " n"), "/tmp/a/ n");
}

TEST_F(DirSelectTest, TheNewFolderAppearsInTheTreeUnderItsParent) {
  Tree->SetPath(Tmp / "a");
  AddFolder("x/y");
  // The selected row y lies below x, so x has to be open for it to be seen.
  EXPECT_TRUE(Tree->row_expanded(Tree->FindNode(Tmp / "a/x")));
  const auto Names = qeltest::ChildCaptions(*Tree, Tree->FindNode(Tmp / "a"));
  EXPECT_NE(std::find(Names.begin(), Names.end(), "x"), Names.end());
}

TEST_F(DirSelectTest, ABlankNameIsRefusedAndThePromptStaysOpenOnTheField) {
  Tree->SetPath(Tmp / "a");
  const int Before = CountEntries(Tmp.Path());
  Driver.Then([&](Gtk::Window& W) {
    EXPECT_EQ(&W, FormAddPath);
    FormAddPath->EdtName->set_text("  \t ");
    Click(*FormAddPath->BtnConfirm);
    EXPECT_EQ(Driver.Messages, (std::vector<std::string>{"请输入一个文件夹"}));
    EXPECT_TRUE(FormAddPath->get_visible());
    EXPECT_FALSE(FormAddPath->FConfirmed);
    EXPECT_EQ(FormAddPath->FFolderName, "");
    // In GTK 4 an entry passes its focus to an inner text widget, so the focus may be a descendant
    // of EdtName and not EdtName itself.
    Gtk::Widget* Focus = FormAddPath->get_focus();
    EXPECT_TRUE(Focus &&
                (Focus == FormAddPath->EdtName || Focus->is_ancestor(*FormAddPath->EdtName)));
    // The refusal left the prompt open, and the click that opened it returns only when it closes.
    Click(*FormAddPath->BtnClose);
  });
  Click(*FrmDirSelect->BtnAddPath);
  EXPECT_FALSE(FormAddPath->FConfirmed);
  EXPECT_EQ(CountEntries(Tmp.Path()), Before);
  EXPECT_EQ(Tree->Path(), Tmp / "a");
}

TEST_F(DirSelectTest, ThePromptKeepsTheNameStartsUnconfirmedAndIsMadeOnce) {
  Tree->SetPath(Tmp / "a");
  AddFolder("kept");
  // Kept to show that later openings reuse the same form.
  TFormAddPath* First = FormAddPath;
  ASSERT_TRUE(qeltest::IsFolder(Tmp / "a/kept"));
  // Opened again: the last name is there; closing through the title bar makes nothing.
  Tree->SetPath(Tmp / "c");
  Driver.Then([&](Gtk::Window&) {
    EXPECT_EQ(std::string(FormAddPath->EdtName->get_text()), "kept");
    // The first opening left this true, so it must be reset on opening; otherwise closing through
    // the title bar would count as a confirmation and make c/kept.
    EXPECT_FALSE(FormAddPath->FConfirmed);
    FormAddPath->close();
  });
  Click(*FrmDirSelect->BtnAddPath);
  EXPECT_EQ(FormAddPath, First);
  EXPECT_FALSE(FormAddPath->FConfirmed);
  EXPECT_FALSE(fs::exists(Tmp / "c/kept"));
  EXPECT_EQ(Tree->Path(), Tmp / "c");
  // The same name refused as blank after it was confirmed once.
  Driver.Then([&](Gtk::Window&) {
    FormAddPath->EdtName->set_text(" ");
    Click(*FormAddPath->BtnConfirm);
    FormAddPath->EdtName->set_text("again");
    // Enter in the name field confirms just as the button does, and this ends the prompt after the
    // refused blank.
    g_signal_emit_by_name(FormAddPath->EdtName->gobj(), "activate");
  });
  Click(*FrmDirSelect->BtnAddPath);
  EXPECT_EQ(Driver.Messages, (std::vector<std::string>{"请输入一个文件夹"}));
  EXPECT_TRUE(qeltest::IsFolder(Tmp / "c/again"));
  EXPECT_EQ(Tree->Path(), Tmp / "c/again");
}

TEST_F(DirSelectTest, TheChooserStaysOpenAroundTheNewFolderCommand) {
  Tree->SetPath(Tmp / "c");
  Driver.Then([&](Gtk::Window&) {
    // Runs inside the chooser's own action: the prompt's action is queued and run while this one
    // is still in progress, one modal window within the other.
    AddFolder("deep/er");
    EXPECT_TRUE(FrmDirSelect->get_visible());
    // The prompt is kept after closing but lets go of its parent, which it has only while shown.
    EXPECT_EQ(FormAddPath->get_transient_for(), nullptr);
    Click(*FrmDirSelect->BtnConfirm);
  });
  ShowChooser();
  EXPECT_EQ(FrmDirSelect->FSelectedPath, Tmp / "c/deep/er");
}

TEST_F(DirSelectTest, ThePromptIsBuiltFromItsLayoutAndOwnedByTheChooser) {
  Driver.Then([](Gtk::Window&) {
    EXPECT_EQ(std::string(FormAddPath->get_title()), "新建文件夹");
    EXPECT_EQ(FormAddPath->get_transient_for(), FrmDirSelect);
    EXPECT_EQ(std::string(FormAddPath->Label1->get_text()), "文件夹名称");
    int W = 0, H = 0;
    FormAddPath->get_default_size(W, H);
    EXPECT_EQ(W, 303);
    EXPECT_EQ(H, 146);
    Click(*FormAddPath->BtnClose);
  });
  // The prompt is made by the first use of the command, not together with the chooser.
  EXPECT_EQ(FormAddPath, nullptr);
  Click(*FrmDirSelect->BtnAddPath);
  ASSERT_NE(FormAddPath, nullptr);
  // Freed with the chooser, which goes with its owner (checked when the test ends).
}

}  // namespace
