// A folder named with a line break, picked with the user's own mouse and keyboard in the folder
// chooser (from the main window's folder button and from the report window's save all as) and
// pasted into the folder field: it is refused with the invalid-folder message or status, nothing
// is saved, and the settings written at exit keep every key. These run alone on the display: the
// pointer goes to whatever window is on top.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PointerInput.h"
#include "PreviewFixture.h"
#include "ShellRecorder.h"
#include "TreeRows.h"

namespace {

namespace fs = std::filesystem;

const char* const SInvalid = "请选择一个合法的文件夹名称";

enum class TPick { ClickAndConfirm, DoubleClick, PastePathAndConfirm };

std::string PickName(TPick P) {
  switch (P) {
    case TPick::ClickAndConfirm:
      return "ClickAndConfirm";
    case TPick::DoubleClick:
      return "DoubleClick";
    case TPick::PastePathAndConfirm:
      return "PastePathAndConfirm";
  }
  return "";
}

// The keyboard focus is in W (an entry's focus is in its text child).
bool InFocus(Gtk::Window& Window, Gtk::Widget& W) {
  Gtk::Widget* F = Window.get_focus();
  return F && (F == &W || F->is_ancestor(W));
}

std::set<std::string> Entries(const std::string& Folder) {
  std::set<std::string> R;
  for (const auto& E : fs::directory_iterator(Folder)) R.insert(E.path().filename().string());
  return R;
}

class ControlFolderTest : public qeltest::TPreviewFixture,
                          public testing::WithParamInterface<TPick> {
 protected:
  void SetUp() override {
    TPreviewFixture::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(Bad);
    fs::create_directories(Pick / "plain");
  }
  void Settle(Gtk::Widget& W) {
    ASSERT_TRUE(WaitFor([&] { return W.get_mapped() && W.get_width() > 0; }, "a widget to map"));
    qeltest::Settle();
  }
  void ClickCentre(Gtk::Widget& W) { ClickAt(W, W.get_width() / 2.0, W.get_height() / 2.0); }

  // Inside the chooser's showing: the folder with the line break picked the user's way, then
  // confirmed; the chooser refuses it and stays open; then cancelled with a click.
  void PickTheBadFolderThenCancel() {
    TShellTreeView& Tree = *FrmDirSelect->ShellTreeView1;
    Settle(*FrmDirSelect->BtnConfirm);
    Tree.SetPath(Pick.string());
    Tree.expand_row(Tree.FindNode(Pick.string()), false);
    ASSERT_TRUE(WaitFor([&] { return !Tree.FindNode(Bad.string()).empty(); }, "the folder row"));
    double X = 0, Y = 0;
    // The row's text near its start: the right edge may lie under the scroll bar.
    auto RowText = [&] {
      if (!qeltest::RowPoint(Tree, Tree.FindNode(Bad.string()), X, Y)) return false;
      Gdk::Rectangle Cell;
      Tree.get_cell_area(Tree.FindNode(Bad.string()), *Tree.get_column(0), Cell);
      int WX = 0, WY = 0;
      Tree.convert_bin_window_to_widget_coords(Cell.get_x() + 12, Cell.get_y(), WX, WY);
      X = WX;
      return true;
    };
    switch (GetParam()) {
      case TPick::ClickAndConfirm:
        ASSERT_TRUE(RowText());
        ClickAt(Tree, X, Y);
        ASSERT_TRUE(WaitFor([&] { return Tree.Path() == Bad.string(); }, "the click's selection"));
        EXPECT_EQ(std::string(FrmDirSelect->EdtPath->get_text()), Bad.string());
        ClickCentre(*FrmDirSelect->BtnConfirm);
        break;
      case TPick::DoubleClick:
        ASSERT_TRUE(RowText());
        ClickAt(Tree, X, Y, 1, 2);
        break;
      case TPick::PastePathAndConfirm:
        ClickCentre(*FrmDirSelect->EdtPath);
        ASSERT_TRUE(
            WaitFor([&] { return InFocus(*FrmDirSelect, *FrmDirSelect->EdtPath); }, "the field"));
        FrmDirSelect->get_clipboard()->set_text(Bad.string());
        PressKeys(*FrmDirSelect, {XK_Control_L, XK_a});
        qeltest::Settle();
        PressKeys(*FrmDirSelect, {XK_Control_L, XK_v});
        ASSERT_TRUE(
            WaitFor([&] { return std::string(FrmDirSelect->EdtPath->get_text()) == Bad.string(); },
                    "the pasted path"));
        PressKeys(*FrmDirSelect, {XK_Return});
        ASSERT_TRUE(WaitFor([&] { return Tree.Path() == Bad.string(); }, "Enter's selection"));
        ClickCentre(*FrmDirSelect->BtnConfirm);
        break;
    }
    ASSERT_TRUE(WaitFor([&] { return !Driver.Messages.empty(); }, "the chooser's message"));
    EXPECT_EQ(Driver.Messages, std::vector<std::string>{SInvalid});
    EXPECT_TRUE(FrmDirSelect->get_visible()) << "the chooser stays open for another folder";
    EXPECT_EQ(FrmDirSelect->FSelectedPath, "");
    ClickCentre(*FrmDirSelect->BtnCancel);
    ASSERT_TRUE(WaitFor([&] { return !FrmDirSelect->get_visible(); }, "the chooser to close"));
  }

  // Ends the run as the program does and answers the settings file it wrote.
  std::string Exit() {
    delete FrmPreview;  // the window clears FrmPreview as it goes
    Preview = nullptr;
    Main->FormDestroy();
    Main.reset();
    return qeltest::ReadFileBytes(Dir / "defualt.ini");
  }
  // The file holds every written key, each once, with the values expected.
  static void ExpectEveryKey(const std::string& Ini, const std::string& PicPath,
                             const std::string& SavePath) {
    EXPECT_EQ(Ini.rfind("[default]\n", 0), 0u) << Ini;
    for (const std::string& Line :
         {"PicPath=" + PicPath + "\n", "DefaultSavePath=" + SavePath + "\n",
          std::string("\nURLPath="), std::string("\nCurPicName=\n"), std::string("\nDocType="),
          std::string("\nLeftPanelWidth=180\n")})
      EXPECT_NE(Ini.find(Line), std::string::npos) << Line << " in\n" << Ini;
  }
  // A new start reads the file back.
  void ExpectTheNextStartReads(const std::string& PicPath, const std::string& SavePath) {
    DefaultSavePath = "unset";
    auto Next = TFrmWebpageAnalysis::Create();
    EXPECT_EQ(std::string(Next->EdtPicPath->get_text()), PicPath);
    EXPECT_EQ(DefaultSavePath, SavePath);
    Next->FormDestroy();
  }

  const fs::path Pick = fs::path(Dir.Path()) / "pick";
  const fs::path Bad = Pick / "ev\nil";
};

TEST_P(ControlFolderTest, TheFolderButtonRefusesItAndTheResourceFolderStays) {
  Preview->set_visible(false);
  ASSERT_TRUE(WaitFor([&] { return !Preview->get_mapped(); }, "the report window to hide"));
  Main->present();
  Settle(*Main->BtnSelectPath);
  const auto Before = SavedListItems();
  Driver.Then([&](Gtk::Window& W) {
    EXPECT_EQ(&W, FrmDirSelect);
    PickTheBadFolderThenCancel();
  });
  ClickCentre(*Main->BtnSelectPath);
  ASSERT_TRUE(WaitFor([&] { return Driver.AllActionsRun() && !FrmDirSelect->get_visible(); },
                      "the chooser's showing"));
  EXPECT_EQ(std::string(Main->EdtPicPath->get_text()), PicFolder);
  EXPECT_EQ(SavedListItems(), Before);
  EXPECT_TRUE(fs::is_empty(Bad));
  ExpectEveryKey(Exit(), PicFolder, Dir.Path());
  ExpectTheNextStartReads(PicFolder, Dir.Path());
}

TEST_P(ControlFolderTest, SaveAllAsRefusesItSavesNothingAndKeepsTheRememberedFolder) {
  ServePicture("/pics/a.png", 1);
  SetLists({Url("/pics/a.png")});
  SaveAllPictures = true;
  Preview->present();
  Settle(*Preview->BtnSaveAllAs);
  Driver.Then([&](Gtk::Window& W) {
    EXPECT_EQ(&W, FrmDirSelect);
    PickTheBadFolderThenCancel();
  });
  ClickCentre(*Preview->BtnSaveAllAs);
  ASSERT_TRUE(WaitFor(
      [&] { return Driver.AllActionsRun() && FrmDirSelect && !FrmDirSelect->get_visible(); },
      "the chooser's showing"));
  qeltest::Settle();
  EXPECT_EQ(AllRequests(), 0) << "nothing was downloaded";
  EXPECT_TRUE(fs::is_empty(Bad));
  EXPECT_EQ(Entries(Pick.string()), (std::set<std::string>{"ev\nil", "plain"}));
  EXPECT_TRUE(fs::is_empty(PicFolder));
  EXPECT_EQ(DefaultSavePath, Dir.Path());
  EXPECT_EQ(qeltest::ShellRecordsUpTo("http://marker.invalid/after"),
            (std::vector<qeltest::TShellRecord>{{"http://marker.invalid/after"}}))
      << "no folder was opened";
  ExpectEveryKey(Exit(), PicFolder, Dir.Path());
  ExpectTheNextStartReads(PicFolder, Dir.Path());
}

INSTANTIATE_TEST_SUITE_P(Ways, ControlFolderTest,
                         testing::Values(TPick::ClickAndConfirm, TPick::DoubleClick,
                                         TPick::PastePathAndConfirm),
                         [](const auto& Info) { return PickName(Info.param); });

class ControlFolderFieldTest : public qeltest::TPreviewFixture {};

// The folder field: the path pasted with real keys, then the field left with Tab.
TEST_F(ControlFolderFieldTest, ALineBreakInTheFolderFieldShowsTheInvalidFolderStatus) {
  const fs::path Bad = fs::path(Dir.Path()) / "ev\nil";
  fs::create_directories(Bad);
  qeltest::WriteFileBytes(PicFolder + "/kept.png", "x");
  Main->RefreshSavedList();
  Preview->set_visible(false);
  ASSERT_TRUE(WaitFor([&] { return !Preview->get_mapped(); }, "the report window to hide"));
  Main->present();
  ASSERT_TRUE(WaitFor([&] { return Main->EdtPicPath->get_mapped(); }, "the folder field"));
  qeltest::Settle();
  Gtk::Entry& Field = *Main->EdtPicPath;
  ClickAt(Field, Field.get_width() / 2.0, Field.get_height() / 2.0);
  ASSERT_TRUE(WaitFor([&] { return InFocus(*Main, Field); }, "the folder field's focus"));
  Main->get_clipboard()->set_text(Bad.string());
  PressKeys(Field, {XK_Control_L, XK_a});
  qeltest::Settle();
  PressKeys(Field, {XK_Control_L, XK_v});
  ASSERT_TRUE(
      WaitFor([&] { return std::string(Field.get_text()) == Bad.string(); }, "the pasted folder"));
  PressKeys(Field, {XK_Tab});
  ASSERT_TRUE(WaitFor([&] { return std::string(Main->LblHint->get_text()) == SInvalid; },
                      "the invalid-folder status"));
  EXPECT_TRUE(Main->BitmapListBox.Items().empty());
  EXPECT_TRUE(WaitFor([&] { return InFocus(*Main, Field); }, "the focus back in the field"));
  EXPECT_TRUE(Driver.Messages.empty());
  EXPECT_TRUE(fs::is_empty(Bad));

  // At exit the folder cannot be written: the key keeps its value and the later keys are written.
  qeltest::WriteFileBytes(Dir / "defualt.ini", "[default]\nPicPath=" + PicFolder + "\n");
  DefaultSavePath = "/chosen";
  delete FrmPreview;
  Preview = nullptr;
  Main->FormDestroy();
  Main.reset();
  const std::string Ini = qeltest::ReadFileBytes(Dir / "defualt.ini");
  for (const std::string& Line :
       {"[default]\nPicPath=" + PicFolder + "\n", std::string("\nDefaultSavePath=/chosen\n"),
        std::string("\nCurPicName=\n"), std::string("\nDocType="),
        std::string("\nLeftPanelWidth=180\n")})
    EXPECT_NE(Ini.find(Line), std::string::npos) << Line << " in\n" << Ini;
  auto Next = TFrmWebpageAnalysis::Create();
  EXPECT_EQ(std::string(Next->EdtPicPath->get_text()), PicFolder);
  EXPECT_EQ(Next->BitmapListBox.Items(), std::vector<std::string>{"kept.png"});
  Next->FormDestroy();
}

}  // namespace
