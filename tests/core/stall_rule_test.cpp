#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

#include "StallRule.h"

namespace {

using qelnet::TStallRule;
using TVerdict = TStallRule::TVerdict;
using std::chrono::milliseconds;

struct TArrival {
  int AtMs;
  uint64_t Bytes;
};

// Bytes every PeriodMs from FirstMs to LastMs.
std::vector<TArrival> Every(int FirstMs, int PeriodMs, int LastMs, uint64_t Bytes) {
  std::vector<TArrival> A;
  for (int T = FirstMs; T <= LastMs; T += PeriodMs) A.push_back({T, Bytes});
  return A;
}

struct TStallCase {
  const char* Name;
  int StallMs;
  int TotalMs;
  std::vector<TArrival> Arrivals;
  int EndMs;         // the transfer ends here when the rule has not given up
  TVerdict Verdict;  // Go: never given up
  int GivesUpAtMs;   // when it gives up (checked to the tick)
};

void PrintTo(const TStallCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class StallRuleTest : public testing::TestWithParam<TStallCase> {};

// The transfer's loop, ticked every 10 ms: the bytes of a tick arrive, then the rule is asked.
// The rule's wait must never pass the moment at which it gives up.
TEST_P(StallRuleTest, GivesUpExactlyWhenTheRuleSays) {
  const TStallCase& C = GetParam();
  const auto Start = TStallRule::TClock::time_point{} + std::chrono::hours(1);
  TStallRule Rule(milliseconds(C.StallMs), milliseconds(C.TotalMs), Start);
  size_t Next = 0;
  TVerdict Verdict = TVerdict::Go;
  int At = 0;
  int WaitEndsMs = 0;
  for (At = 0; At <= C.EndMs; At += 10) {
    const auto Now = Start + milliseconds(At);
    while (Next < C.Arrivals.size() && C.Arrivals[Next].AtMs <= At)
      Rule.Received(Now, C.Arrivals[Next++].Bytes);
    const TStallRule::TCheck Check = Rule.Check(Now);
    Verdict = Check.Verdict;
    if (Verdict != TVerdict::Go) break;
    EXPECT_GT(Check.Wait.count(), 0) << "at " << At << " ms";
    EXPECT_LE(Check.Wait, TStallRule::LongestWait);
    WaitEndsMs = At + static_cast<int>(Check.Wait.count());
  }
  EXPECT_EQ(Verdict, C.Verdict);
  if (C.Verdict != TVerdict::Go) {
    EXPECT_EQ(At, C.GivesUpAtMs);
    // A loop that slept the whole wait after the previous tick was back in time.
    if (C.Verdict != TVerdict::Trickled) {
      EXPECT_LE(WaitEndsMs, C.GivesUpAtMs + 10);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StallRuleTest,
    testing::Values(
        TStallCase{"NoByteFromTheStart", 1000, 0, {}, 5000, TVerdict::Stalled, 1000},
        TStallCase{"NoByteForTheStallTimeAfterTheLast",
                   1000,
                   0,
                   {{200, 4096}, {700, 4096}},
                   5000,
                   TVerdict::Stalled,
                   1700},
        TStallCase{"AByteJustInTimeKeepsItGoing",
                   1000,
                   0,
                   {{990, 2048}, {1980, 2048}},
                   2500,
                   TVerdict::Go,
                   0},
        TStallCase{"AHeadAloneCountsAsData", 1000, 0, {{100, 200}}, 5000, TVerdict::Stalled, 1100},
        TStallCase{"ATrickleUnderAKibiByteOverTwoStallPeriods", 1000, 0,
                   Every(100, 500, 20000, 100), 20000, TVerdict::Trickled, 2100},
        TStallCase{"ATrickleIsCaughtAfterAGoodStart", 1000, 0,
                   [] {
                     std::vector<TArrival> A = Every(0, 100, 3000, 8192);
                     for (const TArrival& T : Every(3100, 500, 20000, 50)) A.push_back(T);
                     return A;
                   }(),
                   20000, TVerdict::Trickled, 6000},
        TStallCase{"SteadyBurstsWithLongGapsAreNotGivenUp", 1000, 0, Every(0, 900, 30000, 1100),
                   30000, TVerdict::Go, 0},
        TStallCase{"AFastAnswerIsNotGivenUp", 1000, 0, Every(0, 10, 30000, 65536), 30000,
                   TVerdict::Go, 0},
        TStallCase{"TheWholeTimeLimitEndsASteadyAnswer", 1000, 2500, Every(0, 10, 30000, 65536),
                   30000, TVerdict::Overtime, 2500},
        TStallCase{
            "TheWholeTimeLimitAloneWithoutStallRule", 0, 3000, {}, 30000, TVerdict::Overtime, 3000},
        TStallCase{"NoLimitsNeverGiveUp", 0, 0, {}, 30000, TVerdict::Go, 0},
        TStallCase{"TheStallComesBeforeTheWholeTime",
                   1000,
                   5000,
                   {{100, 10}},
                   30000,
                   TVerdict::Stalled,
                   1100}),
    [](const testing::TestParamInfo<TStallCase>& I) { return std::string(I.param.Name); });

}  // namespace
