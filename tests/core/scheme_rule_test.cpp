// When an address gets "http://" in front: the address bar's test, the desktop hand-on's test and
// the browser control's test, side by side.
#include <gtest/gtest.h>

#include <string>

#include "SchemeRule.h"

namespace {

struct TSchemeCase {
  const char* Name;
  TSchemeTest Test;
  std::string Typed;
  std::string Completed;
};

class SchemeRuleTest : public testing::TestWithParam<TSchemeCase> {};

TEST_P(SchemeRuleTest, HttpGoesInFrontOnlyWithoutAScheme) {
  EXPECT_EQ(WithHttpScheme(GetParam().Typed, GetParam().Test), GetParam().Completed);
}

constexpr TSchemeTest kBar = TSchemeTest::WebSchemeText;
constexpr TSchemeTest kDesktop = TSchemeTest::Separator;
constexpr TSchemeTest kBrowser = TSchemeTest::UriScheme;

INSTANTIATE_TEST_SUITE_P(
    Table, SchemeRuleTest,
    testing::Values(
        // The address bar: "http://" (or "https://") anywhere, in any letter case.
        TSchemeCase{"Bar_host_and_path", kBar, "www.example.com/a.html",
                    "http://www.example.com/a.html"},
        TSchemeCase{"Bar_host_and_port", kBar, "127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        TSchemeCase{"Bar_http", kBar, "http://host/x", "http://host/x"},
        TSchemeCase{"Bar_http_in_capitals", kBar, "HTTP://Host/X", "HTTP://Host/X"},
        TSchemeCase{"Bar_http_inside", kBar, "go?u=http://other/", "go?u=http://other/"},
        TSchemeCase{"Bar_https", kBar, "https://host/x", "https://host/x"},
        TSchemeCase{"Bar_other_scheme", kBar, "ftp://host/x", "http://ftp://host/x"},
        TSchemeCase{"Bar_colon_without_slashes", kBar, "about:blank", "http://about:blank"},
        TSchemeCase{"Bar_local_path", kBar, "/tmp/page.html", "/tmp/page.html"},
        TSchemeCase{"Bar_empty", kBar, "", "http://"},
        // The desktop's browser: "://" anywhere.
        TSchemeCase{"Desktop_host_and_path", kDesktop, "www.example.com/page?q=1&r=2",
                    "http://www.example.com/page?q=1&r=2"},
        TSchemeCase{"Desktop_http", kDesktop, "http://example.com/a", "http://example.com/a"},
        TSchemeCase{"Desktop_https_in_capitals", kDesktop, "HTTPS://Example.COM/Path",
                    "HTTPS://Example.COM/Path"},
        TSchemeCase{"Desktop_other_scheme", kDesktop, "ftp://files.example.com/x.zip",
                    "ftp://files.example.com/x.zip"},
        TSchemeCase{"Desktop_separator_inside", kDesktop, "a?u=http://b", "a?u=http://b"},
        TSchemeCase{"Desktop_colon_without_slashes", kDesktop, "mailto:someone@example.com",
                    "http://mailto:someone@example.com"},
        TSchemeCase{"Desktop_local_path", kDesktop, "/tmp/x.html", "http:///tmp/x.html"},
        TSchemeCase{"Desktop_empty", kDesktop, "", "http://"},
        // The browser control: a scheme by the URI rules; "host:port" is a host.
        TSchemeCase{"Browser_host_port_path", kBrowser, "127.0.0.1:8080/page.html",
                    "http://127.0.0.1:8080/page.html"},
        TSchemeCase{"Browser_host", kBrowser, "www.example.com", "http://www.example.com"},
        TSchemeCase{"Browser_colon_in_path", kBrowser, "www.example.com/a:b",
                    "http://www.example.com/a:b"},
        TSchemeCase{"Browser_name_and_port", kBrowser, "localhost:8080", "http://localhost:8080"},
        TSchemeCase{"Browser_port_then_query", kBrowser, "example.com:80/x?y",
                    "http://example.com:80/x?y"},
        TSchemeCase{"Browser_http", kBrowser, "http://127.0.0.1/", "http://127.0.0.1/"},
        TSchemeCase{"Browser_https_in_capitals", kBrowser, "HTTPS://Example.com/",
                    "HTTPS://Example.com/"},
        TSchemeCase{"Browser_script", kBrowser, "javascript:alert(1)", "javascript:alert(1)"},
        TSchemeCase{"Browser_mail", kBrowser, "mailto:someone@example.com",
                    "mailto:someone@example.com"},
        TSchemeCase{"Browser_about", kBrowser, "about:blank", "about:blank"},
        TSchemeCase{"Browser_local_path", kBrowser, "/tmp/page.html", "/tmp/page.html"},
        TSchemeCase{"Browser_empty", kBrowser, "", ""}),
    [](const testing::TestParamInfo<TSchemeCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
