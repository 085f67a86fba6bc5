// The URL download action: downloads one http or https address into a file.
//
// ExecuteTarget runs the transfer from the calling GUI thread's main context and waits in a
// nested loop of it, so every window stays live; progress reaches OnDownloadProgress on that
// thread. The file is written in the target's folder without a name
// (or, where the file system has none such, under a hidden temporary name) and gets its name only
// when complete: a failed or killed download leaves no partial file, and an existing file of that
// name stays as it was until it is replaced at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "HttpError.h"

namespace qelnet {
class TTransfer;
}

enum TURLDownloadStatus {
  dsBeginDownloadData,  // the first report of data
  dsDownloadingData,    // further reports while data arrives
  dsEndDownloadData,    // the file is complete
};

class TDownLoadURL;

// Progress and ProgressMax in bytes (ProgressMax 0 while the size is not known). Setting Cancel
// stops the download, which then fails.
using TDownloadProgressEvent =
    std::function<void(TDownLoadURL& Sender, uint64_t Progress, uint64_t ProgressMax,
                       TURLDownloadStatus StatusCode, const std::string& StatusText, bool& Cancel)>;

class TDownLoadURL {
 public:
  TDownLoadURL();
  // During a download (from a handler of the nested wait): cancels it; the waiting ExecuteTarget
  // then fails with a Cancelled error and touches nothing of this object.
  ~TDownLoadURL();
  TDownLoadURL(const TDownLoadURL&) = delete;
  TDownLoadURL& operator=(const TDownLoadURL&) = delete;

  std::string URL;
  std::string Filename;
  TDownloadProgressEvent OnDownloadProgress;
  // Set by a download that succeeded: the answer's Content-Type header (empty when it had none).
  std::string ContentType;
  // Set by every download that ran, also one that failed: the bytes of the body that were written
  // (into the file, or into the temporary file that a failure removes).
  uint64_t Received = 0;

  long ConnectTimeoutMs = 15000;  // to set up the connection (name lookup included)
  long StallTimeoutSec = 30;      // a transfer with no byte for this long gives up
  long TotalTimeoutMs = 0;        // a download not done within this long gives up (0: no limit)
  // A larger file is not written: a declared length above it fails before any byte, a body that
  // grows past it stops and fails.
  uint64_t MaxFileSize = uint64_t{2} << 30;
  // False: the hidden temporary name from the start, as where the file system refuses unnamed
  // files.
  bool UnnamedTemporary = true;
  long MaxRedirects = 10;
  std::string CaFile;  // certificates trusted besides the system's (empty: the system's only)

  // Downloads URL into Filename; returns when the file is complete, raises EHttpError when the
  // download fails (transfer, HTTP status of 400 or more, cancel, a file larger than MaxFileSize,
  // a file that cannot be written, a Filename holding a control character).
  // Progress reports come at most every 100 ms, and once at the end.
  void ExecuteTarget();
  bool Executing() const { return static_cast<bool>(FActive); }
  // Stops a running download (it fails with a Cancelled error).
  void Cancel();

 private:
  std::shared_ptr<qelnet::TTransfer> FActive;
};
