// The style-sheet line scans on any text: input "BaseUrl NUL Text".
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "PageScanners.h"
#include "TextUtil.h"

namespace {

// The extensions each line yields, in the scan's order: one per extension found in the line.
std::vector<std::string_view> ExpectedExtensions(const TStringList& Lowered,
                                                 std::initializer_list<std::string_view> Exts) {
  std::vector<std::string_view> R;
  for (const std::string& Line : Lowered)
    for (std::string_view Ext : Exts)
      if (Line.find(Ext) != std::string::npos) R.push_back(Ext);
  return R;
}

void CheckScan(const TStringList& Original, const std::string& BaseUrl, bool Pictures) {
  TStringList Lines = Original;
  const TStringList Found =
      Pictures ? ScanLinesForPictures(BaseUrl, &Lines) : ScanLinesForFlash(BaseUrl, &Lines);

  // The lines are lowered in place and otherwise kept.
  FUZZ_CHECK(Lines.Count() == Original.Count());
  for (int I = 0; I < Lines.Count(); ++I) FUZZ_CHECK(Lines[I] == LowerAscii(Original[I]));

  const auto Expected =
      Pictures ? ExpectedExtensions(Lines, {".gif", ".png", ".jpg", ".jpeg", ".ico"})
               : ExpectedExtensions(Lines, {".swf"});
  FUZZ_CHECK(Found.Count() == static_cast<int>(Expected.size()));
  // Each address ends with its extension: the cut-out keeps it and resolving keeps the tail.
  for (int I = 0; I < Found.Count(); ++I) {
    const std::string& Url = Found[I];
    const std::string_view Ext = Expected[static_cast<size_t>(I)];
    FUZZ_CHECK(Url.size() >= Ext.size() && Url.compare(Url.size() - Ext.size(), Ext.size(), Ext) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto Parts = qelfuzz::SplitInput(Data, Size, 2);
  TStringList Original;
  Original.SetText(Parts[1]);
  CheckScan(Original, Parts[0], true);
  CheckScan(Original, Parts[0], false);

  // A missing list gives nothing.
  FUZZ_CHECK(ScanLinesForPictures(Parts[0], nullptr).Count() == 0);
  return 0;
}
