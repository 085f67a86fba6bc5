#include "TextCharset.h"

#include <iconv.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "TextUtil.h"

namespace {

constexpr size_t MetaScanLimit = 4096;

bool IsNameChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '-' ||
         C == '_' || C == '.' || C == ':';
}

// The value after "charset" at Pos in Lowered (an equals sign, optional blanks and quotes).
std::string CharsetValueAt(const std::string& Lowered, size_t Pos) {
  Pos += 7;
  while (Pos < Lowered.size() && (Lowered[Pos] == ' ' || Lowered[Pos] == '\t')) ++Pos;
  if (Pos >= Lowered.size() || Lowered[Pos] != '=') return {};
  ++Pos;
  while (Pos < Lowered.size() && (Lowered[Pos] == ' ' || Lowered[Pos] == '\t' ||
                                  Lowered[Pos] == '"' || Lowered[Pos] == '\''))
    ++Pos;
  size_t End = Pos;
  while (End < Lowered.size() && IsNameChar(Lowered[End]) && End - Pos < 40) ++End;
  return Lowered.substr(Pos, End - Pos);
}

std::string FromHeader(const std::string& Header) {
  const std::string L = LowerAscii(Header);
  for (size_t P = L.find("charset"); P != std::string::npos; P = L.find("charset", P + 1)) {
    std::string V = CharsetValueAt(L, P);
    if (!V.empty()) return V;
  }
  return {};
}

std::string FromMeta(const std::string& Body) {
  const std::string L = LowerAscii(std::string_view(Body).substr(0, MetaScanLimit));
  for (size_t P = L.find("<meta"); P != std::string::npos; P = L.find("<meta", P + 1)) {
    const size_t End = L.find('>', P);
    const std::string Tag = L.substr(P, End == std::string::npos ? std::string::npos : End - P);
    for (size_t C = Tag.find("charset"); C != std::string::npos; C = Tag.find("charset", C + 1)) {
      std::string V = CharsetValueAt(Tag, C);
      if (!V.empty()) return V;
    }
  }
  return {};
}

std::string IconvName(const std::string& Charset) {
  if (Charset == "gbk" || Charset == "gb2312" || Charset == "gb_2312-80" || Charset == "x-gbk" ||
      Charset == "cp936" || Charset == "euc-cn" || Charset == "gb18030")
    return "GB18030";
  return Charset;
}

// Every sequence that is not UTF-8 (a form longer than needed, a surrogate, a code point past
// U+10FFFF, as iconv's UCS-4 and UTF-8 readers can give) becomes U+FFFD, byte by byte.
std::string ValidUtf8(std::string Text) {
  static constexpr std::string_view Replacement = "\xEF\xBF\xBD";
  std::string Out;
  size_t I = 0;
  const auto Byte = [&](size_t K) { return static_cast<unsigned char>(Text[K]); };
  while (I < Text.size()) {
    const unsigned char C = Byte(I);
    size_t N = 0;
    unsigned Min = 0, Cp = 0;
    if (C < 0x80) {
      N = 0;
    } else if ((C & 0xE0) == 0xC0) {
      N = 1, Min = 0x80, Cp = C & 0x1F;
    } else if ((C & 0xF0) == 0xE0) {
      N = 2, Min = 0x800, Cp = C & 0x0F;
    } else if ((C & 0xF8) == 0xF0) {
      N = 3, Min = 0x10000, Cp = C & 0x07;
    } else {
      N = std::string::npos;
    }
    bool Valid = N != std::string::npos && I + N < Text.size();
    for (size_t K = 1; Valid && K <= N; ++K) {
      Valid = (Byte(I + K) & 0xC0) == 0x80;
      Cp = (Cp << 6) | (Byte(I + K) & 0x3F);
    }
    Valid = Valid && (N == 0 || (Cp >= Min && Cp <= 0x10FFFF && (Cp < 0xD800 || Cp > 0xDFFF)));
    if (Valid) {
      Out.append(Text, I, N + 1);
      I += N + 1;
    } else {
      Out.append(Replacement);
      ++I;
    }
  }
  return Out;
}

bool IsUtf8Name(const std::string& Charset) {
  return Charset == "utf-8" || Charset == "utf8";
}

}  // namespace

std::string DeclaredCharset(const std::string& Body, const std::string& ContentTypeHeader) {
  std::string C = FromHeader(ContentTypeHeader);
  if (C.empty()) C = FromMeta(Body);
  return C;
}

std::string ToUtf8FromDeclaredCharset(const std::string& Body,
                                      const std::string& ContentTypeHeader) {
  const std::string Charset = DeclaredCharset(Body, ContentTypeHeader);
  if (Charset.empty() || IsUtf8Name(Charset)) return Body;
  return ToUtf8FromCharset(Body, Charset);
}

const TEncoding* SheetEncoding(std::string_view SheetStart, const std::string& ContentTypeHeader,
                               size_t& BomLength) {
  BomLength = 0;
  if (SheetStart.substr(0, 3) == "\xEF\xBB\xBF") {
    BomLength = 3;
    return &Utf8Encoding();
  }
  if (SheetStart.substr(0, 2) == "\xFE\xFF") {
    BomLength = 2;
    return &Utf16BeEncoding();
  }
  if (SheetStart.substr(0, 2) == "\xFF\xFE") {
    BomLength = 2;
    return &Utf16LeEncoding();
  }
  if (const TEncoding* E = EncodingForLabel(FromHeader(ContentTypeHeader))) return E;
  // These exact bytes, the label (anything but a double quote), a double quote and a semicolon.
  static constexpr std::string_view Rule = "@charset \"";
  const std::string_view Start = SheetStart.substr(0, 1024);
  if (Start.substr(0, Rule.size()) != Rule) return nullptr;
  const size_t End = Start.find('"', Rule.size());
  if (End == std::string_view::npos || End + 1 >= Start.size() || Start[End + 1] != ';')
    return nullptr;
  const TEncoding* E = EncodingForLabel(Start.substr(Rule.size(), End - Rule.size()));
  if (E == &Utf16BeEncoding() || E == &Utf16LeEncoding()) return &Utf8Encoding();
  return E;
}

std::string ToUtf8FromCharset(std::string_view Text, const std::string& Charset) {
  if (Charset.empty() || IsUtf8Name(Charset)) return std::string(Text);
  iconv_t Cd = iconv_open("UTF-8", IconvName(Charset).c_str());
  if (Cd == reinterpret_cast<iconv_t>(-1)) return std::string(Text);
  std::string Out = IconvToUtf8(Cd, Text, 1, nullptr);
  iconv_close(Cd);
  return ValidUtf8(std::move(Out));
}
