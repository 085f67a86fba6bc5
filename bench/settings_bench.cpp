// The settings file at start (the reading of every key) and at exit (the writing of every key,
// which replaces the whole file), over the usual small file, over 100 MB of 100,000 short
// sections with the program's own section among them, and over 100 MB of random bytes. Each
// large file is meant to cost at most 2 s more than the usual one, at start and at exit. The
// exit's time includes flushing the file to disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "Settings.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kLargeBytes = 100u * 1000u * 1000u;

struct TWindow : TSettingsTarget {
  std::string PicPath, URLPath, DefaultSavePath, CurPicName;
  int DocType = 0, LeftPanelWidth = 180;
  std::string GetPicPath() override { return PicPath; }
  void SetPicPath(const std::string& V) override { PicPath = V; }
  std::string GetURLPath() override { return URLPath; }
  void SetURLPath(const std::string& V) override { URLPath = V; }
  std::string GetDefaultSavePath() override { return DefaultSavePath; }
  void SetDefaultSavePath(const std::string& V) override { DefaultSavePath = V; }
  int GetDocType() override { return DocType; }
  void SetDocType(int V) override { DocType = V; }
  int GetLeftPanelWidth() override { return LeftPanelWidth; }
  void SetLeftPanelWidth(int V) override { LeftPanelWidth = V; }
  std::string GetCurPicName() override { return CurPicName; }
  void SetCurPicName(const std::string& V) override { CurPicName = V; }
};

const std::string UsualSection =
    "[default]\r\nPicPath=/home/user/QELZarnik/web\r\nURLPath=http://www.example.com/\r\n"
    "DefaultSavePath=/home/user/图片\r\nCurPicName=photo.jpg\r\nDocType=2\r\n"
    "LeftPanelWidth=180\r\n";

// 100,000 sections of about 1,000 bytes each; the program's section half way.
std::string ShortSections() {
  std::string S;
  S.reserve(kLargeBytes + 4096);
  const std::string Line = "key=a short value that fills the section up to its size\r\n";
  for (int I = 0; I < 100000; ++I) {
    if (I == 50000) S += UsualSection;
    S += "[section" + std::to_string(I) + "]\r\n";
    while (S.size() < static_cast<size_t>(I + 1) * (kLargeBytes / 100000)) S += Line;
  }
  return S;
}

std::string RandomBytes() {
  std::mt19937_64 Random(20261231);
  std::string S(kLargeBytes, '\0');
  for (size_t I = 0; I + 8 <= S.size(); I += 8) {
    const uint64_t W = Random();
    std::memcpy(S.data() + I, &W, 8);
  }
  return S;
}

enum TKind { kUsual, kShortSections, kRandomBytes };

class TFolder {
 public:
  TFolder() {
    char Template[] = "/tmp/qel-settings-bench-XXXXXX";
    FPath = mkdtemp(Template);
  }
  ~TFolder() {
    std::error_code Ec;
    fs::remove_all(FPath, Ec);
  }
  // The folder holding the kind's settings file as generated.
  std::string Prepare(TKind Kind) {
    const std::string Folder = FPath + "/" + std::to_string(Kind) + "/";
    fs::create_directories(Folder);
    std::string Bytes = Kind == kUsual           ? UsualSection
                        : Kind == kShortSections ? ShortSections()
                                                 : RandomBytes();
    std::ofstream(Folder + SettingsFileName, std::ios::binary) << Bytes;
    return Folder;
  }

 private:
  std::string FPath;
};

TFolder& Folder() {
  static TFolder F;
  return F;
}

void SetLabel(benchmark::State& State, TKind Kind, const std::string& Folder) {
  const auto Size = fs::file_size(Folder + SettingsFileName);
  State.counters["file_MB"] = static_cast<double>(Size) / 1e6;
  State.SetLabel(Kind == kUsual           ? "usual file"
                 : Kind == kShortSections ? "100,000 sections"
                                          : "random bytes");
}

// Start: every key read, as the window does while it is made.
void BM_SettingsStart(benchmark::State& State) {
  const auto Kind = static_cast<TKind>(State.range(0));
  const std::string Dir = Folder().Prepare(Kind);
  for (auto _ : State) {
    TWindow W;
    std::unique_ptr<TIniFile> Ini;
    if (!ReadSettingsInto(W, Ini, Dir)) State.SkipWithError("the reading failed");
    benchmark::DoNotOptimize(W.PicPath.data());
  }
  SetLabel(State, Kind, Dir);
}

// Exit: every key written and the file replaced, as the window does while it goes.
void BM_SettingsExit(benchmark::State& State) {
  const auto Kind = static_cast<TKind>(State.range(0));
  const std::string Dir = Folder().Prepare(Kind);
  TWindow W;
  std::unique_ptr<TIniFile> Ini;
  ReadSettingsInto(W, Ini, Dir);
  int Run = 0;
  for (auto _ : State) {
    W.LeftPanelWidth = 180 + (++Run % 2);
    if (!WriteSettingsFrom(W, Ini.get())) State.SkipWithError("the writing failed");
  }
  SetLabel(State, Kind, Dir);
}

BENCHMARK(BM_SettingsStart)
    ->Arg(kUsual)
    ->Arg(kShortSections)
    ->Arg(kRandomBytes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_SettingsExit)
    ->Arg(kUsual)
    ->Arg(kShortSections)
    ->Arg(kRandomBytes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
