// Memory over many picture extractions: the real main window opens a page of a few dozen pictures
// (with a style sheet and a frame naming more) from a server on 127.0.0.1 and runs the picture
// extraction 200 times in a row, each time until its report shows in the report window. The
// process's VmRSS is read after the 20th and after the 200th run; growth beyond 10 % between them
// is a leak, and the program then exits non-zero.
// Needs a display (the windows are real): scripts/bench starts one when none is set.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "BenchWindow.h"
#include "PreviewState.h"
#include "WebPageDoc.h"
#include "main.h"
#include "preview.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int PagePictures = 36;
constexpr int Runs = 200;
constexpr int BaselineRun = 20;
constexpr double AllowedGrowth = 0.10;
// Pictures the extraction finds: the page's, the style sheet's and the frame's.
constexpr int ExpectedPictures = PagePictures + 4 + 4;

// The process's resident set in KiB, from /proc/self/status; 0 when it cannot be read.
long VmRssKib() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind("VmRSS:", 0) == 0) return std::strtol(Line.c_str() + 6, nullptr, 10);
  return 0;
}

struct TSoakSite : TBenchWindow {
  TSoakSite() {
    std::string Page =
        "<html><head><title>Soak</title>"
        "<link rel=\"stylesheet\" href=\"css/site.css\"></head><body>";
    for (int I = 0; I < PagePictures; ++I)
      Page += "<img src=\"img/p" + std::to_string(I) + (I % 2 ? ".gif" : ".png") + "\" alt=\"p" +
              std::to_string(I) + "\">";
    Page += "<iframe src=\"frame.html\"></iframe></body></html>";
    std::string Frame = "<html><body>";
    for (int I = 0; I < 4; ++I) Frame += "<img src=\"f/q" + std::to_string(I) + ".gif\">";
    Frame += "</body></html>";
    const std::string Css =
        "a{background:url(../img/c0.gif)}\nb{background:url(../img/c1.png)}\n"
        "c{background:url(/img/c2.jpg)}\nd{background:url(c3.gif)}\n";
    Server.Get("/site/index.html", [Page](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(Page, "text/html; charset=utf-8");
    });
    Server.Get("/site/frame.html", [Frame](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(Frame, "text/html; charset=utf-8");
    });
    Server.Get("/site/css/site.css", [Css](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(Css, "text/css");
    });
    Server.Get(R"(/.*\.(gif|png|jpg))", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(BenchGif, "image/gif");
    });
    Server.set_keep_alive_max_count(1);
    Server.set_keep_alive_timeout(1);
    OpenSite("qel-extraction-soak", "/site/index.html");
  }

  // One picture extraction, as a click on the kind does, until its report shows with its click
  // hook; false when it does not within the limit or misses pictures.
  bool ExtractOnce() {
    Main->SelectDocType(2);
    Main->LBDocTypeClick();
    const bool Shown = PictureReportShows();
    return Shown && WebPageDoc.PictureList->Count() == ExpectedPictures;
  }
};

TSoakSite& Site() {
  static TSoakSite S;
  return S;
}

struct TOutcome {
  bool Ran = false;
  bool Failed = false;
  long Baseline = 0;  // KiB after the 20th run
  long Last = 0;      // KiB after the 200th run
} Outcome;

// Counters: the resident set after the 20th and the 200th run, and the growth between them.
void BM_ExtractionSoak(benchmark::State& State) {
  Outcome.Ran = true;
  TSoakSite& S = Site();
  if (!S.Main || !S.Opened) {
    Outcome.Failed = true;
    State.SkipWithError("no display, or the page did not open");
    return;
  }
  for (auto _ : State) {
    for (int Run = 1; Run <= Runs; ++Run) {
      if (!S.ExtractOnce()) {
        Outcome.Failed = true;
        State.SkipWithError(
            ("extraction run " + std::to_string(Run) + " showed no report").c_str());
        return;
      }
      if (Run == BaselineRun) Outcome.Baseline = VmRssKib();
    }
    Outcome.Last = VmRssKib();
  }
  State.counters["rss_run20_kib"] = static_cast<double>(Outcome.Baseline);
  State.counters["rss_run200_kib"] = static_cast<double>(Outcome.Last);
  if (Outcome.Baseline > 0)
    State.counters["growth_pct"] =
        100.0 * static_cast<double>(Outcome.Last - Outcome.Baseline) / Outcome.Baseline;
}
BENCHMARK(BM_ExtractionSoak)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!Outcome.Ran) return 0;  // filtered out
  if (Outcome.Failed || Outcome.Baseline <= 0) return 1;
  const double Growth =
      static_cast<double>(Outcome.Last - Outcome.Baseline) / static_cast<double>(Outcome.Baseline);
  std::fprintf(stderr, "VmRSS after run %d: %ld KiB; after run %d: %ld KiB; growth %.1f %%\n",
               BaselineRun, Outcome.Baseline, Runs, Outcome.Last, Growth * 100);
  return Growth > AllowedGrowth ? 1 : 0;
}
