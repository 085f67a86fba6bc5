// The network as the collectors reach it: frame documents over TIdHTTP, files over TDownLoadURL.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "Collectors.h"
#include "TIdHTTP.h"

// The bounds of one extraction's own fetches.
struct TFetchLimits {
  long FetchLimitMs = 60000;                 // one fetch's whole time (0 or less: no limit)
  uint64_t BudgetBytes = uint64_t{2} << 30;  // bytes written into the resource folder
  long BudgetMs = 120000;                    // time spent fetching, over all fetches
};

// One fetcher serves one run and holds that run's budget: the bytes written into the resource
// folder and the time spent fetching, over all its sheets and frames. A run that Left() says is
// left fetches nothing more. Keeps a reference to Http: it must outlive the fetcher.
class THttpFetcher : public TFetcher {
 public:
  THttpFetcher(TIdHTTP& Http, const TFetchLimits& Limits, std::function<bool()> Left);

  std::string FetchFrameHtml(const std::string& Url) override;
  std::string DownloadFile(const std::string& Url, const std::string& FileName) override;
  // The program ends (TransfersEnded) or the run is left.
  bool Ending() override;

 private:
  using TClock = std::chrono::steady_clock;

  void RefuseWhenLeft(const std::string& Url) const;
  long TimeFor(const std::string& Url) const;
  void Spend(uint64_t Bytes, TClock::duration Took);

  TIdHTTP& FHttp;
  const TFetchLimits FLimits;
  const std::function<bool()> FLeft;
  uint64_t FBytesLeft;
  bool FBytesOver = false;
  TClock::duration FTimeLeft;
};
