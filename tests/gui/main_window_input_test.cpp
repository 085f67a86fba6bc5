// The main window under the user's own mouse and keyboard, made through the X server's test
// extension: the kind list, the address bar and its drop-down of open windows. The input goes to
// whatever window is on top: these tests run alone on the display.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "../support/PointerInput.h"
#include "../support/TempDir.h"
#include "../support/TestHttpServer.h"
#include "FirefoxSession.h"
#include "MessageBox.h"
#include "OwnHomeWindow.h"
#include "PreviewState.h"
#include "main.h"

// After gtkmm: Xlib's macros would clash with it.
#include <gdk/x11/gdkx.h>

namespace {

class MainWindowInputTest : public TOwnHomeWindowTest {
 protected:
  void SetUp() override {
    OpenForm("1");
    if (HasFatalFailure()) return;
    // On a loaded machine the X server could repeat a pressed key before it sees the release.
    XAutoRepeatOff(XDisplay());
    XFlush(XDisplay());
    qeltest::Settle();
    KeepMessages();
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    if (Form) {
      XAutoRepeatOn(XDisplay());
      XFlush(XDisplay());
    }
    CloseForm();
  }
  ::Display* XDisplay() const { return gdk_x11_display_get_xdisplay(Form->get_display()->gobj()); }
  void Click(Gtk::Widget& W) { ClickAt(W, W.get_width() / 2.0, W.get_height() / 2.0); }
  void ClickKind(int Index) { Click(*Form->LBDocTypeWidget->get_row_at_index(Index)); }
  // The drop-down shown with the sources' answer in it.
  testing::AssertionResult DropDownUp() {
    if (qeltest::PumpUntil([&] {
          return Form->PnlBrowserPages->get_visible() && Form->BrowserListReady() &&
                 Form->PnlBrowserPages->get_height() > 0;
        }))
      return testing::AssertionSuccess();
    Gtk::Widget* F = Form->get_focus();
    return testing::AssertionFailure()
           << "shown " << Form->PnlBrowserPages->get_visible() << ", answered "
           << Form->BrowserListReady() << ", height " << Form->PnlBrowserPages->get_height()
           << ", focus " << (F ? gtk_widget_get_css_name(F->gobj()) : "none");
  }
  bool DropDownDown() {
    return qeltest::PumpUntil([&] { return !Form->PnlBrowserPages->get_visible(); });
  }
  bool Focused(Gtk::Widget& W) {
    Gtk::Widget* F = Form->get_focus();
    return F && (F == &W || F->is_ancestor(W));
  }
  std::string Ini() const { return qeltest::ReadFileBytes(Dir / "defualt.ini"); }

  TTestHttpServer Server;
};

// After the text kind the page kind shows the page again at once: the browser fills its panel
// (8 pixels inside on every side) without any resize of the window.
TEST_F(MainWindowInputTest, ThePageKindAfterTheTextKindShowsTheBrowserOverItsPanel) {
  Server.Page("/p.html", "<body style='background:#c00'>page text</body>");
  Form->SetEdtURLText(Server.Url("/p.html"));
  Form->NavigateToUrl();
  ASSERT_TRUE(Loaded(Server.Url("/p.html")));
  int W = 0, H = 0;
  Form->get_default_size(W, H);
  const int Width = Form->get_width(), Height = Form->get_height();
  for (int Round = 0; Round < 2; ++Round) {
    ClickKind(1);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->MmMessageText() == "page text"; }));
    EXPECT_TRUE(Form->MmMessageScroll->get_mapped());
    EXPECT_FALSE(Form->PnlMain->get_visible());
    ClickKind(0);
    ASSERT_TRUE(qeltest::PumpUntil([&] {
      return Form->PnlMain->get_mapped() && Form->WebBrowser1.get_mapped() &&
             Form->WebBrowser1.get_width() == Form->PnlMain->get_width() - 16 &&
             Form->WebBrowser1.get_height() == Form->PnlMain->get_height() - 16;
    })) << Form->WebBrowser1.get_width()
        << "x" << Form->WebBrowser1.get_height() << " in " << Form->PnlMain->get_width() << "x"
        << Form->PnlMain->get_height();
    EXPECT_GT(Form->WebBrowser1.get_width(), 100);
    double X = 0, Y = 0;
    Form->PnlMainFixed->get_child_position(Form->WebBrowser1, X, Y);
    EXPECT_EQ(X, 8);
    EXPECT_EQ(Y, 8);
  }
  EXPECT_EQ(Form->get_width(), Width);
  EXPECT_EQ(Form->get_height(), Height);
}

// A kind runs on a click (also on the row already selected) and on a move of the selection with
// the keys; the keys that activate a row do not run it again. With no page and an empty address
// bar each run shows "请选择一个网页".
TEST_F(MainWindowInputTest, AKindRunsOnClicksAndKeyMovesButNotOnEnterOrSpace) {
  Form->SetEdtURLText("");
  Form->HideBrowserPages();
  qeltest::Settle();
  ClickKind(2);
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Messages.size() == 1; }));
  EXPECT_EQ(Messages[0], "请选择一个网页");
  EXPECT_EQ(Form->LBDocType.ItemIndex(), 2);
  for (unsigned long Key : {XK_Return, XK_space, XK_KP_Enter, XK_Return}) {
    PressKeys(*Form, {Key});
    qeltest::Settle(100);
    EXPECT_EQ(Messages.size(), 1u) << "key " << Key;
  }
  EXPECT_EQ(Form->LBDocType.ItemIndex(), 2);
  PressKeys(*Form, {XK_Down});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Messages.size() == 2; }));
  EXPECT_EQ(Form->LBDocType.ItemIndex(), 3);
  // A click on the selected row runs it again.
  ClickKind(3);
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Messages.size() == 3; }));
  qeltest::Settle(100);
  EXPECT_EQ(Messages.size(), 3u);
}

// Down in the address bar opens the list on its first entry with the keyboard in it; Up and Down
// move; Up on the first entry closes it and returns to the bar; Enter or any other key opens the
// selected entry.
TEST_F(MainWindowInputTest, TheDropDownWorksFromTheKeyboard) {
  for (const char* P : {"/a.html", "/b.html", "/c.html"})
    Server.Page(P, std::string("<body>") + P + "</body>");
  qeltest::WriteFirefoxSession(Home.Path(), {Server.Url("/c.html"), Server.Url("/a.html"),
                                             Server.Url("/b.html"), "about:blank"});
  // A press on the bar opens the list too; a click on the band's background closes it.
  Click(*Form->EdtURL);
  ASSERT_TRUE(DropDownUp());
  EXPECT_EQ(Form->BrowserList.Count(), 3);
  ClickAt(*Form->Image25, 1100, 40);
  ASSERT_TRUE(DropDownDown());
  ASSERT_TRUE(Focused(*Form->EdtURL));

  PressKeys(*Form, {XK_Down});
  ASSERT_TRUE(DropDownUp());
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Focused(*Form->BrowserListWidget); }));
  EXPECT_EQ(Form->BrowserList.ItemIndex(), 0);
  EXPECT_EQ(Form->BrowserList.Item(0), Server.Url("/a.html"));
  struct TMove {
    unsigned long Key;
    int Index;
  };
  for (const TMove M : {TMove{XK_Down, 1}, TMove{XK_Down, 2}, TMove{XK_Up, 1}, TMove{XK_Up, 0}}) {
    PressKeys(*Form, {M.Key});
    EXPECT_TRUE(qeltest::PumpUntil([&] { return Form->BrowserList.ItemIndex() == M.Index; }))
        << Form->BrowserList.ItemIndex() << " for " << M.Index;
    EXPECT_TRUE(Form->PnlBrowserPages->get_visible());
  }
  PressKeys(*Form, {XK_Up});
  ASSERT_TRUE(DropDownDown());
  EXPECT_TRUE(qeltest::PumpUntil([&] { return Focused(*Form->EdtURL); }));

  struct TOpen {
    unsigned long Key;
    int Downs;
    const char* Page;
  };
  for (const TOpen O :
       {TOpen{XK_Return, 1, "/b.html"}, TOpen{XK_a, 2, "/c.html"}, TOpen{XK_Next, 0, "/a.html"}}) {
    SCOPED_TRACE(O.Page);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Focused(*Form->EdtURL); }));
    PressKeys(*Form, {XK_Down});
    ASSERT_TRUE(DropDownUp());
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Focused(*Form->BrowserListWidget); }));
    for (int I = 0; I < O.Downs; ++I) {
      PressKeys(*Form, {XK_Down});
      ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->BrowserList.ItemIndex() == I + 1; }));
    }
    PressKeys(*Form, {O.Key});
    EXPECT_TRUE(Loaded(Server.Url(O.Page)));
    EXPECT_EQ(Url(), Server.Url(O.Page));
    EXPECT_FALSE(Form->PnlBrowserPages->get_visible());
    Click(*Form->EdtURL);
    ASSERT_TRUE(DropDownUp());
    ClickAt(*Form->Image25, 1100, 40);
    ASSERT_TRUE(DropDownDown());
  }
  EXPECT_TRUE(Messages.empty());
}

// The address bar never holds a control character: a pasted address ending in a line break and a
// listed page whose address holds a tab lose them, and the settings at exit keep every key.
TEST_F(MainWindowInputTest, PastedAndListedAddressesLoseTheirControlCharacters) {
  Server.Page("/ab.html", "<body>ab</body>");
  const std::string Clean = Server.Url("/ab.html");
  Click(*Form->EdtURL);
  ASSERT_TRUE(DropDownUp());
  Form->get_clipboard()->set_text(Server.Url("/a") + "\tb.html\r\n");
  PressKeys(*Form, {XK_Control_L, XK_a});
  qeltest::Settle();
  PressKeys(*Form, {XK_Control_L, XK_v});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Url() == Clean; })) << Url();
  PressKeys(*Form, {XK_Return});
  EXPECT_TRUE(Loaded(Clean));

  // A listed page with CR, LF and TAB in its address (JSON escapes in the session file).
  Form->HideBrowserPages();
  qeltest::WriteFirefoxSession(Home.Path(), {Server.Url("/a\\tb\\r.html\\n")});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Focused(*Form->EdtURL); }));
  PressKeys(*Form, {XK_Down});
  ASSERT_TRUE(DropDownUp());
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Focused(*Form->BrowserListWidget); }));
  PressKeys(*Form, {XK_Return});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !Form->PnlBrowserPages->get_visible(); }));
  EXPECT_EQ(Url(), Clean);
  EXPECT_TRUE(Loaded(Clean));

  DefaultSavePath = "/saved/here";
  Form->FormDestroy();
  const std::string Text = Ini();
  for (const std::string& Key :
       {"URLPath=" + Clean + "\n", std::string("DefaultSavePath=/saved/here\n"),
        std::string("CurPicName="), std::string("DocType=0\n"),
        std::string("LeftPanelWidth=180\n")})
    EXPECT_NE(Text.find(Key), std::string::npos) << Key << " in\n" << Text;
  EXPECT_TRUE(Messages.empty());
}

}  // namespace
