// Converting a fetched document to UTF-8 from the character set it declares. No GTK.
#pragma once

#include <string>

// The character set that a document declares, lower-cased (letters A-Z): the charset parameter
// of its Content-Type header, else a <meta charset=...> or <meta http-equiv="Content-Type"
// content="...charset=..."> within its first 4096 bytes; empty when it declares none.
std::string DeclaredCharset(const std::string& Body, const std::string& ContentTypeHeader);

// The body in UTF-8, converted from its declared character set (GBK and GB2312 are read as
// GB18030, which holds them). Bytes that are invalid in that set become U+FFFD. With no
// declaration, a declaration of UTF-8 or a character set that is not known, the bytes as they are.
std::string ToUtf8FromDeclaredCharset(const std::string& Body,
                                      const std::string& ContentTypeHeader);
