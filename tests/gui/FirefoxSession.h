// A running Firefox session as the open-window list reads it, written into a home folder.
#pragma once

#include <lz4.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/TempDir.h"

namespace qeltest {

// A Firefox profile under Home whose running session is the text Json.
inline void WriteFirefoxSessionText(const std::string& Home, const std::string& Json) {
  const std::string Firefox = Home + "/.mozilla/firefox";
  std::filesystem::create_directories(Firefox + "/p.default/sessionstore-backups");
  WriteFileBytes(Firefox + "/profiles.ini",
                 "[Profile0]\nName=default\nIsRelative=1\nPath=p.default\n");
  std::string Block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(Json.size()))), '\0');
  const int N = LZ4_compress_default(Json.data(), Block.data(), static_cast<int>(Json.size()),
                                     static_cast<int>(Block.size()));
  Block.resize(static_cast<size_t>(N));
  std::string File("mozLz40\0", 8);
  for (int I = 0; I < 4; ++I) File += static_cast<char>((Json.size() >> (8 * I)) & 0xFF);
  // Written beside and renamed over, as Firefox does: each session is another file.
  const std::string Target = Firefox + "/p.default/sessionstore-backups/recovery.jsonlz4";
  WriteFileBytes(Target + ".tmp", File + Block);
  std::filesystem::rename(Target + ".tmp", Target);
}

// The same with one tab per address (JSON text).
inline void WriteFirefoxSession(const std::string& Home, const std::vector<std::string>& Urls) {
  std::string Json = "{\"windows\":[{\"tabs\":[";
  for (size_t I = 0; I < Urls.size(); ++I)
    Json += std::string(I ? "," : "") + "{\"index\":1,\"entries\":[{\"url\":\"" + Urls[I] + "\"}]}";
  Json += "]}]}";
  WriteFirefoxSessionText(Home, Json);
}

}  // namespace qeltest
