/*
 * Runs the address scanners over tables of small texts and compares the resolved addresses, in
 * order, with written-out lists. The HTML scanner is driven in two ways, by a search for one
 * extension and from a TExtensionMatches built in one pass over the lowered text, and both must
 * agree. An HTML scan leaves its match count in the shared ScanCount, so a test has to read it
 * before it scans again. The line scanners work by other rules: they lower the caller's list in
 * place and take one address per extension and line.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PageScanners.h"
#include "TextUtil.h"

namespace {

std::vector<std::string> Lines(const TStringList& L) {
  return {L.begin(), L.end()};
}
using V = std::vector<std::string>;

const std::string kPage = "http://host/dir/page.html";
const std::string kSheet = "http://host/css/site.css";

struct THtmlCase {
  const char* Ext;
  std::string Text;
  V Urls;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// THtmlCase.
void PrintTo(const THtmlCase& C, std::ostream* Os) {
  *Os << C.Ext << " in '" << C.Text.substr(0, 60) << "'";
}

class FindUrlsInHtmlTest : public testing::TestWithParam<THtmlCase> {};

TEST_P(FindUrlsInHtmlTest, CutsOutAndResolvesEveryMatch) {
  const auto& C = GetParam();
  EXPECT_EQ(Lines(FindUrlsInHtml(C.Ext, C.Text, kPage)), C.Urls) << C.Text;
}

TEST_P(FindUrlsInHtmlTest, GivesTheSameFromMatchesFoundInOnePass) {
  const auto& C = GetParam();
  // The lowered copy serves for finding matches; the address is cut from C.Text, which is why
  // "X.Gif" keeps its capitals in the result.
  const std::string Lower = LowerAscii(C.Text);
  // Alone, and among others of which the empty one finds nothing.
  EXPECT_EQ(Lines(FindUrlsInHtml(TExtensionMatches(Lower, {C.Ext}), 0, C.Text, kPage)), C.Urls);
  // Index 2 picks C.Ext. For the .gif cases the list also holds ".GIF", the same extension twice,
  // and the entry asked for must still get its full result.
  EXPECT_EQ(Lines(FindUrlsInHtml(TExtensionMatches(Lower, {".png", "", C.Ext, ".GIF"}), 2, C.Text,
                                 kPage)),
            C.Urls);
}

// "a.gif,b.gif" shows how heads are cut: the comma is no delimiter and the second head starts one
// character behind the first match, at "gif", which gives "gif,b.gif". A match is a plain
// substring, so "a.gifts" yields a.gif. The NUL case passes lengths (9 bytes, and 16 + 7 = 23)
// because a string built from a bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, FindUrlsInHtmlTest,
    testing::Values(
        THtmlCase{".gif", "src='img/A.GIF' alt=x", {"http://host/dir/img/A.GIF"}},
        THtmlCase{".GIF", "SRC=X.Gif", {"http://host/dir/X.Gif"}},
        THtmlCase{".gif", "style=background:url(pics/bg.gif)", {"http://host/dir/pics/bg.gif"}},
        THtmlCase{".gif", "src=a.gif?v=2", {"http://host/dir/a.gif"}},
        THtmlCase{".gif",
                  "src='../a.gif' src='http://other/b.gif'",
                  {"http://host/a.gif", "http://other/b.gif"}},
        THtmlCase{".gif", "a.gif,b.gif", {"http://host/dir/a.gif", "http://host/dir/gif,b.gif"}},
        THtmlCase{".gif", "b>logo.gif", {"http://host/dir/b>logo.gif"}},
        THtmlCase{".gif", "src='a b.gif'", {"http://host/dir/b.gif"}},
        THtmlCase{".jpg", "src=x.jpeg", {}},
        THtmlCase{".swf", "a.swf,b.swf", {"http://host/dir/a.swf", "http://host/dir/swf,b.swf"}},
        THtmlCase{".gif", "a=\nsub/c.gif", {"http://host/dir/sub/c.gif"}},
        THtmlCase{".gif", "<p>x.gif", {"http://host/dir/<p>x.gif"}},
        THtmlCase{".gif", "<img src=\"https://cdn/x.gif\">", {"https://cdn/x.gif"}},
        THtmlCase{".gif", "gif gi.f", {}}, THtmlCase{".gif", "a.gifts", {"http://host/dir/a.gif"}},
        THtmlCase{".gif",
                  "<img src=\"图片/猫.gif\" alt=\"猫.GIF\">",
                  {"http://host/dir/图片/猫.gif", "http://host/dir/猫.GIF"}},
        THtmlCase{"", "a.gif", {}}, THtmlCase{".gif", "", {}},
        THtmlCase{".gif", "\"' =(\"' =(", {}}, THtmlCase{".gif", "(.gif", {"http://host/dir/.gif"}},
        THtmlCase{
            ".gif", std::string("s=a\0b.gif", 9), {std::string("http://host/dir/a\0b.gif", 23)}}));

TEST(FindUrlsInHtmlGuard, HandlesAtMostTenThousandMatches) {
  std::string Html;
  for (int I = 0; I < 10001; ++I) Html += " p" + std::to_string(I) + ".gif";
  TStringList Found = FindUrlsInHtml(".gif", Html, kPage);
  // The match over the limit is counted but gives no address, so the list ends at 10000 while
  // ScanCount ends at 10001.
  ASSERT_EQ(Found.Count(), 10000);
  EXPECT_EQ(Found[9999], "http://host/dir/p9999.gif");
  EXPECT_EQ(ScanCount, 10001);
  // Each scan starts its count anew.
  EXPECT_EQ(FindUrlsInHtml(".gif", "x.gif", kPage).Count(), 1);
  EXPECT_EQ(ScanCount, 1);
  const std::string Lower = LowerAscii(Html + " a.png");
  // The limit holds per extension: the .png stands behind more than 10000 .gif matches and is
  // still found through index 1.
  const TExtensionMatches Matches(Lower, {".GIF", ".png"});
  EXPECT_EQ(Lines(FindUrlsInHtml(Matches, 0, Html + " a.png", kPage)), Lines(Found));
  EXPECT_EQ(ScanCount, 10001);
  EXPECT_EQ(Lines(FindUrlsInHtml(Matches, 1, Html + " a.png", kPage)), V{"http://host/dir/a.png"});
  EXPECT_EQ(ScanCount, 1);
  // A lowered text that does not belong to the text finds nothing.
  EXPECT_EQ(FindUrlsInHtml(Matches, 0, Html, kPage).Count(), 0);
  EXPECT_EQ(ScanCount, 0);
}

TEST(FindUrlsInHtmlHostile, LongTextsEndWithoutHang) {
  // 16 MiB without a delimiter: each head begins one character behind the previous match.
  std::string Html(16 << 20, 'a');
  Html.replace(100, 4, ".gif");
  Html.replace(Html.size() - 4, 4, ".gif");
  TStringList Found = FindUrlsInHtml(".GIF", Html, kPage);
  ASSERT_EQ(Found.Count(), 2);
  EXPECT_EQ(Found[0], "http://host/dir/" + std::string(100, 'a') + ".gif");
  // The first dot is at offset 100, so the second head starts at 101 with "gif" and runs to the
  // end of the text: Html.size() - 101 bytes.
  EXPECT_EQ(Found[1].size(), std::string("http://host/dir/").size() + Html.size() - 101);
  // Matches that overlap their own extension.
  EXPECT_EQ(Lines(FindUrlsInHtml("aa", "aaa", kPage)),
            (V{"http://host/dir/aa", "http://host/dir/aa"}));
}

struct TLineCase {
  std::string Line;
  V Urls;
};

void PrintTo(const TLineCase& C, std::ostream* Os) {
  *Os << "'" << C.Line << "'";
}

class ScanLinesForPicturesTest : public testing::TestWithParam<TLineCase> {};

TEST_P(ScanLinesForPicturesTest, TakesTheFirstOfEachExtensionInListOrder) {
  TStringList L;
  L.Add(GetParam().Line);
  EXPECT_EQ(Lines(ScanLinesForPictures(kSheet, &L)), GetParam().Urls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScanLinesForPicturesTest,
    testing::Values(TLineCase{"A{background:URL(Pics/A.GIF)} B{background:url(b.gif)}",
                              {"http://host/css/pics/a.gif"}},
                    TLineCase{"z{background:url(p.PNG) url(q.gif)}",
                              {"http://host/css/q.gif", "http://host/css/p.png"}},
                    TLineCase{"x{background:url(../img/x.png)}", {"http://host/img/x.png"}},
                    TLineCase{"a{b:url(x.jpeg)} c{d:url(y.jpg)} e{f:url(z.ico)}",
                              {"http://host/css/y.jpg", "http://host/css/x.jpeg",
                               "http://host/css/z.ico"}},
                    TLineCase{"a{b:url(\"/i/x.JPEG\")}", {"http://host/i/x.jpeg"}},
                    TLineCase{"a{b:url(HTTPS://Cdn/猫.PNG)}", {"https://cdn/猫.png"}},
                    TLineCase{"", {}}, TLineCase{"a{color:red}", {}}));

TEST(ScanLines, LowersTheCallersListInPlaceAndScansEveryLine) {
  TStringList L;
  L.SetText("A{X:URL(One.GIF)}\r\nB{Y:url(Two.SWF)}\nÄ{z:url(Drei.Png)}");
  EXPECT_EQ(Lines(ScanLinesForPictures(kSheet, &L)),
            (V{"http://host/css/one.gif", "http://host/css/drei.png"}));
  // Only ASCII letters are lowered, so "Ä" stays. The flash scan below then runs over this already
  // lowered list.
  EXPECT_EQ(Lines(L), (V{"a{x:url(one.gif)}", "b{y:url(two.swf)}", "Ä{z:url(drei.png)}"}));
  EXPECT_EQ(Lines(ScanLinesForFlash(kSheet, &L)), (V{"http://host/css/two.swf"}));
  EXPECT_EQ(ScanLinesForPictures(kSheet, nullptr).Count(), 0);
  EXPECT_EQ(ScanLinesForFlash(kSheet, nullptr).Count(), 0);
}

TEST(ScanLines, HaveNoGuardAndOneAddressPerExtensionAndLine) {
  TStringList L;
  // Two .swf addresses per line give one result, the first, and 10005 lines exceed the 10000 at
  // which the HTML scanner stops.
  for (int I = 0; I < 10005; ++I) L.Add("url(" + std::to_string(I) + ".swf) url(b.swf)");
  TStringList Found = ScanLinesForFlash(kSheet, &L);
  ASSERT_EQ(Found.Count(), 10005);
  EXPECT_EQ(Found[10004], "http://host/css/10004.swf");
}

TEST(CutOutAddress, TakesThePartBehindTheLastDelimiter) {
  EXPECT_EQ(CutOutAddress("url(a.gif", FullDelimiters), "a.gif");
  // The flash delimiters do not contain "(", so the same kind of text stays whole here.
  EXPECT_EQ(CutOutAddress("url(a.swf", FlashDelimiters), "url(a.swf");
  EXPECT_EQ(CutOutAddress("x='a.swf", FlashDelimiters), "a.swf");
  EXPECT_EQ(CutOutAddress("", FullDelimiters), "");
  EXPECT_EQ(CutOutAddress("a.gif'", FullDelimiters), "");
}

// One pass for many extensions gives, for each, what its own search gives: prefixes of one
// another, capitals, overlaps, extensions that reach their guard before the others.
TEST(ExtensionMatches, OnePassAgreesWithASearchPerExtension) {
  std::string Html = "<img src='A.TIFF'><img src=b.tif><i>.</i>x.gif.png..gif.GIF (.svg.SVG)";
  // ".ico" passes the limit of 10000 before the tail begins, yet the .bmp and .Tif behind it must
  // still be found for their own extensions.
  for (int I = 0; I < 10003; ++I) Html += " p" + std::to_string(I % 7) + ".ico";
  Html += " tail.bmp 猫.Tif 图.";
  const std::string Lower = LowerAscii(Html);
  const std::vector<std::string_view> Exts{".gif", ".tif", ".tiff", ".ico", ".bmp",
                                           ".",    ".g",   ".svg",  ".png", ".none"};
  const TExtensionMatches Matches(Lower, Exts);
  for (size_t I = 0; I < Exts.size(); ++I) {
    const TStringList Alone = FindUrlsInHtml(std::string(Exts[I]), Html, kPage);
    // The next scan overwrites ScanCount, so it is saved here first.
    const int AloneCount = ScanCount;
    EXPECT_EQ(Lines(FindUrlsInHtml(Matches, I, Html, kPage)), Lines(Alone)) << Exts[I];
    EXPECT_EQ(ScanCount, AloneCount) << Exts[I];
  }
  EXPECT_EQ(FindUrlsInHtml(Matches, Exts.size(), Html, kPage).Count(), 0);
}

}  // namespace
