// Strict UTF-8 check for the targets' properties: shortest forms, no surrogates, at most U+10FFFF.
#pragma once

#include <string_view>

namespace qelfuzz {

// The lead byte sets N, the number of bytes to follow, and Min, the smallest code point that needs
// that length.
inline bool IsValidUtf8(std::string_view S) {
  size_t I = 0;
  while (I < S.size()) {
    const auto C = static_cast<unsigned char>(S[I]);
    size_t N = 0;
    unsigned Min = 0, Cp = 0;
    if (C < 0x80) {
      ++I;
      continue;
    } else if ((C & 0xE0) == 0xC0) {
      N = 1, Min = 0x80, Cp = C & 0x1F;
    } else if ((C & 0xF0) == 0xE0) {
      N = 2, Min = 0x800, Cp = C & 0x0F;
    } else if ((C & 0xF8) == 0xF0) {
      N = 3, Min = 0x10000, Cp = C & 0x07;
    } else {
      return false;
    }
    // I + N is the index of the character's last byte, so a truncated one fails here.
    if (I + N >= S.size()) return false;
    for (size_t K = 1; K <= N; ++K) {
      const auto D = static_cast<unsigned char>(S[I + K]);
      if ((D & 0xC0) != 0x80) return false;
      Cp = (Cp << 6) | (D & 0x3F);
    }
    // C0 80 decodes to 0, below its Min of 0x80; ED A0 80 gives the surrogate 0xD800.
    if (Cp < Min || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) return false;
    I += N + 1;
  }
  return true;
}

}  // namespace qelfuzz
