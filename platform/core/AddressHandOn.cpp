#include "AddressHandOn.h"

#include <glib.h>

#include <array>

#include "Owned.h"
#include "TextUtil.h"

namespace {

// Schemes that never leave the program, whatever handler the desktop has for them: local files
// (also wrapped in view-source: or jar:), scripts, inline data and the browser's own addresses.
constexpr std::array<std::string_view, 8> kNeverSchemes = {
    "file", "view-source", "data", "javascript", "vbscript", "blob", "about", "jar"};

bool Hidden(gunichar C) {
  switch (g_unichar_type(C)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_PRIVATE_USE:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string CleanAddress(std::string_view Address) {
  std::string Clean;
  for (char C : TrimControl(Address))
    if (C != '\t' && C != '\n' && C != '\r') Clean += C;
  return Clean;
}

std::string AddressScheme(std::string_view Address) {
  const std::string Clean = CleanAddress(Address);
  const TGText Scheme(g_uri_parse_scheme(Clean.c_str()));
  return Scheme ? LowerAscii(Scheme.Get()) : std::string();
}

THandOn HandOnRule(std::string_view Address) {
  const std::string Scheme = AddressScheme(Address);
  if (Scheme.empty()) return THandOn::Never;
  if (Scheme == "http" || Scheme == "https") return THandOn::Direct;
  for (std::string_view Never : kNeverSchemes)
    if (Scheme == Never) return THandOn::Never;
  return THandOn::Ask;
}

std::string ShownText(std::string_view Text, std::size_t MaxChars) {
  const TGText Valid(g_utf8_make_valid(Text.data(), static_cast<gssize>(Text.size())));
  std::u32string Chars;
  for (const char* P = Valid.Get(); *P; P = g_utf8_next_char(P))
    Chars += static_cast<char32_t>(g_utf8_get_char(P));
  if (MaxChars >= 2 && Chars.size() > MaxChars) {
    const std::size_t Tail = (MaxChars - 1) / 3;
    const std::size_t Head = MaxChars - 1 - Tail;
    Chars = Chars.substr(0, Head) + U'\u2026' + Chars.substr(Chars.size() - Tail);
  }
  std::string Shown;
  for (char32_t C : Chars) {
    char Bytes[6];
    const int N = g_unichar_to_utf8(static_cast<gunichar>(C), Bytes);
    if (!Hidden(static_cast<gunichar>(C))) {
      Shown.append(Bytes, static_cast<std::size_t>(N));
      continue;
    }
    for (int I = 0; I < N; ++I) {
      static const char kHex[] = "0123456789ABCDEF";
      const auto B = static_cast<unsigned char>(Bytes[I]);
      Shown += '%';
      Shown += kHex[B >> 4];
      Shown += kHex[B & 15];
    }
  }
  return Shown;
}

std::string HandOnQuestion(std::string_view Address, std::string_view AppName) {
  return "网页要用其他程序打开这个地址：\n\n" + ShownText(Address) + "\n\n将启动的程序：" +
         ShownText(AppName, 80) + "\n\n只有您信任这个地址时才打开它。是否打开？";
}
