// The saved list under the user's own mouse and keyboard, made through the X server's test
// extension. The input goes to whatever window is on top: these tests run alone on the display.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "PointerInput.h"
#include "SavedFilesFixture.h"

namespace {

namespace fs = std::filesystem;
using qeltest::TShellRecord;

class SavedFilesInputTest : public qeltest::TSavedFilesTest {
 protected:
  void SetUp() override {
    qeltest::TSavedFilesTest::SetUp();
    if (HasFatalFailure()) return;
    A = Put("a.png", qeltest::PngOf(30, 20));
    B = Put("b.bmp", qeltest::BmpOf(12, 8));
    C = Put("c.css", "p{}");
    Form->RefreshSavedList();
    // The address bar's drop-down would lie over the list.
    Form->HideBrowserPages();
    qeltest::Settle();
  }
  Gtk::Widget& Row(const std::string& Name) {
    auto* R = Form->BitmapListBox.RowWidget(IndexOf(Name));
    EXPECT_NE(R, nullptr) << Name;
    return *R;
  }
  void ClickRow(const std::string& Name, unsigned Button = 1, int Clicks = 1) {
    Gtk::Widget& R = Row(Name);
    ClickAt(R, R.get_width() / 2.0, R.get_height() / 2.0, Button, Clicks);
  }
  // The menu on screen and laid out, ready for the pointer.
  bool MenuUp() {
    return qeltest::PumpUntil([&] {
      return Form->PmSavedRES->get_mapped() && Form->N1->get_width() > 0 &&
             Form->N3->get_width() > 0;
    });
  }
  std::string Status(const std::string& Path) const { return "当前文件:" + Path; }

  std::string A, B, C;
};

TEST_F(SavedFilesInputTest, AClickNamesAndPreviewsTheItemWithoutOpeningIt) {
  ClickRow("b.bmp");
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Hint() == Status(B); })) << Hint();
  EXPECT_EQ(Form->BitmapListBox.ItemIndex(), IndexOf("b.bmp"));
  EXPECT_TRUE(PictureShown() && PanelShown());
  EXPECT_EQ(PictureSize(), std::make_pair(12, 8));

  // The arrow keys move to another item and click it.
  const std::string Next = Form->BitmapListBox.Item((IndexOf("b.bmp") + 1) % 3);
  PressKeys(*Form, {IndexOf("b.bmp") == 2 ? 0UL + XK_Home : 0UL + XK_Down});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Hint() == Status(Folder + "/" + Next); })) << Hint();
  EXPECT_EQ(Opened(), std::vector<TShellRecord>{});
}

TEST_F(SavedFilesInputTest, ADoubleClickAndAClickOnThePictureOpenTheItem) {
  ClickRow("c.css", 1, 2);
  EXPECT_EQ(qeltest::WaitForShellRecords(1), (std::vector<TShellRecord>{{C}}));
  EXPECT_EQ(Hint(), Status(C));
  qeltest::ClearShellRecords();

  ClickRow("a.png");
  ASSERT_TRUE(
      qeltest::PumpUntil([&] { return PictureShown() && Form->ImgPreview->get_width() > 0; }));
  EXPECT_EQ(Opened(), std::vector<TShellRecord>{});
  ClickAt(*Form->ImgPreview, 5, 5);
  EXPECT_EQ(qeltest::WaitForShellRecords(1), (std::vector<TShellRecord>{{A}}));
}

TEST_F(SavedFilesInputTest, ARightClickOpensTheMenuWhoseItemsAct) {
  ClickRow("a.png");
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Hint() == Status(A); }));
  // The right button does not move the current item.
  ClickRow("c.css", 3);
  ASSERT_TRUE(MenuUp());
  EXPECT_EQ(Form->BitmapListBox.ItemIndex(), IndexOf("a.png"));
  ClickAt(*Form->N1, Form->N1->get_width() / 2.0, Form->N1->get_height() / 2.0);
  EXPECT_EQ(qeltest::WaitForShellRecords(1), (std::vector<TShellRecord>{{A}}));
  EXPECT_TRUE(qeltest::PumpUntil([&] { return !Form->PmSavedRES->get_visible(); }));

  // "删除文件" deletes the selection, still the item the left button chose.
  ClickRow("b.bmp", 3);
  ASSERT_TRUE(MenuUp());
  ClickAt(*Form->N3, Form->N3->get_width() / 2.0, Form->N3->get_height() / 2.0);
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !fs::exists(A); }));
  EXPECT_EQ(FilesIn(Folder), (std::vector<std::string>{"b.bmp", "c.css"}));
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{});
}

TEST_F(SavedFilesInputTest, ShiftDeleteInTheListDeletesTheSelectedFiles) {
  ClickRow("a.png");
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Hint() == Status(A); }));
  SelectItem("c.css");
  PressKeys(*Form, {XK_Shift_L, XK_Delete});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Items() == std::vector<std::string>{"b.bmp"}; }));
  EXPECT_EQ(FilesIn(Folder), std::vector<std::string>{"b.bmp"});

  // Nothing selected now: the message, and no file goes.
  ClickRow("b.bmp");
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->BitmapListBox.SelCount() == 1; }));
  Form->BitmapListBox.SetSelected(0, false);
  PressKeys(*Form, {XK_Control_L, XK_Delete});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !Driver.Messages.empty(); }));
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{"请选择一个或多个文件。"});
  EXPECT_EQ(FilesIn(Folder), std::vector<std::string>{"b.bmp"});
}

// Six files and the extended selection of the list under real clicks and keys.
class SavedListSelectionTest : public qeltest::TSavedFilesTest {
 protected:
  void SetUp() override {
    qeltest::TSavedFilesTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* Name : {"f1.css", "f2.css", "f3.css", "f4.css", "f5.css", "f6.css"})
      Put(Name, "p{}");
    Form->RefreshSavedList();
    Form->HideBrowserPages();
    qeltest::Settle();
    ASSERT_EQ(Form->BitmapListBox.Count(), 6);
  }
  // The item at list position Index, whatever order the folder gives.
  std::string At(int Index) const { return Form->BitmapListBox.Item(Index); }
  void ClickRow(int Index, unsigned long Modifier = 0) {
    Gtk::Widget* R = Form->BitmapListBox.RowWidget(Index);
    ASSERT_NE(R, nullptr) << Index;
    if (Modifier) {
      ClickWithKeysHeld(*R, R->get_width() / 2.0, R->get_height() / 2.0, {Modifier});
    } else {
      ClickAt(*R, R->get_width() / 2.0, R->get_height() / 2.0);
    }
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->BitmapListBox.ItemIndex() == Index; }))
        << "the click on " << Index << " did not reach the list";
    qeltest::Settle(5);
  }
  std::vector<std::string> Selected() const {
    std::vector<std::string> Names;
    for (int Index : Form->BitmapListBox.SelectedIndexes()) Names.push_back(At(Index));
    return Names;
  }
  std::vector<std::string> Names(std::initializer_list<int> Indexes) const {
    std::vector<std::string> Got;
    for (int Index : Indexes) Got.push_back(At(Index));
    return Got;
  }
  // Every file but those at Indexes.
  std::vector<std::string> AllBut(std::initializer_list<int> Indexes) const {
    std::vector<std::string> Left;
    for (int I = 0; I < 6; ++I)
      if (std::find(Indexes.begin(), Indexes.end(), I) == Indexes.end()) Left.push_back(At(I));
    std::sort(Left.begin(), Left.end());
    return Left;
  }
  void PressDelete() {
    const std::vector<std::string> Before = Form->BitmapListBox.Items();
    PressKeys(*Form, {XK_Delete});
    ASSERT_TRUE(qeltest::PumpUntil(
        [&] { return Form->BitmapListBox.Items() != Before || !Driver.Messages.empty(); }));
  }
};

TEST_F(SavedListSelectionTest, APlainClickSelectsThatItemAloneAndDeleteTakesOnlyIt) {
  const std::vector<std::string> Left = AllBut({3});
  const std::string Gone = At(3);
  ClickRow(1);
  EXPECT_EQ(Selected(), Names({1}));
  ClickRow(3);
  EXPECT_EQ(Selected(), Names({3}));
  PressDelete();
  EXPECT_EQ(FilesIn(Folder), Left);
  EXPECT_EQ(Items(), Left);
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(Folder + "/" + Gone));

  // The refresh selects nothing: a second Delete asks for a selection and deletes nothing.
  EXPECT_EQ(Form->BitmapListBox.SelCount(), 0);
  PressDelete();
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{"请选择一个或多个文件。"});
  EXPECT_EQ(FilesIn(Folder), Left);
  // The focus is back in the list.
  EXPECT_TRUE(qeltest::PumpUntil([&] { return Form->BitmapListBox.HoldsFocus(); }));
}

TEST_F(SavedListSelectionTest, CtrlClicksToggleItemsAndDeleteTakesEachSelectedOne) {
  ClickRow(0, XK_Control_L);
  ClickRow(4, XK_Control_L);
  ClickRow(2, XK_Control_L);
  EXPECT_EQ(Selected(), Names({0, 2, 4}));
  // A second Ctrl+click takes an item out again.
  ClickRow(2, XK_Control_L);
  EXPECT_EQ(Selected(), Names({0, 4}));
  const std::vector<std::string> Left = AllBut({0, 4});
  PressDelete();
  EXPECT_EQ(FilesIn(Folder), Left);
  EXPECT_EQ(Items(), Left);

  PressDelete();
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{"请选择一个或多个文件。"});
  EXPECT_EQ(FilesIn(Folder), Left);
}

TEST_F(SavedListSelectionTest, ShiftClickSelectsTheRangeFromTheAnchor) {
  ClickRow(1);
  ClickRow(4, XK_Shift_L);
  EXPECT_EQ(Selected(), Names({1, 2, 3, 4}));
  // The anchor stays where the plain click was.
  ClickRow(0, XK_Shift_L);
  EXPECT_EQ(Selected(), Names({0, 1}));
  ClickRow(5, XK_Control_L);
  EXPECT_EQ(Selected(), Names({0, 1, 5}));
  const std::vector<std::string> Left = AllBut({0, 1, 5});
  PressDelete();
  EXPECT_EQ(FilesIn(Folder), Left);
}

TEST_F(SavedListSelectionTest, ArrowKeysSelectTheItemMovedToAndShiftExtends) {
  ClickRow(1);
  PressKeys(*Form, {XK_Down});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->BitmapListBox.ItemIndex() == 2; }));
  EXPECT_EQ(Selected(), Names({2}));
  // The move clicks the item reached.
  EXPECT_TRUE(qeltest::PumpUntil([&] { return Hint() == "当前文件:" + Folder + "/" + At(2); }));
  PressKeys(*Form, {XK_Shift_L, XK_Down});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->BitmapListBox.ItemIndex() == 3; }));
  EXPECT_EQ(Selected(), Names({2, 3}));
  // Ctrl moves the focus rectangle only.
  PressKeys(*Form, {XK_Control_L, XK_Down});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->BitmapListBox.ItemIndex() == 4; }));
  EXPECT_EQ(Selected(), Names({2, 3}));
  const std::vector<std::string> Left = AllBut({2, 3});
  PressDelete();
  EXPECT_EQ(FilesIn(Folder), Left);
}

TEST_F(SavedListSelectionTest, ARefreshSelectsNothingAndPlacesOnlyTheFocusRectangle) {
  ClickRow(2);
  ClickRow(4, XK_Control_L);
  ASSERT_EQ(Form->BitmapListBox.SelCount(), 2);
  // Refreshed with the keyboard focus in the list, as after a deletion.
  ASSERT_TRUE(Form->BitmapListBox.HoldsFocus());
  Form->RefreshSavedList();
  qeltest::Settle();
  EXPECT_EQ(Form->BitmapListBox.SelCount(), 0);
  EXPECT_EQ(Form->BitmapListBox.ItemIndex(), Form->CurPicIndex());
  EXPECT_TRUE(Form->BitmapListBox.HoldsFocus());
  // A Down from there goes on from the focus rectangle.
  const int From = Form->BitmapListBox.ItemIndex();
  ASSERT_GE(From, 0);
  PressKeys(*Form, {XK_Down});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->BitmapListBox.ItemIndex() == From + 1; }));
  EXPECT_EQ(Selected(), Names({From + 1}));
}

}  // namespace

int main(int argc, char** argv) {
  return qeltest::RunSavedFilesTests(argc, argv);
}
