// Answers that end before they are whole, as a raw server on 127.0.0.1 sends them: closed in an
// orderly way (FIN) or reset, inside the status line, inside the head, before the head's blank
// line, or inside the body. libcurl takes several of the clean closes for whole, empty answers.
#pragma once

#include <sys/socket.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "NetTestSupport.h"

namespace qeltest {

struct TCutAnswer {
  const char* Name;
  std::string Bytes;  // everything the server sends
  bool Reset;         // a reset after the bytes, else an orderly close
};

inline void PrintTo(const TCutAnswer& C, std::ostream* Os) {
  *Os << C.Name;
}

inline const std::vector<TCutAnswer>& CutAnswers() {
  static const std::vector<TCutAnswer> Cases = {
      {"InTheStatusLine", "HTTP/1.1 20", false},
      {"AfterTheStatusLine", "HTTP/1.1 200 OK\r\n", false},
      {"InsideAHeaderLine", "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Le", false},
      {"BeforeTheBlankLine", "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 0\r\n",
       false},
      {"AfterAnInterimAnswer",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Le",
       false},
      {"ShortOfTheDeclaredLength",
       "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 100\r\n\r\n0123456789",
       false},
      {"ChunkedWithoutItsLastChunk",
       "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nTransfer-Encoding: chunked\r\n\r\n"
       "a\r\n0123456789\r\n",
       false},
      {"ChunkedInsideItsLastChunk",
       "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nTransfer-Encoding: chunked\r\n\r\n"
       "a\r\n0123456789\r\n0\r\n",
       false},
      {"ResetInsideTheHead", "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Le", true},
      {"ResetInTheBody",
       "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 100\r\n\r\n0123456789", true},
  };
  return Cases;
}

// A whole answer with an empty body: a real empty file.
inline const std::string WholeEmptyAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 0\r\n\r\n";

// Sends the bytes of Cut, then closes or resets.
inline void SendCut(const TCutAnswer& Cut, int Fd) {
  TRawServer::SendAll(Fd, Cut.Bytes);
  if (Cut.Reset) {
    linger L{1, 0};
    setsockopt(Fd, SOL_SOCKET, SO_LINGER, &L, sizeof L);
  } else {
    shutdown(Fd, SHUT_WR);
  }
}

// A raw server that cuts every answer as Cut says.
inline std::unique_ptr<TRawServer> CutServer(const TCutAnswer& Cut) {
  return std::make_unique<TRawServer>([Cut](TRawServer&, int Fd) { SendCut(Cut, Fd); });
}

}  // namespace qeltest
