/*
 * Pins down how a reference and a base become an absolute address. ResolveUrl takes any reference,
 * GetSiteRoot gives the scheme, host and slash, and JoinRelativeUrl puts a reference into the
 * base's folder. Tables drive one parameterised test for each function, and a last test crosses
 * awkward strings as base and as reference. The rows record exact results, which differ in places
 * from what a browser gives, so a change in any of them is a change in behaviour.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "QelHttpTool.h"

namespace {

struct TResolveCase {
  const char* Base;
  const char* Ref;
  const char* Url;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// shown as the raw bytes of three pointers.
void PrintTo(const TResolveCase& C, std::ostream* Os) {
  *Os << "base '" << C.Base << "' ref '" << C.Ref << "'";
}

std::string Resolve(const std::string& Base, const std::string& Ref) {
  // Starts non-empty so that a function which appends to its output, or leaves it alone, fails the
  // comparison.
  std::string Url = "stale";
  ResolveUrl(Base, Ref, Url);
  return Url;
}

// The table holds pointers into this string, so it must outlive the tests and stay unmodified.
const std::string kBase = "http://host/news/a/index.html";

class ResolveUrlTest : public testing::TestWithParam<TResolveCase> {};

TEST_P(ResolveUrlTest, GivesTheAbsoluteAddress) {
  const auto& C = GetParam();
  EXPECT_EQ(Resolve(C.Base, C.Ref), C.Url) << "base '" << C.Base << "' ref '" << C.Ref << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveUrlTest,
    testing::Values(
        TResolveCase{kBase.c_str(), "img/x.gif", "http://host/news/a/img/x.gif"},
        TResolveCase{kBase.c_str(), "../img/x.gif", "http://host/news/img/x.gif"},
        TResolveCase{kBase.c_str(), "../../../img/x.gif", "http://host/img/x.gif"},
        TResolveCase{kBase.c_str(), "./img/x.gif", "http://host/news/a/./img/x.gif"},
        TResolveCase{kBase.c_str(), "img/../x.gif", "http://host/news/img/x.gif"},
        TResolveCase{kBase.c_str(), "../", "http://host/news/"},
        TResolveCase{kBase.c_str(), "", "http://host/news/a/"},
        TResolveCase{kBase.c_str(), "/img/x.gif", "http://host/img/x.gif"},
        TResolveCase{kBase.c_str(), "//other/x.gif", "http://host//other/x.gif"},
        TResolveCase{kBase.c_str(), "HTTP://Other//pics///x.gif", "http://Other/pics/x.gif"},
        TResolveCase{kBase.c_str(), "http://other/a/////x.gif", "http://other/a//x.gif"},
        TResolveCase{kBase.c_str(), "http://other/go.asp?u=http://third/x.gif",
                     "http://other/go.asp?u=http:/third/x.gif"},
        TResolveCase{kBase.c_str(), "go.asp?u=http://other/x.gif",
                     "http://host/news/a/go.asp?u=http://other/x.gif"},
        TResolveCase{kBase.c_str(), "..\\img\\x.gif", "http://host/news/img/x.gif"},
        TResolveCase{kBase.c_str(), "img//x.gif", "http://host/news/a/img//x.gif"},
        TResolveCase{"http://host/", "../x.gif", "http://host/x.gif"},
        TResolveCase{"http://host/", "./x.gif", "http://host/./x.gif"},
        TResolveCase{"HTTP://HOST/", "x.gif", "http://HOST/x.gif"},
        TResolveCase{"http://host", "x.gif", "http://host/x.gif"},
        TResolveCase{"http://host/index.html", "../x.gif", "http://host/x.gif"},
        TResolveCase{"http://host//news///a////index.html", "x.gif", "http://host/news/a/x.gif"},
        TResolveCase{"http://host/dir", "x.gif", "http://host/x.gif"},
        TResolveCase{"http://host/dir/page.asp?id=1/2", "x.gif",
                     "http://host/dir/page.asp?id=1/x.gif"},
        TResolveCase{"file:///C:/web/index.html", "img/x.gif", "http://file:///C:/web/img/x.gif"},
        TResolveCase{"", "x.gif", "http:///x.gif"}, TResolveCase{"", "/x.gif", "http:///x.gif"},
        // The secure scheme is recognised and kept.
        TResolveCase{kBase.c_str(), "https://other/x.gif", "https://other/x.gif"},
        TResolveCase{"https://host/a/index.html", "x.gif", "https://host/a/x.gif"},
        TResolveCase{"https://host/a/index.html", "/x.gif", "https://host/x.gif"},
        TResolveCase{"https://host/a/index.html", "../../x.gif", "https://host/x.gif"},
        TResolveCase{"HTTPS://Host//a///b/index.html", "x.gif", "https://Host/a/b/x.gif"},
        TResolveCase{"https://host/", "../x.gif", "https://host/x.gif"},
        TResolveCase{"http://host/a/", "HTTPS://Other//x.gif", "https://Other/x.gif"},
        // Each ".." item climbs one level from the base's folder, wherever it stands.
        TResolveCase{kBase.c_str(), "sub/../../x.gif", "http://host/sub/x.gif"},
        TResolveCase{kBase.c_str(), "..", "http://host/news/.."},
        TResolveCase{kBase.c_str(), "a/..\tb/x.gif", "http://host/news/a/..\tb/x.gif"},
        // Chinese text passes byte for byte.
        TResolveCase{"http://host/新闻/index.html", "../图片/猫.GIF", "http://host/图片/猫.GIF"}));

struct TRootCase {
  const char* Url;
  const char* Root;
};

void PrintTo(const TRootCase& C, std::ostream* Os) {
  *Os << "url '" << C.Url << "'";
}

class GetSiteRootTest : public testing::TestWithParam<TRootCase> {};

TEST_P(GetSiteRootTest, GivesSchemeHostAndSlash) {
  std::string Root = "stale";
  GetSiteRoot(GetParam().Url, Root);
  EXPECT_EQ(Root, GetParam().Root) << "url '" << GetParam().Url << "'";
}

INSTANTIATE_TEST_SUITE_P(Table, GetSiteRootTest,
                         testing::Values(TRootCase{"http://host/news/a/index.html", "http://host/"},
                                         TRootCase{"HTTP://Host/x", "http://Host/"},
                                         TRootCase{"host/a.html", "http://host/"},
                                         TRootCase{"http://host", "http://host/"},
                                         TRootCase{"HTTP://host", "HTTP://host/"},
                                         TRootCase{"https://host/x", "https://host/"},
                                         TRootCase{"HTTPS://Host/x", "https://Host/"},
                                         TRootCase{"https://host", "https://host/"},
                                         TRootCase{"", "http:///"}, TRootCase{"http:", "http:/"}));

struct TJoinCase {
  const char* Base;
  const char* Rel;
  const char* Url;
};

void PrintTo(const TJoinCase& C, std::ostream* Os) {
  *Os << "base '" << C.Base << "' rel '" << C.Rel << "'";
}

class JoinRelativeUrlTest : public testing::TestWithParam<TJoinCase> {};

TEST_P(JoinRelativeUrlTest, PlacesRelInTheBaseFolder) {
  std::string Url = "stale";
  JoinRelativeUrl(GetParam().Base, GetParam().Rel, Url);
  EXPECT_EQ(Url, GetParam().Url);
}

// Counting the climbs and cutting the text are separate matters. A ".." with blanks or quotes
// around it still climbs one level, from "/a/b/" to "/a/", yet stays in the result, because only a
// plain "../" is taken out. In "../x/../y.gif" both are plain, so two levels go and "x/y.gif"
// remains under the host.
INSTANTIATE_TEST_SUITE_P(
    Table, JoinRelativeUrlTest,
    testing::Values(TJoinCase{"http://host/", "../../x.gif", "http://host/x.gif"},
                    TJoinCase{"http://host/a/b/c.html", "../x/../y.gif", "http://host/x/y.gif"},
                    TJoinCase{"http://host/a/b/c.html", " .. / x.gif", "http://host/a/ .. / x.gif"},
                    TJoinCase{"http://host/a/b/c.html", "\"..\"/x.gif",
                              "http://host/a/\"..\"/x.gif"},
                    TJoinCase{"http://host/a/b/c.html", "\"a/\"\"b\"/../x.gif",
                              "http://host/a/\"a/\"\"b\"/x.gif"},
                    TJoinCase{"http://host/a/b/c.html", "\"..", "http://host/a/\".."},
                    TJoinCase{"https://host/a/b/c.html", "../x.gif", "https://host/a/x.gif"},
                    // Only the lower-case scheme is dropped; others count as text.
                    TJoinCase{"HTTP://host/a/b.html", "x.gif", "http://HTTP://host/a/x.gif"}));

// Results matter little here: every pair must return, and with something in Url, even when both
// base and reference are empty.
TEST(ResolveUrlHostileInput, AnswersWithoutCrashOrHang) {
  const std::string Big(16 << 20, 'a');
  const std::string Cases[] = {"",
                               "/",
                               "//",
                               "///////",
                               ".",
                               "..",
                               "../../..",
                               "...",
                               "\"",
                               "\"\"",
                               std::string("a\0b/../c", 8),
                               Big,
                               "http://",
                               "https://",
                               "http:/",
                               "\\\\\\"};
  for (const auto& Ref : Cases) {
    for (const auto& Base : Cases) {
      // Skips just the pair of Big with itself; the 16 MiB string still meets each short one on
      // either side.
      if (Ref.size() > 1000 && Base.size() > 1000) continue;
      std::string Url;
      ResolveUrl(Base, Ref, Url);
      EXPECT_FALSE(Url.empty());
    }
  }
  std::string Url;
  // The explicit lengths carry the NUL past the string constructor: 19 bytes of folder plus these
  // 7 make the 26 expected below.
  ResolveUrl(kBase, std::string("a\0b.gif", 7), Url);
  EXPECT_EQ(Url, std::string("http://host/news/a/a\0b.gif", 26));
  // A leading slash means the site root, whose own slash gives way to the reference's, so four
  // slashes remain and not five.
  ResolveUrl(kBase, "////", Url);
  EXPECT_EQ(Url, "http://host////");
  // The last ".." has no slash behind it, so it stays as text after the climb has stopped at the
  // host.
  ResolveUrl(kBase, "../../../../../..", Url);
  EXPECT_EQ(Url, "http://host/..");
}

}  // namespace
