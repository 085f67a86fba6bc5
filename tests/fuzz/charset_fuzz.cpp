// Converting a fetched document from its declared character set: input "Content-Type NUL Body".
#include <string>
#include <string_view>

#include "EncodingLabels.h"
#include "FuzzSupport.h"
#include "TextCharset.h"
#include "Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto Parts = qelfuzz::SplitInput(Data, Size, 2);
  const std::string& Header = Parts[0];
  const std::string& Body = Parts[1];

  const std::string Charset = DeclaredCharset(Body, Header);
  FUZZ_CHECK(Charset.size() <= 40);
  for (char C : Charset) FUZZ_CHECK(!(C >= 'A' && C <= 'Z'));

  const std::string Out = ToUtf8FromDeclaredCharset(Body, Header);
  if (Charset.empty() || Charset == "utf-8" || Charset == "utf8") FUZZ_CHECK(Out == Body);
  // A conversion gives UTF-8, with U+FFFD for what did not convert.
  if (Out != Body) FUZZ_CHECK(qelfuzz::IsValidUtf8(Out));

  // The same body as a style sheet: a byte-order mark, else the header's label, else an @charset
  // rule at its very start.
  size_t Bom = 0;
  const TEncoding* Sheet = SheetEncoding(Body, Header, Bom);
  const TEncoding* FromHeader = EncodingForLabel(DeclaredCharset("", Header));
  if (Body.rfind("\xEF\xBB\xBF", 0) == 0) {
    FUZZ_CHECK(Bom == 3 && Sheet == &Utf8Encoding());
  } else if (Body.rfind("\xFE\xFF", 0) == 0) {
    FUZZ_CHECK(Bom == 2 && Sheet == &Utf16BeEncoding());
  } else if (Body.rfind("\xFF\xFE", 0) == 0) {
    FUZZ_CHECK(Bom == 2 && Sheet == &Utf16LeEncoding());
  } else {
    FUZZ_CHECK(Bom == 0);
    if (FromHeader) FUZZ_CHECK(Sheet == FromHeader);
    if (!FromHeader && Sheet) {
      FUZZ_CHECK(Body.rfind("@charset \"", 0) == 0);
      FUZZ_CHECK(Sheet != &Utf16BeEncoding() && Sheet != &Utf16LeEncoding());
    }
  }
  if (Sheet) {
    // Decoded in two pieces at any cut: the same text as in one, in UTF-8 but for UTF-8 itself,
    // which comes out as it goes in.
    const std::string_view Text = std::string_view(Body).substr(Bom);
    TTextDecoder Whole(*Sheet);
    const std::string One = Whole.Decode(Text, true);
    TTextDecoder Pieces(*Sheet);
    const size_t Cut =
        Text.empty() ? 0 : static_cast<unsigned char>(Header.empty() ? 0 : Header[0]) % Text.size();
    const std::string Two =
        Pieces.Decode(Text.substr(0, Cut), false) + Pieces.Decode(Text.substr(Cut), true);
    if (Sheet == &Utf8Encoding()) {
      FUZZ_CHECK(One == Text);
    } else {
      FUZZ_CHECK(qelfuzz::IsValidUtf8(One));
      FUZZ_CHECK(qelfuzz::IsValidUtf8(Two));
      if (std::string_view(Sheet->Name) != "ISO-2022-JP") FUZZ_CHECK(One == Two);
    }
    if (std::string_view(Sheet->Name) == "replacement")
      FUZZ_CHECK(One == (Text.empty() ? "" : "\xEF\xBF\xBD"));
  }
  return 0;
}
