// The report page builders on any template and entries. Escaping holds when the page built
// from the entries has exactly the markup characters of the page built from plain stand-ins
// ("x" for every non-empty value), and every value escapes and reads back unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "ReportPages.h"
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
  const std::string E = HtmlEscape(Value);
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

int Count(const TStringList* L) { return L ? L->Count() : 0; }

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
      FUZZ_CHECK(BuildPicturePageText(Template) == Page);
      Cells = std::min(Cells, Count(Alt.get()));
      break;
    case 1:
      Page = BuildFlashPageText(Template, List.get());
      Plain = BuildFlashPageText(Template, PlainList.get());
      FUZZ_CHECK(BuildFlashPageText(Template) == Page);
      break;
    default:
      Page = BuildOtherPageText(Template, List.get());
      Plain = BuildOtherPageText(Template, PlainList.get());
      FUZZ_CHECK(BuildOtherPageText(Template) == Page);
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
    FUZZ_CHECK(CountOf(Built, std::string_view(&C, 1)) == CountOf(PlainBuilt, std::string_view(&C, 1)));
  // One cell for the header, one per entry that could be built, one for "no entries".
  size_t Expected = 1;
  if (List) Expected += List->Count() == 0 ? 1 : static_cast<size_t>(Cells);
  FUZZ_CHECK(CountOf(Built, "<td") == Expected);
  FUZZ_CHECK(CountOf(Built, "</td>") == Expected);
  // A whole page ends the table and the document.
  if (List) FUZZ_CHECK(Built.size() >= 22 && Built.substr(Built.size() - 22) == "</table></body></html>");

  if (List)
    for (const std::string& S : *List) CheckEscape(S);
  if (Alt)
    for (const std::string& S : *Alt) CheckEscape(S);
  return 0;
}
