// Report page text: exact formats, rows of four, endings, empty lists, escaping (checked with an
// HTML5 parser, as the browser reads the page) and the failure rules.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ReportPages.h"
#include "WebPageDoc.h"

namespace {

TStringList MakeList(const std::vector<std::string>& Items) {
  TStringList L;
  for (const auto& S : Items) L.Add(S);
  return L;
}

// The last line leaves the table open, since the report's rows are appended straight behind it.
const TStringList& SmallTemplate() {
  static const TStringList T = MakeList({"<html> <style>", "td {}", "</style>", "<body><table>"});
  return T;
}
// What SmallTemplate() becomes in a page: each line is followed by CR LF, the last one too. Tests
// use its size as the offset at which the header row starts.
const std::string TemplateText = "<html> <style>\r\ntd {}\r\n</style>\r\n<body><table>\r\n";

// Counts matches that do not overlap by jumping over the whole of Part. Part must not be empty, or
// the search would stay at the same position.
size_t CountOf(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  for (size_t P = Text.find(Part); P != std::string::npos; P = Text.find(Part, P + Part.size()))
    ++N;
  return N;
}

bool EndsWith(const std::string& S, const std::string& Tail) {
  return S.size() >= Tail.size() && S.compare(S.size() - Tail.size(), Tail.size(), Tail) == 0;
}

// ---- The formats, written out as the user's browser gets them.

enum TKind { kPicture, kFlash, kOther };

const char* KindName(TKind K) {
  return K == kPicture ? "Picture" : K == kFlash ? "Flash" : "Other";
}

std::string HeaderRow(TKind K) {
  const char* Title = K == kPicture ? "图片提取" : K == kFlash ? "Flash提取" : "其他提取";
  return std::string("<tr><td class=\"yemei\" colspan=\"4\">") + Title + "</td></tr>";
}

// The text includes the page's ending, so nothing is appended behind it.
std::string EmptyRows(TKind K) {
  if (K == kPicture) return "<tr><td colspan=\"4\">没有任何图片。</td></tr></table></body></html>";
  if (K == kFlash) return "<tr><td colspan=\"4\">没有任何动画。</td></tr></table></body></html>";
  return "<tr colspan=\"4\"><td>没有任何其他资源。</td></tr></table></body></html>";
}

// Puts U and Alt in as they are, so it fits only text that needs no escaping. In the picture and
// flash cells the second href has no quotes, which is why white space in an address has to be
// escaped there.
std::string ExpectedCell(TKind K, const std::string& U, const std::string& Alt) {
  if (K == kPicture)
    return "<td width=\"100\"><img src=\"" + U + "\" alt=\"" + Alt +
           "\" loading=\"lazy\" /><br><a href=" + U +
           " target=_blank class=\"moreintro\" onclick=\"return false;\">保存本图片</a></td>";
  if (K == kFlash)
    return "<td width=\"100\"><a href=\"" + U +
           "\" target=\"_blank\"><object><param name=\"movie\" value=\"" + U + "\"><embed src=\"" +
           U + "\"></embed></object></a><a href=" + U +
           " target=_blank onclick=\"return false;\">保存本Flash</a></td>";
  return "<td width=\"100\"><a href=\"" + U + "\" target=\"_blank\">" + U + "</a></td>";
}

// A test name: the case's number and the letters and digits of its text.
std::string TestName(size_t Index, const std::string& Text) {
  // GoogleTest wants unique names without punctuation. The index keeps them apart when little or
  // no text is left: "图片=`/" at index 7 becomes "n7_".
  std::string Name = "n" + std::to_string(Index) + "_";
  for (char C : Text)
    if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9')) Name += C;
  return Name;
}

// The number stands between fixed parts, so no address is contained in another and CountOf finds
// just the entry's own uses. Alt is built the same way.
std::string Url(int I) {
  return "http://host/pics/" + std::to_string(I) + "/photo.gif";
}
std::string Alt(int I) {
  return "alt-" + std::to_string(I) + "-text";
}

// Alts matters for pictures alone; the other two builders take no alternative texts.
std::string Build(TKind K, const TStringList& Template, const TStringList& Urls,
                  const TStringList& Alts) {
  if (K == kPicture) return BuildPicturePageText(Template, &Urls, &Alts);
  if (K == kFlash) return BuildFlashPageText(Template, &Urls);
  return BuildOtherPageText(Template, &Urls);
}

// ---- 0, 1, 3, 4, 5 and 8 entries of every kind.

struct TSizeCase {
  TKind Kind;
  int Entries;
};

class ReportSizeTest : public testing::TestWithParam<TSizeCase> {
 protected:
  // Builds the page once per test from as many alternative texts as addresses, so no picture cell
  // is left out here.
  void SetUp() override {
    for (int I = 0; I < GetParam().Entries; ++I) {
      Urls.Add(Url(I));
      Alts.Add(Alt(I));
    }
    Page = Build(GetParam().Kind, SmallTemplate(), Urls, Alts);
  }
  TStringList Urls, Alts;
  std::string Page;
};

TEST_P(ReportSizeTest, GivesTheExactText) {
  const auto [K, N] = GetParam();
  std::string Expected = TemplateText + HeaderRow(K);
  if (N == 0) {
    Expected += EmptyRows(K);
  } else {
    for (int I = 0; I < N; ++I) {
      // Entries 0 and 4 open a row and entries 3 and 7 close one.
      if (I % 4 == 0) Expected += "<tr>";
      Expected += ExpectedCell(K, Url(I), Alt(I));
      if (I % 4 == 3) Expected += "</tr>";
    }
    // A last row that is not full is closed with the page: 5 entries leave the second row open
    // after one cell, while 4 or 8 entries have closed theirs already.
    Expected += N % 4 ? "</tr></table></body></html>" : "</table></body></html>";
  }
  EXPECT_EQ(Page, Expected);
}

TEST_P(ReportSizeTest, OpensAndClosesEveryRowOnceAndEndsOnce) {
  const auto [K, N] = GetParam();
  // Rounds up to whole rows: 0 entries give 0, 1 to 4 give 1, 5 and 8 give 2.
  const size_t ItemRows = static_cast<size_t>((N + 3) / 4);
  const size_t MessageRows = N == 0 ? 1 : 0;
  // The header row, the item rows and the message row; the other kind's message row carries
  // its column span on the row itself.
  EXPECT_EQ(CountOf(Page, "<tr>"), 1 + ItemRows + (K == kOther ? 0 : MessageRows));
  EXPECT_EQ(CountOf(Page, "<tr colspan=\"4\">"), K == kOther ? MessageRows : 0);
  EXPECT_EQ(CountOf(Page, "</tr>"), 1 + ItemRows + MessageRows);
  EXPECT_EQ(CountOf(Page, "</table></body></html>"), 1u);
  EXPECT_TRUE(EndsWith(Page, "</table></body></html>"));
  EXPECT_EQ(CountOf(Page, "<td width=\"100\">"), static_cast<size_t>(N));

  // Every row after the header holds four cells, but the last may hold fewer.
  const size_t Body = TemplateText.size() + HeaderRow(K).size();
  // The search starts behind the header row, so that row is not counted. Without entries a message
  // row with no cells can end up here, hence the checks below run for N > 0 only.
  std::vector<size_t> CellsPerRow;
  for (size_t P = Page.find("<tr>", Body); P != std::string::npos; P = Page.find("<tr>", P + 4)) {
    const size_t E = Page.find("</tr>", P);
    ASSERT_NE(E, std::string::npos);
    CellsPerRow.push_back(CountOf(Page.substr(P, E - P), "<td width=\"100\">"));
  }
  if (N > 0) {
    ASSERT_EQ(CellsPerRow.size(), ItemRows);
    for (size_t R = 0; R + 1 < CellsPerRow.size(); ++R) EXPECT_EQ(CellsPerRow[R], 4u);
    // A remainder of 0 means that the last row is full, not empty.
    EXPECT_EQ(CellsPerRow.back(), static_cast<size_t>(N % 4 ? N % 4 : 4));
  }
}

TEST_P(ReportSizeTest, EveryCellHoldsItsEntriesAsOften) {
  const auto [K, N] = GetParam();
  // A picture's address stands in src and the save link; a flash address in the outer link, the
  // param, the embed and the save link; any other address in the link and its text.
  const size_t Uses = K == kPicture ? 2 : K == kFlash ? 4 : 2;
  for (int I = 0; I < N; ++I) {
    EXPECT_EQ(CountOf(Page, Url(I)), Uses) << I;
    EXPECT_EQ(CountOf(Page, Alt(I)), K == kPicture ? 1u : 0u) << I;
  }
}

TEST_P(ReportSizeTest, FollowsTheTemplatesLastLineOnOneLine) {
  ASSERT_EQ(Page.compare(0, TemplateText.size(), TemplateText), 0);
  EXPECT_EQ(Page.compare(TemplateText.size(), 4, "<tr>"), 0);
  // The header row and all item rows follow on one line.
  EXPECT_EQ(Page.find_first_of("\r\n", TemplateText.size()), std::string::npos);
}

TEST_P(ReportSizeTest, WithoutTemplateBeginsWithTheHeaderRow) {
  const std::string Bare = Build(GetParam().Kind, TStringList(), Urls, Alts);
  EXPECT_EQ(Bare, Page.substr(TemplateText.size()));
  // With a start position of 0, rfind looks at the beginning alone, so this tests a prefix without
  // searching the whole page.
  EXPECT_EQ(Bare.rfind(HeaderRow(GetParam().Kind), 0), 0u);
}

TEST_P(ReportSizeTest, ReadsTheListsOfWebPageDoc) {
  // Has to come before the references below, which dereference the list pointers of the global
  // WebPageDoc. The checks are EXPECTs, so a failing one does not return early and the lists are
  // still freed for the tests that follow.
  CreateResourceLists();
  TStringList& Target = GetParam().Kind == kPicture ? *WebPageDoc.PictureList
                        : GetParam().Kind == kFlash ? *WebPageDoc.FlashList
                                                    : *WebPageDoc.OtherList;
  for (const auto& U : Urls) Target.Add(U);
  for (const auto& A : Alts) WebPageDoc.PictureAltList->Add(A);
  const std::string FromDoc =
      GetParam().Kind == kPicture ? BuildPicturePageText(SmallTemplate(), WebPageDoc)
      : GetParam().Kind == kFlash ? BuildFlashPageText(SmallTemplate(), WebPageDoc)
                                  : BuildOtherPageText(SmallTemplate(), WebPageDoc);
  EXPECT_EQ(FromDoc, Page);
  EXPECT_EQ(Target.Count(), GetParam().Entries);  // the lists are left as they were
  FreeResourceLists();
}

// The sizes surround the row length of four: empty, one cell, one short of a row, a full row, one
// over, and two full rows.
std::vector<TSizeCase> SizeCases() {
  std::vector<TSizeCase> Cases;
  for (TKind K : {kPicture, kFlash, kOther})
    for (int N : {0, 1, 3, 4, 5, 8}) Cases.push_back({K, N});
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ReportSizeTest, testing::ValuesIn(SizeCases()),
                         [](const testing::TestParamInfo<TSizeCase>& I) {
                           return std::string(KindName(I.param.Kind)) +
                                  std::to_string(I.param.Entries);
                         });

// ---- The formats byte for byte, written out whole.

TEST(ReportFormats, PictureCellAsWritten) {
  // The expected text is spelled out instead of taken from HeaderRow and ExpectedCell, so a
  // mistake in those helpers cannot hide here.
  const TStringList Urls = MakeList({"http://h/a.gif"}), Alts = MakeList({"A"});
  EXPECT_EQ(
      BuildPicturePageText(TStringList(), &Urls, &Alts),
      R"(<tr><td class="yemei" colspan="4">图片提取</td></tr>)"
      R"(<tr><td width="100"><img src="http://h/a.gif" alt="A" loading="lazy" /><br><a href=http://h/a.gif target=_blank class="moreintro" onclick="return false;">保存本图片</a></td>)"
      R"(</tr></table></body></html>)");
}

TEST(ReportFormats, FlashRowOfFourAsWritten) {
  const TStringList Urls =
      MakeList({"http://h/1.swf", "http://h/2.swf", "http://h/3.swf", "http://h/4.swf"});
  std::string Expected = R"(<tr><td class="yemei" colspan="4">Flash提取</td></tr><tr>)";
  for (const auto& U : Urls)
    Expected += R"(<td width="100"><a href=")" + U +
                R"(" target="_blank"><object><param name="movie" value=")" + U +
                R"("><embed src=")" + U + R"("></embed></object></a><a href=)" + U +
                R"( target=_blank onclick="return false;">保存本Flash</a></td>)";
  Expected += "</tr></table></body></html>";
  EXPECT_EQ(BuildFlashPageText(TStringList(), &Urls), Expected);
}

TEST(ReportFormats, OtherCellsAndEmptyListsAsWritten) {
  // None is a list with no entries, which gets a message row and the page's ending. A null list is
  // another case and ends the page after the header.
  const TStringList Urls = MakeList({"http://h/a.zip"}), None;
  EXPECT_EQ(
      BuildOtherPageText(TStringList(), &Urls),
      R"(<tr><td class="yemei" colspan="4">其他提取</td></tr>)"
      R"(<tr><td width="100"><a href="http://h/a.zip" target="_blank">http://h/a.zip</a></td>)"
      R"(</tr></table></body></html>)");
  EXPECT_EQ(BuildPicturePageText(TStringList(), &None, &None),
            R"(<tr><td class="yemei" colspan="4">图片提取</td></tr>)"
            R"(<tr><td colspan="4">没有任何图片。</td></tr></table></body></html>)");
  EXPECT_EQ(BuildFlashPageText(TStringList(), &None),
            R"(<tr><td class="yemei" colspan="4">Flash提取</td></tr>)"
            R"(<tr><td colspan="4">没有任何动画。</td></tr></table></body></html>)");
  EXPECT_EQ(BuildOtherPageText(TStringList(), &None),
            R"(<tr><td class="yemei" colspan="4">其他提取</td></tr>)"
            R"(<tr colspan="4"><td>没有任何其他资源。</td></tr></table></body></html>)");
}

// Characters such as "?", "=", ";", "#" and "%" and non-ASCII letters need no reference, even in
// an unquoted href. A slash inside an unquoted value belongs to the value, so "/onerror=x" starts
// no attribute.
TEST(ReportFormats, PlainAddressesGoInByteForByte) {
  const std::vector<std::string> Plain = {
      "http://host/a/b.gif?x=1;y=2#frag", "https://host:8080/%E5%9B%BE/p~q.png",
      "http://host/图片/照片.jpg", "file:///home/user/pic.bmp", "http://h/a.gif/onerror=x"};
  for (const auto& U : Plain) {
    const TStringList Urls = MakeList({U}), Alts = MakeList({"alt"});
    EXPECT_EQ(BuildPicturePageText(TStringList(), &Urls, &Alts),
              HeaderRow(kPicture) + "<tr>" + ExpectedCell(kPicture, U, "alt") +
                  "</tr></table></body></html>")
        << U;
  }
}

// ---- Escaping.

struct TEscapeCase {
  const char* In;
  const char* Out;
};

class HtmlEscapeTest : public testing::TestWithParam<TEscapeCase> {};

TEST_P(HtmlEscapeTest, WritesCharacterReferences) {
  // The text already there shows that the function appends and does not overwrite.
  std::string Appended = "keep";
  AppendHtmlEscaped(Appended, GetParam().In);
  EXPECT_EQ(Appended, std::string("keep") + GetParam().Out);
}

// The ampersand of an existing reference is escaped again, "a&amp;b" to "a&amp;amp;b", so that the
// browser reads back the very characters of the input. White space becomes references because it
// would end an unquoted attribute value.
INSTANTIATE_TEST_SUITE_P(
    Table, HtmlEscapeTest,
    testing::Values(TEscapeCase{"", ""}, TEscapeCase{"http://h/a.gif", "http://h/a.gif"},
                    TEscapeCase{"&<>\"'", "&amp;&lt;&gt;&quot;&#39;"},
                    TEscapeCase{"a&amp;b", "a&amp;amp;b"},
                    TEscapeCase{"b>logo.gif", "b&gt;logo.gif"},
                    TEscapeCase{"x.gif onerror=alert(1)", "x.gif&#32;onerror=alert(1)"},
                    TEscapeCase{"\t\n\f\r ", "&#9;&#10;&#12;&#13;&#32;"},
                    TEscapeCase{"图片=`/", "图片=`/"}),
    [](const testing::TestParamInfo<TEscapeCase>& I) { return TestName(I.index, I.param.In); });

// What an HTML5 parser (the browser's algorithm) makes of a page: every element in document
// order with its attributes, and the text of every anchor.
struct TElement {
  std::string Tag;
  std::map<std::string, std::string> Attributes;
  // Holds the text directly inside the element; text of nested elements is kept with those.
  std::string Text;
};

void Collect(const GumboNode* Node, std::vector<TElement>& Out) {
  if (Node->type != GUMBO_NODE_ELEMENT) return;
  const GumboElement& E = Node->v.element;
  TElement R;
  // Tags that gumbo does not know share one name, so an invented tag still shows up as an
  // additional element.
  R.Tag = E.tag == GUMBO_TAG_UNKNOWN ? "?unknown" : gumbo_normalized_tagname(E.tag);
  for (unsigned I = 0; I < E.attributes.length; ++I) {
    const auto* A = static_cast<const GumboAttribute*>(E.attributes.data[I]);
    R.Attributes[A->name] = A->value;
  }
  for (unsigned I = 0; I < E.children.length; ++I) {
    const auto* C = static_cast<const GumboNode*>(E.children.data[I]);
    if (C->type == GUMBO_NODE_TEXT) R.Text += C->v.text.text;
  }
  // Adding the element before descending gives document order, on which the test that compares
  // cell values relies.
  Out.push_back(R);
  for (unsigned I = 0; I < E.children.length; ++I)
    Collect(static_cast<const GumboNode*>(E.children.data[I]), Out);
}

std::vector<TElement> Parse(const std::string& Html) {
  GumboOutput* Output = gumbo_parse_with_options(&kGumboDefaultOptions, Html.data(), Html.size());
  std::vector<TElement> Elements;
  Collect(Output->root, Elements);
  // Frees the whole tree. Collect has copied the strings it keeps, so Elements remains valid.
  gumbo_destroy_output(&kGumboDefaultOptions, Output);
  return Elements;
}

// The page's shape: tags and attribute names, without the values.
std::vector<std::string> Shape(const std::vector<TElement>& Elements) {
  // Attribute names come from a map and so in sorted order: a picture reads "img alt loading src"
  // whatever its order in the page.
  std::vector<std::string> S;
  for (const auto& E : Elements) {
    std::string Line = E.Tag;
    for (const auto& [Name, Value] : E.Attributes) Line += " " + Name;
    S.push_back(Line);
  }
  return S;
}

// The values cover the ways out of an attribute or a cell: white space, both quotes, ">", closing
// tags, a comment opening and ready-made references. The empty one matters too: behind a bare
// "href=" a parser skips the white space and would take the next attribute for the value.
const std::vector<std::string> HostileAddresses = {
    "b>logo.gif",
    "x.gif onerror=alert(1)",
    "http://h/x.gif\tonload=alert(1)",
    "http://h/x.gif\nonload=alert(1)",
    "http://h/x.gif\r\fonload=alert(1)",
    "\"><script>alert(1)</script>",
    "x' onmouseover='alert(1)",
    "</td></tr></table><iframe src=//evil>",
    "a&amp;b&lt;c",
    "http://h/a b/c d.gif",
    "x.gif/onerror=alert(1)",
    "x.gif`onerror=alert(1)",
    "=x.gif",
    "",
    "<!--",
    "http://h/图片.gif",
    "x.gif\" loading=\"eager",
    "x.gif loading=eager",
};

class HostileAddressTest : public testing::TestWithParam<std::string> {};

TEST_P(HostileAddressTest, AddsNoElementOrAttributeAndReadsBackUnchanged) {
  const std::string& Bad = GetParam();
  const TStringList Plain = MakeList({"http://h/p.gif", "http://h/p.gif"});
  // The second entry stays plain, which shows that the first does not spill into the cell behind
  // it.
  const TStringList Hostile = MakeList({Bad, "http://h/p.gif"});
  const TStringList PlainAlt = MakeList({"alt", "alt"}), HostileAlt = MakeList({Bad, "alt"});

  for (TKind K : {kPicture, kFlash, kOther}) {
    SCOPED_TRACE(KindName(K));
    const auto Reference = Parse(Build(K, SmallTemplate(), Plain, PlainAlt));
    const auto Got = Parse(Build(K, SmallTemplate(), Hostile, HostileAlt));
    // An ASSERT, because the at() calls below would throw if an attribute were absent. An equal
    // shape proves that the names are those of the reference page.
    ASSERT_EQ(Shape(Got), Shape(Reference));

    // The first cell's values as the click handler reads them.
    std::vector<std::string> Values;
    for (const auto& E : Got) {
      // No value takes the picture's lazy loading away.
      if (E.Tag == "img") {
        EXPECT_EQ(E.Attributes.at("loading"), "lazy");
      }
      if (E.Tag == "img") Values.push_back(E.Attributes.at("alt"));
      if (E.Tag == "img" || E.Tag == "embed") Values.push_back(E.Attributes.at("src"));
      if (E.Tag == "param") Values.push_back(E.Attributes.at("value"));
      if (E.Tag == "a") {
        Values.push_back(E.Attributes.at("href"));
        if (K == kOther) Values.push_back(E.Text);
      }
    }
    // A picture cell gives alt, src and href; a flash cell two hrefs, the param and the embed; any
    // other cell its href and text. As the elements are in document order, the first PerCell
    // values belong to the first entry.
    const size_t PerCell = K == kPicture ? 3 : K == kFlash ? 4 : 2;
    ASSERT_EQ(Values.size(), 2 * PerCell);
    for (size_t I = 0; I < PerCell; ++I) EXPECT_EQ(Values[I], Bad) << I;
    for (size_t I = PerCell; I < 2 * PerCell; ++I)
      EXPECT_TRUE(Values[I] == "http://h/p.gif" || Values[I] == "alt") << Values[I];
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileAddressTest, testing::ValuesIn(HostileAddresses),
                         [](const auto& I) { return TestName(I.index, I.param); });

TEST(ReportParse, PicturesCarryTheirAddressTextAndLazyLoading) {
  const TStringList Urls = MakeList({"http://h/a.gif", "http://h/b.png"}),
                    Alts = MakeList({"A", "B"});
  std::vector<std::map<std::string, std::string>> Pictures;
  for (const auto& E : Parse(BuildPicturePageText(SmallTemplate(), &Urls, &Alts)))
    if (E.Tag == "img") Pictures.push_back(E.Attributes);
  // Comparing whole maps also fails on an additional attribute, not just on a wrong value.
  EXPECT_EQ(Pictures, (std::vector<std::map<std::string, std::string>>{
                          {{"src", "http://h/a.gif"}, {"alt", "A"}, {"loading", "lazy"}},
                          {{"src", "http://h/b.png"}, {"alt", "B"}, {"loading", "lazy"}}}));
}

TEST(ReportParse, SaveAnchorsKeepTheirAttributes) {
  const TStringList Urls = MakeList({"http://h/a.gif"}), Alts = MakeList({"A"});
  std::map<std::string, std::string> Anchor;
  for (const auto& E : Parse(BuildPicturePageText(SmallTemplate(), &Urls, &Alts)))
    if (E.Tag == "a") Anchor = E.Attributes;
  // The address in this link has no quotes, so the attributes written behind it show whether its
  // value ends where it should.
  EXPECT_EQ(Anchor, (std::map<std::string, std::string>{{"href", "http://h/a.gif"},
                                                        {"target", "_blank"},
                                                        {"class", "moreintro"},
                                                        {"onclick", "return false;"}}));
}

// ---- Failures.

TEST(ReportFailures, CellsWithoutAlternativeTextAreLeftOut) {
  // Entries 3 to 5 have an address but no alternative text and give no cell. The three cells
  // before them leave the row open, so the ending still closes it.
  TStringList Urls, Alts;
  for (int I = 0; I < 6; ++I) Urls.Add(Url(I));
  for (int I = 0; I < 3; ++I) Alts.Add(Alt(I));
  std::string Expected = HeaderRow(kPicture) + "<tr>";
  for (int I = 0; I < 3; ++I) Expected += ExpectedCell(kPicture, Url(I), Alt(I));
  Expected += "</tr></table></body></html>";
  EXPECT_EQ(BuildPicturePageText(TStringList(), &Urls, &Alts), Expected);
  // Without alternative texts no cell is written and no row opened, so the ending has no "</tr>".
  // There is no message row either, since the address list is not empty.
  EXPECT_EQ(BuildPicturePageText(TStringList(), &Urls, nullptr),
            HeaderRow(kPicture) + "</table></body></html>");
}

TEST(ReportFailures, MissingListEndsThePageAfterTheHeader) {
  // A null list stops the page right behind the header, without even the closing tags, unlike an
  // empty list.
  EXPECT_EQ(BuildPicturePageText(SmallTemplate(), nullptr, nullptr),
            TemplateText + HeaderRow(kPicture));
  EXPECT_EQ(BuildFlashPageText(SmallTemplate(), nullptr), TemplateText + HeaderRow(kFlash));
  EXPECT_EQ(BuildOtherPageText(SmallTemplate(), nullptr), TemplateText + HeaderRow(kOther));
  // After this WebPageDoc has no lists, so the overload that takes it must end its page in the
  // same way.
  FreeResourceLists();
  EXPECT_EQ(BuildOtherPageText(TStringList(), WebPageDoc), HeaderRow(kOther));
}

// ---- Line breaks as the page is handed to the browser.

struct TBreakCase {
  const char* In;
  const char* Out;
};

class JoinLinesTest : public testing::TestWithParam<TBreakCase> {};

TEST_P(JoinLinesTest, EndsEveryLineWithCrLf) {
  EXPECT_EQ(JoinLinesWithCrLf(GetParam().In), GetParam().Out);
}

// CR LF counts as one break, but LF CR as two: in "a\n\rb" the LF ends "a" and the lone CR ends an
// empty line. A last line without a break gets one, while an empty text stays empty.
INSTANTIATE_TEST_SUITE_P(Table, JoinLinesTest,
                         testing::Values(TBreakCase{"", ""}, TBreakCase{"a", "a\r\n"},
                                         TBreakCase{"a\nb\n", "a\r\nb\r\n"},
                                         TBreakCase{"a\rb", "a\r\nb\r\n"},
                                         TBreakCase{"a\r\n\r\nb", "a\r\n\r\nb\r\n"},
                                         TBreakCase{"a\n\rb", "a\r\n\r\nb\r\n"}),
                         [](const auto& I) { return "n" + std::to_string(I.index); });

TEST(JoinLines, AReportEndsWithCrLfAfterItsOneLineOfRows) {
  const TStringList Urls = MakeList({Url(0), Url(1)}), Alts = MakeList({Alt(0), Alt(1)});
  const std::string Page = BuildPicturePageText(SmallTemplate(), &Urls, &Alts);
  // The template's CR LF pairs must not be doubled, so the page grows by a single pair at its end.
  EXPECT_EQ(JoinLinesWithCrLf(Page), Page + "\r\n");
}

// ---- Built a slice at a time, joined as the browser gets it.

TReportKind ReportKind(TKind K) {
  return K == kPicture ? TReportKind::Picture
         : K == kFlash ? TReportKind::Flash
                       : TReportKind::Other;
}

// Builds the page by repeated Step calls, with Entries as the size of a slice, and takes the text
// once Step has returned true. With Join the builder itself must give the line ends that
// JoinLinesWithCrLf would make of the finished page.
std::string BuildInSteps(TKind K, const TStringList& Template, const TStringList* Urls,
                         const TStringList* Alts, int Entries, bool Join) {
  TReportPageBuilder B(
      ReportKind(K), Template,
      [Urls, Alts] {
        return TReportLists{Urls, Alts};
      },
      Join);
  int Steps = 0;
  while (!B.Step(Entries)) EXPECT_LT(++Steps, 100000);
  // A further Step must report the end again. The callers compare the whole text, so it must not
  // add anything either.
  EXPECT_TRUE(B.Step(Entries));
  return B.Take();
}

struct TSliceCase {
  std::vector<std::string> Template;
  std::vector<std::string> Urls;
  int Alts;  // how many of the entries have an alternative text; -1: no alternative list
  // Passes a null address list, which is not the same as an empty Urls.
  bool NoList;
};

// Several cases put line breaks at the seams between appended pieces: "e\r" and the CR LF behind
// it make CR CR LF, a lone CR and then a pair, which joining by pieces has to tell apart as
// joining the whole does. Nine entries make two full rows and one cell over.
std::vector<TSliceCase> SliceCases() {
  std::vector<std::string> Nine;
  for (int I = 0; I < 9; ++I) Nine.push_back(Url(I));
  return {
      {{"<html> <style>", "td {}", "</style>", "<body><table>"}, Nine, 9, false},
      {{}, Nine, 9, false},
      {{"a\rb", "c\n", "\nd", "e\r", "\r\n", ""}, Nine, 9, false},
      {{"last\r"}, {"x\r", "\ny", "a b\r\nc", "\"'<>&"}, 4, false},
      {{"t"}, Nine, 5, false},
      {{"t"}, Nine, -1, false},
      {{"t\r"}, {}, 0, false},
      {{"t\r"}, {}, 0, true},
      {{}, {}, 0, true},
  };
}

class ReportSliceTest : public testing::TestWithParam<std::tuple<TKind, size_t, int>> {};

TEST_P(ReportSliceTest, GivesTheBytesOfThePageBuiltAtOnce) {
  const auto [K, CaseIndex, Entries] = GetParam();
  const TSliceCase C = SliceCases()[CaseIndex];
  const TStringList Template = MakeList(C.Template), Urls = MakeList(C.Urls);
  TStringList Alts;
  // With Alts at -1 the loop adds nothing and AltList below becomes null; with 0 the list exists
  // but is empty.
  for (int I = 0; I < C.Alts; ++I) Alts.Add(Alt(I));
  const TStringList* UrlList = C.NoList ? nullptr : &Urls;
  const TStringList* AltList = C.Alts < 0 ? nullptr : &Alts;
  std::string AtOnce;
  if (K == kPicture)
    AtOnce = BuildPicturePageText(Template, UrlList, AltList);
  else if (K == kFlash)
    AtOnce = BuildFlashPageText(Template, UrlList);
  else
    AtOnce = BuildOtherPageText(Template, UrlList);
  EXPECT_EQ(BuildInSteps(K, Template, UrlList, AltList, Entries, false), AtOnce);
  // Joining slice by slice must equal joining the finished page, even where a slice ends between
  // two breaks.
  EXPECT_EQ(BuildInSteps(K, Template, UrlList, AltList, Entries, true), JoinLinesWithCrLf(AtOnce));
}

// The range must match the number of entries in SliceCases(), nine at present; a case added there
// runs only when the end is raised as well. Slices of 3 end in the middle of a row of four, and 1
// << 30 exceeds every list, so all cells fit in one slice.
INSTANTIATE_TEST_SUITE_P(Table, ReportSliceTest,
                         testing::Combine(testing::Values(kPicture, kFlash, kOther),
                                          testing::Range<size_t>(0, 9),
                                          testing::Values(1, 3, 1 << 30)),
                         [](const auto& I) {
                           return std::string(KindName(std::get<0>(I.param))) + "_case" +
                                  std::to_string(std::get<1>(I.param)) + "_by" +
                                  std::to_string(std::get<2>(I.param));
                         });

TEST(ReportSlices, ListsAreLookedUpForEverySliceAndAShorterOneEndsThePage) {
  TStringList Long, Short;
  for (int I = 0; I < 10; ++I) Long.Add(Url(I));
  for (int I = 0; I < 3; ++I) Short.Add(Url(I));
  // The lookup captures this pointer by reference, so changing it between two steps changes the
  // list that the next step sees.
  const TStringList* Current = &Long;
  int Lookups = 0;
  TReportPageBuilder B(
      TReportKind::Other, TStringList(),
      [&] {
        ++Lookups;
        return TReportLists{Current};
      },
      true);
  // The head, the estimate of all ten, then five cells.
  EXPECT_FALSE(B.Step(10));
  EXPECT_FALSE(B.Step(10));
  EXPECT_FALSE(B.Step(5));
  Current = &Short;  // replaced meanwhile: no entry after the third
  EXPECT_TRUE(B.Step(5));
  // One lookup per Step, the one for the head included.
  EXPECT_EQ(Lookups, 4);
  std::string Expected = HeaderRow(kOther) + "<tr>";
  // The five cells written from the long list stay, though the short one holds three. The fifth
  // opened a second row, which the ending has to close.
  for (int I = 0; I < 5; ++I) {
    if (I == 4) Expected += "</tr><tr>";
    Expected += ExpectedCell(kOther, Url(I), "");
  }
  Expected += "</tr></table></body></html>\r\n";
  EXPECT_EQ(B.Take(), Expected);
}

}  // namespace
