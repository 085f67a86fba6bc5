// Address resolution on the text alone: a reference cut out of a document becomes an absolute
// "http://" or "https://" address. No routine raises; every input gives some text.
#pragma once

#include <string>

// Ref resolved against Base, the address of the document in which it was found.
void ResolveUrl(const std::string& Base, const std::string& Ref, std::string& Url);
// The scheme, the host and "/" of an address.
void GetSiteRoot(const std::string& Url, std::string& Root);
// Rel placed in the folder of Base.
void JoinRelativeUrl(const std::string& Base, const std::string& Rel, std::string& Url);

// Backslashes become "/"; behind a web scheme (written in lower case) runs of slashes shrink by
// one "///" pass and then one "//" pass.
std::string NormalizeUrl(const std::string& S);
