#include "HttpFetcher.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "DownloadNames.h"
#include "HttpError.h"
#include "TDownLoadURL.h"
#include "TOwned.h"
#include "TextCharset.h"

namespace {

// Runs Job on a thread of its own while this thread turns its main loop, and returns once Job is
// done; runs it here when no thread can start. Job must not throw.
void RunWhileTheLoopTurns(const std::function<void()>& Job) {
  GMainContext* const Context = g_main_context_ref_thread_default();
  std::atomic<bool> Done{false};
  try {
    std::thread Worker([&] {
      Job();
      Done = true;
      g_main_context_wakeup(Context);
    });
    while (!Done) g_main_context_iteration(Context, TRUE);
    Worker.join();
  } catch (const std::system_error& E) {
    g_warning("no thread for a file operation, run here: %s", E.what());
    Job();
  }
  g_main_context_unref(Context);
}

// A download into a file that may replace another: the transfer writes a free hidden name of the
// target's folder, and that complete file is then renamed over the target on a worker while the
// loop turns. A rename over an existing file is slow on the calling thread: the file system
// writes the new file's data out first and frees the old file's blocks (a second each for
// 1 GiB). What ends on disk is the same: the target replaced at once by the whole file, or kept
// when the transfer fails.
class TReplacement {
 public:
  // Names that the downloader refuses are handed to it as they stand.
  explicit TReplacement(const std::string& FileName) : FTarget(FileName) {
    const size_t Slash = FileName.rfind('/');
    if (Slash == std::string::npos || Slash + 1 == FileName.size() ||
        HoldsControlCharacter(FileName))
      return;
    FFolder = FileName.substr(0, Slash == 0 ? 1 : Slash);
    FName = FileName.substr(Slash + 1);
    if (FName == "." || FName == "..") return;
    FDirFd.Reset(::open(FFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!FDirFd) return;
    for (int Try = 0; Try < 100; ++Try) {
      std::string Temp = PartialDownloadName(FName, RandomSuffix());
      if (::faccessat(FDirFd.Get(), Temp.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0 &&
          errno == ENOENT) {
        FTemp = std::move(Temp);
        return;
      }
    }
  }

  // What the downloader writes.
  std::string DownloadName() const {
    if (FTemp.empty()) return FTarget;
    return (FFolder == "/" ? FFolder : FFolder + "/") + FTemp;
  }

  // After a download that succeeded: the file takes the target's place. Throws EHttpError when it
  // cannot (the downloaded file is then removed).
  void PutInPlace() {
    if (FTemp.empty()) return;
    int Error = 0;
    RunWhileTheLoopTurns([&]() noexcept {
      if (::renameat(FDirFd.Get(), FTemp.c_str(), FDirFd.Get(), FName.c_str()) == 0) return;
      Error = errno;
      if (::unlinkat(FDirFd.Get(), FTemp.c_str(), 0) != 0)
        g_debug("%s/%s not removed: %s", FFolder.c_str(), FTemp.c_str(), std::strerror(errno));
    });
    if (Error) throw EHttpError(THttpFailure::File, FTarget + ": " + std::strerror(Error));
  }

 private:
  const std::string FTarget;
  std::string FFolder, FName, FTemp;
  TFd FDirFd;  // the target's folder
};

}  // namespace

THttpFetcher::THttpFetcher(TIdHTTP& Http, const TFetchLimits& Limits, std::function<bool()> Left)
    : FHttp(Http),
      FLimits(Limits),
      FLeft(std::move(Left)),
      FBytesLeft(Limits.BudgetBytes),
      FTimeLeft(std::chrono::milliseconds(std::max(0L, Limits.BudgetMs))) {}

std::string THttpFetcher::FetchFrameHtml(const std::string& Url) {
  RefuseWhenLeft(Url);
  std::string ContentType;
  FHttp.TotalTimeoutMs = TimeFor(Url);
  const auto Start = TClock::now();
  std::string Body;
  try {
    Body = FHttp.Get(Url, ContentType);
  } catch (const EHttpError& E) {
    FTimeLeft -= TClock::now() - Start;
    if (E.Kind() != THttpFailure::Cancelled)
      g_debug("%s: the frame document is not fetched: %s", Url.c_str(), E.what());
    throw;
  } catch (const std::exception& E) {
    FTimeLeft -= TClock::now() - Start;
    g_debug("%s: the frame document is not fetched: %s", Url.c_str(), E.what());
    throw;
  } catch (...) {
    FTimeLeft -= TClock::now() - Start;
    g_warning("%s: the frame document is not fetched", Url.c_str());
    throw;
  }
  FTimeLeft -= TClock::now() - Start;
  return ToUtf8FromDeclaredCharset(Body, ContentType);
}

std::string THttpFetcher::DownloadFile(const std::string& Url, const std::string& FileName) {
  RefuseWhenLeft(Url);
  TReplacement Replacement(FileName);
  TDownLoadURL Downloader;
  Downloader.URL = Url;
  Downloader.Filename = Replacement.DownloadName();
  Downloader.TotalTimeoutMs = TimeFor(Url);
  if (FBytesOver || FBytesLeft == 0) {
    g_debug("%s: not fetched, the extraction has written its %llu bytes", Url.c_str(),
            static_cast<unsigned long long>(FLimits.BudgetBytes));
    throw EHttpError(THttpFailure::TooLarge, Url + ": the extraction's bytes are spent");
  }
  // Limited by what is left when that is less than the limit of one file.
  const bool ByBudget = FBytesLeft < Downloader.MaxFileSize;
  if (ByBudget) Downloader.MaxFileSize = FBytesLeft;
  const auto Start = TClock::now();
  try {
    Downloader.ExecuteTarget();
  } catch (const EHttpError& E) {
    Spend(Downloader.Received, TClock::now() - Start);
    // A sheet that does not fit into what is left: the budget is over, whatever follows.
    if (ByBudget && E.Kind() == THttpFailure::TooLarge) FBytesOver = true;
    throw;
  } catch (...) {
    Spend(Downloader.Received, TClock::now() - Start);
    throw;
  }
  Spend(Downloader.Received, TClock::now() - Start);
  Replacement.PutInPlace();
  return Downloader.ContentType;
}

bool THttpFetcher::Ending() {
  return TransfersEnded() || FLeft();
}

// A run that the user has left fetches nothing more.
void THttpFetcher::RefuseWhenLeft(const std::string& Url) const {
  if (!FLeft()) return;
  g_debug("%s: not fetched, the run was left", Url.c_str());
  throw EHttpError(THttpFailure::Cancelled, Url + ": the run was left");
}

// The whole-time limit of the next fetch: the limit of one fetch, or what is left of the budget
// when that is less. Throws when nothing is left: the fetch fails without a request.
long THttpFetcher::TimeFor(const std::string& Url) const {
  if (FTimeLeft <= TClock::duration::zero()) {
    g_debug("%s: not fetched, the extraction has spent its %ld ms of fetching", Url.c_str(),
            FLimits.BudgetMs);
    throw EHttpError(THttpFailure::Timeout, Url + ": the extraction's fetching time is spent");
  }
  // Rounded up, so that a fetch cut at this limit spends all that was left.
  long Ms = static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(FTimeLeft).count());
  if (FLimits.FetchLimitMs > 0) Ms = std::min(Ms, FLimits.FetchLimitMs);
  return Ms;
}

void THttpFetcher::Spend(uint64_t Bytes, TClock::duration Took) {
  FBytesLeft -= std::min(Bytes, FBytesLeft);
  FTimeLeft -= Took;
}
