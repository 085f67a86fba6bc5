// Sizes, colours and screen places of the main window and its dialogs, measured on the real
// windows: allocations, the pixels the widgets draw, and the X server's window positions. The
// pointer is moved through the X server's test extension: these tests run alone on the display.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <stdlib.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "../support/PointerInput.h"
#include "../support/TempDir.h"
#include "FirefoxSession.h"
#include "OwnHomeWindow.h"
#include "aboutus.h"
#include "addPath.h"
#include "dirselect.h"
#include "main.h"
#include "preview.h"

// After gtkmm: Xlib's macros would clash with it.
#include <gdk/x11/gdkx.h>

namespace {

using TRgb = std::array<int, 3>;

// The size of W's border box.
std::pair<int, int> BorderBox(Gtk::Widget& W) {
  graphene_rect_t R;
  if (!gtk_widget_compute_bounds(W.gobj(), W.gobj(), &R)) return {0, 0};
  return {static_cast<int>(R.size.width + 0.5f), static_cast<int>(R.size.height + 0.5f)};
}

// What Widget draws now (its border box), as rows of RGB pixels.
class TDrawn {
 public:
  explicit TDrawn(Gtk::Widget& W) : FWidth(BorderBox(W).first), FHeight(BorderBox(W).second) {
    GtkSnapshot* S = gtk_snapshot_new();
    GdkPaintable* P = gtk_widget_paintable_new(W.gobj());
    gdk_paintable_snapshot(P, GDK_SNAPSHOT(S), FWidth, FHeight);
    GskRenderNode* Node = gtk_snapshot_free_to_node(S);
    g_object_unref(P);
    if (!Node || FWidth <= 0 || FHeight <= 0) return;
    GskRenderer* R = gtk_native_get_renderer(gtk_widget_get_native(W.gobj()));
    const graphene_rect_t Rect =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(FWidth), static_cast<float>(FHeight));
    GdkTexture* T = gsk_renderer_render_texture(R, Node, &Rect);
    gsk_render_node_unref(Node);
    FBytes.resize(static_cast<size_t>(FWidth) * FHeight * 4);
    gdk_texture_download(T, FBytes.data(), static_cast<size_t>(FWidth) * 4);
    g_object_unref(T);
  }
  // Opaque pixels: the texture is B, G, R, A.
  TRgb At(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return {-1, -1, -1};
    const size_t I = (static_cast<size_t>(Y) * FWidth + X) * 4;
    return {FBytes[I + 2], FBytes[I + 1], FBytes[I]};
  }
  bool operator==(const TDrawn& O) const { return FBytes == O.FBytes; }

 private:
  int FWidth, FHeight;
  std::vector<unsigned char> FBytes;
};

// Where Window's X window lies on the screen.
std::pair<int, int> ScreenPlace(Gtk::Window& Window) {
  auto Surface = Window.get_surface();
  Display* X = gdk_x11_display_get_xdisplay(Window.get_display()->gobj());
  int Left = -1, Top = -1;
  ::Window Child;
  XTranslateCoordinates(X, gdk_x11_surface_get_xid(Surface->gobj()), DefaultRootWindow(X), 0, 0,
                        &Left, &Top, &Child);
  return {Left, Top};
}

Gtk::Widget* ChildNamed(Gtk::Widget& Parent, const char* CssName) {
  for (Gtk::Widget* C = Parent.get_first_child(); C; C = C->get_next_sibling())
    if (std::string(gtk_widget_get_css_name(C->gobj())) == CssName) return C;
  return nullptr;
}

Gtk::Label* FirstLabel(Gtk::Widget& W) {
  if (auto* L = dynamic_cast<Gtk::Label*>(&W); L && L->get_visible()) return L;
  for (Gtk::Widget* C = W.get_first_child(); C; C = C->get_next_sibling())
    if (Gtk::Label* L = FirstLabel(*C)) return L;
  return nullptr;
}

class LayoutTest : public TOwnHomeWindowTest {
 protected:
  void SetUp() override {
    OpenForm("1");
    if (HasFatalFailure()) return;
    qeltest::Settle();
  }
  void TearDown() override {
    for (Gtk::Window* W :
         std::vector<Gtk::Window*>{FrmVersion, FormAddPath, FrmDirSelect, FrmPreview})
      if (W) W->set_visible(false);
    CloseForm();
  }
  bool Shown(Gtk::Window& W) {
    W.present();
    return qeltest::PumpUntil([&] { return W.get_mapped() && W.get_width() > 0; });
  }
  // Moves the pointer over (X, Y) of W and answers what W draws then.
  TDrawn Hovered(Gtk::Widget& W, double X, double Y) {
    MoveTo(W, X, Y);
    qeltest::PumpUntil(
        [&] {
          return (W.get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT;
        },
        std::chrono::seconds(5));
    qeltest::Settle();
    return TDrawn(W);
  }
};

// Nine entries fill the 153-pixel drop-down without scrolling; rows keep their colour under the
// pointer.
TEST_F(LayoutTest, NineDropDownRowsFitTheirPanelAndKeepTheirColourUnderThePointer) {
  std::vector<std::string> Urls;
  for (int I = 1; I <= 9; ++I) Urls.push_back("http://127.0.0.1:1/" + std::to_string(I) + ".html");
  qeltest::WriteFirefoxSession(Home.Path(), Urls);
  Form->ListOpenBrowserWindows();
  ASSERT_TRUE(qeltest::PumpUntil([&] {
    return Form->BrowserListReady() && BorderBox(*Form->PnlBrowserPages).second == 153;
  })) << BorderBox(*Form->PnlBrowserPages).second
      << " row "
      << (Form->BrowserListWidget->get_row_at_index(0)
              ? Form->BrowserListWidget->get_row_at_index(0)->get_height()
              : -1);
  qeltest::Settle();
  ASSERT_EQ(Form->BrowserList.Count(), 9);
  auto* Scroll =
      dynamic_cast<Gtk::ScrolledWindow*>(Form->BrowserListWidget->get_parent()->get_parent());
  ASSERT_NE(Scroll, nullptr);
  auto Adj = Scroll->get_vadjustment();
  EXPECT_LE(Adj->get_upper(), Adj->get_page_size()) << "the list scrolls";
  for (int I = 0; I < 9; ++I) {
    Gtk::Widget* Row = Form->BrowserListWidget->get_row_at_index(I);
    double X = 0, Y = 0;
    Row->translate_coordinates(*Form->PnlBrowserPages, 0, Row->get_height(), X, Y);
    EXPECT_LE(Y, 153) << "row " << I;
    EXPECT_LE(Row->get_height(), 17) << "row " << I;
  }
  Gtk::Widget& Row = *Form->BrowserListWidget->get_row_at_index(4);
  const TDrawn Before(Row);
  EXPECT_EQ(Hovered(Row, Row.get_width() - 20, 5), Before);
}

TEST_F(LayoutTest, KindRowsAndGlyphButtonsKeepTheirColourUnderThePointer) {
  Form->HideBrowserPages();
  qeltest::Settle();
  Gtk::Widget& Row = *Form->LBDocTypeWidget->get_row_at_index(3);
  const TDrawn Row3(Row);
  EXPECT_EQ(Hovered(Row, Row.get_width() - 10, Row.get_height() / 2.0), Row3);
  for (Gtk::Widget* B : std::vector<Gtk::Widget*>{Form->BtnHelp, Form->BtnOpenWebpage}) {
    const TDrawn Plain(*B);
    EXPECT_EQ(Hovered(*B, B->get_width() / 2.0, B->get_height() / 2.0), Plain);
  }
}

// The handle between the left column and the centre: 7 white pixels, then 6 light blue ones.
TEST_F(LayoutTest, TheSplittersAreDrawnInTheirColours) {
  Gtk::Widget* Handle = ChildNamed(*Form->Splitter1, "separator");
  ASSERT_NE(Handle, nullptr);
  EXPECT_EQ(BorderBox(*Handle).first, 13);
  const TDrawn D(*Handle);
  const int Mid = Handle->get_height() / 2;
  for (int X = 0; X < 7; ++X) EXPECT_EQ(D.At(X, Mid), (TRgb{255, 255, 255})) << X;
  for (int X = 7; X < 13; ++X) EXPECT_EQ(D.At(X, Mid), (TRgb{245, 250, 254})) << X;
}

// The picture preview keeps its 136 pixels whatever it shows; a large picture scrolls inside.
TEST_F(LayoutTest, ThePicturePreviewKeepsItsHeightAndScrollsItsPicture) {
  for (int Side : {30, 600}) {
    SCOPED_TRACE(Side);
    auto Pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, Side, Side);
    Pixbuf->fill(0x336699FF);
    Form->ImgPreview->set_paintable(Gdk::Texture::create_for_pixbuf(Pixbuf));
    Form->ImgPreview->set_visible(true);
    Form->PnlImgPreview->set_visible(true);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->ImgPreview->get_height() == Side; }));
    qeltest::Settle();
    EXPECT_EQ(BorderBox(*Form->PnlImgPreview).second, 136);
    auto* Scroll = dynamic_cast<Gtk::ScrolledWindow*>(
        Form->ImgPreview->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    ASSERT_NE(Scroll, nullptr);
    EXPECT_EQ(Scroll->get_vadjustment()->get_upper() > Scroll->get_vadjustment()->get_page_size(),
              Side > 136);
  }
}

// The about window's client area, the new-folder prompt's framed field, and every window at its
// laid-out place on the screen.
TEST_F(LayoutTest, DialogsHaveTheirSizesAndPlaces) {
  TFrmVersion::Create(Form.get());
  ASSERT_TRUE(Shown(*FrmVersion));
  EXPECT_EQ(BorderBox(*FrmVersion->get_child()), std::make_pair(380, 247));
  EXPECT_EQ(ScreenPlace(*FrmVersion), std::make_pair(257, 198));

  TFrmDirSelect::Create(Form.get());
  ASSERT_TRUE(Shown(*FrmDirSelect));
  EXPECT_EQ(ScreenPlace(*FrmDirSelect), std::make_pair(214, 180));
  TFormAddPath::Create(FrmDirSelect);
  ASSERT_TRUE(Shown(*FormAddPath));
  EXPECT_EQ(ScreenPlace(*FormAddPath), std::make_pair(285, 223));
  qeltest::Settle();
  Gtk::Entry& Name = *FormAddPath->EdtName;
  EXPECT_EQ(BorderBox(Name), std::make_pair(171, 19));
  const TDrawn D(Name);
  const TRgb Frame{0x66, 0x99, 0xCC};
  for (auto [X, Y] : {std::pair{0, 0}, std::pair{0, 9}, std::pair{170, 9}, std::pair{85, 0},
                      std::pair{85, 18}, std::pair{170, 18}})
    EXPECT_EQ(D.At(X, Y), Frame) << X << "," << Y;
  EXPECT_EQ(D.At(85, 2), (TRgb{245, 250, 254}));

  TFrmPreview::Create();
  ASSERT_TRUE(Shown(*FrmPreview));
  EXPECT_EQ(ScreenPlace(*FrmPreview), std::make_pair(151, 179));
  // Not maximised here (no window manager): the restored place.
  if (!Form->is_maximized()) {
    EXPECT_EQ(ScreenPlace(*Form), std::make_pair(10, 10));
  }
}

// The tooltip of "全部另存为" shows on one line.
TEST_F(LayoutTest, TheSaveAllAsTooltipIsOneLine) {
  TFrmPreview::Create();
  ASSERT_TRUE(Shown(*FrmPreview));
  qeltest::Settle();
  Gtk::Widget& Button = *FrmPreview->BtnSaveAllAs;
  MoveTo(Button, Button.get_width() / 2.0, Button.get_height() / 2.0);
  Gtk::Label* Tip = nullptr;
  ASSERT_TRUE(qeltest::PumpUntil([&] {
    Gtk::Widget* Window = ChildNamed(*FrmPreview, "tooltip");
    if (!Window || !Window->get_mapped()) return false;
    Tip = FirstLabel(*Window);
    return Tip && Tip->get_mapped() && Tip->get_width() > 0;
  }));
  EXPECT_EQ(std::string(Tip->get_text()), "全部另存为");
  EXPECT_EQ(Tip->get_layout()->get_line_count(), 1);
}

}  // namespace
