// The error that the HTTP client and the URL downloader raise.
#pragma once

#include <stdexcept>
#include <string>

enum class THttpFailure {
  Transfer,    // connection refused, reset or cut short, a bad answer, a TLS failure
  Timeout,     // no connection within the connect limit, or a stalled transfer
  HttpStatus,  // the server answered with a status of 400 or more
  Scheme,      // not an http or https address (also as a redirect target)
  Redirects,   // more redirects than allowed
  TooLarge,    // a body beyond the client's size limit
  File,        // the target file cannot be created, written or put in place
  Cancelled,   // cancelled by the handler, by the owner's destruction or by CancelAllTransfers
  Busy,        // the object is already running a transfer
};

class EHttpError : public std::runtime_error {
 public:
  EHttpError(THttpFailure Kind, const std::string& Message, long StatusCode = 0)
      : std::runtime_error(Message), FKind(Kind), FStatusCode(StatusCode) {}
  THttpFailure Kind() const noexcept { return FKind; }
  // The HTTP status of the last answer, 0 when none came.
  long StatusCode() const noexcept { return FStatusCode; }

 private:
  THttpFailure FKind;
  long FStatusCode;
};

// Cancels every transfer that runs in the program (for example when it quits); each waiting call
// returns soon after with a Cancelled error.
void CancelAllTransfers();
// The program ends: cancels every running transfer, as CancelAllTransfers does, and refuses every
// later one (it fails at once with a Cancelled error, without a request) for the rest of the run.
void EndAllTransfers();
// True once EndAllTransfers has been called.
bool TransfersEnded();
