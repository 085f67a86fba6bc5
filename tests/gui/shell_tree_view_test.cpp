// The folder tree over real folders in a temporary folder, in a real window.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "../support/GtkTestEnv.h"
#include "../support/TempDir.h"
#include "../support/TreeRows.h"
#include "TShellTreeView.h"

namespace {

namespace fs = std::filesystem;

bool Has(const std::vector<std::string>& Names, const std::string& Name) {
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

class ShellTreeViewTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qeltest::EnsureGtk()) << "no display";
    Tmp.MakeFolder("a/b/deep");
    Tmp.MakeFolder("c");
    Tmp.MakeFolder(".hid/inner");
    Tmp.MakeFile("file.txt");
    Window = std::make_unique<Gtk::Window>();
    Window->set_default_size(400, 600);
    Scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    Tree = Gtk::make_managed<TShellTreeView>();
    Scroll->set_child(*Tree);
    Window->set_child(*Scroll);
  }
  void TearDown() override { Window.reset(); }
  void ShowWindow() {
    Window->present();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Tree->get_mapped(); }));
    qeltest::Settle();
  }
  std::vector<std::string> Children(const std::string& Folder) const {
    return qeltest::ChildCaptions(*Tree, Tree->FindNode(Folder));
  }
  // Widget coordinates inside the text of a node's row. Other folders come and go in the system's
  // temporary folder meanwhile; nothing is pumped between this and the press that uses it.
  void RowPoint(const std::string& Folder, double& X, double& Y) {
    ASSERT_TRUE(qeltest::RowPoint(*Tree, Tree->FindNode(Folder), X, Y));
  }

  qeltest::TTempDir Tmp;
  std::unique_ptr<Gtk::Window> Window;
  Gtk::ScrolledWindow* Scroll = nullptr;
  TShellTreeView* Tree = nullptr;
};

TEST_F(ShellTreeViewTest, TopNodesAreTheHomeFolderAndTheRootWithNothingSelected) {
  const std::string Home = fs::path(g_get_home_dir()).lexically_normal().string();
  if (Home == "/") {
    EXPECT_EQ(Tree->NodePath(Gtk::TreeModel::Path("0")), "/");
  } else {
    EXPECT_EQ(Tree->NodePath(Gtk::TreeModel::Path("0")), Home);
    EXPECT_EQ(Tree->NodePath(Gtk::TreeModel::Path("1")), "/");
  }
  EXPECT_EQ(Tree->Path(), "");
  // The home folder is reached through its own node.
  Tree->SetPath(Home);
  EXPECT_EQ(Tree->Path(), Home);
  EXPECT_EQ(Tree->get_selection()->get_selected_rows().at(0).to_string(), "0");
}

struct TSpelling {
  const char* Name;
  const char* Path;  // after the temporary folder, or as it stands when relative or empty
};

std::string SpellingName(const testing::TestParamInfo<TSpelling>& Info) {
  return Info.param.Name;
}

class SetPathSpellings : public ShellTreeViewTest, public testing::WithParamInterface<TSpelling> {};

TEST_P(SetPathSpellings, SelectTheFolderAndExpandTheNodesAboveIt) {
  Tree->SetPath(Tmp.Path() + GetParam().Path);
  EXPECT_EQ(Tree->Path(), Tmp / "a/b");
  EXPECT_TRUE(Tree->row_expanded(Tree->FindNode(Tmp / "a")));
  EXPECT_TRUE(Tree->row_expanded(Tree->FindNode(Tmp.Path())));
  EXPECT_TRUE(Tree->get_selection()->is_selected(Tree->FindNode(Tmp / "a/b")));
}

INSTANTIATE_TEST_SUITE_P(Paths, SetPathSpellings,
                         testing::Values(TSpelling{"Plain", "/a/b"},
                                         TSpelling{"TrailingSlash", "/a/b/"},
                                         TSpelling{"RepeatedSlashes", "//a///b"},
                                         TSpelling{"Dot", "/a/./b"},
                                         TSpelling{"DotDot", "/a/deep/../b"},
                                         TSpelling{"DotDotToASibling", "/c/../a/b"}),
                         SpellingName);

class SetPathFailures : public ShellTreeViewTest, public testing::WithParamInterface<TSpelling> {};

TEST_P(SetPathFailures, ThrowAndKeepTheSelection) {
  Tree->SetPath(Tmp / "c");
  const std::string Param = GetParam().Path;
  const std::string Path = Param.empty() || Param[0] != '/' ? Param : Tmp.Path() + Param;
  EXPECT_THROW(Tree->SetPath(Path), std::runtime_error);
  EXPECT_EQ(Tree->Path(), Tmp / "c");
}

INSTANTIATE_TEST_SUITE_P(Paths, SetPathFailures,
                         testing::Values(TSpelling{"Missing", "/missing"},
                                         TSpelling{"MissingOnTheWay", "/a/missing/b"},
                                         TSpelling{"AFile", "/file.txt"},
                                         TSpelling{"AFileWithSlash", "/file.txt/"},
                                         TSpelling{"Empty", ""}, TSpelling{"Relative", "a/b"},
                                         TSpelling{"RelativeName", "relative"}),
                         SpellingName);

TEST_F(ShellTreeViewTest, ShowsFoldersOnlyInFileNameOrderAndHiddenOnesWhenSelectedByPath) {
  Tmp.MakeFolder("a10");
  Tmp.MakeFolder("a9");
  Tree->SetPath(Tmp / "c");
  EXPECT_EQ(Children(Tmp.Path()), (std::vector<std::string>{"a", "a9", "a10", "c"}));
  // A hidden folder asked for by path is shown on the way to it and selected.
  Tree->SetPath(Tmp / ".hid/inner");
  EXPECT_EQ(Tree->Path(), Tmp / ".hid/inner");
  EXPECT_TRUE(Has(Children(Tmp.Path()), ".hid"));
  EXPECT_FALSE(Has(Children(Tmp.Path()), "file.txt"));
}

TEST_F(ShellTreeViewTest, RefreshReadsTheNodeAndTheReadFoldersBelowItAgain) {
  Tree->SetPath(Tmp / "a/b");
  Tree->expand_row(Tree->FindNode(Tmp / "a/b"), false);
  ASSERT_EQ(Children(Tmp / "a/b"), (std::vector<std::string>{"deep"}));
  // Made and removed behind the tree's back; read again before any change event is handled.
  Tmp.MakeFolder("new");
  Tmp.MakeFolder("a/b/new2");
  fs::remove(Tmp / "c");
  Tree->Refresh(Tree->FindNode(Tmp.Path()));
  EXPECT_EQ(Children(Tmp.Path()), (std::vector<std::string>{"a", "new"}));
  EXPECT_EQ(Children(Tmp / "a/b"), (std::vector<std::string>{"deep", "new2"}));
  // Expansion and selection are kept.
  EXPECT_EQ(Tree->Path(), Tmp / "a/b");
  EXPECT_TRUE(Tree->row_expanded(Tree->FindNode(Tmp / "a/b")));
  EXPECT_THROW(Tree->Refresh(Gtk::TreeModel::Path("9:9:9")), std::runtime_error);
}

TEST_F(ShellTreeViewTest, TopItemIsTheTopmostVisibleNode) {
  ShowWindow();
  Tree->SetPath(Tmp / "a/b/deep");
  qeltest::Settle();
  Gtk::TreeModel::Path Start, End;
  ASSERT_TRUE(Tree->get_visible_range(Start, End));
  EXPECT_EQ(Tree->TopItem(), Start);
  Tree->Refresh(Tree->TopItem());
  EXPECT_EQ(Tree->Path(), Tmp / "a/b/deep");
}

TEST_F(ShellTreeViewTest, ASelectionMadeOffScreenIsInViewOnceShown) {
  Tree->SetPath(Tmp / "a/b/deep");
  Window->set_default_size(300, 120);
  ShowWindow();
  const auto Node = Tree->FindNode(Tmp / "a/b/deep");
  // Right after showing, not whenever some later change makes the tree lay itself out again.
  EXPECT_TRUE(qeltest::PumpUntil(
      [&] {
        Gtk::TreeModel::Path Start, End;
        return Tree->get_visible_range(Start, End) && Start <= Node && Node <= End;
      },
      std::chrono::seconds(5)));
}

TEST_F(ShellTreeViewTest, FoldersMadeRemovedOrRenamedOnDiskAppearAndDisappearByThemselves) {
  Tree->SetPath(Tmp / "a");
  Tree->expand_row(Tree->FindNode(Tmp / "a"), false);
  const auto Within = [&](const std::string& Folder, const std::string& Name) {
    return Has(Children(Folder), Name);
  };
  Tmp.MakeFolder("fresh");
  EXPECT_TRUE(qeltest::PumpUntil([&] { return Within(Tmp.Path(), "fresh"); }));
  Tmp.MakeFolder("a/inside");
  EXPECT_TRUE(qeltest::PumpUntil([&] { return Within(Tmp / "a", "inside"); }));
  fs::rename(Tmp / "c", Tmp / "d");
  EXPECT_TRUE(
      qeltest::PumpUntil([&] { return Within(Tmp.Path(), "d") && !Within(Tmp.Path(), "c"); }));
  fs::remove(Tmp / "fresh");
  EXPECT_TRUE(qeltest::PumpUntil([&] { return !Within(Tmp.Path(), "fresh"); }));
  // A file is no folder: once a later folder has shown up, the file is still not listed.
  Tmp.MakeFile("later.txt");
  Tmp.MakeFolder("marker");
  EXPECT_TRUE(qeltest::PumpUntil([&] { return Within(Tmp.Path(), "marker"); }));
  EXPECT_FALSE(Within(Tmp.Path(), "later.txt"));
  // A watched subtree removed as a whole, then made again: it comes back unread.
  fs::remove_all(Tmp / "a");
  EXPECT_TRUE(qeltest::PumpUntil([&] { return !Within(Tmp.Path(), "a"); }));
  Tmp.MakeFolder("a/again");
  EXPECT_TRUE(qeltest::PumpUntil([&] { return Within(Tmp.Path(), "a"); }));
  Tree->SetPath(Tmp / "a/again");
  EXPECT_EQ(Tree->Path(), Tmp / "a/again");
}

TEST_F(ShellTreeViewTest, WithoutAutoRefreshOnlyRefreshOrSetPathReadsAgain) {
  Tree->SetAutoRefresh(false);
  Tree->SetPath(Tmp / "a");
  Tmp.MakeFolder("quiet");
  // SetPath finds a folder made since the node was read.
  Tree->SetPath(Tmp / "quiet");
  EXPECT_EQ(Tree->Path(), Tmp / "quiet");
  Tree->SetAutoRefresh(true);
  Tmp.MakeFolder("loud");
  EXPECT_TRUE(qeltest::PumpUntil([&] { return Has(Children(Tmp.Path()), "loud"); }));
}

TEST_F(ShellTreeViewTest, MouseDownSelectsTheNodeUnderTheMouseForAnyButtonThenReports) {
  ShowWindow();
  Tree->SetPath(Tmp / "a");
  std::vector<std::string> Reports;
  int DoubleClicks = 0;
  Tree->OnMouseDown = [&] { Reports.push_back(Tree->Path()); };
  Tree->OnDblClick = [&] { ++DoubleClicks; };
  double X = 0, Y = 0;
  RowPoint(Tmp / "c", X, Y);
  Tree->MouseDown(GDK_BUTTON_SECONDARY, 1, X, Y);
  EXPECT_EQ(Tree->Path(), Tmp / "c");
  RowPoint(Tmp / "a", X, Y);
  Tree->MouseDown(GDK_BUTTON_PRIMARY, 1, X, Y);
  Tree->MouseDown(GDK_BUTTON_PRIMARY, 2, X, Y);
  EXPECT_EQ(Reports, (std::vector<std::string>{Tmp / "c", Tmp / "a", Tmp / "a"}));
  EXPECT_EQ(DoubleClicks, 1);
  // A press on a node's expander leaves the selection alone.
  RowPoint(Tmp / "c", X, Y);
  Tree->MouseDown(GDK_BUTTON_PRIMARY, 1, 2, Y);
  EXPECT_EQ(Tree->Path(), Tmp / "a");
}

TEST_F(ShellTreeViewTest, KeyDownReportsTheKey) {
  guint Seen = 0;
  Tree->OnKeyDown = [&](guint Key) { Seen = Key; };
  Tree->KeyDown(GDK_KEY_Down);
  EXPECT_EQ(Seen, static_cast<guint>(GDK_KEY_Down));
}

}  // namespace
