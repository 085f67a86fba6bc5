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
#include "preview.h"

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

// The fields and lists in their order on screen, as Tab walks them.
enum class TField { PicPath, Url, Kinds, Saved };

const char* FieldName(TField F) {
  switch (F) {
    case TField::PicPath:
      return "folder field";
    case TField::Url:
      return "address bar";
    case TField::Kinds:
      return "kind list";
    case TField::Saved:
      return "saved list";
  }
  return "?";
}

// A loaded page with a style sheet and a picture, and every focus the window takes recorded.
class KeyboardFocusTest : public MainWindowInputTest {
 protected:
  void SetUp() override {
    MainWindowInputTest::SetUp();
    if (HasFatalFailure()) return;
    Server.Page("/s.css", "body{background:url(b.png)}", "text/css");
    Server.Page("/p.html",
                "<html><head><link rel='stylesheet' href='s.css'></head>"
                "<body>page text<img src='a.png'></body></html>");
    Form->SetEdtURLText(Server.Url("/p.html"));
    Form->NavigateToUrl();
    ASSERT_TRUE(Loaded(Server.Url("/p.html")));
    Form->HideBrowserPages();
    qeltest::Settle();
    Sheets = Server.Requests("/s.css");
    FocusSeen = Form->property_focus_widget().signal_changed().connect([this] {
      if (Gtk::Widget* F = Form->get_focus()) Focuses.push_back(F);
    });
  }
  void TearDown() override {
    FocusSeen.disconnect();
    MainWindowInputTest::TearDown();
  }
  Gtk::Widget& Widget(TField F) {
    switch (F) {
      case TField::PicPath:
        return *Form->EdtPicPath;
      case TField::Url:
        return *Form->EdtURL;
      case TField::Kinds:
        return *Form->LBDocTypeWidget;
      case TField::Saved:
        return *Form->BitmapListBoxWidget;
    }
    return *Form;
  }
  testing::AssertionResult InField(TField F) {
    if (qeltest::PumpUntil([&] { return Focused(Widget(F)); })) return testing::AssertionSuccess();
    Gtk::Widget* W = Form->get_focus();
    return testing::AssertionFailure() << "the focus is not in the " << FieldName(F) << " but on "
                                       << (W ? gtk_widget_get_css_name(W->gobj()) : "nothing");
  }
  // No tool-band button took the focus at any time.
  testing::AssertionResult NoButtonFocused() {
    Gtk::Widget* Buttons[] = {Form->BtnOpenCurPath, Form->BtnSelectPath,  Form->BtnHelp,
                              Form->BtnAboutUS,     Form->BtnOpenWebpage, Form->SpeedButton9};
    for (const Gtk::Widget* F : Focuses)
      for (Gtk::Widget* B : Buttons)
        if (F == B || F->is_ancestor(*B))
          return testing::AssertionFailure() << "a tool-band button took the focus";
    return testing::AssertionSuccess();
  }
  // No kind ran: no report window, no fetch of the sheet, the page still shown, no message.
  void ExpectNoKindRan() {
    qeltest::Settle(100);
    EXPECT_TRUE(FrmPreview == nullptr || !FrmPreview->get_visible());
    EXPECT_EQ(Server.Requests("/s.css"), Sheets);
    EXPECT_TRUE(Form->PnlMain->get_visible());
    EXPECT_FALSE(Form->MmMessageScroll->get_visible());
    EXPECT_EQ(Form->MmMessageText(), "");
    EXPECT_EQ(Url(), Server.Url("/p.html"));
    EXPECT_TRUE(Messages.empty());
  }
  void Press(bool Back) {
    if (Back)
      PressKeys(*Form, {XK_Shift_L, XK_Tab});
    else
      PressKeys(*Form, {XK_Tab});
  }

  int Sheets = 0;
  std::vector<Gtk::Widget*> Focuses;
  sigc::connection FocusSeen;
};

struct TTabStep {
  bool Back;  // Shift+Tab
  TField To;
};

struct TTabCase {
  const char* Name;
  int Kind;  // selected beforehand; the page kind by a click on it, the others as the settings do
  TField From;
  std::vector<TTabStep> Steps;
};

class TabTest : public KeyboardFocusTest, public testing::WithParamInterface<TTabCase> {};

// Tab and Shift+Tab move the focus through the fields and lists in their order on screen and do
// nothing else: the kind list keeps its selection and no kind runs, whichever side it is entered
// from and however often Tab is pressed in it.
TEST_P(TabTest, TabMovesTheFocusOnlyAndRunsNoKind) {
  const TTabCase& C = GetParam();
  if (C.Kind == 0) {
    ClickKind(0);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->LBDocType.ItemIndex() == 0; }));
  } else {
    Form->SelectDocType(C.Kind);
  }
  if (C.From == TField::PicPath) {
    Click(*Form->EdtPicPath);
  } else if (C.From == TField::Kinds) {
    if (C.Kind != 0) Form->LBDocTypeWidget->get_row_at_index(std::max(C.Kind, 0))->grab_focus();
  } else {
    Widget(C.From).grab_focus();
  }
  ASSERT_TRUE(InField(C.From));
  qeltest::Settle();
  for (size_t I = 0; I < C.Steps.size(); ++I) {
    SCOPED_TRACE("step " + std::to_string(I + 1));
    Press(C.Steps[I].Back);
    ASSERT_TRUE(InField(C.Steps[I].To));
    EXPECT_EQ(Form->LBDocType.ItemIndex(), C.Kind);
  }
  ExpectNoKindRan();
  EXPECT_EQ(Form->LBDocType.ItemIndex(), C.Kind);
  EXPECT_FALSE(SaveAllPictures);
  EXPECT_TRUE(NoButtonFocused());
}

constexpr bool kTab = false, kBack = true;

INSTANTIATE_TEST_SUITE_P(
    Keys, TabTest,
    testing::Values(
        TTabCase{"IntoThePictureKindFromTheAddressBar", 2, TField::Url, {{kTab, TField::Kinds}}},
        TTabCase{"BackIntoTheStyleSheetKindFromTheSavedList",
                 4,
                 TField::Saved,
                 {{kBack, TField::Kinds}}},
        TTabCase{"OutOfTheListAfterAClickOnThePageKind",
                 0,
                 TField::Kinds,
                 {{kTab, TField::Saved}, {kBack, TField::Kinds}, {kTab, TField::Saved}}},
        TTabCase{"InAndOutOfTheTextKindBothWays",
                 1,
                 TField::Kinds,
                 {{kBack, TField::Url},
                  {kTab, TField::Kinds},
                  {kTab, TField::Saved},
                  {kBack, TField::Kinds},
                  {kBack, TField::Url}}},
        TTabCase{"TheWholeOrderFromTheFolderFieldAndBack",
                 5,
                 TField::PicPath,
                 {{kTab, TField::Url},
                  {kTab, TField::Kinds},
                  {kTab, TField::Saved},
                  {kBack, TField::Kinds},
                  {kBack, TField::Url},
                  {kBack, TField::PicPath}}},
        TTabCase{"ThroughTheListWithNoKindSelected",
                 -1,
                 TField::Url,
                 {{kTab, TField::Kinds}, {kTab, TField::Saved}, {kBack, TField::Kinds}}}),
    [](const testing::TestParamInfo<TTabCase>& Info) { return Info.param.Name; });

// Once Tab has brought the focus into the kind list, the arrow keys move the selection and run
// each kind reached, as they do after a click; Enter and Space run nothing.
TEST_F(KeyboardFocusTest, ArrowKeysRunKindsAfterTabHasEnteredTheList) {
  Form->SelectDocType(0);
  Form->EdtURL->grab_focus();
  ASSERT_TRUE(InField(TField::Url));
  Press(false);
  ASSERT_TRUE(InField(TField::Kinds));
  ExpectNoKindRan();
  PressKeys(*Form, {XK_Down});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->MmMessageText() == "page text"; }))
      << Form->MmMessageText();
  EXPECT_EQ(Form->LBDocType.ItemIndex(), 1);
  EXPECT_TRUE(Form->MmMessageScroll->get_visible());
  for (unsigned long Key : {XK_Return, XK_space}) {
    PressKeys(*Form, {Key});
    qeltest::Settle(100);
    EXPECT_EQ(Form->LBDocType.ItemIndex(), 1);
    EXPECT_TRUE(FrmPreview == nullptr || !FrmPreview->get_visible());
  }
  PressKeys(*Form, {XK_Up});
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->PnlMain->get_visible(); }));
  EXPECT_EQ(Form->LBDocType.ItemIndex(), 0);
  EXPECT_FALSE(Form->MmMessageScroll->get_visible());
  EXPECT_EQ(Server.Requests("/s.css"), Sheets);
  EXPECT_TRUE(NoButtonFocused());
}

// A path typed into the folder field, then Tab and Enter: the focus is in the address bar, Enter
// opens its address and the program goes on. Enter in the folder field itself does nothing.
TEST_F(KeyboardFocusTest, EnterAfterTabFromTheFolderFieldOpensTheAddressAndDoesNotQuit) {
  Server.Page("/q.html", "<body>q</body>");
  Form->SetEdtURLText(Server.Url("/q.html"));
  Form->HideBrowserPages();
  Click(*Form->EdtPicPath);
  ASSERT_TRUE(InField(TField::PicPath));
  PressKeys(*Form, {XK_End});
  PressKeys(*Form, {XK_x});
  ASSERT_TRUE(
      qeltest::PumpUntil([&] { return std::string(Form->EdtPicPath->get_text()).ends_with("x"); }));
  PressKeys(*Form, {XK_Return});
  qeltest::Settle(100);
  EXPECT_FALSE(ProgramEnding());
  EXPECT_TRUE(Form->get_visible());
  EXPECT_EQ(Form->WebBrowser1.LocationURL(), Server.Url("/p.html"));
  Press(false);
  ASSERT_TRUE(InField(TField::Url));
  PressKeys(*Form, {XK_Return});
  EXPECT_TRUE(Loaded(Server.Url("/q.html")));
  qeltest::Settle(100);
  EXPECT_FALSE(ProgramEnding());
  EXPECT_TRUE(Form->get_visible());
  EXPECT_TRUE(NoButtonFocused());
  EXPECT_TRUE(Messages.empty());
}

}  // namespace
