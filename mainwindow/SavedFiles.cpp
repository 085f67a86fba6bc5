// The saved-resources list: preview on a click, open, delete, the pop-up menu, and the buttons
// that open and choose the resource folder.
#include <gdk/gdkkeysyms.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sigc++/adaptors/track_obj.h>

#include "Guard.h"
#include "MessageBox.h"
#include "ModalRun.h"
#include "Owned.h"
#include "PictureLoaders.h"
#include "ScreenPlace.h"
#include "dirselect.h"
#include "main.h"
#include "udiskmanage.h"

namespace {

// Status line for the clicked file; the path takes the place of "%s".
constexpr const char* SCurrentFile = "当前文件:%s";
constexpr const char* SSelectFiles = "请选择一个或多个文件。";
constexpr const char* SFolderMissing = "不存在文件夹：";

std::string FormatPath(const std::string& Format, const std::string& Path) {
  const size_t At = Format.find("%s");
  if (At == std::string::npos) return Format;
  return Format.substr(0, At) + Path + Format.substr(At + 2);
}

// A path as text to show: a name that is not UTF-8 shows readably.
std::string DisplayPath(const std::string& Path) {
  const TGText Text(g_filename_display_name(Path.c_str()));
  return Text ? Text.Get() : "";
}

// A name that stays inside its folder: no separator, not "." or "..".
bool IsPlainName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos &&
         Name.find('\0') == std::string::npos;
}

std::string JoinPath(const std::string& Folder, const std::string& Name) {
  return !Folder.empty() && Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

// Only regular files are read: a pipe or a device could block the reader.
bool IsRegularFile(const std::string& Path) {
  struct stat St;
  return stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool IsFolder(const std::string& Path) {
  struct stat St;
  return stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

// From the last dot of the name part, dot included, A to Z upper-cased; "" without a dot.
std::string UpperExtension(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  const size_t Dot = Path.rfind('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return "";
  std::string Ext = Path.substr(Dot);
  for (char& C : Ext)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return Ext;
}

bool IsMoveKey(guint Key) {
  switch (Key) {
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_Home:
    case GDK_KEY_End:
    case GDK_KEY_Page_Up:
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Down:
    case GDK_KEY_KP_Home:
    case GDK_KEY_KP_End:
    case GDK_KEY_KP_Page_Up:
    case GDK_KEY_KP_Page_Down:
      return true;
    default:
      return false;
  }
}

void ShowPicture(Gtk::Picture& Image, const Glib::RefPtr<Gdk::Pixbuf>& Picture) {
  Image.set_paintable(Gdk::Texture::create_for_pixbuf(Picture));
  Image.set_visible(true);
}

}  // namespace

void TFrmWebpageAnalysis::ConnectSavedFiles() {
  // Clicks on the list: seen before the list handles them, acted on once it has moved its focus.
  auto ListPress = Gtk::GestureClick::create();
  ListPress->set_button(0);
  ListPress->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  ListPress->signal_pressed().connect(
      [this, Press = ListPress.get()](int Count, double X, double Y) {
        Guarded([&] {
          const guint Button = Press->get_current_button();
          if (Button == GDK_BUTTON_SECONDARY) {
            PopupSavedRES(X, Y);
          } else if (Button == GDK_BUTTON_PRIMARY && Count == 2) {
            // Known once the list has seen the press: a series whose first press went to no row
            // opens nothing.
            Glib::signal_idle().connect_once(sigc::track_obj(
                [this] {
                  if (!BitmapListBox.PressDropped()) BitmapListBoxDblClick();
                },
                *this));
          }
        });
      });
  ListPress->signal_released().connect([this, Press = ListPress.get()](int Count, double X,
                                                                       double Y) {
    Guarded([&] {
      if (Press->get_current_button() != GDK_BUTTON_PRIMARY || Count != 1) return;
      if (BitmapListBox.PressDropped()) return;
      if (BitmapListBox.IndexOfRow(BitmapListBoxWidget->pick(X, Y)) < 0) return;
      Glib::signal_idle().connect_once(sigc::track_obj([this] { BitmapListBoxClick(); }, *this));
    });
  });
  BitmapListBoxWidget->add_controller(ListPress);

  auto ListKeys = Gtk::EventControllerKey::create();
  ListKeys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  ListKeys->signal_key_pressed().connect(
      [this](guint Key, guint, Gdk::ModifierType Modifiers) {
        // Moving through the list with the keyboard clicks the item reached, once the list has
        // moved; Ctrl moves the focus rectangle only.
        if (IsMoveKey(Key) &&
            (Modifiers & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType::CONTROL_MASK)
          Glib::signal_idle().connect_once(
              sigc::track_obj([this] { BitmapListBoxClick(); }, *this));
        return BitmapListBoxKeyDown(Key, Modifiers);
      },
      false);
  BitmapListBoxWidget->add_controller(ListKeys);

  auto PreviewClick = Gtk::GestureClick::create();
  PreviewClick->set_button(GDK_BUTTON_PRIMARY);
  PreviewClick->signal_released().connect([this](int, double, double) { BitmapListBoxDblClick(); });
  ImgPreview->add_controller(PreviewClick);

  BtnOpenCurPath->signal_clicked().connect([this] { BtnOpenCurPathClick(); });
  BtnSelectPath->signal_clicked().connect([this] { BtnSelectPathClick(); });

  // The pop-up menu. It hangs on the left column, which lays out no pop-up; the list would
  // take it for one of its rows.
  PmSavedRES = Gtk::make_managed<Gtk::Popover>();
  PmSavedRES->set_has_arrow(false);
  PmSavedRES->set_halign(Gtk::Align::START);
  PmSavedRES->add_css_class("menu");
  auto* Items = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  struct {
    Gtk::Button*& Item;
    const char* Caption;
    void (TFrmWebpageAnalysis::*Action)();
  } const Entries[] = {
      {N1, "打开文件", &TFrmWebpageAnalysis::BitmapListBoxDblClick},
      {N2, "打开文件夹", &TFrmWebpageAnalysis::BtnOpenCurPathClick},
      {N3, "删除文件", &TFrmWebpageAnalysis::N3Click},
  };
  for (const auto& E : Entries) {
    auto* Label = Gtk::make_managed<Gtk::Label>(E.Caption);
    Label->set_xalign(0);
    E.Item = Gtk::make_managed<Gtk::Button>();
    E.Item->set_child(*Label);
    E.Item->set_has_frame(false);
    E.Item->signal_clicked().connect([this, Action = E.Action] {
      Guarded([this] { PmSavedRES->popdown(); });
      (this->*Action)();
    });
    Items->append(*E.Item);
  }
  PmSavedRES->set_child(*Items);
  PmSavedRES->set_parent(*SbLeft);

  // The list's hint stands on one line and gives way to the menu while it is open.
  ShowTooltipOnOneLine(*BitmapListBoxWidget);
  PmSavedRES->signal_show().connect([this] {
    BitmapListBoxWidget->set_has_tooltip(false);
    BitmapListBoxWidget->trigger_tooltip_query();
  });
  PmSavedRES->signal_closed().connect([this] { BitmapListBoxWidget->set_has_tooltip(true); });
}

void TFrmWebpageAnalysis::SavedListFolderChanged(const std::string& Folder) {
  FListedFolder = Folder;
}

std::string TFrmWebpageAnalysis::SavedItemPath(int Index) const {
  if (Index < 0 || Index >= BitmapListBox.Count() || FListedFolder.empty()) return "";
  const std::string& Name = BitmapListBox.Item(Index);
  return IsPlainName(Name) ? JoinPath(FListedFolder, Name) : "";
}

void TFrmWebpageAnalysis::PopupSavedRES(double X, double Y) {
  Guarded([&] {
    double PopX = 0, PopY = 0;
    if (!BitmapListBoxWidget->translate_coordinates(*SbLeft, X, Y, PopX, PopY)) return;
    PmSavedRES->set_pointing_to(
        Gdk::Rectangle(static_cast<int>(PopX), static_cast<int>(PopY), 1, 1));
    PmSavedRES->popup();
  });
}

void TFrmWebpageAnalysis::BitmapListBoxClick() {
  Guarded([this] {
    HideBrowserPages();
    const std::string Path = SavedItemPath(BitmapListBox.ItemIndex());
    if (Path.empty()) return;
    if (!IsRegularFile(Path)) {
      PictureDecoder.Cancel();
      PnlImgPreview->set_visible(false);
      return;
    }
    LblHint->set_text(FormatPath(SCurrentFile, DisplayPath(Path)));
    const std::string Ext = UpperExtension(Path);
    if (Ext == ".JPG") {
      LoadJpegPreview(*ImgPreview, Path);
    } else if (Ext == ".BMP") {
      PictureDecoder.Start(TPictureRoute::Bitmap, Path,
                           [this](const Glib::RefPtr<Gdk::Pixbuf>& Picture) {
                             Guarded([&] {
                               if (Picture) {
                                 ShowPicture(*ImgPreview, Picture);
                                 PnlImgPreview->set_visible(true);
                               } else {
                                 // As the other routes do: no stale picture under the new name.
                                 ImgPreview->set_visible(false);
                                 PnlImgPreview->set_visible(false);
                               }
                             });
                           });
    } else {
      LoadGraphicPreview(*ImgPreview, Path);
    }
  });
}

void TFrmWebpageAnalysis::LoadJpegPreview(Gtk::Picture& Image, const std::string& Path) {
  Guarded("previewing", Path, [&] {
    PictureDecoder.Start(TPictureRoute::Jpeg, Path,
                         [this, &Image, Path](const Glib::RefPtr<Gdk::Pixbuf>& Picture) {
                           Guarded("showing the preview of", Path, [&] {
                             if (Picture) {
                               ShowPicture(Image, Picture);
                             } else {
                               Image.set_visible(false);
                               ShowInMainBrowser(Path);
                             }
                             // Shown also when the picture was not decoded.
                             PnlImgPreview->set_visible(true);
                           });
                         });
  });
}

void TFrmWebpageAnalysis::LoadGraphicPreview(Gtk::Picture& Image, const std::string& Path) {
  Guarded("previewing", Path, [&] {
    PictureDecoder.Start(TPictureRoute::Graphic, Path,
                         [this, &Image](const Glib::RefPtr<Gdk::Pixbuf>& Picture) {
                           Guarded([&] {
                             if (Picture) {
                               ShowPicture(Image, Picture);
                               PnlImgPreview->set_visible(true);
                             } else {
                               Image.set_visible(false);
                               PnlImgPreview->set_visible(false);
                             }
                           });
                         });
  });
}

void TFrmWebpageAnalysis::ShowInMainBrowser(const std::string& Address) {
  Guarded("showing", Address, [&] { WebBrowser1.Navigate(Address); });
}

void TFrmWebpageAnalysis::BitmapListBoxDblClick() {
  Guarded([this] {
    const std::string Path = SavedItemPath(BitmapListBox.ItemIndex());
    if (!Path.empty()) ShellOpen(Path);
  });
}

bool TFrmWebpageAnalysis::BitmapListBoxKeyDown(guint Key, Gdk::ModifierType) {
  if (Key != GDK_KEY_Delete && Key != GDK_KEY_KP_Delete) return false;
  DeleteSelectedFiles();
  return true;
}

void TFrmWebpageAnalysis::N3Click() {
  DeleteSelectedFiles();
}

void TFrmWebpageAnalysis::GetSelectedFileNames(TStringList& List) {
  for (int Index : BitmapListBox.SelectedIndexes()) List.Add(BitmapListBox.Item(Index));
}

void TFrmWebpageAnalysis::DeleteSelectedFiles() {
  Guarded([this] {
    const std::string Folder = FListedFolder;
    TStringList Names;
    GetSelectedFileNames(Names);
    if (Names.Count() == 0) {
      ShowMessage(SSelectFiles);
      // The focus goes to the list, on its current item.
      const int Index = BitmapListBox.ItemIndex();
      BitmapListBoxWidget->grab_focus();
      BitmapListBox.SetItemIndex(Index);
      return;
    }
    if (!Folder.empty())
      for (const std::string& Name : Names)
        // A folder of the same name is never removed; other failures pass silently.
        if (IsPlainName(Name)) ::unlink(JoinPath(Folder, Name).c_str());
    RefreshSavedList();
  });
}

void TFrmWebpageAnalysis::BtnOpenCurPathClick() {
  Guarded([this] {
    const std::string Folder = GetPicFolder();
    if (Folder.empty()) return;
    if (IsFolder(Folder))
      ShellOpen(Folder);
    else
      ShowMessage(SFolderMissing + Folder);
  });
}

void TFrmWebpageAnalysis::BtnSelectPathClick() {
  Guarded([this] {
    TFrmDirSelect* Chooser = TFrmDirSelect::Create(this);
    const std::string Text = EdtPicPath->get_text();
    if (IsFolder(Text)) Guarded([&] { Chooser->ShellTreeView1->SetPath(Text); });
    ShowModal(*Chooser, this);
    if (!FrmDirSelect || FrmDirSelect->FSelectedPath.empty()) return;
    EdtPicPath->set_text(FrmDirSelect->FSelectedPath);
    RefreshSavedList();
  });
}
