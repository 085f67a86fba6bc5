/*
 * Static TTestProgramSetup objects add their steps to one list before main, which runs the starts
 * in order, then the tests, then the ends backwards.
 */
#include "TestMain.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace qeltest {

namespace {

struct TStep {
  TTestProgramSetup::TStart Start;
  TTestProgramSetup::TEnd End;
};

// The local static is built on first use, so a step registered from another source file finds the
// list ready whatever the initialization order.
std::vector<TStep>& Steps() {
  static std::vector<TStep> All;
  return All;
}

}  // namespace

TTestProgramSetup::TTestProgramSetup(TStart Start, TEnd End) {
  Steps().push_back({std::move(Start), std::move(End)});
}

}  // namespace qeltest

int main(int argc, char** argv) {
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("TZ", "UTC", 1);
  std::setlocale(LC_ALL, "C.UTF-8");
  tzset();
  auto& Steps = qeltest::Steps();
  for (const auto& Step : Steps)
    if (Step.Start)
      if (const int Code = Step.Start(argc, argv); Code >= 0) return Code;
  testing::InitGoogleTest(&argc, argv);
  const int Result = RUN_ALL_TESTS();
  for (auto Step = Steps.rbegin(); Step != Steps.rend(); ++Step)
    if (Step->End) Step->End();
  return Result;
}
