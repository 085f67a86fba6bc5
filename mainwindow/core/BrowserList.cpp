/*
 * Turns page locations into the sorted entries of a drop-down list and works out the pixel height
 * of that list. The http test sees the raw location and control characters go afterwards, so a
 * scheme broken up by one is not listed.
 */
#include "BrowserList.h"

#include <algorithm>
#include <string_view>

#include "TextUtil.h"

namespace {

// LowerNeedle must already be in lower case, since only S is folded.
bool ContainsNoCase(std::string_view S, std::string_view LowerNeedle) {
  if (S.size() < LowerNeedle.size()) return false;
  for (size_t I = 0; I + LowerNeedle.size() <= S.size(); ++I) {
    size_t J = 0;
    while (J < LowerNeedle.size() && LowerAsciiChar(S[I + J]) == LowerNeedle[J]) ++J;
    if (J == LowerNeedle.size()) return true;
  }
  return false;
}

// Bytes decide only between texts equal but for case: "a" sorts before "B", yet "A" before "a".
bool ListOrder(const std::string& A, const std::string& B) {
  auto Folded = [](char X, char Y) {
    // Where char is signed, bytes above 127 would otherwise sort before the letters.
    return static_cast<unsigned char>(LowerAsciiChar(X)) <
           static_cast<unsigned char>(LowerAsciiChar(Y));
  };
  if (std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), Folded)) return true;
  if (std::lexicographical_compare(B.begin(), B.end(), A.begin(), A.end(), Folded)) return false;
  return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
    return static_cast<unsigned char>(X) < static_cast<unsigned char>(Y);
  });
}

// Location as the address bar would take it: without its control characters.
std::string WithoutControl(const std::string& Location) {
  std::string Clean;
  Clean.reserve(Location.size());
  for (const char C : Location)
    if (static_cast<unsigned char>(C) >= 32 && C != 127) Clean += C;
  return Clean;
}

}  // namespace

bool IsListedBrowserLocation(const std::string& Location) {
  return ContainsNoCase(Location, "http://") || ContainsNoCase(Location, "https://");
}

std::vector<std::string> BrowserListEntries(const std::vector<std::string>& Locations) {
  std::vector<std::string> R;
  for (const std::string& L : Locations) {
    if (R.size() >= MaxBrowserListEntries) break;
    if (IsListedBrowserLocation(L)) R.push_back(WithoutControl(L));
  }
  std::stable_sort(R.begin(), R.end(), ListOrder);
  return R;
}

int BrowserDropDownHeight(int Count) {
  const int LineHeight = 17, MaxHeight = 165;
  if (Count <= 0) return 0;
  // 165 / 17 is 9: nine entries take 153 pixels, ten get 165 instead of 170. Comparing counts also
  // keeps a huge Count from overflowing the product.
  return Count > MaxHeight / LineHeight ? MaxHeight : Count * LineHeight;
}
