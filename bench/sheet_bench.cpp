// The memory and time of a picture run over one linked style sheet of 1 GiB (80 MiB of rules,
// then a sparse tail), of which the scan reads its bound. peak_MiB is the largest growth of
// the peak resident size during a run (the peak is reset before each run).
// BM_GuiGapDuringSheets: the longest gap between two ticks of a 10 ms timer on the calling (GUI)
// thread's main loop during the picture run of the style sheets (max_tick_gap_ms, meant to stay
// under 100 ms), for the 1 GiB sheet, a 64 MiB sheet of 2.6 million different pictures, and ten
// links to one 64 MiB sheet of rules.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Collectors.h"
#include "GiantSheets.h"
#include "TickGap.h"
#include "WebPageDoc.h"

namespace {

namespace fs = std::filesystem;

// The sheet is in place already: the download only names it.
class TSheetHost : public TPageSource, public TFetcher {
 public:
  std::string Folder;
  std::string Html = "<link rel=stylesheet href=\"big.css\">";
  std::string DocumentHtml() override { return Html; }
  std::string LocationUrl() override { return "http://127.0.0.1/site/page.html"; }
  TStringList FrameUrls() override { return {}; }
  std::string FetchFrameHtml(const std::string&) override { return {}; }
  std::string DownloadFile(const std::string&, const std::string&) override { return "text/css"; }
  int LinkCount() override { return 0; }
  std::string LinkTarget(int) override { return {}; }
  TCollectorRun Run() { return {WebPageDoc, *this, *this, Folder, {}, {}}; }
};

long StatusKiB(const char* Field) {
  std::ifstream In("/proc/self/status");
  std::string Line;
  const std::string Key = std::string(Field) + ":";
  while (std::getline(In, Line))
    if (Line.rfind(Key, 0) == 0) return std::stol(Line.substr(Key.size()));
  return 0;
}

void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_PictureRunOverAGiantSheet(benchmark::State& State) {
  std::string Templ = (fs::temp_directory_path() / "qel-sheet-bench-XXXXXX").string();
  if (!mkdtemp(Templ.data())) {
    State.SkipWithError("no temporary folder");
    return;
  }
  const fs::path Sheet = fs::path(Templ) / "big.css";
  {
    std::ofstream Out(Sheet, std::ios::binary);
    std::string Block;
    for (int I = 0; Block.size() < (1u << 20); ++I)
      Block += ".r" + std::to_string(I) + "{background:url(img/p" + std::to_string(I % 1000) +
               ".gif) no-repeat;margin:0 auto}\n";
    for (int I = 0; I < 80; ++I) Out << Block;
  }
  fs::resize_file(Sheet, std::uintmax_t(1) << 30);
  TSheetHost Host;
  Host.Folder = Templ;
  CreateResourceLists();
  long Peak = 0;
  for (auto _ : State) {
    WebPageDoc.PictureList->Clear();
    WebPageDoc.PictureAltList->Clear();
    const long Before = StatusKiB("VmRSS");
    ResetPeak();
    CollectPicturesFromCss(Host.Run());
    Peak = std::max(Peak, StatusKiB("VmHWM") - Before);
  }
  State.counters["peak_MiB"] = double(Peak) / 1024.0;
  State.counters["pictures"] = double(WebPageDoc.PictureList->Count());
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(SheetScanLimit));
  FreeResourceLists();
  std::error_code Ec;
  fs::remove_all(Templ, Ec);
}
BENCHMARK(BM_PictureRunOverAGiantSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GuiGapDuringSheets(benchmark::State& State) {
  const int Case = static_cast<int>(State.range(0));
  std::string Templ = (fs::temp_directory_path() / "qel-sheet-gap-XXXXXX").string();
  if (!mkdtemp(Templ.data())) {
    State.SkipWithError("no temporary folder");
    return;
  }
  WriteGiantSheet(fs::path(Templ) / "big.css", Case);
  TSheetHost Host;
  Host.Folder = Templ;
  if (Case == 2) {
    Host.Html.clear();
    for (int I = 0; I < 10; ++I) Host.Html += "<link rel=stylesheet href=\"big.css\">";
  }
  CreateResourceLists();
  std::chrono::duration<double> Longest{0};
  for (auto _ : State) {
    WebPageDoc.PictureList->Clear();
    WebPageDoc.PictureAltList->Clear();
    const TTickGap Gap;
    CollectPicturesFromCss(Host.Run());
    Longest = std::max(Longest, Gap.Longest());
  }
  State.counters["max_tick_gap_ms"] = Longest.count() * 1000;
  State.counters["pictures"] = double(WebPageDoc.PictureList->Count());
  FreeResourceLists();
  std::error_code Ec;
  fs::remove_all(Templ, Ec);
}
BENCHMARK(BM_GuiGapDuringSheets)
    ->ArgName("sheets")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
