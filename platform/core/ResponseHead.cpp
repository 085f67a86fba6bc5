#include "ResponseHead.h"

#include <cstring>

namespace qelnet {

namespace {

// The three-digit status of a status line ("HTTP/1.1 200 OK", "HTTP/2 404"); 0 when it holds none.
int StatusOf(const char* Data, size_t Size) {
  size_t I = 5;
  while (I < Size && Data[I] != ' ') ++I;
  while (I < Size && Data[I] == ' ') ++I;
  int Status = 0;
  for (int Digits = 0; Digits < 3; ++Digits, ++I) {
    if (I >= Size || Data[I] < '0' || Data[I] > '9') return 0;
    Status = Status * 10 + (Data[I] - '0');
  }
  return Status;
}

}  // namespace

void TResponseHead::Line(const char* Data, size_t Size) {
  if (!FInHead) {
    // Lines after an ended head are trailers of a chunked body, which begin no answer.
    if (Size >= 5 && std::memcmp(Data, "HTTP/", 5) == 0) {
      FInHead = true;
      FEnded = false;
      FStatus = StatusOf(Data, Size);
    }
    return;
  }
  const bool Blank =
      (Size == 2 && Data[0] == '\r' && Data[1] == '\n') || (Size == 1 && Data[0] == '\n');
  if (!Blank) return;
  FInHead = false;
  // An interim answer (100 Continue, 103 Early Hints) is followed by the real one.
  FEnded = FStatus >= 200;
}

}  // namespace qelnet
