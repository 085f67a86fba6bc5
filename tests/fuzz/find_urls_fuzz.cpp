// The HTML scan on any text: input "Ext NUL BaseUrl NUL Html".
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "PageScanners.h"
#include "QelHttpTool.h"
#include "TextUtil.h"

namespace {

// Codes 0 to 32.
std::string_view Blanks() {
  static const std::string B = [] {
    std::string S;
    for (int C = 0; C <= 32; ++C) S += static_cast<char>(C);
    return S;
  }();
  return B;
}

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

// The scan done the plain way: for each occurrence, the text from one character behind the
// previous occurrence up to the end of this one, cut after its last delimiter, trimmed and
// resolved.
std::vector<std::string> PlainScan(std::string_view Ext, std::string_view Html,
                                   const std::string& BaseUrl) {
  std::vector<std::string> R;
  size_t Start = 0;
  for (size_t I = 0; I + Ext.size() <= Html.size() && R.size() < kScanLimit; ++I) {
    if (!SameTextNoCase(Html.substr(I, Ext.size()), Ext)) continue;
    std::string Head(Html.substr(Start, I + Ext.size() - Start));
    const size_t Cut = Head.find_last_of(std::string_view("\" '=(", 5));
    std::string Text = Cut == std::string::npos ? Head : Head.substr(Cut + 1);
    const size_t B = Text.find_first_not_of(Blanks());
    const size_t E = Text.find_last_not_of(Blanks());
    Text = B == std::string::npos ? std::string() : Text.substr(B, E - B + 1);
    std::string Url;
    ResolveUrl(BaseUrl, Text, Url);
    R.push_back(Url);
    Start = I + 1;
  }
  return R;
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
    if (!Ext.empty()) {
      const auto Urls = PlainScan(Ext, Html, BaseUrl);
      FUZZ_CHECK(Found.Count() == static_cast<int>(Urls.size()));
      for (int I = 0; I < Found.Count(); ++I) FUZZ_CHECK(Found[I] == Urls[static_cast<size_t>(I)]);
    }
  }
  if (IsTailSafe(Ext))
    for (const std::string& Url : Found) FUZZ_CHECK(EndsWithNoCase(Url, Ext));
  return 0;
}
