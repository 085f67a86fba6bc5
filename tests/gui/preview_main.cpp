// Entry of the report window tests: a fixed locale and time zone, the maker's site at its default,
// and the recorder as the desktop's default application before GIO looks for one.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

#include "ShellRecorder.h"

int main(int argc, char** argv) {
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("TZ", "UTC", 1);
  unsetenv("QELZARNIK_SITE");
  std::setlocale(LC_ALL, "C.UTF-8");
  tzset();
  qeltest::RegisterShellRecorder(QEL_SHELL_RECORDER);
  testing::InitGoogleTest(&argc, argv);
  const int Result = RUN_ALL_TESTS();
  qeltest::RemoveShellRecorder();
  return Result;
}
