// The one entry of the test programs: it fixes the locale and the time zone, so no test depends on
// the machine's settings, runs the program's own setup steps, then the tests.
#pragma once

#include <functional>

namespace qeltest {

// A setup step of a test program, as a static object of the program: Start runs in main before
// the tests (a result of 0 or more ends the program with it at once, as a child mode does), End
// after them, in reverse order of the steps.
class TTestProgramSetup {
 public:
  using TStart = std::function<int(int Argc, char** Argv)>;
  using TEnd = std::function<void()>;
  explicit TTestProgramSetup(TStart Start, TEnd End = {});
};

}  // namespace qeltest
