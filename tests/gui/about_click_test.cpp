// Real pointer clicks on the about window, the banner and links in the main and help browsers;
// what they open is seen by the shell recorder.
#include <gtest/gtest.h>

#include <webkit/webkit.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../support/ModalDriver.h"
#include "../support/PageScript.h"
#include "MakerSiteFixture.h"
#include "PointerInput.h"
#include "aboutus.h"
#include "helpFrm.h"

namespace {

using TRecords = std::vector<qeltest::TShellRecord>;
using TClickTest = TMakerSiteTest;

TEST_F(TClickTest, AboutPictureAndLabelOpenTheProductPageOnARightClick) {
  const std::string Product = Server.Url("/zk/");
  Open(false);
  Click(*Form->BtnAboutUS);
  ASSERT_NE(FrmVersion, nullptr);
  TFrmVersion* const About = FrmVersion;
  ASSERT_TRUE(qeltest::PumpUntil([&] { return About->get_mapped(); }, kLimit));
  qeltest::Settle();
  EXPECT_EQ(std::string(About->get_title()), "关于...");

  // The about picture as decoded from the bundle, at its full size.
  const auto Picture = About->Image1->get_paintable();
  ASSERT_TRUE(Picture);
  EXPECT_EQ(Picture->get_intrinsic_width(), 358);
  EXPECT_EQ(Picture->get_intrinsic_height(), 218);
  EXPECT_EQ(std::string(About->Label1->get_text()), std::string(20, '_'));

  // The picture away from the label and the button, then the label.
  ClickAt(*About->Image1, 40, 190, 3);
  EXPECT_EQ(qeltest::WaitForShellRecords(1), (TRecords{{Product}}));
  ClickAt(*About->Label1, 60, 8, 3);
  EXPECT_EQ(qeltest::WaitForShellRecords(2), (TRecords{{Product}, {Product}}));

  // The close button hides the window and keeps it.
  ClickAt(*About->SpeedButton1, 28, 13);
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !About->get_visible(); }, kLimit));
  EXPECT_EQ(FrmVersion, About);
  Click(*Form->BtnAboutUS);
  EXPECT_EQ(FrmVersion, About);
  EXPECT_TRUE(About->get_visible());
  About->close();
  EXPECT_FALSE(About->get_visible());
  EXPECT_EQ(FrmVersion, About);
}

TEST_F(TClickTest, BannerOpensTheProductPage) {
  Open(false);
  qeltest::Settle();
  ClickAt(*Form->Image48, 30, 30);
  EXPECT_EQ(qeltest::WaitForShellRecords(1), (TRecords{{Server.Url("/zk/")}}));
}

// The addresses for which a browser asked its policy, seen after the program's own handler ran.
struct TDecisions {
  std::vector<std::string> Uris;
  static gboolean Seen(WebKitWebView*, WebKitPolicyDecision* Decision,
                       WebKitPolicyDecisionType Type, gpointer Data) {
    if (Type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* Action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(Decision));
    WebKitURIRequest* Request = webkit_navigation_action_get_request(Action);
    const char* Uri = Request ? webkit_uri_request_get_uri(Request) : nullptr;
    static_cast<TDecisions*>(Data)->Uris.push_back(Uri ? Uri : "");
    return FALSE;
  }
  bool Has(const std::string& Uri) const {
    return std::find(Uris.begin(), Uris.end(), Uri) != Uris.end();
  }
};

// The links of a page in the main browser and in the help window lead nowhere outside the
// program: other schemes, local files and web pages for a new window alike are neither handed on
// nor asked about, though the recorder stands ready for each scheme. Each click is followed until
// the browser has decided on it (a handler of the test's own runs after the program's). Links in
// the same window stand in frames of their own: each goes to an error page, the page stays.
TEST_F(TClickTest, LinksInTheMainAndHelpBrowsersHandNothingOn) {
  const std::vector<std::string> Schemes = {"qel-test:blank", "ftp://127.0.0.1/x.bin",
                                            "smb://127.0.0.1/share/evil.desktop", "steam://run/1",
                                            "mailto:a@127.0.0.1"};
  std::vector<std::string> NewWindow = Schemes;
  for (const char* Local : {"view-source:file:///etc/passwd", "file:///etc/hostname"})
    NewWindow.push_back(Local);
  const std::string NewPage = Server.Url("/new.html");
  NewWindow.push_back(NewPage);
  std::string Links;
  for (size_t I = 0; I < NewWindow.size(); ++I)
    Links += "<a id=n" + std::to_string(I) + " href='" + NewWindow[I] + "' target=_blank>" +
             NewWindow[I] + "</a>";
  for (size_t I = 0; I < Schemes.size(); ++I) {
    Links += "<iframe id=s" + std::to_string(I) + " src='/frame/" + std::to_string(I) +
             ".html'></iframe>";
    Server.Page("/frame/" + std::to_string(I) + ".html",
                "<html><body style='margin:0'><a href='" + Schemes[I] +
                    "' style='display:block;height:30px'>" + Schemes[I] + "</a></body></html>");
  }
  const std::string Page =
      "<html><head><style>body{margin:0} a{display:block;height:22px}"
      " iframe{display:block;border:0;width:300px;height:30px}</style></head><body>" +
      Links + "</body></html>";
  Server.Page("/links.html", Page);
  Server.Page("/demo/zarnik/", Page);
  Server.Page("/new.html", "<html><body>new</body></html>");
  qeltest::TModalDriver Driver;
  Open(false);

  const auto Follow = [&](TWebBrowser& Browser, const std::string& At) {
    TDecisions Decisions;
    const gulong Handler =
        g_signal_connect(Browser.View(), "decide-policy", G_CALLBACK(TDecisions::Seen), &Decisions);
    const auto ClickLink = [&](const std::string& Id) {
      const std::string Rect = "document.getElementById('" + Id + "').getBoundingClientRect()";
      const auto Eval = [&](const std::string& Expr) {
        return std::stod(qeltest::EvaluateScript(
            Browser.View(), "(() => { const r = " + Rect + "; return " + Expr + "; })()",
            [](const std::function<bool()>& Done) { return qeltest::PumpUntil(Done, kLimit); }));
      };
      ClickAt(Browser, Eval("r.left + r.width / 2"), Eval("r.top + r.height / 2"));
    };
    ASSERT_TRUE(WaitForPage(Browser, At));
    qeltest::Settle();
    for (size_t I = 0; I < NewWindow.size(); ++I) ClickLink("n" + std::to_string(I));
    // The web page for a new window is decided last of them; local files may never be asked for.
    EXPECT_TRUE(WaitFor([&] { return Decisions.Has(NewPage); }, "the new-window decisions"));
    for (const std::string& Target : Schemes) EXPECT_TRUE(Decisions.Has(Target)) << Target;
    for (size_t I = 0; I < Schemes.size(); ++I) {
      ClickLink("s" + std::to_string(I));
      EXPECT_TRUE(WaitFor([&] { return Decisions.Has(Schemes[I]); }, Schemes[I]));
    }
    g_signal_handler_disconnect(Browser.View(), Handler);
    EXPECT_EQ(qeltest::ShellOpenedBefore("http://marker.invalid/after"), TRecords{});
    EXPECT_EQ(Server.Requests("/new.html"), 0);
  };

  {
    SCOPED_TRACE("main browser");
    Form->WebBrowser1.Navigate(Server.Url("/links.html"));
    Follow(Form->WebBrowser1, Server.Url("/links.html"));
  }
  {
    SCOPED_TRACE("help window");
    Click(*Form->BtnHelp);
    ASSERT_NE(FrmHelp, nullptr);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return FrmHelp->get_mapped(); }, kLimit));
    Follow(FrmHelp->WebBrowser1, Server.Url("/demo/zarnik/"));
  }
  EXPECT_EQ(Driver.Unexpected, 0);
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{});
}

}  // namespace
