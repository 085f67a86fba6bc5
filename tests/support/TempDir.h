// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace qeltest {

class TTempDir {
 public:
  TTempDir() {
    namespace fs = std::filesystem;
    std::string Pattern = (fs::temp_directory_path() / "qeltest-XXXXXX").string();
    if (!mkdtemp(Pattern.data())) throw std::runtime_error("mkdtemp failed");
    FPath = fs::canonical(Pattern).string();
    // Reachable by an unprivileged user, for the tests that drop root's privileges.
    fs::permissions(FPath, fs::perms(0755));
  }
  ~TTempDir() {
    namespace fs = std::filesystem;
    std::error_code Ec;
    // A test may have made folders read-only.
    fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, Ec);
    for (auto It = fs::recursive_directory_iterator(FPath, Ec);
         !Ec && It != fs::recursive_directory_iterator(); It.increment(Ec))
      if (It->is_directory(Ec))
        fs::permissions(It->path(), fs::perms::owner_all, fs::perm_options::add, Ec);
    fs::remove_all(FPath, Ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // The folder with a trailing "/", as the executable's folder is given.
  std::string Folder() const { return FPath + "/"; }
  // The path of a relative name inside the folder.
  std::string operator/(const std::string& Rel) const { return FPath + "/" + Rel; }

  // The names of the entries in the folder (hidden ones too).
  std::set<std::string> Entries() const {
    std::set<std::string> Names;
    for (const auto& E : std::filesystem::directory_iterator(FPath))
      Names.insert(E.path().filename().string());
    return Names;
  }
  // Writes Data to Rel in the folder and answers its path.
  std::string Write(const std::string& Rel, const std::string& Data) const {
    const std::string Path = *this / Rel;
    std::ofstream(Path, std::ios::binary).write(Data.data(), std::streamsize(Data.size()));
    return Path;
  }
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

inline std::string ReadFileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& Path, const std::string& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Bytes;
}

inline bool IsFolder(const std::string& Path) {
  return std::filesystem::is_directory(Path);
}

}  // namespace qeltest
