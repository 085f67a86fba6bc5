// The saved-file preview and actions in the real main window: previews of real picture files,
// opening through the desktop's default application (a recorder), deleting, and choosing the
// resource folder with the real folder chooser.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>

#include "SavedFilesFixture.h"
#include "dirselect.h"

namespace {

namespace fs = std::filesystem;
using qeltest::Click;
using qeltest::TShellRecord;

class SavedFilesTest : public qeltest::TSavedFilesTest {};

// The preview routes, one file clicked in a fresh window.
struct TPreviewCase {
  const char* Label;
  const char* Name;
  std::string (*Make)();
  bool Picture;        // the picture shows
  bool Panel;          // the preview panel shows
  int Width, Height;   // the picture's size, when it shows
  bool InMainBrowser;  // the main browser goes to the file
};

void PrintTo(const TPreviewCase& C, std::ostream* Os) {
  *Os << C.Label;
}

const char* const kHtmlPage = "<html><body><h1>404 Not Found</h1></body></html>";

std::string TruncatedJpeg() {
  const std::string Jpeg = qeltest::JpegOf(64, 48);
  return Jpeg.substr(0, Jpeg.size() / 2);
}

// A JPEG whose frame header claims a size its data cannot fill.
std::string OversizedJpeg() {
  std::string Jpeg = qeltest::JpegOf(16, 16);
  qeltest::SetJpegDimensions(Jpeg, 60000, 60000);
  return Jpeg;
}

class PreviewTest : public SavedFilesTest, public testing::WithParamInterface<TPreviewCase> {};

TEST_P(PreviewTest, ClickNamesTheFileAndShowsWhatItsRouteCanRead) {
  const TPreviewCase& C = GetParam();
  const std::string Path = Put(C.Name, C.Make());
  Form->RefreshSavedList();
  const std::string Before = Form->WebBrowser1.LocationURL();
  ASSERT_TRUE(Form->PnlBrowserPages->get_visible());

  ClickItem(C.Name);
  EXPECT_EQ(Hint(), "当前文件:" + Path);
  EXPECT_FALSE(Form->PnlBrowserPages->get_visible());
  EXPECT_EQ(PictureShown(), C.Picture);
  EXPECT_EQ(PanelShown(), C.Panel);
  if (C.Picture) {
    EXPECT_EQ(PictureSize(), std::make_pair(C.Width, C.Height));
    // Never scaled: the image takes the picture's own size on screen.
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->ImgPreview->get_width() > 0; }));
    qeltest::Settle(5);
    EXPECT_EQ(Form->ImgPreview->get_width(), C.Width);
    EXPECT_EQ(Form->ImgPreview->get_height(), C.Height);
  }
  if (C.InMainBrowser) {
    const std::string Uri = qeltest::FileUri(Path);
    EXPECT_TRUE(qeltest::PumpUntil([&] { return Form->WebBrowser1.LocationURL() == Uri; }))
        << Form->WebBrowser1.LocationURL();
    EXPECT_TRUE(qeltest::PumpUntil([&] { return Form->WebBrowser1.ReadyState() == 4; }));
  } else {
    qeltest::Settle(5);
    EXPECT_EQ(Form->WebBrowser1.LocationURL(), Before);
  }
  // A click never opens a file.
  EXPECT_EQ(Opened(), std::vector<TShellRecord>{});
}

INSTANTIATE_TEST_SUITE_P(
    Routes, PreviewTest,
    testing::Values(
        TPreviewCase{"Jpeg", "photo.jpg", [] { return qeltest::JpegOf(70, 45); }, true, true, 70,
                     45, false},
        TPreviewCase{"JpegMixedCase", "photo.Jpg", [] { return qeltest::JpegOf(31, 17); }, true,
                     true, 31, 17, false},
        TPreviewCase{"Png", "图片 one.png", [] { return qeltest::PngOf(33, 21); }, true, true, 33,
                     21, false},
        TPreviewCase{"Bmp", "pic.BMP", [] { return qeltest::BmpOf(40, 30); }, true, true, 40, 30,
                     false},
        // ".jpeg" takes the general loader: a PNG in it shows.
        TPreviewCase{"JpegLongExtensionHoldingPng", "pic.jpeg",
                     [] { return qeltest::PngOf(12, 9); }, true, true, 12, 9, false},
        TPreviewCase{"NoExtensionGif", "noext", qeltest::RedPixelGif, true, true, 1, 1, false},
        // Not a JPEG: the empty panel shows and the main browser takes the file.
        TPreviewCase{"JpgHoldingHtml", "error page.jpg", [] { return std::string(kHtmlPage); },
                     false, true, 0, 0, true},
        TPreviewCase{"JpgHoldingGif", "moved.jpg", qeltest::RedPixelGif, false, true, 0, 0, true},
        TPreviewCase{"CorruptJpeg", "broken.JPG", TruncatedJpeg, false, true, 0, 0, true},
        TPreviewCase{"OversizedJpeg", "huge.jpg", OversizedJpeg, false, true, 0, 0, true},
        TPreviewCase{"EmptyJpg", "empty.jpg", [] { return std::string(); }, false, true, 0, 0,
                     true},
        // Nothing any loader reads: no preview, nothing opened, the browser stays.
        TPreviewCase{"StyleSheet", "site.css", [] { return std::string("body{color:red}"); }, false,
                     false, 0, 0, false},
        TPreviewCase{"FlashMovie", "movie.swf", [] { return std::string("FWS\x09", 4); }, false,
                     false, 0, 0, false},
        TPreviewCase{"BmpHoldingPng", "fake.bmp", [] { return qeltest::PngOf(5, 5); }, false, false,
                     0, 0, false}),
    [](const testing::TestParamInfo<TPreviewCase>& Info) { return std::string(Info.param.Label); });

TEST_F(SavedFilesTest, APictureStaysUntilTheNextClickAndFailuresHideIt) {
  Put("a.png", qeltest::PngOf(20, 10));
  Put("b.bmp", qeltest::BmpOf(8, 6));
  const std::string Css = Put("c.css", "p{}");
  const std::string Gone = Put("gone.png", qeltest::PngOf(4, 4));
  Form->RefreshSavedList();

  // A bitmap first after start-up shows, picture and panel.
  ClickItem("b.bmp");
  EXPECT_TRUE(PictureShown() && PanelShown());
  EXPECT_EQ(PictureSize(), std::make_pair(8, 6));
  ClickItem("a.png");
  EXPECT_EQ(PictureSize(), std::make_pair(20, 10));

  // A refresh, a deletion and another folder leave the preview as it is.
  fs::remove(Folder + "/a.png");
  Form->RefreshSavedList();
  SelectItem("b.bmp");
  Form->DeleteSelectedFiles();
  Form->EdtPicPath->set_text(Tmp.MakeFolder("other"));
  Form->RefreshSavedList();
  EXPECT_TRUE(PictureShown() && PanelShown());
  EXPECT_EQ(PictureSize(), std::make_pair(20, 10));
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{});

  // A file that no loader reads hides the preview; the status line names it.
  Form->EdtPicPath->set_text(Folder);
  Form->RefreshSavedList();
  ClickItem("gone.png");
  EXPECT_TRUE(PanelShown());
  ClickItem("c.css");
  EXPECT_EQ(Hint(), "当前文件:" + Css);
  EXPECT_FALSE(PictureShown());
  EXPECT_FALSE(PanelShown());

  // A listed file that is gone by the click: panel hidden, status line as it was.
  ClickItem("gone.png");
  ASSERT_TRUE(PanelShown());
  fs::remove(Gone);
  Form->LblHint->set_text("before");
  ClickItem("gone.png");
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(Hint(), "before");
}

TEST_F(SavedFilesTest, TheMainBrowserTakesAFileThatIsNoJpegBehindTheMemo) {
  const std::string Path = Put("page.jpg", kHtmlPage);
  Form->RefreshSavedList();
  Form->ShowBrowserView(false);
  ClickItem("page.jpg");
  const std::string Uri = qeltest::FileUri(Path);
  EXPECT_TRUE(qeltest::PumpUntil([&] { return Form->WebBrowser1.ReadyState() == 4; }));
  EXPECT_EQ(Form->WebBrowser1.LocationURL(), Uri);
  // The view is not switched: the memo stays in front.
  EXPECT_TRUE(Form->MmMessageScroll->get_visible());
  EXPECT_FALSE(Form->PnlMain->get_visible());
  EXPECT_TRUE(PanelShown());
  EXPECT_FALSE(PictureShown());
}

TEST_F(SavedFilesTest, ClickWithoutItemOrOnAFolderOrPipeReadsNothing) {
  Form->LblHint->set_text("before");
  Form->BitmapListBoxClick();  // empty list
  EXPECT_EQ(Hint(), "before");
  EXPECT_FALSE(PanelShown());

  // Entries that are no plain files: a folder made after the listing, and a pipe, which a
  // reader would wait on for ever.
  const std::string Pic = Put("sub.png", qeltest::PngOf(3, 3));
  ASSERT_EQ(mkfifo((Folder + "/pipe.jpg").c_str(), 0600), 0);
  Form->RefreshSavedList();
  ClickItem("sub.png");
  ASSERT_TRUE(PanelShown());
  fs::remove(Pic);
  fs::create_directory(Pic);
  ClickItem("sub.png");
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(Hint(), "当前文件:" + Pic);
  const std::string Before = Form->WebBrowser1.LocationURL();
  ClickItem("pipe.jpg");
  EXPECT_FALSE(PanelShown());
  qeltest::Settle(5);
  EXPECT_EQ(Form->WebBrowser1.LocationURL(), Before);
  EXPECT_EQ(Opened(), std::vector<TShellRecord>{});
}

TEST_F(SavedFilesTest, OpeningTakesTheCurrentItemToTheDefaultApplication) {
  const std::string Png = Put("a b.png", qeltest::PngOf(6, 6));
  const std::string Css = Put("$(touch pwned).css", "p{}");
  Form->RefreshSavedList();

  // Nothing current: nothing opens.
  Form->BitmapListBox.SetItemIndex(-1);
  Form->BitmapListBoxDblClick();
  EXPECT_EQ(Opened(), std::vector<TShellRecord>{});

  // The current item, not the selected ones.
  FocusItem("a b.png");
  SelectItem("$(touch pwned).css");
  Form->BitmapListBoxDblClick();
  EXPECT_EQ(Opened(), (std::vector<TShellRecord>{{Png}}));
  qeltest::ClearShellRecords();

  // The pop-up item "打开文件" does the same; a file no loader reads opens as well.
  FocusItem("$(touch pwned).css");
  Click(*Form->N1);
  EXPECT_EQ(Opened(), (std::vector<TShellRecord>{{Css}}));
  EXPECT_FALSE(fs::exists(Folder + "/pwned"));
}

TEST_F(SavedFilesTest, PopupMenuOffersTheThreeItems) {
  Put("a.png", qeltest::PngOf(6, 6));
  Form->RefreshSavedList();
  ASSERT_NE(Form->PmSavedRES, nullptr);
  std::vector<std::string> Captions;
  for (Gtk::Button* Item : {Form->N1, Form->N2, Form->N3})
    Captions.push_back(static_cast<Gtk::Label*>(Item->get_child())->get_text());
  EXPECT_EQ(Captions, (std::vector<std::string>{"打开文件", "打开文件夹", "删除文件"}));

  Form->PopupSavedRES(5, 5);
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->PmSavedRES->get_mapped(); }));
  // An item closes the menu as it runs: "打开文件夹" opens the resource folder.
  Click(*Form->N2);
  EXPECT_TRUE(qeltest::PumpUntil([&] { return !Form->PmSavedRES->get_visible(); }));
  EXPECT_EQ(Opened(), (std::vector<TShellRecord>{{Folder}}));
}

TEST_F(SavedFilesTest, DeleteWithNothingSelectedAsksForASelection) {
  Put("a.png", "x");
  Put("b.png", "x");
  Form->RefreshSavedList();
  FocusItem("b.png");  // the focus rectangle alone does not count
  Form->DeleteSelectedFiles();
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{"请选择一个或多个文件。"});
  EXPECT_EQ(FilesIn(Folder), (std::vector<std::string>{"a.png", "b.png"}));
  // The focus goes to the list, on its current item.
  EXPECT_TRUE(qeltest::PumpUntil(
      [&] { return Form->BitmapListBox.IndexOfRow(Form->get_focus()) == IndexOf("b.png"); }));
}

TEST_F(SavedFilesTest, DeleteRemovesTheSelectedFilesAndRefreshesTheList) {
  for (const char* Name : {"a.png", "b.css", "c.jpg", "d.gif"}) Put(Name, "x");
  fs::create_directory(Folder + "/sub");
  Put("inner.png", "x", Folder + "/sub");
  Form->RefreshSavedList();
  SelectItem("b.css");
  SelectItem("d.gif");
  // One of them already gone: passed over, the other still deleted.
  Put("c.jpg", "y");
  SelectItem("c.jpg");
  fs::remove(Folder + "/c.jpg");
  Click(*Form->N3);
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{});
  EXPECT_EQ(FilesIn(Folder), (std::vector<std::string>{"a.png", "sub"}));
  EXPECT_EQ(FilesIn(Folder + "/sub"), std::vector<std::string>{"inner.png"});
  EXPECT_EQ(Items(), std::vector<std::string>{"a.png"});
}

TEST_F(SavedFilesTest, DeleteNeverRemovesAFolderOfTheSameName) {
  Put("was-file", "x");
  Form->RefreshSavedList();
  SelectItem("was-file");
  fs::remove(Folder + "/was-file");
  fs::create_directory(Folder + "/was-file");
  Form->DeleteSelectedFiles();
  EXPECT_TRUE(fs::is_directory(Folder + "/was-file"));
}

struct TKeyCase {
  const char* Label;
  guint Key;
  Gdk::ModifierType State;
  bool Deletes;
};

void PrintTo(const TKeyCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class DeleteKeyTest : public SavedFilesTest, public testing::WithParamInterface<TKeyCase> {};

TEST_P(DeleteKeyTest, DeleteWithAnyModifierDeletesOtherKeysDoNothing) {
  Put("a.png", "x");
  Put("b.png", "x");
  Form->RefreshSavedList();
  SelectItem("a.png");
  EXPECT_EQ(Form->BitmapListBoxKeyDown(GetParam().Key, GetParam().State), GetParam().Deletes);
  const std::vector<std::string> Left = GetParam().Deletes
                                            ? std::vector<std::string>{"b.png"}
                                            : std::vector<std::string>{"a.png", "b.png"};
  EXPECT_EQ(FilesIn(Folder), Left);
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DeleteKeyTest,
    testing::Values(TKeyCase{"Delete", GDK_KEY_Delete, Gdk::ModifierType{}, true},
                    TKeyCase{"ShiftDelete", GDK_KEY_Delete, Gdk::ModifierType::SHIFT_MASK, true},
                    TKeyCase{"CtrlDelete", GDK_KEY_Delete, Gdk::ModifierType::CONTROL_MASK, true},
                    TKeyCase{"CtrlAltShiftDelete", GDK_KEY_Delete,
                             Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                                 Gdk::ModifierType::SHIFT_MASK,
                             true},
                    TKeyCase{"KeypadDelete", GDK_KEY_KP_Delete, Gdk::ModifierType{}, true},
                    TKeyCase{"BackSpace", GDK_KEY_BackSpace, Gdk::ModifierType{}, false},
                    TKeyCase{"Return", GDK_KEY_Return, Gdk::ModifierType{}, false},
                    TKeyCase{"LetterD", GDK_KEY_d, Gdk::ModifierType::CONTROL_MASK, false}),
    [](const testing::TestParamInfo<TKeyCase>& Info) { return std::string(Info.param.Label); });

// The folder field edited after the listing: the items are still the listed folder's files.
enum class TFieldChange { OtherFolder, Emptied, Relative, Parent };

std::string FieldChangeName(TFieldChange C) {
  switch (C) {
    case TFieldChange::OtherFolder:
      return "OtherFolder";
    case TFieldChange::Emptied:
      return "Emptied";
    case TFieldChange::Relative:
      return "Relative";
    case TFieldChange::Parent:
      return "Parent";
  }
  return "";
}

void PrintTo(TFieldChange C, std::ostream* Os) {
  *Os << FieldChangeName(C);
}

class ChangedFieldTest : public SavedFilesTest, public testing::WithParamInterface<TFieldChange> {};

TEST_P(ChangedFieldTest, ActionsStayInsideTheListedFolder) {
  const std::string Other = Tmp.MakeFolder("other");
  for (const std::string& Dir : {Folder, Other}) {
    Put("a.png", qeltest::PngOf(4, 4), Dir);
    Put("b.png", qeltest::PngOf(4, 4), Dir);
  }
  Form->RefreshSavedList();
  // The focus out of the field first: its text then changes without the field being left, which
  // would list the folder it names (also when another window takes the focus meanwhile).
  Form->BitmapListBoxWidget->grab_focus();
  qeltest::Settle();
  ASSERT_FALSE(Form->EdtPicPath->has_focus());
  switch (GetParam()) {
    case TFieldChange::OtherFolder:
      Form->EdtPicPath->set_text(Other);
      break;
    case TFieldChange::Emptied:
      Form->EdtPicPath->set_text("");
      break;
    case TFieldChange::Relative:
      Form->EdtPicPath->set_text("res");
      break;
    case TFieldChange::Parent:
      Form->EdtPicPath->set_text(Tmp.Path());
      break;
  }
  ClickItem("a.png");
  EXPECT_EQ(Hint(), "当前文件:" + Folder + "/a.png");
  Form->BitmapListBoxDblClick();
  EXPECT_EQ(Opened(), (std::vector<TShellRecord>{{Folder + "/a.png"}}));

  SelectItem("b.png");
  Form->DeleteSelectedFiles();
  EXPECT_EQ(FilesIn(Folder), std::vector<std::string>{"a.png"});
  EXPECT_EQ(FilesIn(Other), (std::vector<std::string>{"a.png", "b.png"}));
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedFieldTest,
                         testing::Values(TFieldChange::OtherFolder, TFieldChange::Emptied,
                                         TFieldChange::Relative, TFieldChange::Parent),
                         [](const auto& Info) { return FieldChangeName(Info.param); });

TEST_F(SavedFilesTest, ItemsThatWouldLeadOutOfTheFolderAreRefused) {
  const std::string Outside = Put("outside.png", qeltest::PngOf(4, 4), Tmp.Path());
  Put("inside.png", qeltest::PngOf(4, 4));
  Form->RefreshSavedList();
  // Items no listing makes, put there by hand.
  for (const char* Name : {"../outside.png", "..", ".", ""}) Form->BitmapListBox.Add(Name);
  for (const char* Name : {"../outside.png", "..", "."}) {
    Form->LblHint->set_text("before");
    ClickItem(Name);
    EXPECT_EQ(Hint(), "before") << Name;
    Form->BitmapListBoxDblClick();
    SelectItem(Name);
  }
  Form->DeleteSelectedFiles();
  EXPECT_EQ(Opened(), std::vector<TShellRecord>{});
  EXPECT_TRUE(fs::exists(Outside));
  EXPECT_EQ(FilesIn(Folder), std::vector<std::string>{"inside.png"});
  EXPECT_EQ(FilesIn(Tmp.Path()), (std::vector<std::string>{"defualt.ini", "outside.png", "res"}));
}

struct TOpenFolderCase {
  const char* Label;
  std::string Field;   // "@" stands for the temporary folder
  bool Opens;          // the folder reaches the default application
  bool Missing;        // the message box tells the folder is missing
  std::string Status;  // the status line afterwards
};

void PrintTo(const TOpenFolderCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class OpenFolderTest : public SavedFilesTest, public testing::WithParamInterface<TOpenFolderCase> {
 protected:
  std::string Expand(const std::string& S) const {
    return S.starts_with("@") ? Tmp.Path() + S.substr(1) : S;
  }
};

TEST_P(OpenFolderTest, OpensTheResourceFolderMadeWhenMissing) {
  const TOpenFolderCase& C = GetParam();
  Put("file", "x", Tmp.Path());
  const std::string Field = Expand(C.Field);
  Form->EdtPicPath->set_text(Field);
  Form->LblHint->set_text("before");
  Form->BtnOpenCurPathClick();
  std::vector<TShellRecord> Expected;
  if (C.Opens) Expected.push_back({Field});
  EXPECT_EQ(Opened(), Expected);
  std::vector<std::string> Messages;
  if (C.Missing) Messages.push_back("不存在文件夹：" + Field);
  EXPECT_EQ(Driver.Messages, Messages);
  EXPECT_EQ(Hint(), C.Status);
  if (C.Opens) {
    EXPECT_TRUE(fs::is_directory(Field));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, OpenFolderTest,
    testing::Values(TOpenFolderCase{"Existing", "@/res", true, false, "before"},
                    TOpenFolderCase{"MissingIsMade", "@/新 folder/deeper", true, false, "before"},
                    TOpenFolderCase{"Refused", "@/file/below", false, true, "before"},
                    TOpenFolderCase{"Relative", "res", false, false, "请选择一个合法的文件夹名称"},
                    TOpenFolderCase{"Empty", "", false, false, "请选择一个合法的文件夹名称"}),
    [](const testing::TestParamInfo<TOpenFolderCase>& Info) {
      return std::string(Info.param.Label);
    });

TEST_F(SavedFilesTest, ChoosingAFolderPresetsTheChooserAndRelistsOnConfirm) {
  const std::string Other = Tmp.MakeFolder("other");
  const std::string Third = Tmp.MakeFolder("third");
  Put("in-other.png", "x", Other);
  Put("in-res.png", "x");
  Form->RefreshSavedList();

  // Cancelled: nothing changes; the tree was set to the resource folder.
  Driver.Then([&](Gtk::Window& W) {
    EXPECT_EQ(&W, FrmDirSelect);
    EXPECT_EQ(FrmDirSelect->ShellTreeView1->Path(), Folder);
    FrmDirSelect->ShellTreeView1->SetPath(Third);
    Click(*FrmDirSelect->BtnCancel);
  });
  Form->BtnSelectPathClick();
  EXPECT_EQ(std::string(Form->EdtPicPath->get_text()), Folder);
  EXPECT_EQ(Items(), std::vector<std::string>{"in-res.png"});

  // Each showing starts at the resource folder again; a confirmed folder is listed.
  Driver.Then([&](Gtk::Window&) {
    EXPECT_EQ(FrmDirSelect->ShellTreeView1->Path(), Folder);
    FrmDirSelect->ShellTreeView1->SetPath(Other);
    Click(*FrmDirSelect->BtnConfirm);
  });
  Form->BtnSelectPathClick();
  EXPECT_EQ(std::string(Form->EdtPicPath->get_text()), Other);
  EXPECT_EQ(Items(), std::vector<std::string>{"in-other.png"});
  EXPECT_EQ(Form->ListedFolder(), Other);

  // A field that names no folder leaves the tree where it was.
  Form->EdtPicPath->set_text(Tmp / "missing");
  Driver.Then([&](Gtk::Window&) {
    EXPECT_EQ(FrmDirSelect->ShellTreeView1->Path(), Other);
    FrmDirSelect->close();
  });
  Form->BtnSelectPathClick();
  EXPECT_EQ(std::string(Form->EdtPicPath->get_text()), Tmp / "missing");
  EXPECT_EQ(Form->ListedFolder(), Other);
  EXPECT_FALSE(fs::exists(Tmp / "missing"));
}

TEST_F(SavedFilesTest, TheFolderButtonsRunTheirActions) {
  const std::string Other = Tmp.MakeFolder("other");
  Driver.Then([&](Gtk::Window&) {
    FrmDirSelect->ShellTreeView1->SetPath(Other);
    Click(*FrmDirSelect->BtnConfirm);
  });
  Click(*Form->BtnSelectPath);
  EXPECT_EQ(std::string(Form->EdtPicPath->get_text()), Other);
  Click(*Form->BtnOpenCurPath);
  EXPECT_EQ(Opened(), (std::vector<TShellRecord>{{Other}}));
}

}  // namespace
