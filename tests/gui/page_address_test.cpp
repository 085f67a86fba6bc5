// Pages handed to the browser as text are read by it through a one-time address of the program's
// own: the address serves its page once, to the browser it was made for, and no web page reaches
// it, while the browser shows the page at about:blank.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "BrowserFixture.h"
#include "LogCapture.h"
#include "WebBrowserDefault.h"

namespace {

// The address the browser was last asked to load, as WebKit holds it.
std::string RequestedAddress(TWebBrowser& Browser) {
  const char* Uri = webkit_web_view_get_uri(Browser.View());
  return Uri ? Uri : "";
}

class PageAddressTest : public TBrowserFixture {
 protected:
  // Loads Html over the blank page, as the report loader does, and gives the address it came from.
  std::string LoadReport(TWebBrowser& Target, const std::string& Html) {
    Target.Navigate("about:blank");
    EXPECT_TRUE(WaitFor([&] { return Target.ReadyState() >= 3; }, "the blank page"));
    Target.LoadHtml(Html);
    return RequestedAddress(Target);
  }

  size_t Refusals(const qeltest::TLogCapture& Capture, const std::string& Address) const {
    return Capture.At(G_LOG_LEVEL_DEBUG, Address + " refused").size();
  }
};

TEST_F(PageAddressTest, APageIsServedOnceAndOnlyToItsOwnBrowser) {
  const qeltest::TLogCapture Capture;
  const std::string Address = LoadReport(*Browser, "<body>first report</body>");
  ASSERT_EQ(Address.rfind("qel-page:", 0), 0u) << Address;

  // Another browser asking for the same address at once gets nothing.
  TWebBrowser Other;
  webkit_web_view_load_uri(Other.View(), Address.c_str());
  ASSERT_TRUE(
      WaitFor([&] { return Browser->ReadyState() == 4 && GetPageText(*Browser) == "first report"; },
              "the report"));
  ASSERT_TRUE(WaitFor([&] { return Refusals(Capture, Address) >= 1; }, "the other's refusal"));
  EXPECT_FALSE(Other.HasDocument());
  EXPECT_EQ(Browser->LocationURL(), "about:blank");
  EXPECT_EQ(Log.Completed.back(), "about:blank");

  // The browser asking for it again, as a reload does, gets nothing either: the page stays.
  webkit_web_view_reload(Browser->View());
  ASSERT_TRUE(WaitFor([&] { return Refusals(Capture, Address) >= 2; }, "the reload's refusal"));
  ASSERT_TRUE(WaitFor([&] { return !webkit_web_view_is_loading(Browser->View()); }, "no load"));
  EXPECT_EQ(GetPageText(*Browser), "first report");
  EXPECT_EQ(Browser->LocationURL(), "about:blank");
  EXPECT_EQ(Capture.At(G_LOG_LEVEL_WARNING), std::vector<std::string>{}) << Capture.Text();
}

TEST_F(PageAddressTest, AReportCannotSendItselfToAnotherAddressOfOurs) {
  const qeltest::TLogCapture Capture;
  LoadReport(*Browser,
             "<body>report<script>"
             "addEventListener('load', () => { location.href = 'qel-page:made-up'; });"
             "</script></body>");
  ASSERT_TRUE(WaitFor([&] { return Refusals(Capture, "qel-page:made-up") >= 1; }, "the refusal"));
  ASSERT_TRUE(WaitFor([&] { return !webkit_web_view_is_loading(Browser->View()); }, "no load"));
  EXPECT_EQ(GetPageText(*Browser), "report");
  EXPECT_EQ(Browser->LocationURL(), "about:blank");
}

TEST_F(PageAddressTest, AnAddressOfOursCannotBeOpenedByName) {
  EXPECT_THROW(Browser->Navigate("qel-page:made-up"), EBrowserError);
  EXPECT_THROW(Browser->Navigate("QEL-PAGE:made-up"), EBrowserError);
}

// Ways a web page may try to reach a page of another browser.
struct TReachCase {
  const char* Name;
  const char* Body;  // ADDRESS stands for the address
};

class WebPageReachTest : public PageAddressTest, public testing::WithParamInterface<TReachCase> {};

TEST_P(WebPageReachTest, GetsNothingAndTheOwnerKeepsItsPage) {
  TWebBrowser Other;
  const std::string Address = LoadReport(Other, "<body>secret report</body>");
  ASSERT_TRUE(
      WaitFor([&] { return Other.ReadyState() == 4 && GetPageText(Other) == "secret report"; },
              "the other's report"));

  std::vector<std::string> NewWindows;
  Browser->OnNewWindow = [&](const std::string& Url) { NewWindows.push_back(Url); };
  std::string Body = GetParam().Body;
  for (size_t At; (At = Body.find("ADDRESS")) != std::string::npos;) Body.replace(At, 7, Address);
  // The page asks for a page of the server after its attempt, so the test knows it was made.
  Server.Page("/reach.html",
              "<html><body>web page<script>addEventListener('load', () => setTimeout(() => "
              "fetch('/after'), 200));</script>" +
                  Body + "</body></html>");
  Server.Page("/after", "after");
  Open(Server.Url("/reach.html"));
  ASSERT_TRUE(WaitFor([&] { return Server.Requests("/after") == 1; }, "the page's attempt"));
  ASSERT_TRUE(WaitFor([&] { return !webkit_web_view_is_loading(Browser->View()); }, "no load"));

  EXPECT_EQ(Browser->LocationURL(), Server.Url("/reach.html"));
  EXPECT_EQ(GetPageText(*Browser).find("secret"), std::string::npos);
  EXPECT_EQ(EvaluateInPage("String(document.title)"), "") << "the page read the report";
  EXPECT_EQ(NewWindows, std::vector<std::string>{});
  EXPECT_EQ(GetPageText(Other), "secret report");
  EXPECT_EQ(Other.LocationURL(), "about:blank");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WebPageReachTest,
    testing::Values(
        TReachCase{"Frame", "<iframe src='ADDRESS'></iframe>"},
        TReachCase{"Link", "<a id=l href='ADDRESS'>l</a><script>l.click()</script>"},
        TReachCase{"Location",
                   "<script>addEventListener('load', () => location.href = 'ADDRESS')</script>"},
        TReachCase{"NewWindow", "<script>window.open('ADDRESS')</script>"},
        TReachCase{"Fetch",
                   "<script>fetch('ADDRESS').then(r => r.text()).then(t => document.title = t,"
                   " () => {})</script>"},
        TReachCase{"Picture", "<img src='ADDRESS'>"},
        TReachCase{"MadeUpAddress", "<iframe src='qel-page:made-up'></iframe>"}),
    [](const testing::TestParamInfo<TReachCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
