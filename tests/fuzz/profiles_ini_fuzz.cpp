// Firefox's profiles.ini reader on any file, and the whole way from it to the session's tabs:
// a profile folder beside it holds a session with one known tab.
#include <lz4.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "OpenWindowSources.h"

namespace {

// Spliced into the JSON text unescaped, so it must not contain quotes or backslashes.
const char* const kKnownUrl = "http://known.example/tab";

// Filled once by Prepare and kept for the life of the process; an empty Home means that the
// folders are not there yet.
std::string Home, Mozilla, KnownProfile;

// Resolves links and dot parts, so two spellings of one folder compare equal. A path that does not
// exist gives an empty string, which cannot match the known profile.
std::string Canonical(const std::string& Path) {
  char* Real = realpath(Path.c_str(), nullptr);
  if (Real == nullptr) return {};
  std::string R(Real);
  std::free(Real);
  return R;
}

// An existing folder aborts too, so Prepare may run only once per temporary folder, parents first.
void MakeFolder(const std::string& Path) {
  if (mkdir(Path.c_str(), 0700) != 0) std::abort();
}

void Prepare() {
  Home = qelfuzz::TempFolder() + "/home";
  MakeFolder(Home);
  MakeFolder(Home + "/.mozilla");
  Mozilla = Home + "/.mozilla/firefox";
  MakeFolder(Mozilla);
  MakeFolder(Mozilla + "/known.default");
  MakeFolder(Mozilla + "/known.default/sessionstore-backups");
  const std::string Text =
      std::string(R"({"windows":[{"tabs":[{"entries":[{"url":")") + kKnownUrl + R"("}]}]}]})";
  std::string Block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(Text.size()))), '\0');
  const int N = LZ4_compress_default(Text.data(), Block.data(), static_cast<int>(Text.size()),
                                     static_cast<int>(Block.size()));
  Block.resize(static_cast<size_t>(N));
  std::string File("mozLz40\0", 8);
  // The true text size, low byte first: the 73 bytes of this session give 49 00 00 00.
  for (int I = 0; I < 4; ++I) File += static_cast<char>((Text.size() >> (8 * I)) & 0xFF);
  qelfuzz::WriteFileBytes(Mozilla + "/known.default/sessionstore-backups/recovery.jsonlz4",
                          File + Block);
  KnownProfile = Canonical(Mozilla + "/known.default");
  // The configuration folder's Mozilla folder is the same one, reached another way.
  MakeFolder(Home + "/config");
  // The link target is relative to the folder holding the link, so config/mozilla leads to
  // Home/.mozilla.
  if (symlink("../.mozilla", (Home + "/config/mozilla").c_str()) != 0) std::abort();
}

size_t CountOf(std::string_view S, std::string_view Needle) {
  size_t N = 0;
  for (size_t P = S.find(Needle); P != std::string_view::npos; P = S.find(Needle, P + 1)) ++N;
  return N;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Home.empty()) Prepare();
  const std::string Ini(reinterpret_cast<const char*>(Data), Size);
  // Just this file changes from run to run; the profile and its session stay as Prepare left them.
  qelfuzz::WriteFileBytes(Mozilla + "/profiles.ini", Ini);

  const auto Folders = FirefoxProfileFolders(Mozilla);
  // An upper bound only: a section may yield no folder, but no folder may come without a section.
  FUZZ_CHECK(Folders.size() <= CountOf(Ini, "[Profile"));
  bool Known = false;
  for (const std::string& F : Folders) {
    FUZZ_CHECK(!F.empty() && F.find('\n') == std::string::npos);
    FUZZ_CHECK(F[0] == '/');
    // The ini text can name the profile in many ways, so the resolved paths are compared.
    Known = Known || Canonical(F) == KnownProfile;
  }

  // Read through the configuration folder too: the same profile is read once.
  const auto Tabs = FirefoxOpenLocations(Home, Home + "/config");
  size_t KnownTabs = 0;
  for (const std::string& T : Tabs) KnownTabs += T == kKnownUrl;
  // Exactly one tab if the ini text led to the known profile, none otherwise. A count of 2 would
  // mean that the profile was read through both routes.
  FUZZ_CHECK(KnownTabs == (Known ? 1u : 0u));
  return 0;
}
