// For window tests that watch what the program opens on the desktop: the shell recorder is the
// default application before anything reads the desktop's applications, and the maker's site is
// at its default.
#include <cstdlib>

#include "ShellRecorder.h"
#include "TestMain.h"

namespace {

const qeltest::TTestProgramSetup RecorderSetup(
    [](int, char**) {
      unsetenv("QELZARNIK_SITE");
      qeltest::RegisterShellRecorder(QEL_SHELL_RECORDER);
      return -1;
    },
    [] { qeltest::RemoveShellRecorder(); });

}  // namespace
