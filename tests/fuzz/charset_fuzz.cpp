// Converting a fetched document from its declared character set: input "Content-Type NUL Body".
#include <string>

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

  // The same body as a style sheet: the header, else an @charset rule at its very start.
  const std::string SheetCharset = DeclaredSheetCharset(Body, Header);
  FUZZ_CHECK(SheetCharset.size() <= 40);
  for (char C : SheetCharset) FUZZ_CHECK(!(C >= 'A' && C <= 'Z'));
  const std::string FromHeader = DeclaredCharset("", Header);
  if (!FromHeader.empty()) FUZZ_CHECK(SheetCharset == FromHeader);
  if (FromHeader.empty() && !SheetCharset.empty()) FUZZ_CHECK(Body.rfind("@charset \"", 0) == 0);
  const std::string Sheet = ToUtf8FromCharset(Body, SheetCharset);
  if (SheetCharset.empty() || SheetCharset == "utf-8" || SheetCharset == "utf8")
    FUZZ_CHECK(Sheet == Body);
  if (Sheet != Body) FUZZ_CHECK(qelfuzz::IsValidUtf8(Sheet));
  return 0;
}
