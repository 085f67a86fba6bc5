// Converting a fetched document to UTF-8 from the character set it declares. No GTK.
#pragma once

#include <string>
#include <string_view>

// The character set that a document declares, lower-cased (letters A-Z): the charset parameter
// of its Content-Type header, else a <meta charset=...> or <meta http-equiv="Content-Type"
// content="...charset=..."> within its first 4096 bytes; empty when it declares none.
std::string DeclaredCharset(const std::string& Body, const std::string& ContentTypeHeader);

// The body in UTF-8, converted from its declared character set (GBK and GB2312 are read as
// GB18030, which holds them). Bytes that are invalid in that set become U+FFFD. With no
// declaration, a declaration of UTF-8 or a character set that is not known, the bytes as they are.
std::string ToUtf8FromDeclaredCharset(const std::string& Body,
                                      const std::string& ContentTypeHeader);

// The character set of a style sheet, lower-cased: the charset parameter of its Content-Type
// header, else its @charset rule, which counts only at the very start of the sheet
// (@charset "name";); empty when it declares none. SheetStart is the sheet's beginning.
std::string DeclaredSheetCharset(std::string_view SheetStart, const std::string& ContentTypeHeader);

// Text in UTF-8, converted from Charset as ToUtf8FromDeclaredCharset converts; unchanged for an
// empty, UTF-8 or unknown character set.
std::string ToUtf8FromCharset(std::string_view Text, const std::string& Charset);
