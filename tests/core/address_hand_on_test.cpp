// Which addresses may go to another program, read as a URL parser reads them, and how the
// question shows an address.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "AddressHandOn.h"

namespace {

// Address is a std::string and not a C string so that a case can carry a NUL byte. Scheme is the
// lowered scheme expected back, and empty where the text has none.
struct TRuleCase {
  const char* Name;
  std::string Address;
  THandOn Rule;
  const char* Scheme;
};

class HandOnRuleTest : public testing::TestWithParam<TRuleCase> {};

// The scheme is compared beside the rule, because many rows share THandOn::Never: a misread scheme
// that still ended in Never would pass a check of the rule alone.
TEST_P(HandOnRuleTest, TheSchemeDecides) {
  const TRuleCase& C = GetParam();
  EXPECT_EQ(AddressScheme(C.Address), C.Scheme);
  EXPECT_EQ(HandOnRule(C.Address), C.Rule);
}

// Web schemes go Direct, other schemes mostly Ask, and the listed local or script schemes Never,
// as does a text without a scheme. JavascriptAfterANul gives its length, 20 bytes, since a plain C
// string would end at the leading NUL. The last argument turns Name into the test's name, so each
// Name must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, HandOnRuleTest,
    testing::Values(
        TRuleCase{"Http", "http://127.0.0.1/a.pdf", THandOn::Direct, "http"},
        TRuleCase{"HttpsInCapitals", "HTTPS://h/x", THandOn::Direct, "https"},
        TRuleCase{"Ftp", "ftp://127.0.0.1/x.bin", THandOn::Ask, "ftp"},
        TRuleCase{"Smb", "smb://127.0.0.1/share/evil.desktop", THandOn::Ask, "smb"},
        TRuleCase{"Steam", "steam://run/1", THandOn::Ask, "steam"},
        TRuleCase{"Mailto", "mailto:a@b?attach=/etc/passwd", THandOn::Ask, "mailto"},
        TRuleCase{"SchemeWithPlus", "svn+ssh://h/r", THandOn::Ask, "svn+ssh"},
        TRuleCase{"File", "file:///etc/passwd", THandOn::Never, "file"},
        TRuleCase{"FileBehindBlanksInCapitals", "  FILE:///etc/passwd", THandOn::Never, "file"},
        TRuleCase{"FileBehindControls", std::string("\x01\x1f\x7f", 2) + "file:///etc/passwd ",
                  THandOn::Never, "file"},
        TRuleCase{"FileWithATabInside", "fi\tle:///etc/passwd", THandOn::Never, "file"},
        TRuleCase{"FileWithLineBreaksInside", "f\r\ni\nle:///etc/passwd", THandOn::Never, "file"},
        TRuleCase{"ViewSourceOfFile", "view-source:file:///etc/passwd", THandOn::Never,
                  "view-source"},
        TRuleCase{"ViewSourceMixedCase", "View-Source:http://h/", THandOn::Never, "view-source"},
        TRuleCase{"Data", "data:text/html,<b>x</b>", THandOn::Never, "data"},
        TRuleCase{"Javascript", "JavaScript:alert(1)", THandOn::Never, "javascript"},
        TRuleCase{"JavascriptAfterANul", std::string("\0javascript:alert(1)", 20), THandOn::Never,
                  "javascript"},
        TRuleCase{"Vbscript", "vbscript:msgbox(1)", THandOn::Never, "vbscript"},
        TRuleCase{"Blob", "blob:http://h/0f1e", THandOn::Never, "blob"},
        TRuleCase{"About", "about:config", THandOn::Never, "about"},
        TRuleCase{"Jar", "jar:file:///a.jar!/x", THandOn::Never, "jar"},
        TRuleCase{"NoScheme", "/etc/passwd", THandOn::Never, ""},
        TRuleCase{"SchemeBeginningWithADigit", "1ftp://h/", THandOn::Never, ""},
        TRuleCase{"Empty", "", THandOn::Never, ""},
        // A blank inside the scheme makes it none: the text is no address.
        TRuleCase{"BlankInTheScheme", "fi le:///etc/passwd", THandOn::Never, ""}),
    [](const testing::TestParamInfo<TRuleCase>& I) { return std::string(I.param.Name); });

// Blanks and controls go at both ends, while tabs and line breaks go inside as well. The blank in
// "a b" stays.
TEST(HandOnCleanAddress, RemovesWhatAParserDropsAndKeepsTheRest) {
  EXPECT_EQ(CleanAddress(" \t ftp://h/a b\r\n "), "ftp://h/a b");
  EXPECT_EQ(CleanAddress("ft\tp://h/\nx"), "ftp://h/x");
  // Two bytes, both controls, leave an empty address.
  EXPECT_EQ(CleanAddress(std::string("\0\x1f", 2)), "");
}

TEST(HandOnShownText, HiddenCharactersAreEscapedAndLongTextIsCutInTheMiddle) {
  // Controls, a right-to-left override and a line separator come out as their escapes.
  EXPECT_EQ(ShownText("ftp://h/a\x01z\x7f"), "ftp://h/a%01z%7F");
  // The literal is split because "\xae" followed by "fd" would be read as one longer hex escape.
  EXPECT_EQ(ShownText("ftp://h/\xe2\x80\xae"
                      "fdp.exe"),
            "ftp://h/%E2%80%AEfdp.exe");
  // U+2028 is E2 80 A8 in UTF-8, and each of its three bytes gets its own escape.
  EXPECT_EQ(ShownText("a\xe2\x80\xa8z"), "a%E2%80%A8z");
  EXPECT_EQ(ShownText("a\nb\tc"), "a%0Ab%09c");
  // Chinese text and ordinary punctuation stay; invalid bytes become U+FFFD.
  EXPECT_EQ(ShownText("ftp://h/图片?x=1&y=<2>"), "ftp://h/图片?x=1&y=<2>");
  // One invalid byte becomes one U+FFFD, three bytes long. The split keeps "b" out of the hex
  // escape.
  EXPECT_EQ(ShownText("a\xff"
                      "b"),
            "a\xef\xbf\xbd"
            "b");
  // 10,000 characters: the head and the tail around one ellipsis, 240 characters in all.
  const std::string Long = "ftp://h/" + std::string(9984, 'x') + "END-OF-ADDRESS";
  const std::string Shown = ShownText(Long);
  // The bound counts characters, not bytes: 239 ASCII characters and a three-byte ellipsis make
  // 242 bytes.
  EXPECT_EQ(g_utf8_strlen(Shown.c_str(), -1), 240);
  EXPECT_TRUE(Shown.starts_with("ftp://h/xxx"));
  EXPECT_TRUE(Shown.ends_with("xxEND-OF-ADDRESS"));
  EXPECT_NE(Shown.find("x\xe2\x80\xa6x"), std::string::npos);
  // A text of exactly 240 characters is still shown whole.
  EXPECT_EQ(ShownText(std::string(240, 'y')), std::string(240, 'y'));
}

// The trailing \x01 must reach the question as "%01" and not raw, which shows that the address is
// escaped before it is put into the text.
TEST(HandOnQuestionText, NamesTheAddressAndTheApplication) {
  const std::string Text = HandOnQuestion("smb://127.0.0.1/share/evil.desktop\x01", "Files");
  EXPECT_NE(Text.find("smb://127.0.0.1/share/evil.desktop%01"), std::string::npos);
  EXPECT_NE(Text.find("将启动的程序：Files"), std::string::npos);
  EXPECT_EQ(Text.find('\x01'), std::string::npos);
}

}  // namespace
