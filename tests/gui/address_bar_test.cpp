// The address bar: completion, navigation, and the drop-down of open browser windows, in the real
// main window with its real browser.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <lz4.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "../support/TempDir.h"
#include "../support/TestHttpServer.h"
#include "FirefoxSession.h"
#include "MessageBox.h"
#include "OwnHomeWindow.h"
#include "main.h"

namespace {

class AddressBarTest : public TOwnHomeWindowTest {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (Home / "config").c_str(), 1);
    OpenForm(std::to_string(UnusedPort()));
    if (HasFatalFailure()) return;
    qeltest::Settle();
    KeepMessages();
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    CloseForm();
    unsetenv("XDG_CONFIG_HOME");
  }
  // Lists the open windows and waits until the sources have answered.
  void List() {
    Form->ListOpenBrowserWindows();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->BrowserListReady(); }));
  }
  void Type(const std::string& Text) {
    Form->EdtURL->set_text(Text);
    Form->HideBrowserPages();
  }

  TTestHttpServer Server;
};

TEST_F(AddressBarTest, AnAddressWithoutSchemeIsCompletedAndOpened) {
  Server.Page("/a.html", "<title>A</title><body>a</body>");
  const std::string Bare = Server.Url("/a.html").substr(7);
  Type("  " + Bare + "\t");
  Form->NavigateToUrl();
  EXPECT_EQ(Url(), "http://" + Bare);
  EXPECT_TRUE(Loaded(Server.Url("/a.html")));
  EXPECT_FALSE(Form->PnlBrowserPages->get_visible());
  EXPECT_TRUE(Form->PnlMain->get_visible());
  EXPECT_TRUE(Messages.empty());
  // The navigation reached the progress bar.
  EXPECT_EQ(Form->ProgressBar1.Position(), Form->ProgressBar1.Max());
}

TEST_F(AddressBarTest, AnAddressWithAWebSchemeGoesAsTyped) {
  Server.Page("/b.html", "<body>b</body>");
  const std::string Typed = "  HTTP://" + Server.Url("/b.html").substr(7) + " ";
  Type(Typed);
  Form->NavigateToUrl();
  EXPECT_EQ(Url(), Typed);
  EXPECT_TRUE(Loaded(Server.Url("/b.html")));
  // The secure scheme is not prefixed either.
  Type("https://127.0.0.1:1/x");
  Form->NavigateToUrl();
  EXPECT_EQ(Url(), "https://127.0.0.1:1/x");
}

TEST_F(AddressBarTest, ALocalPathOpensAsAFile) {
  const std::string File = Dir / "page.html";
  qeltest::WriteFileBytes(File, "<body>local</body>");
  Type(File);
  Form->NavigateToUrl();
  EXPECT_EQ(Url(), File);
  EXPECT_TRUE(Loaded("file://" + File));
}

TEST_F(AddressBarTest, OtherTextGetsTheSchemeAndARefusedAddressIsReported) {
  Type("ftp://host/x");
  Form->NavigateToUrl();
  EXPECT_EQ(Url(), "http://ftp://host/x");
  Messages.clear();
  Type("   ");
  Form->NavigateToUrl();
  EXPECT_EQ(Url(), "http://");
  EXPECT_EQ(Messages, std::vector<std::string>{"此网页格式错误：http://"});
}

TEST_F(AddressBarTest, DropDownListsOpenPagesAndIsPlacedUnderTheAddressBar) {
  struct TCase {
    int Pages;
    int Height;
  };
  for (const TCase C : {TCase{0, 0}, TCase{9, 153}, TCase{12, 165}}) {
    std::vector<std::string> Urls;
    for (int I = 0; I < C.Pages; ++I) Urls.push_back("http://host/" + std::to_string(I) + ".html");
    Urls.push_back("file:///not/listed.html");
    qeltest::WriteFirefoxSession(Home.Path(), Urls);
    List();
    EXPECT_TRUE(Form->PnlBrowserPages->get_visible());
    EXPECT_EQ(Form->BrowserList.Count(), C.Pages);
    int W = 0, H = 0;
    Form->PnlBrowserPages->get_size_request(W, H);
    EXPECT_EQ(H, C.Height) << C.Pages << " pages";
    EXPECT_EQ(W, 737);
    EXPECT_EQ(Form->PnlBrowserPages->get_margin_start(), 53 + 8);
    EXPECT_EQ(Form->PnlBrowserPages->get_margin_top(), 61 + 51 + 23 + 14);
  }
}

TEST_F(AddressBarTest, PickingAnOpenPageOpensIt) {
  Server.Page("/picked.html", "<body>picked</body>");
  qeltest::WriteFirefoxSession(Home.Path(), {Server.Url("/picked.html")});
  Form->HideBrowserPages();
  // Typing while the drop-down is hidden opens it.
  Form->EdtURL->set_text("x");
  ASSERT_TRUE(Form->PnlBrowserPages->get_visible());
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->BrowserListReady(); }));
  ASSERT_EQ(Form->BrowserList.Count(), 1);
  Form->BrowserList.SetItemIndex(0);
  Form->OpenBrowserListUrl();
  EXPECT_EQ(Url(), Server.Url("/picked.html"));
  EXPECT_FALSE(Form->PnlBrowserPages->get_visible());
  EXPECT_TRUE(Loaded(Server.Url("/picked.html")));
  // With nothing selected the pick does nothing and the drop-down stays shown.
  List();
  Form->BrowserList.SetItemIndex(-1);
  Form->OpenBrowserListUrl();
  EXPECT_TRUE(Form->PnlBrowserPages->get_visible());
  EXPECT_EQ(Url(), Server.Url("/picked.html"));
}

}  // namespace

namespace {

// Damaged session files of a running Firefox: the drop-down opens with nothing from them, and
// once the file is whole again its pages are listed.
TEST_F(AddressBarTest, ADamagedSessionListsNothingAndAWholeOneIsListedAgain) {
  qeltest::WriteFirefoxSession(Home.Path(), {"http://host/a.html", "http://host/b.html"});
  const std::string File =
      Home / ".mozilla/firefox/p.default/sessionstore-backups/recovery.jsonlz4";
  const std::string Whole = qeltest::ReadFileBytes(File);
  auto SizeField = [](uint32_t Size) {
    std::string S;
    for (int I = 0; I < 4; ++I) S += static_cast<char>((Size >> (8 * I)) & 0xFF);
    return S;
  };
  const std::vector<std::pair<const char*, std::string>> Cases = {
      {"empty", ""},
      {"the magic only", std::string("mozLz40\0", 8)},
      {"cut in the block", Whole.substr(0, Whole.size() / 2)},
      {"one byte short", Whole.substr(0, Whole.size() - 1)},
      {"garbage after the header", Whole.substr(0, 12) + std::string(4096, '\xAB')},
      {"a claimed size of 4 GiB",
       std::string("mozLz40\0", 8) + SizeField(0xFFFFFFFFu) + Whole.substr(12)},
      {"a plain JSON file", "{\"windows\":[{\"tabs\":[]}]}"},
  };
  for (const auto& [Name, Bytes] : Cases) {
    SCOPED_TRACE(Name);
    qeltest::WriteFileBytes(File, Bytes);
    List();
    EXPECT_TRUE(Form->PnlBrowserPages->get_visible());
    EXPECT_EQ(Form->BrowserList.Count(), 0);
    EXPECT_TRUE(Messages.empty());
    qeltest::WriteFileBytes(File, Whole);
    List();
    EXPECT_EQ(Form->BrowserList.Count(), 2);
  }
}

}  // namespace

namespace {

// The longest pause of a 10 ms timer on the GUI thread while it lives.
class TGapMeter {
 public:
  TGapMeter() {
    FLast = std::chrono::steady_clock::now();
    FConnection = Glib::signal_timeout().connect(
        [this] {
          const auto Now = std::chrono::steady_clock::now();
          FLongest = std::max(FLongest, Now - FLast);
          FLast = Now;
          ++FTicks;
          return true;
        },
        10);
  }
  ~TGapMeter() { FConnection.disconnect(); }
  std::chrono::milliseconds Longest() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(FLongest);
  }
  int Ticks() const { return FTicks; }

 private:
  sigc::connection FConnection;
  std::chrono::steady_clock::time_point FLast;
  std::chrono::steady_clock::duration FLongest{};
  int FTicks = 0;
};

// A port on 127.0.0.1 that takes connections and never answers.
class TSilentPort {
 public:
  TSilentPort() {
    FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t L = sizeof A;
    if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&A), L) != 0 || listen(FFd, 64) != 0 ||
        getsockname(FFd, reinterpret_cast<sockaddr*>(&A), &L) != 0)
      throw std::runtime_error("silent port");
    FPort = ntohs(A.sin_port);
  }
  ~TSilentPort() { close(FFd); }
  int Port() const { return FPort; }

 private:
  int FFd = -1, FPort = 0;
};

// The sources are read off the GUI thread: the listing returns before a DevTools endpoint that
// takes the connection and never answers has had its 2 s, and the main loop keeps turning while
// it waits and while one answers 600,000 pages; the list shows what came once the sources have
// answered, at most a thousand entries. The bound on the loop's longest pause is loose: it catches
// a source read on the GUI thread, not the moments a loaded machine stretches.
TEST_F(AddressBarTest, ListingKeepsTheWindowLiveWhateverTheSourcesDo) {
  TSilentPort Silent;
  std::string Huge = "[";
  for (int I = 0; I < 600000; ++I)
    Huge += std::string(I ? "," : "") + "{\"type\":\"page\",\"url\":\"http://127.0.0.1/" +
            std::to_string(I) + "\"}";
  Huge += "]";
  TTestHttpServer DevTools;
  DevTools.Page("/json/list", Huge, "application/json");
  qeltest::WriteFirefoxSessionText(Home.Path(), std::string(64u << 20, '['));
  struct TCase {
    const char* Name;
    int Port;
    int Count;
  };
  for (const TCase C :
       {TCase{"never answers", Silent.Port(), 0}, TCase{"600,000 pages", DevTools.Port(), 1000}}) {
    SCOPED_TRACE(C.Name);
    setenv("QELZARNIK_DEVTOOLS_PORT", std::to_string(C.Port).c_str(), 1);
    Form->HideBrowserPages();
    TGapMeter Meter;
    const auto Start = std::chrono::steady_clock::now();
    Form->ListOpenBrowserWindows();
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
    EXPECT_TRUE(Form->PnlBrowserPages->get_visible());
    ASSERT_TRUE(
        qeltest::PumpUntil([&] { return Form->BrowserListReady(); }, std::chrono::seconds(60)));
    EXPECT_EQ(Form->BrowserList.Count(), C.Count);
    EXPECT_GT(Meter.Ticks(), 5);
    EXPECT_LT(Meter.Longest(), std::chrono::seconds(5));
    // A second listing of the same session file, unchanged, answers as well.
    Form->ListOpenBrowserWindows();
    ASSERT_TRUE(
        qeltest::PumpUntil([&] { return Form->BrowserListReady(); }, std::chrono::seconds(60)));
    EXPECT_EQ(Form->BrowserList.Count(), C.Count);
    EXPECT_LT(Meter.Longest(), std::chrono::seconds(5));
  }
  EXPECT_TRUE(Messages.empty());
}

// An open page whose address holds control characters stands on one line in the drop-down,
// without them, and opens as it stands there.
TEST_F(AddressBarTest, ControlCharactersAreLeftOutOfTheDropDownsRows) {
  TTestHttpServer DevTools;
  DevTools.Page("/json/list",
                R"([{"type":"page","url":"http://127.0.0.1:1/a\r\nb\tc\u007f.html"}])",
                "application/json");
  qeltest::WriteFirefoxSession(Home.Path(), {});
  setenv("QELZARNIK_DEVTOOLS_PORT", std::to_string(DevTools.Port()).c_str(), 1);
  List();
  unsetenv("QELZARNIK_DEVTOOLS_PORT");
  ASSERT_EQ(Form->BrowserList.Count(), 1);
  Gtk::Widget* Row = Form->BrowserList.Widget()->get_row_at_index(0);
  ASSERT_NE(Row, nullptr);
  std::vector<Gtk::Widget*> Todo{Row};
  Gtk::Label* Shown = nullptr;
  while (!Todo.empty() && !Shown) {
    Gtk::Widget* W = Todo.back();
    Todo.pop_back();
    Shown = dynamic_cast<Gtk::Label*>(W);
    for (Gtk::Widget* C = W->get_first_child(); C; C = C->get_next_sibling()) Todo.push_back(C);
  }
  ASSERT_NE(Shown, nullptr);
  EXPECT_EQ(std::string(Shown->get_text()), "http://127.0.0.1:1/abc.html");
  EXPECT_EQ(Shown->get_layout()->get_line_count(), 1);
  Form->BrowserList.SetItemIndex(0);
  Form->OpenBrowserListUrl();
  EXPECT_EQ(Url(), "http://127.0.0.1:1/abc.html");
}

// A listing still running when its window goes hands its answer to nobody.
TEST_F(AddressBarTest, AListingOutlivingItsWindowIsDropped) {
  TSilentPort Silent;
  setenv("QELZARNIK_DEVTOOLS_PORT", std::to_string(Silent.Port()).c_str(), 1);
  Form->ListOpenBrowserWindows();
  Form->FormDestroy();
  Form.reset();
  qeltest::Settle(1500);  // the endpoint's time limit passes
}

}  // namespace
