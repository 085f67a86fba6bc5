// Follows the header lines that libcurl hands over for a transfer (those of redirects and of 1xx
// interim answers included) and tells whether the head of the final answer has ended with its
// blank line. libcurl takes an answer closed inside its head for a complete, empty one.
#pragma once

#include <cstddef>

namespace qelnet {

class TResponseHead {
 public:
  // One header line as libcurl gives it, line end included.
  void Line(const char* Data, size_t Size);
  // The head of an answer other than 1xx has ended, and no new head has begun since.
  bool Ended() const { return FEnded; }
  // The status of the head begun last; 0 before any.
  int Status() const { return FStatus; }

 private:
  bool FInHead = false;
  bool FEnded = false;
  int FStatus = 0;
};

}  // namespace qelnet
