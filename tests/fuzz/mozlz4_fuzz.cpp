// The Firefox session file reader. The first byte picks the mode:
//   even: the rest is the file as it is on disk;
//   odd:  the second byte a change of the declared size (signed), the rest the session text,
//         packed into a well-formed file (header, size, one LZ4 block) that must read back.
// Whatever the file gives goes on to the session store reader.
#include <lz4.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "OpenWindowSources.h"
#include "Utf8.h"

namespace {

std::string Pack(const std::string& Text, uint32_t Declared) {
  std::string Block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(Text.size()))), '\0');
  const int N = LZ4_compress_default(Text.data(), Block.data(), static_cast<int>(Text.size()),
                                     static_cast<int>(Block.size()));
  FUZZ_CHECK(N > 0);
  Block.resize(static_cast<size_t>(N));
  std::string R("mozLz40\0", 8);
  for (int I = 0; I < 4; ++I) R += static_cast<char>((Declared >> (8 * I)) & 0xFF);
  return R + Block;
}

uint32_t DeclaredSize(const std::string& File) {
  const auto* P = reinterpret_cast<const unsigned char*>(File.data()) + 8;
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const std::string Path = qelfuzz::TempFolder() + "/recovery.jsonlz4";
  std::optional<std::string> Text;
  if ((Data[0] & 1) == 0) {
    const std::string File(reinterpret_cast<const char*>(Data) + 1, Size - 1);
    qelfuzz::WriteFileBytes(Path, File);
    Text = ReadMozLz4File(Path);
    if (Text) {
      FUZZ_CHECK(File.size() >= 12 && std::memcmp(File.data(), "mozLz40\0", 8) == 0);
      FUZZ_CHECK(Text->size() <= DeclaredSize(File));
    }
  } else {
    const int Delta = Size > 1 ? static_cast<int8_t>(Data[1]) : 0;
    const std::string Original(reinterpret_cast<const char*>(Data) + 2 * (Size > 1),
                               Size - 1 - (Size > 1));
    const int64_t Declared = static_cast<int64_t>(Original.size()) + Delta;
    if (Declared < 0) return 0;
    qelfuzz::WriteFileBytes(Path, Pack(Original, static_cast<uint32_t>(Declared)));
    Text = ReadMozLz4File(Path);
    // Room for the text reads it back whole; too little room is a corrupt file.
    if (Delta >= 0) {
      FUZZ_CHECK(Text && *Text == Original);
    } else {
      FUZZ_CHECK(!Text);
    }
  }
  if (Text)
    for (const std::string& Url : SessionStoreLocations(*Text))
      FUZZ_CHECK(qelfuzz::IsValidUtf8(Url));
  return 0;
}
