// The style-sheet line scans on any text: input "BaseUrl NUL Text".
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "PageScanners.h"
#include "QelHttpTool.h"
#include "TextUtil.h"

namespace {

struct TExpected {
  std::string_view Ext;
  std::string Url;
};

// The scan done the plain way: the first occurrence of each extension in each lowered line,
// the line's text up to it cut after its last delimiter, trimmed and resolved.
std::vector<TExpected> PlainScan(const TStringList& Lowered, const std::string& BaseUrl,
                                 std::initializer_list<std::string_view> Exts) {
  std::vector<TExpected> R;
  for (const std::string& Line : Lowered)
    for (std::string_view Ext : Exts) {
      const size_t P = Line.find(Ext);
      if (P == std::string::npos) continue;
      const std::string Head = Line.substr(0, P + Ext.size());
      const size_t Cut = Head.find_last_of(std::string_view("\" '=(", 5));
      std::string Text = Cut == std::string::npos ? Head : Head.substr(Cut + 1);
      size_t B = 0, E = Text.size();
      while (B < E && static_cast<unsigned char>(Text[B]) <= 32) ++B;
      while (E > B && static_cast<unsigned char>(Text[E - 1]) <= 32) --E;
      std::string Url;
      ResolveUrl(BaseUrl, Text.substr(B, E - B), Url);
      R.push_back({Ext, Url});
    }
  return R;
}

void CheckScan(const TStringList& Original, const std::string& BaseUrl, bool Pictures) {
  TStringList Lines = Original;
  const TStringList Found =
      Pictures ? ScanLinesForPictures(BaseUrl, &Lines) : ScanLinesForFlash(BaseUrl, &Lines);

  // The lines are lowered in place and otherwise kept.
  FUZZ_CHECK(Lines.Count() == Original.Count());
  for (int I = 0; I < Lines.Count(); ++I) FUZZ_CHECK(Lines[I] == LowerAscii(Original[I]));

  const auto Expected = Pictures
                            ? PlainScan(Lines, BaseUrl, {".gif", ".png", ".jpg", ".jpeg", ".ico"})
                            : PlainScan(Lines, BaseUrl, {".swf"});
  FUZZ_CHECK(Found.Count() == static_cast<int>(Expected.size()));
  // Each address ends with its extension: the cut-out keeps it and resolving keeps the tail.
  for (int I = 0; I < Found.Count(); ++I) {
    const std::string& Url = Found[I];
    FUZZ_CHECK(Url == Expected[static_cast<size_t>(I)].Url);
    const std::string_view Ext = Expected[static_cast<size_t>(I)].Ext;
    FUZZ_CHECK(Url.size() >= Ext.size() &&
               Url.compare(Url.size() - Ext.size(), Ext.size(), Ext) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto Parts = qelfuzz::SplitInput(Data, Size, 2);
  TStringList Original;
  Original.SetText(Parts[1]);
  // Lines split from a text hold no break, so their text splits into them again.
  TStringList Again;
  Again.SetText(Original.Text());
  FUZZ_CHECK(Again.Count() == Original.Count());
  for (int I = 0; I < Again.Count(); ++I) FUZZ_CHECK(Again[I] == Original[I]);

  CheckScan(Original, Parts[0], true);
  CheckScan(Original, Parts[0], false);

  // A missing list gives nothing.
  FUZZ_CHECK(ScanLinesForPictures(Parts[0], nullptr).Count() == 0);
  return 0;
}
