// The saved list under the user's own mouse and keyboard, made through the X server's test
// extension. The input goes to whatever window is on top: these tests run alone on the display.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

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
  bool BitmapListHasHint() const { return Form->BitmapListBoxWidget->get_has_tooltip(); }

  std::string A, B, C;
};

TEST_F(SavedFilesInputTest, AClickNamesAndPreviewsTheItemWithoutOpeningIt) {
  ClickRow("b.bmp");
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Hint() == Status(B); })) << Hint();
  WaitForPreview();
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

// The list's hint under the pointer: its label, shown, or null.
Gtk::Label* ShownHint(Gtk::Window& Window) {
  for (Gtk::Widget* C = Window.get_first_child(); C; C = C->get_next_sibling()) {
    if (std::string(gtk_widget_get_css_name(C->gobj())) != "tooltip" || !C->get_mapped()) continue;
    std::vector<Gtk::Widget*> Todo{C};
    while (!Todo.empty()) {
      Gtk::Widget* W = Todo.back();
      Todo.pop_back();
      if (auto* L = dynamic_cast<Gtk::Label*>(W); L && L->get_mapped() && L->get_width() > 0)
        return L;
      for (Gtk::Widget* K = W->get_first_child(); K; K = K->get_next_sibling()) Todo.push_back(K);
    }
  }
  return nullptr;
}

// The hint stands on one line; the menu puts it away and keeps it away while it is open, and it
// comes back once the menu has closed.
TEST_F(SavedFilesInputTest, TheHintStandsOnOneLineAndGivesWayToTheMenu) {
  Gtk::Widget& R = Row("b.bmp");
  MoveTo(R, R.get_width() / 2.0, R.get_height() / 2.0);
  Gtk::Label* Tip = nullptr;
  ASSERT_TRUE(qeltest::PumpUntil([&] { return (Tip = ShownHint(*Form)) != nullptr; }));
  EXPECT_EQ(std::string(Tip->get_text()), "鼠标右键有更多功能");
  EXPECT_EQ(Tip->get_layout()->get_line_count(), 1);

  ClickRow("b.bmp", 3);
  ASSERT_TRUE(MenuUp());
  EXPECT_TRUE(qeltest::PumpUntil([&] { return ShownHint(*Form) == nullptr; }));
  EXPECT_FALSE(BitmapListHasHint());

  PressKeys(*Form, {XK_Escape});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !Form->PmSavedRES->get_visible(); }));
  EXPECT_TRUE(BitmapListHasHint());
  // GTK shows a hint again once the pointer has come back onto the widget.
  Gtk::Widget& Away = *Form->EdtPicPath;
  MoveTo(Away, Away.get_width() / 2.0, Away.get_height() / 2.0);
  qeltest::Settle(5);
  Gtk::Widget& Other = Row("c.css");
  MoveTo(Other, Other.get_width() / 2.0, Other.get_height() / 2.0);
  EXPECT_TRUE(qeltest::PumpUntil([&] {
    Tip = ShownHint(*Form);
    return Tip && std::string(Tip->get_text()) == "鼠标右键有更多功能";
  }));
}

// The hint shows just below the pointer, over the rows beneath it: a click on one of them goes to
// the row, not to the hint.
TEST_F(SavedFilesInputTest, AClickOnARowUnderTheHintReachesTheRow) {
  Gtk::Widget* First = Form->BitmapListBox.RowWidget(0);
  ASSERT_NE(First, nullptr);
  MoveTo(*First, First->get_width() / 2.0, First->get_height() / 2.0);
  Gtk::Label* Tip = nullptr;
  ASSERT_TRUE(qeltest::PumpUntil([&] { return (Tip = ShownHint(*Form)) != nullptr; }));
  const std::string Name = Form->BitmapListBox.Item(2);
  Gtk::Widget& Under = Row(Name);
  const double X = Under.get_width() / 2.0, Y = Under.get_height() / 2.0;
  ASSERT_TRUE(WindowCovers(*Tip, Under, X, Y)) << "the hint does not lie over " << Name;
  ClickAt(Under, X, Y);
  EXPECT_TRUE(qeltest::PumpUntil([&] { return Hint() == Status(Folder + "/" + Name); }))
      << Name << ": " << Hint();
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

// A click in the white part below the last row gives the list the keyboard focus, on a fresh start
// too: Delete then asks for a selection when nothing is selected and deletes what is.
TEST_F(SavedFilesInputTest, AClickBelowTheRowsGivesTheListTheFocusForDelete) {
  Gtk::Widget& List = *Form->BitmapListBoxWidget;
  Gtk::Widget& Last = Row("c.css");
  graphene_point_t Bottom;
  const graphene_point_t Corner = GRAPHENE_POINT_INIT(0, static_cast<float>(Last.get_height()));
  ASSERT_TRUE(gtk_widget_compute_point(Last.gobj(), List.gobj(), &Corner, &Bottom));
  const double Y = (Bottom.y + List.get_height()) / 2;
  ASSERT_GT(Y, Bottom.y + 10) << "no white part below the rows";
  const auto HasFocus = [&] {
    Gtk::Widget* F = Form->get_focus();
    return F && (F == &List || F->is_ancestor(List));
  };

  // Fresh start, the focus in the folder field: nothing is selected.
  ClickAt(*Form->EdtPicPath, 20, Form->EdtPicPath->get_height() / 2.0);
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->get_focus() && !HasFocus(); }));
  ClickAt(List, List.get_width() / 2.0, Y);
  ASSERT_TRUE(qeltest::PumpUntil(HasFocus));
  EXPECT_EQ(Form->BitmapListBox.SelCount(), 0);
  PressKeys(*Form, {XK_Delete});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !Driver.Messages.empty(); }));
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{"请选择一个或多个文件。"});
  EXPECT_EQ(FilesIn(Folder), (std::vector<std::string>{"a.png", "b.bmp", "c.css"}));

  // A row clicked, the focus taken away with Shift+Tab, then a click below the rows: Delete
  // takes the selected file.
  ClickRow("b.bmp");
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Hint() == Status(B); }));
  PressKeys(*Form, {XK_Shift_L, XK_Tab});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->get_focus() && !HasFocus(); }));
  ClickAt(List, List.get_width() / 2.0, Y);
  ASSERT_TRUE(qeltest::PumpUntil(HasFocus));
  PressKeys(*Form, {XK_Delete});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !fs::exists(B); }));
  EXPECT_EQ(FilesIn(Folder), (std::vector<std::string>{"a.png", "c.css"}));
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{"请选择一个或多个文件。"});
}

// The focus leaving the folder field refills the list while the press is on a row: the click
// still takes the item under the pointer.
TEST_F(SavedFilesInputTest, AClickOnARowFromTheFolderFieldTakesThatRow) {
  for (const std::string& Name : {std::string("b.bmp"), std::string("a.png")}) {
    ClickAt(*Form->EdtPicPath, 20, Form->EdtPicPath->get_height() / 2.0);
    ASSERT_TRUE(qeltest::PumpUntil([&] {
      Gtk::Widget* F = Form->get_focus();
      return F && F->is_ancestor(*Form->EdtPicPath);
    }));
    ClickRow(Name);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Hint() == Status(Folder + "/" + Name); }))
        << Name << ": " << Hint();
    EXPECT_EQ(Form->BitmapListBox.ItemIndex(), IndexOf(Name));
    EXPECT_EQ(Form->BitmapListBox.SelectedIndexes(), std::vector<int>{IndexOf(Name)});
    EXPECT_TRUE(Form->BitmapListBox.HoldsFocus());
  }
  EXPECT_EQ(Opened(), std::vector<TShellRecord>{});
}

// What the user does with the pointer on a row of the old folder, straight from the folder field.
enum class TRowGesture {
  Click,
  DoubleClick,
  // The second click once the other folder's rows are on screen, as a user's double click is.
  SlowDoubleClick,
  CtrlClick,
  ShiftClick,
  RightClickThenDelete
};

struct TOtherFolderCase {
  const char* Name;
  TRowGesture Gesture;
};

void PrintTo(const TOtherFolderCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// The files of the resource folder listed, and another folder with other files.
class OtherFolderTest : public SavedFilesInputTest {
 protected:
  void SetUp() override {
    SavedFilesInputTest::SetUp();
    if (HasFatalFailure()) return;
    Other = Tmp.MakeFolder("other");
    for (const std::string& Name : OtherFiles) Put(Name, "p{}", Other);
  }
  // b.bmp clicked (selected, the item index and previewed), then the folder field given the focus
  // and another folder's name.
  void EditTheFolderField() {
    ClickRow("b.bmp");
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Hint() == Status(B); })) << Hint();
    ClickAt(*Form->EdtPicPath, 20, Form->EdtPicPath->get_height() / 2.0);
    ASSERT_TRUE(qeltest::PumpUntil([&] {
      Gtk::Widget* F = Form->get_focus();
      return F && F->is_ancestor(*Form->EdtPicPath);
    }));
    Form->EdtPicPath->set_text(Other);
  }
  // The list shows the other folder, the old folder's click took nothing, and Delete deletes
  // nothing anywhere.
  void ExpectTheOtherFolderAndNothingTaken(std::vector<std::string> Messages) {
    EXPECT_EQ(Form->ListedFolder(), Other);
    EXPECT_TRUE(qeltest::PumpUntil([&] { return Form->BitmapListBox.HoldsFocus(); }));
    qeltest::Settle(10);
    EXPECT_EQ(Form->BitmapListBox.SelCount(), 0);
    EXPECT_EQ(Hint(), Status(B));
    EXPECT_EQ(Driver.Messages, Messages);
    PressKeys(*Form, {XK_Delete});
    Messages.push_back("请选择一个或多个文件。");
    EXPECT_TRUE(qeltest::PumpUntil([&] { return Driver.Messages.size() == Messages.size(); }));
    EXPECT_EQ(Driver.Messages, Messages);
    EXPECT_EQ(FilesIn(Folder), (std::vector<std::string>{"a.png", "b.bmp", "c.css"}));
    EXPECT_EQ(FilesIn(Other), OtherFiles);
    EXPECT_EQ(Items(), OtherFiles);
    EXPECT_EQ(Opened(), std::vector<TShellRecord>{});
  }
  // A click on another row of the other folder (away from the dropped press: no part of its
  // series) takes it.
  void ExpectAClickToTakeARowOfTheOtherFolder(int Away) {
    const std::string Name = Form->BitmapListBox.Item((Away + 1) % Form->BitmapListBox.Count());
    ClickRow(Name);
    EXPECT_TRUE(qeltest::PumpUntil([&] { return Hint() == Status(Other + "/" + Name); })) << Hint();
    EXPECT_EQ(Form->BitmapListBox.SelectedIndexes(), std::vector<int>{IndexOf(Name)});
    EXPECT_EQ(Form->BitmapListBox.ItemIndex(), IndexOf(Name));
  }

  std::string Other;
  const std::vector<std::string> OtherFiles = {"p1.css", "p2.css", "p3.css", "p4.css"};
};

class OtherFolderClickTest : public OtherFolderTest,
                             public testing::WithParamInterface<TOtherFolderCase> {};

// Leaving the folder field refills the list with the other folder's files while the press is on
// a row of the old one, which goes with the refill: the press ends there. Nothing of the old
// folder is previewed, selected, opened or deleted, nothing of the other folder either, and the
// toolkit's own checks (fatal here) stay quiet.
TEST_P(OtherFolderClickTest, ShowsTheOtherFolderAndTakesNoFile) {
  EditTheFolderField();
  // The middle of c.css's row, in the list's own coordinates: the row goes with the refill.
  Gtk::Widget& List = *Form->BitmapListBoxWidget;
  const int At = IndexOf("c.css");
  graphene_point_t Point;
  {
    Gtk::Widget& R = Row("c.css");
    const graphene_point_t Middle =
        GRAPHENE_POINT_INIT(R.get_width() / 2.0f, R.get_height() / 2.0f);
    ASSERT_TRUE(gtk_widget_compute_point(R.gobj(), List.gobj(), &Middle, &Point));
  }
  const double X = Point.x, Y = Point.y;
  std::vector<std::string> Messages;
  switch (GetParam().Gesture) {
    case TRowGesture::Click:
      ClickAt(List, X, Y);
      break;
    case TRowGesture::DoubleClick:
      ClickAt(List, X, Y, 1, 2);
      break;
    case TRowGesture::SlowDoubleClick: {
      // Time enough for the second click, however long the machine takes to show the rows.
      auto Settings = Gtk::Settings::get_default();
      const int Time = Settings->property_gtk_double_click_time();
      Settings->property_gtk_double_click_time() = 10000;
      ClickAt(List, X, Y);
      const bool Shown = qeltest::PumpUntil([&] {
        Gtk::Widget* New = Form->BitmapListBox.RowWidget(At);
        return Items() == OtherFiles && New && New->get_mapped() && New->get_width() > 0;
      });
      if (Shown) ClickAt(List, X, Y);
      qeltest::Settle(10);
      Settings->property_gtk_double_click_time() = Time;
      ASSERT_TRUE(Shown) << "the other folder's row " << At << " not shown";
      break;
    }
    case TRowGesture::CtrlClick:
      ClickWithKeysHeld(List, X, Y, {XK_Control_L});
      break;
    case TRowGesture::ShiftClick:
      ClickWithKeysHeld(List, X, Y, {XK_Shift_L});
      break;
    case TRowGesture::RightClickThenDelete:
      ClickAt(List, X, Y, 3);
      ASSERT_TRUE(MenuUp());
      ClickAt(*Form->N3, Form->N3->get_width() / 2.0, Form->N3->get_height() / 2.0);
      Messages.push_back("请选择一个或多个文件。");
      ASSERT_TRUE(qeltest::PumpUntil([&] { return !Form->PmSavedRES->get_visible(); }));
      break;
  }
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Items() == OtherFiles; }));
  ExpectTheOtherFolderAndNothingTaken(Messages);
  ExpectAClickToTakeARowOfTheOtherFolder(At);
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, OtherFolderClickTest,
    testing::Values(TOtherFolderCase{"Click", TRowGesture::Click},
                    TOtherFolderCase{"DoubleClick", TRowGesture::DoubleClick},
                    TOtherFolderCase{"SlowDoubleClick", TRowGesture::SlowDoubleClick},
                    TOtherFolderCase{"CtrlClick", TRowGesture::CtrlClick},
                    TOtherFolderCase{"ShiftClick", TRowGesture::ShiftClick},
                    TOtherFolderCase{"RightClickThenDelete", TRowGesture::RightClickThenDelete}),
    [](const testing::TestParamInfo<TOtherFolderCase>& I) { return std::string(I.param.Name); });

// The same with the keyboard: the keys out of the folder field and Delete typed at once, all
// queued before the program sees the first. Leaving the field refills the list before the focus
// reaches it, so Delete finds nothing selected and deletes nothing of either folder.
TEST_F(OtherFolderTest, TabsOntoTheListAndDeleteRightAfterTakeNoFile) {
  EditTheFolderField();
  ASSERT_EQ(Form->BitmapListBox.SelCount(), 1);
  for (int I = 0; I < 3; ++I) PressKeys(*Form, {XK_Tab});
  PressKeys(*Form, {XK_Delete});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !Driver.Messages.empty(); }));
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{"请选择一个或多个文件。"});
  EXPECT_TRUE(Form->BitmapListBox.HoldsFocus());
  EXPECT_EQ(Items(), OtherFiles);
  EXPECT_EQ(Form->ListedFolder(), Other);
  EXPECT_EQ(FilesIn(Folder), (std::vector<std::string>{"a.png", "b.bmp", "c.css"}));
  EXPECT_EQ(FilesIn(Other), OtherFiles);
  EXPECT_EQ(Hint(), Status(B));
  EXPECT_EQ(Opened(), std::vector<TShellRecord>{});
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

TEST_F(SavedListSelectionTest, TheKeyboardComesIntoTheListAtTheFocusRectangle) {
  ClickRow(1);
  // The focus on the kind list's last row while the program places the focus rectangle, as a
  // refresh does.
  Form->LBDocTypeWidget->get_row_at_index(5)->grab_focus();
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !Form->BitmapListBox.HoldsFocus(); }));
  Form->BitmapListBox.SetItemIndex(4);
  EXPECT_EQ(Selected(), Names({1}));
  // The window's own focus movement, as Tab does it (a Tab in the kind list would choose kinds).
  Form->child_focus(Gtk::DirectionType::TAB_FORWARD);
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->BitmapListBox.HoldsFocus(); }));
  qeltest::Settle();
  EXPECT_EQ(Form->BitmapListBox.ItemIndex(), 4);
  EXPECT_EQ(Form->BitmapListBox.IndexOfRow(Form->get_focus()), 4);
  PressKeys(*Form, {XK_Down});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->BitmapListBox.ItemIndex() == 5; }));
  EXPECT_EQ(Selected(), Names({5}));
}

// The rows as drawn, 0xRRGGBB per pixel.
std::vector<guint32> Render(Gtk::Widget& W) {
  const int Width = W.get_width(), Height = W.get_height();
  if (Width <= 0 || Height <= 0) return {};
  auto Paintable = Gtk::WidgetPaintable::create(W);
  GtkSnapshot* Snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(GDK_PAINTABLE(Paintable->gobj()), GDK_SNAPSHOT(Snapshot), Width, Height);
  GskRenderNode* Node = gtk_snapshot_free_to_node(Snapshot);
  if (!Node) return {};
  GskRenderer* Renderer = gtk_native_get_renderer(gtk_widget_get_native(W.gobj()));
  graphene_rect_t Bounds = GRAPHENE_RECT_INIT(0, 0, float(Width), float(Height));
  GdkTexture* Texture = gsk_renderer_render_texture(Renderer, Node, &Bounds);
  gsk_render_node_unref(Node);
  std::vector<guint32> Pixels(std::size_t(Width) * Height);
  gdk_texture_download(Texture, reinterpret_cast<guchar*>(Pixels.data()), std::size_t(Width) * 4);
  g_object_unref(Texture);
  for (guint32& P : Pixels) P &= 0xFFFFFF;
  return Pixels;
}

// The ground of a row (its most frequent colour) and whether it holds text of the given kind.
struct TRowLook {
  guint32 Ground = 0;
  int Light = 0, Dark = 0;  // pixels of light and of dark text
};

TRowLook LookOf(const std::vector<guint32>& Pixels) {
  std::map<guint32, int> Count;
  TRowLook Look;
  for (guint32 P : Pixels) {
    ++Count[P];
    const int R = int(P >> 16) & 0xFF, G = int(P >> 8) & 0xFF, B = int(P) & 0xFF;
    if (R > 200 && G > 200 && B > 200) ++Look.Light;
    if (R < 90 && G < 90 && B < 90) ++Look.Dark;
  }
  int Most = 0;
  for (const auto& [Colour, N] : Count)
    if (N > Most) Most = N, Look.Ground = Colour;
  return Look;
}

class SavedListLookTest : public SavedListSelectionTest {};

TEST_F(SavedListLookTest,
       SelectedRowsShowTheClassicHighlightInEveryStateAndNothingChangesUnderThePointer) {
  ClickRow(1);
  ClickRow(3, XK_Control_L);
  Gtk::Widget* Chosen = Form->BitmapListBox.RowWidget(3);
  Gtk::Widget* Other = Form->BitmapListBox.RowWidget(2);
  ASSERT_TRUE(Chosen && Other);
  // Away from both rows.
  Gtk::Widget* Far = Form->BitmapListBox.RowWidget(5);
  ASSERT_NE(Far, nullptr);
  const struct {
    const char* State;
    std::function<void()> Enter, Leave;
  } States[] = {
      {"list focused", [] {}, [] {}},
      {"focus elsewhere", [&] { Form->EdtURL->grab_focus(); }, [] {}},
      {"window in the background", [&] { Form->set_state_flags(Gtk::StateFlags::BACKDROP, false); },
       [&] { Form->unset_state_flags(Gtk::StateFlags::BACKDROP); }},
  };
  for (const auto& S : States) {
    SCOPED_TRACE(S.State);
    S.Enter();
    ClickAt(*Far, 2, 2, 1, 0);  // the pointer only moves
    qeltest::Settle(10);
    const std::vector<guint32> ChosenAway = Render(*Chosen), OtherAway = Render(*Other);
    const TRowLook C = LookOf(ChosenAway), O = LookOf(OtherAway);
    EXPECT_EQ(C.Ground, 0x000080u);
    EXPECT_GT(C.Light, 3) << "white text on the highlight";
    EXPECT_EQ(O.Ground, 0xFFFFFFu);
    EXPECT_GT(O.Dark, 3) << "black text on white";
    // Under the pointer each row is drawn exactly as before.
    for (Gtk::Widget* Row : {Chosen, Other}) {
      ClickAt(*Row, Row->get_width() / 2.0, Row->get_height() / 2.0, 1, 0);
      ASSERT_TRUE(qeltest::PumpUntil([&] {
        return (Row->get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT;
      }));
      qeltest::Settle(10);
      EXPECT_EQ(Render(*Row), Row == Chosen ? ChosenAway : OtherAway);
    }
    S.Leave();
  }
  EXPECT_EQ(Selected(), Names({1, 3}));
}

TEST_F(SavedFilesInputTest, RowsAreThirteenPixelsHighWhateverTheirText) {
  Put("图片 名称.png", "x");
  Put(std::string("bad\xFF\xFE.css"), "x");
  Put("Wgjpqy_ABC.txt", "x");
  Form->RefreshSavedList();
  qeltest::Settle();
  ASSERT_EQ(Form->BitmapListBox.Count(), 6);
  double Top = 0;
  for (int I = 0; I < Form->BitmapListBox.Count(); ++I) {
    Gtk::Widget* R = Form->BitmapListBox.RowWidget(I);
    ASSERT_NE(R, nullptr) << I;
    EXPECT_EQ(R->get_height(), 13) << Form->BitmapListBox.Item(I);
    double X = 0, Y = 0;
    ASSERT_TRUE(R->translate_coordinates(*Form->BitmapListBoxWidget, 0, 0, X, Y));
    if (I > 0) {
      EXPECT_EQ(Y - Top, 13) << "rows follow each other at 13 pixels";
    }
    Top = Y;
  }
}

// Counts the warnings and criticals of the toolkit's libraries while it lives.
class TToolkitWarnings {
 public:
  TToolkitWarnings() {
    for (const char* Domain : {"Pango", "Gtk", "GLib", "GLib-GObject", "Gdk"})
      FHandlers.emplace_back(
          Domain,
          g_log_set_handler(
              Domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL),
              &TToolkitWarnings::Note, this));
  }
  ~TToolkitWarnings() {
    for (const auto& [Domain, Id] : FHandlers) g_log_remove_handler(Domain, Id);
  }
  std::vector<std::string> Messages;

 private:
  static void Note(const char* Domain, GLogLevelFlags, const char* Message, gpointer Self) {
    static_cast<TToolkitWarnings*>(Self)->Messages.push_back(std::string(Domain) + ": " + Message);
  }
  std::vector<std::pair<const char*, guint>> FHandlers;
};

TEST_F(SavedFilesInputTest, ANameThatIsNotUtf8ShowsItsDisplayNameAndTheActionsUseItsBytes) {
  const std::string Raw("bild \xE9t\xE9\xFF.png");  // Latin-1 bytes, not UTF-8
  ASSERT_FALSE(g_utf8_validate(Raw.data(), gssize(Raw.size()), nullptr));
  const std::string Path = Put(Raw, qeltest::PngOf(7, 5));
  char* Shown = g_filename_display_name(Raw.c_str());
  const std::string Display = Shown;
  g_free(Shown);
  ASSERT_NE(Display, Raw);
  char* ShownPath = g_filename_display_name(Path.c_str());
  const std::string DisplayPath = ShownPath;
  g_free(ShownPath);

  TToolkitWarnings Warnings;
  Form->RefreshSavedList();
  qeltest::Settle();
  const int Index = IndexOf(Raw);
  ASSERT_GE(Index, 0) << "the item keeps the name's bytes";
  Gtk::Widget* R = Form->BitmapListBox.RowWidget(Index);
  ASSERT_NE(R, nullptr);
  auto* Text = dynamic_cast<Gtk::Inscription*>(R->get_first_child());
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(std::string(Text->get_text()), Display);

  // A click previews the file read by its bytes and names it readably.
  ClickAt(*R, R->get_width() / 2.0, R->get_height() / 2.0);
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Hint() == "当前文件:" + DisplayPath; })) << Hint();
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !Form->PreviewPending(); }));
  EXPECT_TRUE(PictureShown() && PanelShown());
  EXPECT_EQ(PictureSize(), std::make_pair(7, 5));
  // Opening hands the desktop the real path.
  ClickAt(*R, R->get_width() / 2.0, R->get_height() / 2.0, 1, 2);
  EXPECT_EQ(qeltest::WaitForShellRecords(1), (std::vector<TShellRecord>{{Path}}));
  // Delete removes that very file.
  PressKeys(*Form, {XK_Delete});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !fs::exists(Path); }));
  EXPECT_EQ(FilesIn(Folder), (std::vector<std::string>{"a.png", "b.bmp", "c.css"}));
  EXPECT_EQ(Items(), (std::vector<std::string>{"a.png", "b.bmp", "c.css"}));
  qeltest::Settle();
  EXPECT_EQ(Warnings.Messages, std::vector<std::string>{});
}

// Previews of hostile pictures under real clicks: each decode runs in a helper process that a
// later click or the time limit kills, so none of them holds back the next picture.
class SavedPreviewHelperTest : public SavedFilesInputTest {
 protected:
  // Clicks a row and waits until the click has named its file.
  void ClickAndWait(const std::string& Name) {
    ClickRow(Name);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Hint() == Status(Folder + "/" + Name); }))
        << Name << ": " << Hint();
  }
  // The wait for a helper that has been killed to be reaped: it ends at once once killed.
  static bool NoHelperLeft() {
    return qeltest::PumpUntil([] { return qeltest::DecodeHelperChildren().empty(); },
                              std::chrono::seconds(30));
  }
};

TEST_F(SavedPreviewHelperTest, ANormalPictureClickedAfterHostileOnesPreviewsAndNoHelperIsLeft) {
  // Ten SVGs that take minutes to draw or far more memory than the helper may have.
  constexpr int Hostile = 10;
  for (int I = 0; I < Hostile; ++I)
    Put("evil" + std::to_string(I) + ".svg",
        I % 2 ? qeltest::ManyElementsSvg(100000) : qeltest::NestedUseSvg());
  const std::string Png = Put("ok.png", qeltest::PngOf(64, 64));
  Form->RefreshSavedList();
  Form->HideBrowserPages();
  qeltest::Settle();
  Form->PictureDecoder.MemoryLimitBytes = std::uint64_t(128) << 20;
  Form->PictureDecoder.TimeLimitMs = 1000;
  const std::string Before = Form->WebBrowser1.LocationURL();

  for (int I = 0; I < Hostile; ++I) {
    ClickAndWait("evil" + std::to_string(I) + ".svg");
    // Every third one is left to its end (the time limit or the memory limit); the others are
    // superseded by the next click while their helper runs.
    if (I % 3 == 0) {
      WaitForPreview();
      EXPECT_FALSE(PictureShown() || PanelShown()) << I;
      EXPECT_TRUE(NoHelperLeft()) << I;
    } else {
      EXPECT_TRUE(Form->PreviewPending()) << I;
    }
  }
  Form->PictureDecoder.TimeLimitMs = 5000;
  ClickAndWait("ok.png");
  // Waited for generously: the helper's answer decides when it shows, and it must be the PNG.
  ASSERT_TRUE(qeltest::PumpUntil([&] { return PictureShown(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(PictureSize(), std::make_pair(64, 64));
  EXPECT_EQ(Hint(), Status(Png));
  EXPECT_TRUE(NoHelperLeft()) << qeltest::DecodeHelperChildren().size() << " left";
  EXPECT_EQ(Form->WebBrowser1.LocationURL(), Before);
  EXPECT_EQ(Opened(), std::vector<TShellRecord>{});
}

struct TDyingHelper {
  const char* Name;
  const char* File;
  std::string (*Make)();
  // Killed by the test once it runs; else it ends by its own memory limit.
  bool KillIt;
  // The JPEG route shows the empty panel and the file in the main browser.
  bool JpegRoute;
};

void PrintTo(const TDyingHelper& C, std::ostream* Os) {
  *Os << C.Name;
}

class DyingHelperTest : public SavedPreviewHelperTest,
                        public testing::WithParamInterface<TDyingHelper> {};

// A helper that crashes, runs out of its address space or is killed takes the route's failure:
// the picture shown before goes, and the next click previews as usual.
TEST_P(DyingHelperTest, TakesTheRoutesFailure) {
  const TDyingHelper& C = GetParam();
  const std::string Path = Put(C.File, C.Make());
  Form->RefreshSavedList();
  Form->HideBrowserPages();
  qeltest::Settle();
  Form->PictureDecoder.MemoryLimitBytes = std::uint64_t(128) << 20;
  Form->PictureDecoder.TimeLimitMs = 60000;
  const std::string Before = Form->WebBrowser1.LocationURL();
  ClickAndWait("a.png");
  WaitForPreview();
  ASSERT_TRUE(PictureShown() && PanelShown());

  ClickAndWait(C.File);
  if (C.KillIt) {
    std::vector<int> Helpers;
    ASSERT_TRUE(qeltest::PumpUntil([&] {
      Helpers = qeltest::DecodeHelperChildren();
      return !Helpers.empty();
    }));
    ASSERT_EQ(Helpers.size(), 1u);
    ::kill(Helpers[0], SIGKILL);
  }
  WaitForPreview();
  EXPECT_FALSE(PictureShown());
  if (C.JpegRoute) {
    EXPECT_TRUE(PanelShown());
    const std::string Uri = qeltest::FileUri(Path);
    EXPECT_TRUE(qeltest::PumpUntil([&] { return Form->WebBrowser1.LocationURL() == Uri; }))
        << Form->WebBrowser1.LocationURL();
  } else {
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(Form->WebBrowser1.LocationURL(), Before);
  }
  EXPECT_TRUE(NoHelperLeft());

  ClickAndWait("b.bmp");
  WaitForPreview();
  EXPECT_TRUE(PictureShown() && PanelShown());
  EXPECT_EQ(PictureSize(), std::make_pair(12, 8));
  EXPECT_EQ(Opened(), std::vector<TShellRecord>{});
}

// A progressive JPEG of 100 scans (the most that is decoded): seconds of decoding.
std::string SlowJpeg() {
  qeltest::TJpegSpec Spec;
  Spec.Width = Spec.Height = 2000;
  Spec.Layout = qeltest::TJpegLayout::Grayscale;
  Spec.Scans = 100;
  return qeltest::EncodeJpeg(Spec);
}

INSTANTIATE_TEST_SUITE_P(
    Helpers, DyingHelperTest,
    testing::Values(TDyingHelper{"OutOfItsAddressSpace", "many.svg",
                                 [] { return qeltest::ManyElementsSvg(100000); }, false, false},
                    TDyingHelper{"KilledWhileDrawing", "nested.svg",
                                 [] { return qeltest::NestedUseSvg(); }, true, false},
                    TDyingHelper{"KilledWhileDecodingAJpeg", "slow.jpg", SlowJpeg, true, true}),
    [](const testing::TestParamInfo<TDyingHelper>& I) { return std::string(I.param.Name); });

}  // namespace
