// Downloads one address into one file with TDownLoadURL, for tests that end the process during
// the download. Arguments: the address, the file, "unnamed" or "hidden" (the temporary file's
// kind). Writes "data" on stdout once bytes have arrived, then "done" or "failed".
#include <cstdio>
#include <cstring>

#include "TDownLoadURL.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  TDownLoadURL D;
  D.URL = argv[1];
  D.Filename = argv[2];
  D.UnnamedTemporary = std::strcmp(argv[3], "hidden") != 0;
  bool Said = false;
  D.OnDownloadProgress = [&](TDownLoadURL&, uint64_t Progress, uint64_t, TURLDownloadStatus,
                             const std::string&, bool&) {
    if (Said || Progress == 0) return;
    Said = true;
    std::fputs("data\n", stdout);
    std::fflush(stdout);
  };
  try {
    D.ExecuteTarget();
    std::puts("done");
  } catch (const std::exception& E) {
    std::printf("failed: %s\n", E.what());
  }
  return 0;
}
