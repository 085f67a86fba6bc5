// Reading a whole file and reading a descriptor through interruptions. GTK-free.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <limits>
#include <string>

// read(2) tried again while a signal interrupts it.
ssize_t ReadRetrying(int Fd, void* Buffer, std::size_t Size);

struct TFileRead {
  enum TStatus {
    Read,        // Data holds the whole file
    Missing,     // no such file
    CannotOpen,  // it exists but cannot be opened (Err)
    NotRegular,  // a folder, a device, a pipe, or its kind cannot be read
    TooLarge,    // larger than the limit, when opened or while read
    CannotRead,  // a read failed (Err)
  };
  TStatus Status = Missing;
  int Err = 0;  // errno of CannotOpen and CannotRead
  std::string Data;
};

// The whole of the regular file FileName, of at most MaxSize bytes. Opened without blocking, so a
// pipe in its place is refused rather than waited on.
TFileRead ReadWholeFile(const std::string& FileName,
                        std::size_t MaxSize = std::numeric_limits<std::size_t>::max());
