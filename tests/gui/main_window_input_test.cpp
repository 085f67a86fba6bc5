// The main window under the user's own mouse and keyboard, made through the X server's test
// extension: the kind list, the address bar and its drop-down of open windows. The input goes to
// whatever window is on top: these tests run alone on the display.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "../support/NetTestSupport.h"
#include "../support/PageScript.h"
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

// How the user opens the new page, once its address is pasted into the address bar.
enum class TOpenBy { Enter, Button };

struct TLeftRunCase {
  const char* Name;
  std::vector<int> Kinds;  // clicked in turn, the first while nothing runs
  TOpenBy OpenBy;
  bool Cut;  // the sheets end cut (the connection closed) rather than whole
};

// A page whose style sheet trickles to the program's own fetches (600 bytes at once, then 600
// every 1.5 s) until the test lets it go: then the rest comes at once, or the connection is
// closed; the browser gets it at once. The kinds' runs wait inside the main loop, so the user's
// clicks and keys are played by steps from a timer: the test's own code gets control back only
// once every run has ended.
class LeftRunTest : public MainWindowInputTest, public testing::WithParamInterface<TLeftRunCase> {
 protected:
  void SetUp() override {
    MainWindowInputTest::SetUp();
    if (HasFatalFailure()) return;
    Server.Handle("/sheet.css", [this](const httplib::Request& Req, httplib::Response& Res) {
      std::string Body = "a{background:url(fromsheet.gif)}\n";
      Body.resize(60000, ' ');
      if (Req.get_header_value("User-Agent").find("AppleWebKit") != std::string::npos) {
        Res.set_content(Body, "text/css");
        return;
      }
      ++SheetFetches;
      Res.set_content_provider(
          Body.size(), "text/css",
          [this, Body](size_t Offset, size_t, httplib::DataSink& Sink) {
            for (int I = 0; Offset > 0 && I < 30 && !LetGo; ++I)
              if (Server.Sleep(std::chrono::milliseconds(50))) return false;
            if (LetGo && GetParam().Cut) return false;
            const size_t Size =
                LetGo ? Body.size() - Offset : std::min<size_t>(600, Body.size() - Offset);
            return Sink.write(Body.data() + Offset, Size);
          },
          [this](bool Whole) {
            if (Whole) ++SheetsServed;
            ++SheetsEnded;
          });
    });
    Server.Page("/page.html",
                "<html><head><link rel='stylesheet' href='sheet.css'></head>"
                "<body>page text<img src='here.gif'></body></html>");
    Server.Page("/new.html", "<html><body>new page<img src='new.gif'></body></html>");
    Form->SetEdtURLText(Server.Url("/page.html"));
    Form->NavigateToUrl();
    ASSERT_TRUE(Loaded(Server.Url("/page.html")));
    Form->HideBrowserPages();
    // A backstop only: the test lets the sheets go long before.
    Form->ExtractionFetchLimitMs = 40000;
    qeltest::Settle();
    // The report window of an earlier test stays, with what it showed.
    Shown = ReportText();
    ShownKind = ReportKind(Shown);
  }
  void TearDown() override {
    if (FrmPreview) FrmPreview->set_visible(false);
    MainWindowInputTest::TearDown();
  }
  static constexpr const char* kBodyText = "document.body ? document.body.innerText : ''";

  struct TStep {
    std::string What;  // what the step waits for
    std::function<bool()> Ready;
    std::function<void()> Act;
  };

  // Plays Steps from a timer below the kind list's own idle priority (a click's run starts before
  // the next tick), checking what is shown at every tick. Returns once every run has ended.
  void Play(std::vector<TStep> Steps) {
    size_t Next = 0;
    auto Deadline = std::chrono::steady_clock::now() + kEventLimit;
    sigc::connection Tick = Glib::signal_timeout().connect(
        [&] {
          Check();
          if (Next == Steps.size()) return true;
          if (std::chrono::steady_clock::now() > Deadline) {
            Failure = "timed out waiting for " + Steps[Next].What;
            Next = Steps.size();
            LetGo = true;
            return true;
          }
          if (!Steps[Next].Ready()) return true;
          Steps[Next].Act();
          ++Next;
          Deadline = std::chrono::steady_clock::now() + kEventLimit;
          return true;
        },
        10, Glib::PRIORITY_LOW);
    // Checked only once the outermost run, and with it every run nested in its wait, has ended.
    qeltest::PumpUntil([&] { return Next == Steps.size(); }, std::chrono::seconds(90));
    Tick.disconnect();
    LetGo = true;
  }

  // What the user sees now: the memo's text only under 文字提取; the report turning only to the
  // kind selected, never to the old page's pictures or movies once the new page was asked for.
  // A report shown before stays while a run is under way.
  void Check() {
    const int Kind = Form->LBDocType.ItemIndex();
    if (Form->MmMessageScroll->get_visible() && !Form->MmMessageText().empty() && Kind != 1)
      Seen("the memo shows the page's text under kind " + std::to_string(Kind));
    if (Report && Report->Done) {
      Shown = Report->Value;
      Report.reset();
      const int Now = ReportKind(Shown);
      if (Now >= 0 && Now != ShownKind && Now != Kind)
        Seen("the report turns to " + Form->LBDocType.Item(Now) + " under kind " +
             std::to_string(Kind));
      if (NewPage && (Now == 2 || Now == 3))
        Seen("the report shows " + Form->LBDocType.Item(Now) + " after the new page");
      if (Now >= 0) ShownKind = Now;
    }
    if (!Report && FrmPreview && FrmPreview->get_visible())
      Report = qeltest::StartScript(FrmPreview->WebBrowser1.View(), kBodyText);
  }
  // The kind whose report Text is, or -1.
  static int ReportKind(const std::string& Text) {
    for (const auto& [Title, Of] :
         {std::pair<const char*, int>{"图片提取", 2}, std::pair<const char*, int>{"Flash提取", 3},
          std::pair<const char*, int>{"其他提取", 5}})
      if (Text.find(Title) != std::string::npos) return Of;
    return -1;
  }
  // What the report window holds, shown or not.
  std::string ReportText() {
    if (!FrmPreview) return "";
    return qeltest::EvaluateScript(
        FrmPreview->WebBrowser1.View(), kBodyText,
        [](const std::function<bool()>& Done) { return qeltest::PumpUntil(Done); });
  }
  void Seen(const std::string& What) {
    if (std::find(Wrong.begin(), Wrong.end(), What) == Wrong.end()) Wrong.push_back(What);
  }
  // The kind's row, clear of the report window.
  void ClickKindRow(int Index) {
    Gtk::Widget& Row = *Form->LBDocTypeWidget->get_row_at_index(Index);
    if (FrmPreview && FrmPreview->get_visible() &&
        WindowCovers(*FrmPreview, Row, Row.get_width() / 2.0, Row.get_height() / 2.0))
      Seen("the report window covers the row of kind " + std::to_string(Index));
    ClickKind(Index);
  }

  std::atomic<int> SheetFetches{0};                      // the program's own requests for the sheet
  std::atomic<int> SheetsServed{0};                      // of them, answered whole
  std::atomic<int> SheetsEnded{0};                       // of them, answered whole or cut
  std::atomic<bool> LetGo{false};                        // the sheets' trickles end
  std::shared_ptr<const qeltest::TScriptResult> Report;  // the report's text being read
  std::string Shown;                                     // the report's text as last read
  int ShownKind = -1;                                    // the kind of the last report read
  bool NewPage = false;
  std::string Failure;
  std::vector<std::string> Wrong;  // what was seen against the kind list
};

// The user clicks kinds while the runs before them wait on the sheet, then pastes a new address
// and opens it: the kind list always agrees with what is shown, the runs left by a later kind or
// by the new page show nothing and say nothing once their sheets have come (whole or cut), and the
// report never shows the old page's pictures.
TEST_P(LeftRunTest, RunsLeftByALaterKindOrANewPageShowNothing) {
  const TLeftRunCase& C = GetParam();
  qeltest::TLogCatcher Log;
  std::vector<TStep> Steps;
  int Waiting = 0;  // the runs waiting on the sheet so far
  for (const int Kind : C.Kinds) {
    const std::string Name = Form->LBDocType.Item(Kind);
    Steps.push_back({"nothing", [] { return true; }, [this, Kind] { ClickKindRow(Kind); }});
    if (Kind == 2 || Kind == 3 || Kind == 4) {
      ++Waiting;
      Steps.push_back({"the sheet's fetch by the run of " + Name,
                       [this, Waiting] { return SheetFetches == Waiting; }, [] {}});
    } else if (Kind == 0) {
      Steps.push_back({"the page shown under " + Name,
                       [this] {
                         return Form->LBDocType.ItemIndex() == 0 && Form->PnlMain->get_visible() &&
                                !Form->MmMessageScroll->get_visible();
                       },
                       [] {}});
    } else if (Kind == 1) {
      Steps.push_back({"the page's text under " + Name,
                       [this] {
                         return Form->LBDocType.ItemIndex() == 1 &&
                                Form->MmMessageScroll->get_visible() &&
                                Form->MmMessageText().find("page text") != std::string::npos;
                       },
                       [] {}});
    } else if (Kind == 5) {
      Steps.push_back({"the report of " + Name,
                       [this] {
                         return Form->LBDocType.ItemIndex() == 5 &&
                                Shown.find("其他提取") != std::string::npos;
                       },
                       [] {}});
    }
  }
  const std::string NewUrl = Server.Url("/new.html");
  // The click on the address bar opens its drop-down. No window manager here: presenting the
  // main window then stands for the activation that the click, back from the report window,
  // would get from one.
  Steps.push_back({"nothing", [] { return true; }, [this] { Click(*Form->EdtURL); }});
  Steps.push_back({"the drop-down under the address bar",
                   [this] { return Form->PnlBrowserPages->get_visible(); },
                   [this] { Form->present(); }});
  Steps.push_back({"the focus in the address bar",
                   [this] { return Form->is_active() && Focused(*Form->EdtURL); },
                   [this, NewUrl] {
                     Form->get_clipboard()->set_text(NewUrl);
                     PressKeys(*Form, {XK_Control_L, XK_a});
                   }});
  Steps.push_back({"the address bar's text selected",
                   [this] {
                     int Start = 0, End = 0;
                     return Form->EdtURL->get_selection_bounds(Start, End) && Start == 0 &&
                            End == Form->EdtURL->get_text_length();
                   },
                   [this] {
                     PressKeys(*Form, {XK_Control_L, XK_v});
                   }});
  Steps.push_back({"the new address pasted", [this, NewUrl] { return Url() == NewUrl; },
                   [this, &C] {
                     NewPage = true;
                     if (C.OpenBy == TOpenBy::Enter)
                       PressKeys(*Form, {XK_Return});
                     else
                       Click(*Form->BtnOpenWebpage);
                   }});
  Steps.push_back({"the new page",
                   [this, NewUrl] {
                     return Form->WebBrowser1.LocationURL() == NewUrl &&
                            Form->WebBrowser1.ReadyState() == 4;
                   },
                   [this] { LetGo = true; }});
  Play(std::move(Steps));

  const auto LogText = [&Log] {
    std::string All;
    for (const std::string& M : Log.Messages()) All += M + "\n";
    return "the program's log:\n" + All;
  };
  EXPECT_EQ(Failure, "") << LogText();
  EXPECT_EQ(Wrong, std::vector<std::string>{}) << LogText();
  // Every left run had its sheet, whole or cut, and has ended: none said anything.
  EXPECT_TRUE(WaitFor([&] { return SheetsEnded == Waiting; }, "the sheets' ends"));
  EXPECT_EQ(SheetFetches.load(), Waiting);
  EXPECT_EQ(SheetsServed.load(), C.Cut ? 0 : Waiting);
  qeltest::Settle();
  EXPECT_EQ(Messages, std::vector<std::string>{});
  const int Last = C.Kinds.back();
  EXPECT_EQ(Form->LBDocType.ItemIndex(), Last);
  EXPECT_EQ(Form->WebBrowser1.LocationURL(), NewUrl);
  EXPECT_TRUE(Form->PnlMain->get_visible());
  EXPECT_FALSE(Form->MmMessageScroll->get_visible());
  const std::string Text = ReportText();
  EXPECT_EQ(Text.find("图片提取"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("Flash提取"), std::string::npos) << Text;
  if (Last == 5) {
    EXPECT_NE(Text.find("其他提取"), std::string::npos) << Text;
  }
}

constexpr bool kCut = true, kWhole = false;

INSTANTIATE_TEST_SUITE_P(
    Clicks, LeftRunTest,
    testing::Values(
        TLeftRunCase{"EveryKindWhileAPictureRunWaitsThenANewPageByEnter",
                     {2, 0, 1, 3, 4, 5},
                     TOpenBy::Enter,
                     kWhole},
        TLeftRunCase{"EveryKindWhileAPictureRunWaitsThenANewPageByTheButtonSheetsCut",
                     {2, 0, 1, 3, 4, 5},
                     TOpenBy::Button,
                     kCut},
        TLeftRunCase{"AStyleSheetRunLeftForANewPageByTheOpenButton", {4}, TOpenBy::Button, kWhole},
        TLeftRunCase{"AStyleSheetRunLeftForANewPageByEnterItsSheetCut", {4}, TOpenBy::Enter, kCut},
        TLeftRunCase{"APictureRunLeftForANewPageByEnter", {2}, TOpenBy::Enter, kWhole}),
    [](const testing::TestParamInfo<TLeftRunCase>& Info) { return Info.param.Name; });

}  // namespace
