#include "HttpFetcher.h"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "HttpError.h"
#include "TDownLoadURL.h"
#include "TextCharset.h"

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
  TDownLoadURL Downloader;
  Downloader.URL = Url;
  Downloader.Filename = FileName;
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
