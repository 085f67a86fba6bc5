/*
 * Judges a transfer from the times and byte counts its caller hands in, reading no clock itself.
 * The total limit is checked first, so a transfer past both limits is Overtime.
 */
#include "StallRule.h"

#include <algorithm>

namespace qelnet {

namespace {

// Rounded up, so that 0.4 ms left gives a wait of 1 ms and not 0.
std::chrono::milliseconds CeilMs(TStallRule::TClock::duration D) {
  return std::chrono::ceil<std::chrono::milliseconds>(D);
}

}  // namespace

TStallRule::TStallRule(std::chrono::milliseconds StallLimit, std::chrono::milliseconds TotalLimit,
                       TClock::time_point Started)
    : FStallLimit(StallLimit), FTotalLimit(TotalLimit), FStarted(Started) {}

void TStallRule::Received(TClock::time_point Now, uint64_t Bytes) {
  FBytes += Bytes;
  FLastByte = Now;
  FAnyByte = true;
}

TStallRule::TCheck TStallRule::Check(TClock::time_point Now) {
  TCheck C;
  C.Wait = LongestWait;
  if (FTotalLimit.count() > 0) {
    const auto Left = FTotalLimit - (Now - FStarted);
    if (Left <= TClock::duration::zero()) return {TVerdict::Overtime, {}};
    C.Wait = std::min(C.Wait, CeilMs(Left));
  }
  if (FStallLimit.count() > 0) {
    const auto Left = FStallLimit - (Now - (FAnyByte ? FLastByte : FStarted));
    if (Left <= TClock::duration::zero()) return {TVerdict::Stalled, {}};
    if (FAnyByte && !FWindowed) {
      FWindowed = true;
      FWindowStart = Now;
      // Zero rather than FBytes, so bytes that came before this check count towards the first
      // window.
      FWindowBytes = 0;
    } else if (FWindowed && Now - FWindowStart >= 2 * FStallLimit) {
      // With a stall limit of 10 s this is reached 20 s or more after the window opened: 1023
      // bytes are a trickle, 1024 open a new window.
      if (FBytes - FWindowBytes < TrickleBytes) return {TVerdict::Trickled, {}};
      FWindowStart = Now;
      FWindowBytes = FBytes;
    }
    C.Wait = std::min(C.Wait, CeilMs(Left));
  }
  return C;
}

}  // namespace qelnet
