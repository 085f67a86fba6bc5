// A stand-in default application for the shell tests: writes the arguments it was given, each
// followed by NUL, into a new file "<pid>.rec" in the folder named by QEL_RECORDER_OUT.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* Out = std::getenv("QEL_RECORDER_OUT");
  if (!Out) return 2;
  std::string Record;
  for (int I = 1; I < argc; ++I) {
    Record += argv[I];
    Record += '\0';
  }
  const std::string Base = std::string(Out) + "/" + std::to_string(getpid());
  const std::string Temp = Base + ".part";
  FILE* F = std::fopen(Temp.c_str(), "wb");
  if (!F) return 1;
  const bool Written = std::fwrite(Record.data(), 1, Record.size(), F) == Record.size();
  if (std::fclose(F) != 0 || !Written) return 1;
  // Appears whole or not at all.
  return std::rename(Temp.c_str(), (Base + ".rec").c_str()) == 0 ? 0 : 1;
}
