// Converting a fetched document to UTF-8 from the character set it declares. No GTK.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "EncodingLabels.h"

// The character set that a document declares, lower-cased (letters A-Z): the charset parameter
// of its Content-Type header, else a <meta charset=...> or <meta http-equiv="Content-Type"
// content="...charset=..."> within its first 4096 bytes; empty when it declares none.
std::string DeclaredCharset(const std::string& Body, const std::string& ContentTypeHeader);

// The body in UTF-8, converted from its declared character set (GBK and GB2312 are read as
// GB18030, which holds them). Bytes that are invalid in that set become U+FFFD. With no
// declaration, a declaration of UTF-8 or a character set that is not known, the bytes as they are.
std::string ToUtf8FromDeclaredCharset(const std::string& Body,
                                      const std::string& ContentTypeHeader);

// The encoding in which browsers read a style sheet, SheetStart being its beginning: a byte-order
// mark decides first (BomLength: its bytes, to be skipped; else 0); then the charset of the
// Content-Type header; then an @charset rule at the very start, @charset "label"; within the
// first 1024 bytes, where a UTF-16 label reads as UTF-8 (such a rule in plain bytes is no
// UTF-16). Labels resolve through EncodingForLabel; one that names no encoding is passed over.
// nullptr when nothing decides: the bytes as they are.
const TEncoding* SheetEncoding(std::string_view SheetStart, const std::string& ContentTypeHeader,
                               size_t& BomLength);

// Text in UTF-8, converted from Charset as ToUtf8FromDeclaredCharset converts; unchanged for an
// empty, UTF-8 or unknown character set.
std::string ToUtf8FromCharset(std::string_view Text, const std::string& Charset);
