#include "EncodingLabels.h"

#include <glib.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

struct TEntry {
  TEncoding Encoding;
  std::vector<const char*> Labels;
};

// Every encoding with every label of it, as browsers resolve them. The GBK family decodes as
// GB18030, which holds it; Big5 holds the Hong Kong additions; Shift_JIS and EUC-KR are the
// Windows forms.
const std::vector<TEntry>& Table() {
  static const std::vector<TEntry> T = {
      {{"UTF-8", ""},
       {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
      {{"IBM866", "IBM866"}, {"866", "cp866", "csibm866", "ibm866"}},
      {{"ISO-8859-2", "ISO-8859-2"},
       {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2",
        "iso_8859-2:1987", "l2", "latin2"}},
      {{"ISO-8859-3", "ISO-8859-3"},
       {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3",
        "iso_8859-3:1988", "l3", "latin3"}},
      {{"ISO-8859-4", "ISO-8859-4"},
       {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4",
        "iso_8859-4:1988", "l4", "latin4"}},
      {{"ISO-8859-5", "ISO-8859-5"},
       {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595",
        "iso_8859-5", "iso_8859-5:1988"}},
      {{"ISO-8859-6", "ISO-8859-6"},
       {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114",
        "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596",
        "iso_8859-6", "iso_8859-6:1987"}},
      {{"ISO-8859-7", "ISO-8859-7"},
       {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126",
        "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
      {{"ISO-8859-8", "ISO-8859-8"},
       {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138",
        "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"}},
      {{"ISO-8859-8-I", "ISO-8859-8"}, {"csiso88598i", "iso-8859-8-i", "logical"}},
      {{"ISO-8859-10", "ISO-8859-10"},
       {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
      {{"ISO-8859-13", "ISO-8859-13"}, {"iso-8859-13", "iso8859-13", "iso885913"}},
      {{"ISO-8859-14", "ISO-8859-14"}, {"iso-8859-14", "iso8859-14", "iso885914"}},
      {{"ISO-8859-15", "ISO-8859-15"},
       {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
      {{"ISO-8859-16", "ISO-8859-16"}, {"iso-8859-16"}},
      {{"KOI8-R", "KOI8-R"}, {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
      {{"KOI8-U", "KOI8-U"}, {"koi8-ru", "koi8-u"}},
      {{"macintosh", "MACINTOSH"}, {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
      {{"windows-874", "CP874"},
       {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
      {{"windows-1250", "CP1250"}, {"cp1250", "windows-1250", "x-cp1250"}},
      {{"windows-1251", "CP1251"}, {"cp1251", "windows-1251", "x-cp1251"}},
      {{"windows-1252", "CP1252"},
       {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1",
        "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1",
        "us-ascii", "windows-1252", "x-cp1252"}},
      {{"windows-1253", "CP1253"}, {"cp1253", "windows-1253", "x-cp1253"}},
      {{"windows-1254", "CP1254"},
       {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
        "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
      {{"windows-1255", "CP1255"}, {"cp1255", "windows-1255", "x-cp1255"}},
      {{"windows-1256", "CP1256"}, {"cp1256", "windows-1256", "x-cp1256"}},
      {{"windows-1257", "CP1257"}, {"cp1257", "windows-1257", "x-cp1257"}},
      {{"windows-1258", "CP1258"}, {"cp1258", "windows-1258", "x-cp1258"}},
      {{"x-mac-cyrillic", "MAC-CYRILLIC"}, {"x-mac-cyrillic", "x-mac-ukrainian"}},
      {{"GBK", "GB18030"},
       {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk",
        "iso-ir-58", "x-gbk"}},
      {{"gb18030", "GB18030"}, {"gb18030"}},
      {{"Big5", "BIG5-HKSCS"}, {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
      {{"EUC-JP", "EUC-JP"}, {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
      {{"ISO-2022-JP", "ISO-2022-JP"}, {"csiso2022jp", "iso-2022-jp"}},
      {{"Shift_JIS", "CP932"},
       {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j",
        "x-sjis"}},
      {{"EUC-KR", "CP949"},
       {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987",
        "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"}},
      {{"replacement", ""},
       {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr",
        "replacement"}},
      {{"UTF-16BE", "UTF-16BE"}, {"unicodefffe", "utf-16be"}},
      {{"UTF-16LE", "UTF-16LE"},
       {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
      {{"x-user-defined", ""}, {"x-user-defined"}},
  };
  return T;
}

const TEncoding& Named(const char* Name) {
  for (const TEntry& E : Table())
    if (std::strcmp(E.Encoding.Name, Name) == 0) return E.Encoding;
  return Table().front().Encoding;
}

bool IsAsciiWhite(char C) {
  return C == '\t' || C == '\n' || C == '\f' || C == '\r' || C == ' ';
}

char LowerAscii(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

void AppendCodePoint(std::string& Out, unsigned Cp) {
  if (Cp < 0x80) {
    Out += static_cast<char>(Cp);
  } else if (Cp < 0x800) {
    Out += static_cast<char>(0xC0 | (Cp >> 6));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else {
    Out += static_cast<char>(0xE0 | (Cp >> 12));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  }
}

}  // namespace

const TEncoding* EncodingForLabel(std::string_view Label) {
  while (!Label.empty() && IsAsciiWhite(Label.front())) Label.remove_prefix(1);
  while (!Label.empty() && IsAsciiWhite(Label.back())) Label.remove_suffix(1);
  if (Label.empty() || Label.size() > 32) return nullptr;
  std::string Lowered(Label);
  for (char& C : Lowered) C = LowerAscii(C);
  for (const TEntry& E : Table())
    for (const char* L : E.Labels)
      if (Lowered == L) return &E.Encoding;
  return nullptr;
}

const TEncoding& Utf8Encoding() {
  return Named("UTF-8");
}
const TEncoding& Utf16BeEncoding() {
  return Named("UTF-16BE");
}
const TEncoding& Utf16LeEncoding() {
  return Named("UTF-16LE");
}

std::string IconvToUtf8(void* Converter, std::string_view In, size_t Unit, std::string* Carry) {
  iconv_t Cd = static_cast<iconv_t>(Converter);
  std::string Out;
  Out.resize(In.size() * 2 + 16);
  char* InPtr = const_cast<char*>(In.data());
  size_t InLeft = In.size();
  size_t Used = 0;
  while (InLeft > 0) {
    char* OutPtr = Out.data() + Used;
    size_t OutLeft = Out.size() - Used;
    const size_t R = iconv(Cd, &InPtr, &InLeft, &OutPtr, &OutLeft);
    Used = Out.size() - OutLeft;
    if (R != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      Out.resize(Out.size() * 2);
      continue;
    }
    if (errno == EINVAL && Carry) {
      // Cut at the end of the piece: completed by the next one.
      Carry->assign(InPtr, InLeft);
      InLeft = 0;
      break;
    }
    if (errno != EILSEQ && errno != EINVAL) break;
    if (Out.size() - Used < 3) Out.resize(Out.size() * 2);
    Out.replace(Used, 3, kReplacement, 3);
    Used += 3;
    const size_t Skip = std::min(Unit, InLeft);
    InPtr += Skip;
    InLeft -= Skip;
  }
  if (!Carry) {
    // Flush a stateful decoder.
    for (;;) {
      char* OutPtr = Out.data() + Used;
      size_t OutLeft = Out.size() - Used;
      const size_t R = iconv(Cd, nullptr, nullptr, &OutPtr, &OutLeft);
      Used = Out.size() - OutLeft;
      if (R == static_cast<size_t>(-1) && errno == E2BIG) {
        Out.resize(Out.size() * 2);
        continue;
      }
      break;
    }
  }
  Out.resize(Used);
  return Out;
}

TTextDecoder::TTextDecoder(const TEncoding& Encoding) : FEncoding(Encoding) {
  if (!*Encoding.Iconv) return;
  iconv_t Cd = iconv_open("UTF-8", Encoding.Iconv);
  if (Cd == reinterpret_cast<iconv_t>(-1)) {
    g_warning("no converter from %s: its text is read as it is", Encoding.Iconv);
    FFailed = true;
    return;
  }
  FIconv = Cd;
}

TTextDecoder::~TTextDecoder() {
  if (FIconv) iconv_close(static_cast<iconv_t>(FIconv));
}

std::string TTextDecoder::Decode(std::string_view Bytes, bool Last) {
  const std::string_view Name = FEncoding.Name;
  if (FFailed || Name == "UTF-8") return std::string(Bytes);
  if (Name == "replacement") {
    if (FStarted || Bytes.empty()) return {};
    FStarted = true;
    return kReplacement;
  }
  std::string Out;
  if (Name == "x-user-defined") {
    Out.reserve(Bytes.size());
    for (char C : Bytes) {
      const auto B = static_cast<unsigned char>(C);
      AppendCodePoint(Out, B < 0x80 ? B : 0xF700u + B);
    }
    return Out;
  }
  std::string In = std::move(FCarry);
  FCarry.clear();
  In.append(Bytes);
  // A UTF-16 code unit that does not convert is replaced whole.
  const size_t Unit = Name.substr(0, 6) == "UTF-16" ? 2 : 1;
  return IconvToUtf8(FIconv, In, Unit, Last ? nullptr : &FCarry);
}
