// Test entry for window tests that watch what the program opens on the desktop: the shell recorder
// is the default application before anything reads the desktop's applications.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

#include "ShellRecorder.h"

int main(int argc, char** argv) {
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("TZ", "UTC", 1);
  std::setlocale(LC_ALL, "C.UTF-8");
  tzset();
  qeltest::RegisterShellRecorder(QEL_SHELL_RECORDER);
  testing::InitGoogleTest(&argc, argv);
  const int Result = RUN_ALL_TESTS();
  qeltest::RemoveShellRecorder();
  return Result;
}
