#include "SchemeRule.h"

#include <glib.h>

#include <cstring>

#include "TextUtil.h"

namespace {

constexpr std::string_view kHttp = "http://";

bool HasUriScheme(std::string_view Address) {
  // GLib needs a terminating NUL, which a string_view does not promise.
  const std::string Text(Address);
  const char* Scheme = g_uri_peek_scheme(Text.c_str());
  if (!Scheme) return false;
  // "host:port" looks like a scheme followed by a port: that is a host.
  const std::string_view Rest = Address.substr(std::strlen(Scheme) + 1);
  size_t Digits = 0;
  while (Digits < Rest.size() && Rest[Digits] >= '0' && Rest[Digits] <= '9') ++Digits;
  // In "localhost:8080/x" the four digits end at "/", so "localhost" is a host; in "data:1a" they
  // end at a letter, so "data" is a scheme.
  const bool Port =
      Digits > 0 && (Digits == Rest.size() || std::strchr("/?#", Rest[Digits]) != nullptr);
  return !Port;
}

bool HasScheme(std::string_view Address, TSchemeTest Test) {
  switch (Test) {
    case TSchemeTest::WebSchemeText: {
      if (!Address.empty() && Address[0] == '/') return true;
      const std::string Lower = LowerAscii(Address);
      return Lower.find("http://") != std::string::npos ||
             Lower.find("https://") != std::string::npos;
    }
    case TSchemeTest::Separator:
      return Address.find("://") != std::string_view::npos;
    case TSchemeTest::UriScheme:
      return Address.empty() || Address[0] == '/' || HasUriScheme(Address);
  }
  return true;
}

}  // namespace

std::string WithHttpScheme(std::string_view Address, TSchemeTest Test) {
  if (HasScheme(Address, Test)) return std::string(Address);
  std::string Completed(kHttp);
  Completed += Address;
  return Completed;
}
