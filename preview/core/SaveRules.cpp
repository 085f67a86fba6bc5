/*
 * Sorts addresses by plain substring search over their lowered text.
 */
#include "SaveRules.h"

#include "TextUtil.h"

namespace {

// "/A.PHP?id=1" becomes "/a.php?id=1" and matches ".php"; likewise ".asp" also catches ".aspx".
bool HoldsAny(std::string_view Url, std::initializer_list<std::string_view> Extensions) {
  const std::string Lower = LowerAscii(Url);
  for (std::string_view Ext : Extensions)
    if (Lower.find(Ext) != std::string::npos) return true;
  return false;
}

}  // namespace

bool HasPageExtension(std::string_view Url) {
  return HoldsAny(Url, {".html", ".htm", ".asp", ".php", ".jsp"});
}

bool HasArchiveExtension(std::string_view Url) {
  return HoldsAny(Url, {".rar", ".exe", ".zip", ".dat", ".tar"});
}
