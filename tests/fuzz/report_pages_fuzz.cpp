// The report page builders on any template and entries. Escaping holds when the page built
// from the entries has exactly the markup characters of the page built from plain stand-ins
// ("x" for every non-empty value), and every value escapes and reads back unchanged.
#include <fuzzer/FuzzedDataProvider.h>
#include <gumbo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "ReportPages.h"
#include "Utf8.h"
#include "WebPageDoc.h"

namespace {

constexpr std::string_view kMarkup = "<>\"'\t\n\f\r ";

size_t CountOf(std::string_view S, std::string_view Needle) {
  size_t N = 0;
  for (size_t P = S.find(Needle); P != std::string_view::npos; P = S.find(Needle, P + 1)) ++N;
  return N;
}

std::string Unescape(std::string_view S) {
  static constexpr std::pair<std::string_view, char> kRefs[] = {
      {"&amp;", '&'}, {"&lt;", '<'},   {"&gt;", '>'},   {"&quot;", '"'}, {"&#39;", '\''},
      {"&#9;", '\t'}, {"&#10;", '\n'}, {"&#12;", '\f'}, {"&#13;", '\r'}, {"&#32;", ' '}};
  std::string R;
  for (size_t I = 0; I < S.size();) {
    bool Done = false;
    if (S[I] == '&')
      for (const auto& [Ref, C] : kRefs)
        if (S.substr(I, Ref.size()) == Ref) {
          R += C;
          I += Ref.size();
          Done = true;
          break;
        }
    if (!Done) R += S[I++];
  }
  return R;
}

void CheckEscape(const std::string& Value) {
  std::string E;
  AppendHtmlEscaped(E, Value);
  for (char C : kMarkup) FUZZ_CHECK(E.find(C) == std::string::npos);
  FUZZ_CHECK(Unescape(E) == Value);
}

// The same list with every non-empty value replaced by "x".
std::unique_ptr<TStringList> StandIns(const TStringList* List) {
  if (!List) return nullptr;
  auto R = std::make_unique<TStringList>();
  for (const std::string& S : *List) R->Add(S.empty() ? "" : "x");
  return R;
}

std::unique_ptr<TResourceList> AsResourceList(const TStringList* List) {
  if (!List) return nullptr;
  auto R = std::make_unique<TResourceList>();
  for (const std::string& S : *List) R->Add(S);
  return R;
}

std::unique_ptr<TStringList> MaybeList(FuzzedDataProvider& In) {
  if (In.ConsumeIntegralInRange(0, 15) == 0) return nullptr;
  auto L = std::make_unique<TStringList>();
  const int N = In.ConsumeIntegralInRange(0, 24);
  for (int I = 0; I < N; ++I) L->Add(In.ConsumeRandomLengthString(40));
  return L;
}

int Count(const TStringList* L) {
  return L ? L->Count() : 0;
}

// What an HTML5 parser makes of a page: the shape (tags and attribute names in document order)
// and the values a click reads (src, alt, href, param value, and an anchor's text), with a
// picture's loading attribute.
struct TParsed {
  std::vector<std::string> Shape;
  std::vector<std::string> Values;
};

void Collect(const GumboNode* Node, TParsed& Out) {
  if (Node->type != GUMBO_NODE_ELEMENT) return;
  const GumboElement& E = Node->v.element;
  std::string Line = E.tag == GUMBO_TAG_UNKNOWN ? "?" : gumbo_normalized_tagname(E.tag);
  for (unsigned I = 0; I < E.attributes.length; ++I)
    Line += std::string(" ") + static_cast<const GumboAttribute*>(E.attributes.data[I])->name;
  Out.Shape.push_back(Line);
  auto Attr = [&](const char* Name) {
    const GumboAttribute* A = gumbo_get_attribute(&E.attributes, Name);
    Out.Values.push_back(A ? A->value : "<none>");
  };
  if (E.tag == GUMBO_TAG_IMG) Attr("src"), Attr("alt"), Attr("loading");
  if (E.tag == GUMBO_TAG_PARAM) Attr("value");
  if (E.tag == GUMBO_TAG_EMBED) Attr("src");
  if (E.tag == GUMBO_TAG_A) {
    Attr("href");
    std::string Text;
    for (unsigned I = 0; I < E.children.length; ++I) {
      const auto* C = static_cast<const GumboNode*>(E.children.data[I]);
      if (C->type == GUMBO_NODE_TEXT || C->type == GUMBO_NODE_WHITESPACE) Text += C->v.text.text;
    }
    Out.Values.push_back(Text);
  }
  for (unsigned I = 0; I < E.children.length; ++I)
    Collect(static_cast<const GumboNode*>(E.children.data[I]), Out);
}

TParsed Parse(const std::string& Html) {
  GumboOutput* Output = gumbo_parse_with_options(&kGumboDefaultOptions, Html.data(), Html.size());
  TParsed R;
  Collect(Output->root, R);
  gumbo_destroy_output(&kGumboDefaultOptions, Output);
  return R;
}

// A value the parser gives back byte for byte: UTF-8 without NUL, and without the controls and
// noncharacters that HTML's input stream replaces or reports.
bool ReadsBackExactly(const std::string& S) {
  if (!qelfuzz::IsValidUtf8(S)) return false;
  for (size_t I = 0; I < S.size(); ++I) {
    const auto C = static_cast<unsigned char>(S[I]);
    if (C == 0 || C == 0x7F || (C < 0x20 && C != '\t' && C != '\n' && C != '\f' && C != '\r'))
      return false;
    if (C == 0xC2 && I + 1 < S.size() && static_cast<unsigned char>(S[I + 1]) < 0xA0) return false;
    if (C == 0xEF && I + 2 < S.size() && static_cast<unsigned char>(S[I + 1]) >= 0xB7) return false;
  }
  return true;
}

// The page with a small template of our own, parsed: the same shape as the page of the
// stand-ins, and each cell's values as the entries.
void CheckParsed(int Kind, const TStringList* List, const TStringList* Alt) {
  TStringList Small;
  Small.Add("<html><head></head><body><table>");
  const auto PlainList = StandIns(List);
  const auto PlainAlt = StandIns(Alt);
  std::string Page, Plain;
  switch (Kind) {
    case 0:
      Page = BuildPicturePageText(Small, List, Alt);
      Plain = BuildPicturePageText(Small, PlainList.get(), PlainAlt.get());
      break;
    case 1:
      Page = BuildFlashPageText(Small, List);
      Plain = BuildFlashPageText(Small, PlainList.get());
      break;
    default:
      Page = BuildOtherPageText(Small, List);
      Plain = BuildOtherPageText(Small, PlainList.get());
      break;
  }
  const TParsed Got = Parse(Page);
  FUZZ_CHECK(Got.Shape == Parse(Plain).Shape);

  std::vector<std::string> Expected;
  bool Exact = true;
  for (int I = 0; I < Count(List); ++I) {
    const std::string& Url = (*List)[I];
    Exact = Exact && ReadsBackExactly(Url);
    if (Kind == 0) {
      if (I >= Count(Alt)) break;
      Exact = Exact && ReadsBackExactly((*Alt)[I]);
      Expected.insert(Expected.end(), {Url, (*Alt)[I], "lazy", Url, "保存本图片"});
    } else if (Kind == 1) {
      Expected.insert(Expected.end(), {Url, "", Url, Url, Url, "保存本Flash"});
    } else {
      Expected.insert(Expected.end(), {Url, Url});
    }
  }
  if (Exact) FUZZ_CHECK(Got.Values == Expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzedDataProvider In(Data, Size);
  TStringList Template;
  Template.SetText(In.ConsumeRandomLengthString(4000));
  const int Kind = In.ConsumeIntegralInRange(0, 2);
  const auto List = MaybeList(In);
  const auto Alt = Kind == 0 ? MaybeList(In) : nullptr;

  std::string Page, Plain;
  WebPageDoc.PictureList = AsResourceList(List.get());
  WebPageDoc.FlashList = AsResourceList(List.get());
  WebPageDoc.OtherList = AsResourceList(List.get());
  WebPageDoc.PictureAltList = Alt ? std::make_unique<TStringList>(*Alt) : nullptr;
  const auto PlainList = StandIns(List.get());
  const auto PlainAlt = StandIns(Alt.get());
  int Cells = Count(List.get());
  switch (Kind) {
    case 0:
      Page = BuildPicturePageText(Template, List.get(), Alt.get());
      Plain = BuildPicturePageText(Template, PlainList.get(), PlainAlt.get());
      FUZZ_CHECK(BuildPicturePageText(Template, WebPageDoc) == Page);
      Cells = std::min(Cells, Count(Alt.get()));
      break;
    case 1:
      Page = BuildFlashPageText(Template, List.get());
      Plain = BuildFlashPageText(Template, PlainList.get());
      FUZZ_CHECK(BuildFlashPageText(Template, WebPageDoc) == Page);
      break;
    default:
      Page = BuildOtherPageText(Template, List.get());
      Plain = BuildOtherPageText(Template, PlainList.get());
      FUZZ_CHECK(BuildOtherPageText(Template, WebPageDoc) == Page);
      break;
  }
  FreeResourceLists();

  // The template's text comes first, as it is.
  const std::string Head = Template.Text();
  FUZZ_CHECK(Page.compare(0, Head.size(), Head) == 0);
  FUZZ_CHECK(Plain.compare(0, Head.size(), Head) == 0);
  const std::string_view Built = std::string_view(Page).substr(Head.size());
  const std::string_view PlainBuilt = std::string_view(Plain).substr(Head.size());

  // No value adds a markup character or a blank.
  for (char C : kMarkup)
    FUZZ_CHECK(CountOf(Built, std::string_view(&C, 1)) ==
               CountOf(PlainBuilt, std::string_view(&C, 1)));
  // One cell for the header, one per entry that could be built, one for "no entries".
  size_t Expected = 1;
  if (List) Expected += List->Count() == 0 ? 1 : static_cast<size_t>(Cells);
  FUZZ_CHECK(CountOf(Built, "<td") == Expected);
  FUZZ_CHECK(CountOf(Built, "</td>") == Expected);
  // A whole page ends the table and the document.
  if (List)
    FUZZ_CHECK(Built.size() >= 22 && Built.substr(Built.size() - 22) == "</table></body></html>");

  CheckParsed(Kind, List.get(), Alt.get());
  if (List)
    for (const std::string& S : *List) CheckEscape(S);
  if (Alt)
    for (const std::string& S : *Alt) CheckEscape(S);
  return 0;
}
