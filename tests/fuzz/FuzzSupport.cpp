/*
 * Gives a fuzz process one temporary folder, made on first use and deleted at exit, and moves
 * whole files to and from disk. A failure to create, write or open aborts through Fail, so it
 * shows up as a finding.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace qelfuzz {

namespace {

std::string MakeTempFolder() {
  std::string Base = "/tmp";
  if (access("/dev/shm", W_OK) == 0)
    Base = "/dev/shm";
  else if (const char* T = std::getenv("TMPDIR"); T != nullptr && T[0] == '/')
    Base = T;
  // mkdtemp overwrites the six X characters in place, hence a writable string.
  std::string Pattern = Base + "/qel-fuzz-XXXXXX";
  if (mkdtemp(Pattern.data()) == nullptr) Fail(__FILE__, __LINE__, "mkdtemp");
  return Pattern;
}

std::string Folder;

void RemoveFolder() {
  // With an error code, a failed removal cannot throw during exit.
  std::error_code Ec;
  if (!Folder.empty()) std::filesystem::remove_all(Folder, Ec);
}

}  // namespace

const std::string& TempFolder() {
  if (Folder.empty()) {
    Folder = MakeTempFolder();
    std::atexit(RemoveFolder);
  }
  return Folder;
}

void WriteFileBytes(const std::string& Path, std::string_view Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  // Closing flushes the buffer, so a late write error is seen by the check below.
  Out.close();
  if (!Out) Fail(__FILE__, __LINE__, "cannot write a temporary file");
}

std::string ReadFileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) Fail(__FILE__, __LINE__, "cannot read a temporary file");
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

}  // namespace qelfuzz
