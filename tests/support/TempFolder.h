// A real folder for a test under the system's temporary folder, removed with everything in it.
#pragma once

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace qeltest {

class TTempFolder {
 public:
  TTempFolder() {
    GError* Error = nullptr;
    gchar* Made = g_dir_make_tmp("qel-test-XXXXXX", &Error);
    if (!Made) {
      std::string Why = Error ? Error->message : "unknown";
      g_clear_error(&Error);
      throw std::runtime_error("no temporary folder: " + Why);
    }
    FPath = std::filesystem::canonical(Made).string();
    g_free(Made);
  }
  ~TTempFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return FPath; }
  // The path of a relative name inside the folder.
  std::string operator/(const std::string& Rel) const { return FPath + "/" + Rel; }
  std::string MakeFolder(const std::string& Rel) const {
    std::filesystem::create_directories(*this / Rel);
    return *this / Rel;
  }
  std::string MakeFile(const std::string& Rel, const std::string& Text = "x") const {
    std::ofstream(*this / Rel, std::ios::binary) << Text;
    return *this / Rel;
  }

 private:
  std::string FPath;
};

inline bool IsFolder(const std::string& Path) {
  return std::filesystem::is_directory(Path);
}

}  // namespace qeltest
