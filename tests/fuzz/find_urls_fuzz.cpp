// The HTML scan on any text: input "Ext NUL BaseUrl NUL Html".
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "PageScanners.h"
#include "TextUtil.h"

namespace {

// Occurrences of Ext in Html in any letter case, overlapping ones included.
int CountOccurrences(std::string_view Ext, std::string_view Html) {
  if (Ext.empty() || Ext.size() > Html.size()) return 0;
  int N = 0;
  for (size_t I = 0; I + Ext.size() <= Html.size(); ++I)
    if (SameTextNoCase(Html.substr(I, Ext.size()), Ext)) ++N;
  return N;
}

// An extension that survives cutting out, trimming and resolving: no blank, control character,
// delimiter or slash.
bool IsTailSafe(std::string_view Ext) {
  if (Ext.empty()) return false;
  for (char C : Ext)
    if (static_cast<unsigned char>(C) <= 32 || FullDelimiters.Has(C) || C == '/' || C == '\\')
      return false;
  return true;
}

bool EndsWithNoCase(std::string_view S, std::string_view Tail) {
  return S.size() >= Tail.size() && SameTextNoCase(S.substr(S.size() - Tail.size()), Tail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto Parts = qelfuzz::SplitInput(Data, Size, 3);
  const std::string& Ext = Parts[0];
  const std::string& BaseUrl = Parts[1];
  const std::string& Html = Parts[2];

  const TStringList Found = FindUrlsInHtml(Ext, Html, BaseUrl);
  FUZZ_CHECK(Found.Count() <= kScanLimit);
  FUZZ_CHECK(ScanCount >= 0 && ScanCount <= kScanLimit + 1);
  if (Ext.size() <= 64) {
    const int Expected = CountOccurrences(Ext, Html);
    FUZZ_CHECK(Found.Count() == std::min(Expected, kScanLimit));
    FUZZ_CHECK(ScanCount == std::min(Expected, kScanLimit + 1));
  }
  if (IsTailSafe(Ext))
    for (const std::string& Url : Found) FUZZ_CHECK(EndsWithNoCase(Url, Ext));
  return 0;
}
