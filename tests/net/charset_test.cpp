// Converting fetched documents to UTF-8 from their declared character set.
#include <gtest/gtest.h>

#include <string>

#include "TextCharset.h"

namespace {

// "中文图片" in GBK, and in UTF-8.
const std::string Gbk = "\xD6\xD0\xCE\xC4\xCD\xBC\xC6\xAC";
const std::string Utf8 = "中文图片";
// U+FFFD, the replacement character, as UTF-8. The cases expect it where input bytes have no valid
// conversion.
const std::string Fffd = "\xEF\xBF\xBD";

// Header is the Content-Type value handed over with the body. Declared is the character set name
// expected from the two, in lower case, or empty if none is found.
struct TCharsetCase {
  const char* Name;
  std::string Body;
  std::string Header;
  std::string Declared;
  std::string Expected;
};

class TCharsetConversion : public testing::TestWithParam<TCharsetCase> {};

// The name and the text are checked apart, so a failure shows whether the detection or the
// conversion went wrong.
TEST_P(TCharsetConversion, ConvertsFromTheDeclaredCharset) {
  const TCharsetCase& C = GetParam();
  EXPECT_EQ(DeclaredCharset(C.Body, C.Header), C.Declared);
  EXPECT_EQ(ToUtf8FromDeclaredCharset(C.Body, C.Header), C.Expected);
}

// Left open after the body tag, so that a case can append its text. It is plain ASCII and comes
// out of the conversion unchanged.
const std::string MetaGbk = "<html><head><meta charset=\"gbk\"></head><body>";
const std::string MetaHttpEquiv =
    "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GB2312\"></HEAD>";

// The header wins over the meta tag: HeaderBeforeMeta has gbk in the document, yet utf-8 is
// expected. Without a declared or known set the bytes come back as they are, and so does text
// declared as UTF-8, even with a stray 0xFF. In CutOffAtTheEnd the lone lead byte 0xD6 becomes one
// U+FFFD. In MetaFarDown 5000 blanks stand before the tag, which is then not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, TCharsetConversion,
    testing::Values(
        TCharsetCase{"HeaderGbk", "<p>" + Gbk + "</p>", "text/html; charset=GBK", "gbk",
                     "<p>" + Utf8 + "</p>"},
        TCharsetCase{"HeaderQuotedGb2312", Gbk, "text/html;charset=\"gb2312\"", "gb2312", Utf8},
        TCharsetCase{"HeaderGb18030", Gbk + "\x81\x30\x81\x30", "text/html; Charset=GB18030",
                     "gb18030", Utf8 + "\xC2\x80"},
        // A character that GBK has beyond GB2312.
        TCharsetCase{"GbkBeyondGb2312", "\xE9\x46", "text/html; charset=gb2312", "gb2312", "镕"},
        TCharsetCase{"MetaCharset", MetaGbk + Gbk, "text/html", "gbk", MetaGbk + Utf8},
        TCharsetCase{"MetaHttpEquiv", MetaHttpEquiv + Gbk, "", "gb2312", MetaHttpEquiv + Utf8},
        TCharsetCase{"HeaderBeforeMeta", MetaGbk + Utf8, "text/html; charset=utf-8", "utf-8",
                     MetaGbk + Utf8},
        TCharsetCase{"Latin1", "caf\xE9", "text/html; charset=ISO-8859-1", "iso-8859-1", "café"},
        TCharsetCase{"NoneDeclared", "<p>" + Gbk + "</p>", "text/html", "", "<p>" + Gbk + "</p>"},
        TCharsetCase{"NoHeaderNoMeta", Gbk, "", "", Gbk},
        TCharsetCase{"Utf8AsItIs", "ok \xFF" + Utf8, "text/html; charset=UTF-8", "utf-8",
                     "ok \xFF" + Utf8},
        TCharsetCase{"UnknownCharset", Gbk, "text/html; charset=x-no-such-set", "x-no-such-set",
                     Gbk},
        // Only letters, digits and - _ . : belong to a name: no conversion suffixes.
        TCharsetCase{"NameStopsAtSlash", Gbk, "text/html; charset=gbk//IGNORE", "gbk", Utf8},
        TCharsetCase{"InvalidBytes",
                     "a\xFF"
                     "b" +
                         Gbk,
                     "text/html; charset=gbk", "gbk", "a" + Fffd + "b" + Utf8},
        TCharsetCase{"CutOffAtTheEnd", Gbk + "\xD6", "text/html; charset=gbk", "gbk", Utf8 + Fffd},
        TCharsetCase{"EmptyBody", "", "text/html; charset=gbk", "gbk", ""},
        TCharsetCase{"MetaFarDown", std::string(5000, ' ') + MetaGbk + Gbk, "", "",
                     std::string(5000, ' ') + MetaGbk + Gbk},
        // iconv's UCS-4 reader gives code points past U+10FFFF as long forms: they become U+FFFD.
        TCharsetCase{"Ucs4PastUnicode", std::string("\x7F\xFF\xFF\xFF\0\0\0A", 8),
                     "text/html; charset=iso-10646", "iso-10646",
                     Fffd + Fffd + Fffd + Fffd + Fffd + Fffd + "A"},
        TCharsetCase{"MetaWithoutValue", "<meta charset=>" + Gbk, "", "", "<meta charset=>" + Gbk}),
    [](const testing::TestParamInfo<TCharsetCase>& I) { return std::string(I.param.Name); });

TEST(TCharsetRobustness, ArbitraryBytesNeverBreakTheConversion) {
  std::string Body;
  // 131 is odd, so 256 steps in a row give each byte value once: 7, 138, 13 and so on. 4096 steps
  // make 16 such rounds.
  for (int I = 0; I < 4096; ++I) Body += static_cast<char>((I * 131 + 7) & 0xFF);
  for (const char* Header :
       {"text/html; charset=gbk", "text/html; charset=gb18030", "text/html; charset=utf-16",
        "text/html; charset=iso-2022-jp", "text/html; charset=shift_jis"}) {
    SCOPED_TRACE(Header);
    const std::string Out = ToUtf8FromDeclaredCharset(Body, Header);
    // What the garbage turns into is left open; the conversion has to return and give some text.
    EXPECT_FALSE(Out.empty());
  }
}

}  // namespace
