#include "SaveRules.h"

#include "DownloadNames.h"
#include "TextUtil.h"

namespace {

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

std::string SavedNamePart(std::string_view Url) {
  const size_t Slash = Url.rfind('/');
  return std::string(Slash == std::string_view::npos ? Url : Url.substr(Slash + 1));
}

std::string SavedFileName(std::string_view Folder, std::string_view Url) {
  std::string Name(Folder);
  Name += '/';
  Name += SavedNamePart(Url);
  return Name;
}

bool IsSavableName(std::string_view Name) {
  return !Name.empty() && Name != "." && Name != ".." && !HoldsControlCharacter(Name);
}
