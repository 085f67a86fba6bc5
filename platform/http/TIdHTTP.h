// The HTTP client component: one GET request per call, the body returned as bytes.
//
// Get runs the request from the calling GUI thread's main context and waits in a nested loop of
// it, so every window stays live. Cookies that answers set are kept for the life
// of the object and sent back with its later requests. https is verified against the system's
// certificates (and CaFile).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "HttpError.h"

namespace qelnet {
class TTransfer;
class TCookieShare;
}  // namespace qelnet

struct TIdHTTPRequest {
  std::string Accept = "text/html, */*";
  std::string ContentType = "text/html";
  std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
};

struct TIdHTTPResponse {
  long ResponseCode = 0;    // of the last answer, 0 when none came
  std::string ContentType;  // its Content-Type header, empty when it had none
};

class TIdHTTP {
 public:
  TIdHTTP();
  // During a request (from a handler of the nested wait): cancels it; the waiting Get then fails
  // with a Cancelled error and touches nothing of this object.
  ~TIdHTTP();
  TIdHTTP(const TIdHTTP&) = delete;
  TIdHTTP& operator=(const TIdHTTP&) = delete;

  // The body of the answer, byte for byte; raises EHttpError when the request fails (also for an
  // HTTP status of 400 or more, an address that is not http or https, a body beyond MaxBodySize).
  std::string Get(const std::string& Address);
  // The same, with the answer's Content-Type header.
  std::string Get(const std::string& Address, std::string& ContentType);

  TIdHTTPRequest Request;
  const TIdHTTPResponse& Response() const { return FResponse; }
  long ResponseCode() const { return FResponse.ResponseCode; }

  bool AllowCookies = true;
  bool HandleRedirects = true;
  long RedirectMaximum = 10;
  long ConnectTimeoutMs = 15000;   // to set up the connection (name lookup included)
  long StallTimeoutSec = 30;       // a transfer with no byte for this long gives up
  long TotalTimeoutMs = 0;         // a request not done within this long gives up (0: no limit)
  size_t MaxBodySize = 64u << 20;  // a declared length above it is refused before the body
  std::string CaFile;  // certificates trusted besides the system's (empty: the system's only)

 private:
  std::shared_ptr<qelnet::TCookieShare> FCookies;
  std::vector<qelnet::TTransfer*> FActive;
  TIdHTTPResponse FResponse;
};
