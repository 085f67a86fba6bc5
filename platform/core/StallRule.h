// When a transfer gives up for want of data: no byte for the stall time (from the start as after
// the last byte), a trickle (fewer than TrickleBytes over two stall periods), or the whole time
// limit passed. Timed here rather than by libcurl's low-speed check, whose speed average both
// lets a stall run on and gives up on steady answers that come in bursts.
#pragma once

#include <chrono>
#include <cstdint>

namespace qelnet {

class TStallRule {
 public:
  using TClock = std::chrono::steady_clock;
  enum class TVerdict { Go, Stalled, Trickled, Overtime };
  struct TCheck {
    TVerdict Verdict = TVerdict::Go;
    // How long the transfer may wait for data before the rule must be asked again.
    std::chrono::milliseconds Wait{0};
  };

  static constexpr uint64_t TrickleBytes = 1024;
  static constexpr std::chrono::milliseconds LongestWait{1000};

  // StallLimit or TotalLimit of 0: that limit does not apply.
  TStallRule(std::chrono::milliseconds StallLimit, std::chrono::milliseconds TotalLimit,
             TClock::time_point Started);

  // Bytes (of a head or a body) have come at Now.
  void Received(TClock::time_point Now, uint64_t Bytes);
  // Asked at Now: go on (and wait at most Wait for data), or give up.
  TCheck Check(TClock::time_point Now);

  std::chrono::milliseconds StallLimit() const { return FStallLimit; }
  std::chrono::milliseconds TotalLimit() const { return FTotalLimit; }

 private:
  std::chrono::milliseconds FStallLimit;
  std::chrono::milliseconds FTotalLimit;
  TClock::time_point FStarted;
  TClock::time_point FLastByte;
  bool FAnyByte = false;
  uint64_t FBytes = 0;
  // The trickle window: opened at the first check after the first byte.
  bool FWindowed = false;
  TClock::time_point FWindowStart;
  uint64_t FWindowBytes = 0;
};

}  // namespace qelnet
