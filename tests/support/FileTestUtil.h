// Small helpers for tests on real files: whole-file reads and writes, GB18030 bytes,
// environment overrides, and running a step without root's privileges.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "TempDir.h"

namespace testutil {

inline const uid_t NobodyId = 65534;

inline std::string ReadBytes(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) throw std::runtime_error("cannot read " + FileName);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& FileName, const std::string& Data) {
  std::filesystem::create_directories(std::filesystem::path(FileName).parent_path());
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  Out << Data;
  if (!Out.flush()) throw std::runtime_error("cannot write " + FileName);
}

// Names in a folder.
inline std::set<std::string> FolderNames(const std::string& Folder) {
  std::set<std::string> R;
  for (const auto& E : std::filesystem::directory_iterator(Folder))
    R.insert(E.path().filename().string());
  return R;
}

inline std::string Convert(const std::string& In, const char* To, const char* From) {
  iconv_t Cd = iconv_open(To, From);
  if (Cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  std::string Out(In.size() * 4 + 16, '\0');
  char* InP = const_cast<char*>(In.data());
  size_t InLeft = In.size();
  char* OutP = Out.data();
  size_t OutLeft = Out.size();
  size_t R = iconv(Cd, &InP, &InLeft, &OutP, &OutLeft);
  iconv_close(Cd);
  if (R == static_cast<size_t>(-1)) throw std::runtime_error("iconv failed");
  Out.resize(Out.size() - OutLeft);
  return Out;
}

inline std::string ToGb18030(const std::string& Utf8) {
  return Convert(Utf8, "GB18030", "UTF-8");
}

// Sets (or, with nullopt, unsets) an environment variable for the life of the object.
class TEnvOverride {
 public:
  TEnvOverride(std::string Name, const std::optional<std::string>& Value) : FName(std::move(Name)) {
    if (const char* Old = std::getenv(FName.c_str())) FOld = Old;
    if (Value)
      setenv(FName.c_str(), Value->c_str(), 1);
    else
      unsetenv(FName.c_str());
  }
  ~TEnvOverride() {
    if (FOld)
      setenv(FName.c_str(), FOld->c_str(), 1);
    else
      unsetenv(FName.c_str());
  }
  TEnvOverride(const TEnvOverride&) = delete;
  TEnvOverride& operator=(const TEnvOverride&) = delete;

 private:
  std::string FName;
  std::optional<std::string> FOld;
};

inline bool RunningAsRoot() {
  return geteuid() == 0;
}

// Runs Step with the permissions of an ordinary user: directly when the tests are not run by
// root, else in a child process that has become "nobody" (root ignores file permissions).
// Returns Step's result; a child that fails to drop its privileges or dies gives -1.
inline int RunUnprivileged(const std::function<int()>& Step) {
  if (!RunningAsRoot()) return Step();
  fflush(nullptr);
  pid_t Pid = fork();
  if (Pid < 0) return -1;
  if (Pid == 0) {
    int Code = -1;
    if (setgroups(0, nullptr) == 0 && setgid(NobodyId) == 0 && setuid(NobodyId) == 0) {
      try {
        Code = Step();
      } catch (...) {
        Code = -1;
      }
    }
    _exit(Code & 0xFF);
  }
  int Status = 0;
  if (waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status)) return -1;
  int Code = WEXITSTATUS(Status);
  return Code == 0xFF ? -1 : Code;
}

// Gives a file to the user that RunUnprivileged runs as.
inline void GiveToRunner(const std::string& Path) {
  if (RunningAsRoot() && chown(Path.c_str(), NobodyId, NobodyId) != 0)
    throw std::runtime_error("chown " + Path);
}

}  // namespace testutil
