/*
 * Reads a regular file into memory through one descriptor, so the checks of its kind and size
 * apply to the very file that is then read. The size found at the start refuses early and reserves
 * space; the limit is enforced again on each chunk.
 */
#include "FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "TOwned.h"

ssize_t ReadRetrying(int Fd, void* Buffer, std::size_t Size) {
  for (;;) {
    const ssize_t Got = read(Fd, Buffer, Size);
    if (Got >= 0 || errno != EINTR) return Got;
  }
}

TFileRead ReadWholeFile(const std::string& FileName, std::size_t MaxSize) {
  TFileRead R;
  const TFd File(open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!File) {
    R.Err = errno;
    R.Status = R.Err == ENOENT ? TFileRead::Missing : TFileRead::CannotOpen;
    return R;
  }
  struct stat St;
  if (fstat(File.Get(), &St) != 0 || !S_ISREG(St.st_mode)) {
    R.Status = TFileRead::NotRegular;
    return R;
  }
  if (static_cast<std::uint64_t>(St.st_size) > MaxSize) {
    R.Status = TFileRead::TooLarge;
    return R;
  }
  R.Data.reserve(static_cast<std::size_t>(St.st_size));
  char Buf[65536];
  for (;;) {
    const ssize_t N = ReadRetrying(File.Get(), Buf, sizeof Buf);
    if (N < 0) {
      R.Err = errno;
      R.Status = TFileRead::CannotRead;
      R.Data.clear();
      return R;
    }
    if (N == 0) break;
    // The file may have grown since fstat. Data never exceeds MaxSize, so the subtraction cannot
    // wrap: with MaxSize 10 and 8 bytes held, a chunk of 3 is refused.
    if (static_cast<std::size_t>(N) > MaxSize - R.Data.size()) {
      R.Status = TFileRead::TooLarge;
      R.Data.clear();
      return R;
    }
    R.Data.append(Buf, static_cast<std::size_t>(N));
  }
  R.Status = TFileRead::Read;
  return R;
}
