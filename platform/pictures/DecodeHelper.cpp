// qelzarnik-decode: decodes one picture file for the program, in a process of its own with
// limits on its memory and time, and writes the answer into the memory file at descriptor 3.
//   qelzarnik-decode ROUTE MEMORY-BYTES CPU-SECONDS PATH
// Exit status 0: an answer was written (a picture or the reason it is none); 2: bad arguments;
// 3: the answer could not be written.
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "PictureAnswer.h"
#include "PictureLoaders.h"

namespace {

constexpr int AnswerFd = 3;

bool ParseCount(const char* Text, unsigned long long& Value) {
  char* End = nullptr;
  errno = 0;
  Value = std::strtoull(Text, &End, 10);
  return errno == 0 && End != Text && *End == '\0' && Text[0] != '-';
}

bool Limit(int Resource, rlim_t Soft, rlim_t Hard) {
  const rlimit L{Soft, Hard};
  return ::setrlimit(Resource, &L) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  TPictureRoute Route;
  unsigned long long Memory = 0, Cpu = 0;
  if (argc != 5 || !PictureRouteFromName(argv[1], Route) || !ParseCount(argv[2], Memory) ||
      !ParseCount(argv[3], Cpu) || Memory == 0 || Cpu == 0) {
    std::fprintf(stderr,
                 "usage: qelzarnik-decode jpeg|bitmap|graphic MEMORY-BYTES CPU-SECONDS PATH\n");
    return 2;
  }
  // No core file of a decoder that the limits end; past its processor time the kernel ends it
  // (SIGXCPU, then SIGKILL a second later).
  if (!Limit(RLIMIT_CORE, 0, 0) || !Limit(RLIMIT_AS, Memory, Memory) ||
      !Limit(RLIMIT_CPU, Cpu, Cpu + 1)) {
    std::perror("qelzarnik-decode: setrlimit");
    return 2;
  }
  bool Written = false;
  try {
    GdkPixbuf* Picture = DecodePicture(Route, argv[4]);
    Written = WritePictureAnswer(AnswerFd, Picture);
    g_object_unref(Picture);
  } catch (const std::exception& E) {
    Written = WriteFailureAnswer(AnswerFd, E.what());
  }
  return Written ? 0 : 3;
}
