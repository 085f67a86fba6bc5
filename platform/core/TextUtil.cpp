#include "TextUtil.h"

#include <cstdint>
#include <cstring>

std::string LowerAscii(std::string_view S) {
  std::string R(S);
  LowerAsciiInPlace(R);
  return R;
}

void LowerAsciiInPlace(std::string& S) {
  // Eight bytes at a time: a byte gets 0x20 added when it lies in 'A' .. 'Z'.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  char* P = S.data();
  const size_t N = S.size();
  size_t I = 0;
  for (; I + 8 <= N; I += 8) {
    uint64_t W;
    std::memcpy(&W, P + I, 8);
    const uint64_t Low7 = W & ~kHigh;
    const uint64_t AtLeastA = Low7 + (0x80 - 'A') * kOnes;
    const uint64_t AboveZ = Low7 + (0x80 - 'Z' - 1) * kOnes;
    const uint64_t Upper = AtLeastA & ~AboveZ & ~W & kHigh;
    if (Upper == 0) continue;
    W |= Upper >> 2;
    std::memcpy(P + I, &W, 8);
  }
  for (; I < N; ++I) P[I] = LowerAsciiChar(P[I]);
}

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

std::string_view TrimControl(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= 32) ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= 32) --E;
  return S.substr(B, E - B);
}

std::string ReplaceAll(std::string_view S, std::string_view From, std::string_view To) {
  if (From.empty()) return std::string(S);
  std::string R;
  R.reserve(S.size());
  size_t Pos = 0;
  for (;;) {
    size_t Hit = S.find(From, Pos);
    if (Hit == std::string_view::npos) break;
    R.append(S.substr(Pos, Hit - Pos));
    R.append(To);
    Pos = Hit + From.size();
  }
  R.append(S.substr(Pos));
  return R;
}
