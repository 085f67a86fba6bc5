// The saved list under the user's own mouse and keyboard, made through the X server's test
// extension. The input goes to whatever window is on top: these tests run alone on the display.
#include <X11/keysym.h>
#include <gtest/gtest.h>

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

}  // namespace

int main(int argc, char** argv) {
  return qeltest::RunSavedFilesTests(argc, argv);
}
