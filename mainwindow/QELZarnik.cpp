// The program entry.
#include "Program.h"

int main(int argc, char** argv) {
  return ProgramMain(argc, argv);
}
