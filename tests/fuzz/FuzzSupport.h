// Shared by the fuzz targets: splitting an input into parts, failing a property, a private
// temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace qelfuzz {

// The input cut at its first Count - 1 NUL bytes; the last part keeps the rest (NULs included).
// Missing parts are empty.
inline std::vector<std::string> SplitInput(const uint8_t* Data, size_t Size, size_t Count) {
  std::vector<std::string> Parts;
  std::string_view Rest(reinterpret_cast<const char*>(Data), Size);
  while (Parts.size() + 1 < Count) {
    const size_t Nul = Rest.find('\0');
    if (Nul == std::string_view::npos) break;
    Parts.emplace_back(Rest.substr(0, Nul));
    Rest.remove_prefix(Nul + 1);
  }
  Parts.emplace_back(Rest);
  Parts.resize(Count);
  return Parts;
}

[[noreturn]] inline void Fail(const char* File, int Line, const char* What) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", File, Line, What);
  std::abort();
}

// The folder the targets' files go to, created on first use and removed at exit. Under
// /dev/shm when there is one, so the settings file's flushes cost nothing.
const std::string& TempFolder();

// Writes Bytes to Path (replacing it); aborts when the file cannot be written.
void WriteFileBytes(const std::string& Path, std::string_view Bytes);
std::string ReadFileBytes(const std::string& Path);

}  // namespace qelfuzz

#define FUZZ_CHECK(Cond)                                     \
  do {                                                       \
    if (!(Cond)) ::qelfuzz::Fail(__FILE__, __LINE__, #Cond); \
  } while (0)
