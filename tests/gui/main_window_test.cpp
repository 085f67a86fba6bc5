// The main window in a real GTK display (the test command runs under Xvfb).
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <iconv.h>

#include <gdk/x11/gdkx.h>

#include "../support/GtkTestEnv.h"
#include "../support/TempDir.h"
#include "PreviewState.h"
#include "WebPageDoc.h"
#include "main.h"

namespace {

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qeltest::EnsureGtk()) << "no display";
    TFrmWebpageAnalysis::SettingsFolder = Dir.Folder();
    Open();
  }
  void TearDown() override { Close(); }
  void Open() {
    Form = TFrmWebpageAnalysis::Create();
    Form->present();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->get_mapped(); }));
    qeltest::Settle();
  }
  void Close() {
    if (Form) Form->FormDestroy();
    Form.reset();
  }
  std::string Ini() const { return qeltest::ReadFileBytes(Dir / "defualt.ini"); }

  qeltest::TTempDir Dir;
  std::unique_ptr<TFrmWebpageAnalysis> Form;
};

std::string ToGb18030(const std::string& Utf8) {
  iconv_t Cd = iconv_open("GB18030", "UTF-8");
  std::string In = Utf8, Out(Utf8.size() * 4, '\0');
  char* InP = In.data();
  char* OutP = Out.data();
  size_t InLeft = In.size(), OutLeft = Out.size();
  iconv(Cd, &InP, &InLeft, &OutP, &OutLeft);
  iconv_close(Cd);
  Out.resize(Out.size() - OutLeft);
  return Out;
}

TEST_F(MainWindowTest, OpensCaptionedWithTheKindsAndTheResourceLists) {
  EXPECT_EQ(Form->get_title(), "QELZarnik1.6");
  EXPECT_EQ(FrmWebpageAnalysis, Form.get());
  EXPECT_EQ(Form->LBDocType.Items(),
            (std::vector<std::string>{"原始网页", "文字提取", "图片提取", "Flash提取", "CSS提取",
                                      "其他提取"}));
  EXPECT_TRUE(WebPageDoc.PictureList && WebPageDoc.OtherList);
  // Hidden at start: the memo, the drop-down and the picture preview.
  EXPECT_FALSE(Form->MmMessageScroll->get_visible());
  EXPECT_TRUE(Form->PnlMain->get_visible());
  // The address bar shows the home page, as laid out: the drop-down stays closed.
  EXPECT_EQ(std::string(Form->EdtURL->get_text()), "http://www.example.com/");
  EXPECT_FALSE(Form->PnlBrowserPages->get_visible());
  EXPECT_FALSE(Form->PnlImgPreview->get_visible());
  EXPECT_TRUE(Form->ProgressBar1Widget->get_visible());
  // The restored size is the screen less 20 and 80.
  auto Monitor =
      std::dynamic_pointer_cast<Gdk::Monitor>(Form->get_display()->get_monitors()->get_object(0));
  Gdk::Rectangle Screen;
  Monitor->get_geometry(Screen);
  int W = 0, H = 0;
  Form->get_default_size(W, H);
  EXPECT_EQ(W, Screen.get_width() - 20);
  EXPECT_EQ(H, Screen.get_height() - 80);
  // Without a window manager to maximise it, the window stands at its restored place.
  auto Surface = Form->get_surface();
  ASSERT_TRUE(Surface && GDK_IS_X11_SURFACE(Surface->gobj()));
  Display* X = gdk_x11_display_get_xdisplay(Form->get_display()->gobj());
  int Left = -1, Top = -1;
  Window Child;
  XTranslateCoordinates(X, gdk_x11_surface_get_xid(Surface->gobj()), DefaultRootWindow(X), 0, 0,
                        &Left, &Top, &Child);
  EXPECT_EQ(Left, 10);
  EXPECT_EQ(Top, 10);
}

TEST_F(MainWindowTest, ShowBrowserViewSwitchesBetweenBrowserAndMemo) {
  Form->ShowBrowserView(false);
  EXPECT_TRUE(Form->MmMessageScroll->get_visible());
  EXPECT_FALSE(Form->PnlMain->get_visible());
  Form->ShowBrowserView(true);
  EXPECT_FALSE(Form->MmMessageScroll->get_visible());
  EXPECT_TRUE(Form->PnlMain->get_visible());
}

TEST_F(MainWindowTest, AResizePlacesTheBrowserEightPixelsInsideItsPanel) {
  auto Placed = [&] {
    int W = 0, H = 0;
    Form->WebBrowser1.get_size_request(W, H);
    double X = 0, Y = 0;
    Form->PnlMainFixed->get_child_position(Form->WebBrowser1, X, Y);
    return X == 8 && Y == 8 && W == Form->PnlMain->get_width() - 16 &&
           H == Form->PnlMain->get_height() - 16;
  };
  EXPECT_TRUE(qeltest::PumpUntil(Placed));
  const int Before = Form->PnlMain->get_width();
  // Moving the splitter changes the panel but leaves the browser where it was.
  int OldW = 0, OldH = 0;
  Form->WebBrowser1.get_size_request(OldW, OldH);
  Form->Splitter1->set_position(Form->Splitter1->get_position() + 60);
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->PnlMain->get_width() != Before; }));
  qeltest::Settle();
  int NewW = 0, NewH = 0;
  Form->WebBrowser1.get_size_request(NewW, NewH);
  EXPECT_EQ(NewW, OldW);
  // A resize of the window places it again, also behind the text view.
  Form->ShowBrowserView(false);
  // As the user (or a window manager) resizes it.
  auto Surface = Form->get_surface();
  Display* X = gdk_x11_display_get_xdisplay(Form->get_display()->gobj());
  XResizeWindow(X, gdk_x11_surface_get_xid(Surface->gobj()), 900, 600);
  XFlush(X);
  EXPECT_TRUE(qeltest::PumpUntil([&] { return Form->get_width() == 900; }));
  Form->ShowBrowserView(true);
  EXPECT_TRUE(qeltest::PumpUntil(Placed));
}

TEST_F(MainWindowTest, FormDestroyFreesTheResourceLists) {
  Form->FormDestroy();
  EXPECT_FALSE(Form->get_visible());
  EXPECT_FALSE(WebPageDoc.PictureList);
}

TEST_F(MainWindowTest, FirstRunWritesSixKeysAtExit) {
  EXPECT_EQ(std::string(Form->EdtPicPath->get_text()), Dir.Folder() + "web");
  EXPECT_EQ(Form->LBDocType.ItemIndex(), 0);
  Close();
  const std::string Text = Ini();
  for (const char* Key :
       {"PicPath=", "URLPath=", "DefaultSavePath=", "DocType=0", "LeftPanelWidth=", "CurPicName="})
    EXPECT_NE(Text.find(Key), std::string::npos) << Key << " in\n" << Text;
  EXPECT_EQ(Text.find("autoSaveToPath"), std::string::npos);
  EXPECT_NE(Text.find("[default]"), std::string::npos);
}

TEST_F(MainWindowTest, SecondRunReadsValuesBackAndKeepsWhatItDoesNotKnow) {
  Close();
  const std::string Folder = Dir / "图片";
  qeltest::WriteFileBytes(
      Dir / "defualt.ini",
      ToGb18030("; a comment\r\n[other]\r\nx=1\r\n[default]\r\nPicPath=" + Folder +
                "\r\nURLPath=http://127.0.0.1/\r\nDocType=3\r\n"
                "LeftPanelWidth=222\r\nautoSaveToPath=0\r\nCurPicName=b.gif\r\n"
                "mine=kept\r\n"));
  Open();
  EXPECT_EQ(std::string(Form->EdtPicPath->get_text()), Folder);
  EXPECT_EQ(std::string(Form->EdtURL->get_text()), "http://127.0.0.1/");
  EXPECT_EQ(Form->LBDocType.ItemIndex(), 3);
  EXPECT_EQ(Form->Splitter1->get_position(), 222);
  EXPECT_EQ(Form->CurPicName(), "b.gif");
  Form->LBDocType.SetItemIndex(-1);
  Close();
  const std::string Text = Ini();
  EXPECT_NE(Text.find(ToGb18030("PicPath=" + Folder)), std::string::npos) << Text;
  EXPECT_NE(Text.find("DocType=-1"), std::string::npos);
  EXPECT_NE(Text.find("; a comment"), std::string::npos);
  EXPECT_NE(Text.find("[other]\r\nx=1"), std::string::npos);
  EXPECT_NE(Text.find("autoSaveToPath=0"), std::string::npos);
  EXPECT_NE(Text.find("mine=kept"), std::string::npos);
}

// Only a stored address that differs from the laid-out one (the home page) changes the address
// bar at start and so opens the drop-down.
TEST_F(MainWindowTest, OnlyAStoredAddressOtherThanTheHomePageOpensTheDropDownAtStart) {
  const std::vector<std::pair<std::string, bool>> Cases = {
      {"[default]\nURLPath=http://www.example.com/\n", false},
      {"[other]\nx=1\n", false},
      {"[default]\nURLPath=http://www.example.com\n", true},
      {"[default]\nURLPath=http://127.0.0.1/page.html\n", true},
  };
  for (const auto& [File, Opens] : Cases) {
    SCOPED_TRACE(File);
    Close();
    qeltest::WriteFileBytes(Dir / "defualt.ini", File);
    Open();
    EXPECT_EQ(Form->PnlBrowserPages->get_visible(), Opens);
  }
}

TEST_F(MainWindowTest, BadDocTypeSelectsNothing) {
  Close();
  qeltest::WriteFileBytes(Dir / "defualt.ini", "[default]\nDocType=9\n");
  Open();
  EXPECT_EQ(Form->LBDocType.ItemIndex(), -1);
  Close();
  EXPECT_NE(Ini().find("DocType=-1"), std::string::npos);
}

// Damaged settings files: the window opens over each with what can be read, exits without
// harm and writes a file that the next run reads back.
TEST_F(MainWindowTest, DamagedSettingsOpenTheWindowAndTheNextRunReadsTheSavedOnes) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    int DocType;  // as read; the first kind where the file gives no number
  };
  const std::vector<TCase> Cases = {
      {"invalid GB18030", "[default]\r\nPicPath=\x81\x30\xFF\x80\r\nDocType=2\r\n", 2},
      {"binary garbage", std::string("\0\xFF\xFE[def\0ault]\n\x01=\x02\nDocType=\0", 27), 0},
      {"cut off in a line", "[default]\nDocType=3\nPicPa", 3},
      {"cut off in the section name", "[defa", 0},
      {"one line of 4 MiB", "[default]\nDocType=1\nPicPath=" + std::string(4 << 20, 'x'), 1},
      {"a section again and again",
       [] {
         std::string S;
         for (int I = 0; I < 20000; ++I) S += "[default]\nDocType=4\n";
         return S;
       }(),
       4},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Close();
    qeltest::WriteFileBytes(Dir / "defualt.ini", C.Bytes);
    Open();
    ASSERT_TRUE(Form->get_mapped());
    EXPECT_EQ(Form->LBDocType.ItemIndex(), C.DocType);
    // Still an ordinary, working window: the kinds take a new pick.
    Form->LBDocType.SetItemIndex(5);
    Close();
    Open();
    EXPECT_EQ(Form->LBDocType.ItemIndex(), 5) << Ini().substr(0, 200);
  }
}

// The window's own exit writing the real file, with characters in the folder field, the address
// bar and the save-all-as folder that a line cannot hold, and with control characters and blanks
// that it can; then a new start. A value that cannot stand keeps its key's value; every other key
// is written and reads back as it stood.
TEST_F(MainWindowTest, TheSettingsWrittenAtExitKeepEveryKeyWhateverTheValues) {
  struct TCase {
    const char* Name;
    std::string Text;
    bool Storable;
  };
  const std::vector<TCase> Cases = {
      {"CR", "ev\ril", false},         {"LF", "ev\nil", false},
      {"CRLF", "ev\r\nil", false},     {"NUL", std::string("ev\0il", 6), false},
      {"Tab", "ev\til", true},         {"Escape", "ev\x1Bil", true},
      {"TrailingTab", "evil\t", true}, {"Blanks", " evil ", true},
  };
  const std::string OldPic = Dir / "old pics", OldSave = Dir / "old save";
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Close();
    const std::string Kept = "kept\x1B\tname.jpg";
    qeltest::WriteFileBytes(Dir / "defualt.ini",
                            "[default]\nPicPath=" + OldPic +
                                "\nURLPath=http://old.test/\n"
                                "DefaultSavePath=" +
                                OldSave + "\nCurPicName=" + Kept +
                                "\nDocType=1\nLeftPanelWidth=200\n[other]\nkey=kept\n");
    Open();
    ASSERT_EQ(std::string(Form->EdtPicPath->get_text()), OldPic);
    ASSERT_EQ(Form->CurPicName(), Kept);
    const std::string Save = Dir / ("s" + C.Text);
    Form->EdtPicPath->set_text(Dir / ("p" + C.Text));
    const std::string Pic = Form->EdtPicPath->get_text();  // a field's text ends at a NUL
    const bool PicStorable = Pic.find_first_of("\r\n") == std::string::npos;
    Form->EdtURL->set_text("http://new.test/" + C.Text);
    const std::string Url = Form->EdtURL->get_text();  // the address bar takes no control character
    DefaultSavePath = Save;
    Form->LBDocType.SetItemIndex(4);
    Close();
    const std::string Bytes = Ini();
    for (const char* Line :
         {"\nCurPicName=", "\nDocType=4\n", "\nLeftPanelWidth=200\n", "\n[other]\nkey=kept\n"})
      EXPECT_NE(Bytes.find(Line), std::string::npos) << Line << " in\n" << Bytes;

    DefaultSavePath.clear();
    Open();
    EXPECT_EQ(std::string(Form->EdtPicPath->get_text()), PicStorable ? Pic : OldPic);
    EXPECT_EQ(DefaultSavePath, C.Storable ? Save : OldSave);
    EXPECT_EQ(std::string(Form->EdtURL->get_text()), Url);
    EXPECT_EQ(Form->CurPicName(), Kept);
    EXPECT_EQ(Form->LBDocType.ItemIndex(), 4);
  }
}

TEST_F(MainWindowTest, SavedListShowsTheResourceFolderAndTheRememberedFile) {
  Close();
  const std::string Folder = Dir / "res/deep";
  qeltest::WriteFileBytes(Dir / "defualt.ini",
                          "[default]\nPicPath=" + Folder + "\nCurPicName=" + Folder + "/b.gif\n");
  Open();
  // A missing folder is created with its parents.
  EXPECT_TRUE(std::filesystem::is_directory(Folder));
  qeltest::WriteFileBytes(Folder + "/a.gif", "x");
  qeltest::WriteFileBytes(Folder + "/b.gif", "x");
  qeltest::WriteFileBytes(Folder + "/.hidden", "x");
  std::filesystem::create_directory(Folder + "/sub");
  Form->RefreshSavedList();
  auto Items = Form->BitmapListBox.Items();
  std::sort(Items.begin(), Items.end());
  EXPECT_EQ(Items, (std::vector<std::string>{".hidden", "a.gif", "b.gif"}));
  ASSERT_GE(Form->BitmapListBox.ItemIndex(), 0);
  EXPECT_EQ(Form->BitmapListBox.Item(Form->BitmapListBox.ItemIndex()), "b.gif");
  EXPECT_EQ(Form->BitmapListBox.SelCount(), 0);
  // An unusable folder text is reported in the status line.
  Form->EdtPicPath->set_text("relative/folder");
  Form->RefreshSavedList();
  EXPECT_EQ(std::string(Form->LblHint->get_text()), "请选择一个合法的文件夹名称");
  EXPECT_EQ(Form->BitmapListBox.Count(), 0);
}

}  // namespace
