// The encodings of web documents by the labels that name them (the table browsers use), and a
// decoder to UTF-8 for text that comes in pieces. No GTK.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct TEncoding {
  const char* Name;   // its name: "UTF-8", "GBK", "windows-1252", "replacement", ...
  const char* Iconv;  // iconv's name for it; empty where it is decoded by hand
};

// The encoding that Label names, compared after removing ASCII white space at both ends and
// without regard to the case of A to Z; nullptr for a label that names none (as "utf-7" or
// "utf-32").
const TEncoding* EncodingForLabel(std::string_view Label);

// Well-known entries of the table.
const TEncoding& Utf8Encoding();
const TEncoding& Utf16BeEncoding();
const TEncoding& Utf16LeEncoding();

// Converts In to UTF-8 through Cd (an iconv_t towards UTF-8): each sequence that does not convert
// becomes one U+FFFD and Unit bytes of it are skipped. With Carry, a sequence cut at the end of In
// goes into *Carry for the next piece and the converter keeps its state; without it such a
// sequence is invalid and the converter is flushed.
std::string IconvToUtf8(void* Cd, std::string_view In, size_t Unit, std::string* Carry);

// Decodes text of one encoding piece by piece: a sequence cut at the end of a piece is completed
// by the next one. Invalid bytes become U+FFFD. UTF-8 comes out as it goes in; the replacement
// encoding gives one U+FFFD for the whole text (what stands in such a text is not readable).
class TTextDecoder {
 public:
  explicit TTextDecoder(const TEncoding& Encoding);
  ~TTextDecoder();
  TTextDecoder(const TTextDecoder&) = delete;
  TTextDecoder& operator=(const TTextDecoder&) = delete;

  // The next piece in UTF-8. Last: nothing follows, so an unfinished sequence is invalid.
  std::string Decode(std::string_view Bytes, bool Last);

 private:
  const TEncoding& FEncoding;
  void* FIconv = nullptr;  // iconv_t, or nullptr where decoded by hand
  bool FFailed = false;    // iconv could not open the encoding: the bytes as they are
  bool FStarted = false;   // for the replacement encoding
  std::string FCarry;      // the start of a sequence cut at the end of the last piece
};
