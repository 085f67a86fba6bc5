// The giant style sheets of the sheet benchmarks, written to a file: case 0 a 1 GiB sheet (80 MiB
// of rules naming 1,000 pictures, then zero bytes), case 1 a 64 MiB sheet of 2.6 million different
// pictures, one a line, case 2 a 64 MiB sheet of rules naming 1,000 pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

inline void WriteGiantSheet(const std::filesystem::path& File, int Case) {
  std::ofstream Out(File, std::ios::binary);
  if (Case == 1) {
    std::string Block;
    for (int I = 0; I < 2600000; ++I) {
      Block += "u{b:url(" + std::to_string(I) + ".gif)}\n";
      if (Block.size() > (1u << 20)) {
        Out << Block;
        Block.clear();
      }
    }
    Out << Block;
    return;
  }
  std::string Block;
  for (int I = 0; Block.size() < (1u << 20); ++I)
    Block += ".r" + std::to_string(I) + "{background:url(img/p" + std::to_string(I % 1000) +
             ".gif) no-repeat;margin:0 auto}\n";
  for (int I = 0; I < (Case == 0 ? 80 : 64); ++I) Out << Block;
  Out.close();
  if (Case == 0) std::filesystem::resize_file(File, std::uintmax_t(1) << 30);
}
