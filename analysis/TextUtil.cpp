/*
 * Text helpers that work byte by byte, so lowering never changes a text's length and positions
 * found in a lowered copy also fit the original.
 */
#include "TextUtil.h"

std::string LowerAscii(std::string_view S) {
  std::string R(S);
  LowerAsciiInPlace(R);
  return R;
}

void LowerAsciiInPlace(std::string& S) {
  for (char& C : S) C = LowerAsciiChar(C);
}

// LowerPrefix is compared as it stands and must already be lower case; a capital A to Z in it
// never matches.
bool StartsWithNoCase(std::string_view S, std::string_view LowerPrefix) {
  if (S.size() < LowerPrefix.size()) return false;
  for (size_t I = 0; I < LowerPrefix.size(); ++I)
    if (LowerAsciiChar(S[I]) != LowerPrefix[I]) return false;
  return true;
}

bool SameTextNoCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (LowerAsciiChar(A[I]) != LowerAsciiChar(B[I])) return false;
  return true;
}

// The casts keep bytes from 128 up, as in UTF-8 text, from counting as negative and being trimmed.
// The result is a view into S.
std::string_view TrimControl(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= 32) ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= 32) --E;
  return S.substr(B, E - B);
}

std::string ReplaceAll(std::string_view S, std::string_view From, std::string_view To) {
  // An empty From would be found at Pos again and again, and the loop would not end.
  if (From.empty()) return std::string(S);
  std::string R;
  R.reserve(S.size());
  size_t Pos = 0;
  for (;;) {
    size_t Hit = S.find(From, Pos);
    if (Hit == std::string_view::npos) break;
    R.append(S.substr(Pos, Hit - Pos));
    R.append(To);
    // Inserted text is not searched again: replacing aa by b in aaa gives ba.
    Pos = Hit + From.size();
  }
  R.append(S.substr(Pos));
  return R;
}
