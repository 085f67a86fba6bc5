/*
 * Asks the system for each folder anew on every call and keeps no result.
 */
#include "SystemFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

std::string ExecutableFolder() {
  std::vector<char> Buf(4096);
  for (;;) {
    ssize_t N = readlink("/proc/self/exe", Buf.data(), Buf.size());
    if (N < 0)
      throw std::runtime_error(std::string("readlink /proc/self/exe: ") + std::strerror(errno));
    // readlink cuts a long path short without an error, so a result that fills the buffer may be
    // incomplete and is read again into a larger one.
    if (static_cast<size_t>(N) < Buf.size()) {
      std::string Path(Buf.data(), static_cast<size_t>(N));
      return Path.substr(0, Path.rfind('/') + 1);
    }
    Buf.resize(Buf.size() * 2);
  }
}

std::string HomeFolder() {
  std::string Home;
  const char* Env = std::getenv("HOME");
  if (Env != nullptr && Env[0] == '/') {
    Home = Env;
  } else {
    std::vector<char> Buf(16384);
    passwd Pw;
    passwd* Found = nullptr;
    // Found's strings lie in Buf, so the folder is copied into Home before Buf goes.
    if (getpwuid_r(getuid(), &Pw, Buf.data(), Buf.size(), &Found) == 0 && Found != nullptr &&
        Found->pw_dir != nullptr && Found->pw_dir[0] == '/')
      Home = Found->pw_dir;
  }
  while (Home.size() > 1 && Home.back() == '/') Home.pop_back();
  return Home.empty() ? "/" : Home;
}
