#include "MakerSite.h"

#include <cstdlib>

std::string MakerSite() {
  const char* Env = std::getenv("QELZARNIK_SITE");
  std::string Site = (Env != nullptr && *Env != '\0') ? Env : "http://www.example.com";
  while (!Site.empty() && Site.back() == '/') Site.pop_back();
  return Site;
}
