// One HTTP transfer over libcurl, driven from the calling (GUI) thread's own main context: the
// transfers of a context share one multi handle whose sockets and timer are sources of that
// context, and the caller waits in a nested loop of it. Internal to the platform layer: TIdHTTP
// and TDownLoadURL are built on it.
#pragma once

#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HttpError.h"
#include "ResponseHead.h"
#include "StallRule.h"

namespace qelnet {

struct TLoop;

// A cookie store shared by the transfers of one client, safe across threads.
class TCookieShare {
 public:
  TCookieShare();
  ~TCookieShare();
  TCookieShare(const TCookieShare&) = delete;
  TCookieShare& operator=(const TCookieShare&) = delete;
  void* Handle() const { return FShare; }

 private:
  void* FShare = nullptr;
  std::mutex FLocks[8];
  friend struct TShareLocks;
};

struct TTransferSettings {
  std::string Url;
  std::string UserAgent;
  std::vector<std::string> Headers;
  std::string CaFile;  // trusted in addition to the system's certificates when not empty
  long ConnectTimeoutMs = 15000;
  long StallTimeoutSec = 30;
  // The whole transfer, connection included, may last this long (0: no limit of its own).
  long TotalTimeoutMs = 0;
  // A body may hold at most this many bytes (0: no limit): a declared length above it is refused
  // before any byte comes, a body that grows past it stops the transfer.
  uint64_t MaxBodyBytes = 0;
  long MaxRedirects = 10;  // 0: redirects are not followed
  bool NoProxy = false;    // true: the environment's proxy settings are ignored
  bool Cookies = false;    // a cookie engine for this transfer (with Share: the client's store)
  std::shared_ptr<TCookieShare> Share;
};

struct TOutcome {
  bool Ok = false;
  THttpFailure Kind = THttpFailure::Transfer;
  std::string Message;
  long Status = 0;
};

class TTransfer : public std::enable_shared_from_this<TTransfer> {
 public:
  explicit TTransfer(TTransferSettings Settings);
  virtual ~TTransfer();
  TTransfer(const TTransfer&) = delete;
  TTransfer& operator=(const TTransfer&) = delete;

  // Starts the transfer and runs the calling thread's main context until it has ended. Events of
  // every window are handled meanwhile.
  static void Run(const std::shared_ptr<TTransfer>& T);

  // Any thread: stops the transfer as soon as possible.
  void Cancel();
  bool Cancelled() const { return FCancel.load(); }

  // Thread of the waiting call only. OnProgress gets the newest byte counts (total 0 when not
  // known), at most once every ProgressInterval; it is not called after the end.
  std::function<void(uint64_t Now, uint64_t Total)> OnProgress;
  bool WantsProgress = false;
  // Set when the owning object is destroyed during the wait: the waiting call must not touch it.
  bool Detached = false;

  // Valid after Run.
  const TOutcome& Outcome() const { return FOutcome; }
  long ResponseCode() const { return FResponseCode; }
  const std::string& ContentType() const { return FContentType; }
  uint64_t Received() const { return FReceived.load(); }
  uint64_t Total() const { return FTotal.load(); }

  static constexpr std::chrono::milliseconds ProgressInterval{100};

 protected:
  // A piece of the body (from within libcurl: must not run the main loop); false stops the
  // transfer with a write error.
  virtual bool Write(const char* Data, size_t Size) = 0;
  // Once the transfer is under way, its request sent where a kept connection allows (not from
  // within libcurl; the body may have begun already): false fails the transfer with a write
  // error.
  virtual bool Started() { return true; }
  // After the transfer (not from within libcurl): may finish or discard what was written and amend
  // the outcome.
  virtual void Complete(TOutcome& Outcome) = 0;

  const TTransferSettings& Settings() const { return FSettings; }

 private:
  friend struct TLoop;
  enum class TPost { Progress };
  // How the transfer ended.
  enum class TStop { Finished, Cancelled, Stalled, Trickled, Overtime, Failed };
  // A new easy handle with this transfer's options, added to the loop's multi handle; false when
  // that fails.
  bool Start();
  // This transfer's options on its easy handle.
  void Setup();
  // Asks the stall rule and stops the transfer or looks again when the rule says.
  void CheckStall();
  // Takes the easy handle out of the multi handle, concludes and completes the transfer (Code:
  // libcurl's result when it ran to its end). Not from within libcurl.
  void End(TStop Stop, int Code);
  // The outcome of a transfer that stopped that way.
  TOutcome Conclude(TStop Stop, int Code);
  // Hands the outcome to Complete, ends the wait and leaves the registry.
  void Finish(TOutcome Outcome);
  bool OnXfer(uint64_t DlTotal, uint64_t DlNow);
  void Post(TPost What, unsigned DelayMs = 0);
  // Acknowledges what the connections have received at once.
  void AckNow();
  void Deliver(TPost What);

  TTransferSettings FSettings;
  GMainContext* FContext = nullptr;
  TLoop* FLoop = nullptr;
  std::atomic<bool> FCancel{false};
  void* FEasy = nullptr;     // while the transfer runs
  void* FHeaders = nullptr;  // the header list of the easy handle
  char FErrorText[256] = "";
  GSource* FStallSource = nullptr;
  std::atomic<uint64_t> FReceived{0};
  std::atomic<uint64_t> FTotal{0};
  bool FProgressPending = false;
  uint64_t FPostedNow = 0;
  // When the transfer gives up for want of data; set when it starts.
  TStallRule FStall{{}, {}, {}};
  bool FTooLarge = false;  // the body passed MaxBodyBytes
  TResponseHead FHead;     // the header lines so far
  bool FEnded = false;
  bool FDelivered = false;
  std::chrono::steady_clock::time_point FLastDelivery;
  TOutcome FOutcome;
  long FResponseCode = 0;
  std::string FContentType;
};

// True for an address with the http or https scheme (letters A-Z in any case).
bool IsHttpAddress(const std::string& Url);
// The address with spaces, control characters and bytes from 0x80 percent-encoded after the
// host part, as browsers send them; everything else stays as it is.
std::string EscapeForRequest(const std::string& Url);

}  // namespace qelnet
