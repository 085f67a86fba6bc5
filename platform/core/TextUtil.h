// Byte-wise text helpers. Lowering touches the letters A to Z only, so no byte of a
// multi-byte character changes and positions found in a lowered copy hold for the original.
#pragma once

#include <string>
#include <string_view>

inline char LowerAsciiChar(char C) {
  return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C;
}

std::string LowerAscii(std::string_view S);
void LowerAsciiInPlace(std::string& S);

// True when S begins with Prefix, comparing A to Z without regard to case.
// Prefix must be given in lower case.
bool StartsWithNoCase(std::string_view S, std::string_view LowerPrefix);

// True when A and B are equal, comparing A to Z without regard to case.
bool SameTextNoCase(std::string_view A, std::string_view B);

// Removes every leading and trailing character of code 0 to 32.
std::string_view TrimControl(std::string_view S);

// Left-to-right replace of non-overlapping occurrences; the replacement is not looked at again.
std::string ReplaceAll(std::string_view S, std::string_view From, std::string_view To);
