// The picture extraction of a page with four style sheets and a frame, in the real main window,
// against a server on 127.0.0.1: the time of the whole run (as a click on the kind starts it, up
// to the report page being handed to the report window), of the page's own HTML scan alone, and
// the time beyond that scan (the sheets' downloads and scans, the frame's fetch and scan).
// Needs a display (the windows are real): scripts/bench starts one when none is set.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "BenchWindow.h"
#include "Collectors.h"
#include "WebBrowserDefault.h"
#include "WebPageDoc.h"
#include "main.h"
#include "preview.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int Sheets = 4;
constexpr int PagePictures = 12;
// The page's pictures, two from each sheet and four from the frame.
constexpr int ExpectedPictures = PagePictures + 2 * Sheets + 4;

double Ms(TClock::duration D) {
  return std::chrono::duration<double, std::milli>(D).count();
}

struct TSite : TBenchWindow {
  TSite() {
    std::string Page = "<html><head><title>Sheets</title>";
    for (int I = 0; I < Sheets; ++I)
      Page += "<link rel=\"stylesheet\" href=\"css/s" + std::to_string(I) + ".css\">";
    Page += "</head><body>";
    for (int I = 0; I < PagePictures; ++I)
      Page += "<img src=\"img/p" + std::to_string(I) + ".gif\">";
    Page += "<iframe src=\"frame.html\"></iframe></body></html>";
    std::string Frame = "<html><body>";
    for (int I = 0; I < 4; ++I) Frame += "<img src=\"f/q" + std::to_string(I) + ".gif\">";
    Frame += "</body></html>";
    Server.Get("/site/index.html", [Page](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(Page, "text/html; charset=utf-8");
    });
    Server.Get("/site/frame.html", [Frame](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(Frame, "text/html; charset=utf-8");
    });
    Server.Get(R"(/site/css/s(\d)\.css)", [](const httplib::Request& Req, httplib::Response& Res) {
      const std::string N = Req.matches[1];
      std::string Css;
      for (int L = 0; L < 40; ++L) Css += ".r" + std::to_string(L) + "{color:red}\n";
      Css += "a{background:url(../img/c" + N + "a.gif)}\nb{background:url(/img/c" + N + "b.png)}\n";
      Res.set_content(Css, "text/css");
    });
    Server.Get(R"(/.*\.(gif|png))", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(BenchGif, "image/gif");
    });
    OpenSite("qel-extraction-bench", "/site/index.html");
  }

  // One picture extraction as a click on the kind runs it; its time, or a negative one when the
  // report does not show or misses pictures.
  double ExtractOnce() {
    const auto Start = TClock::now();
    Main->SelectDocType(2);
    Main->LBDocTypeClick();
    const double Took = Ms(TClock::now() - Start);
    const bool Shown = PictureReportShows();
    return Shown && WebPageDoc.PictureList->Count() == ExpectedPictures ? Took : -1;
  }

  // The page's own HTML scan alone: its HTML read from the browser and its pictures filed.
  double ScanHtmlOnce() {
    const auto Start = TClock::now();
    CollectPicturesFromHtml(GetDocumentHtml(Main->WebBrowser1), GetLocationUrl(Main->WebBrowser1),
                            {});
    return Ms(TClock::now() - Start);
  }
};

TSite& Site() {
  static TSite S;
  return S;
}

// Manual time: the whole run. Counters: the HTML scan alone and the time beyond it, in ms
// (averages over the iterations).
void BM_PictureExtractionWithSheetsAndFrame(benchmark::State& State) {
  TSite& S = Site();
  if (!S.Main || !S.Opened) {
    State.SkipWithError("no display, or the page did not open");
    return;
  }
  // The report window is made by the first run.
  if (S.ExtractOnce() < 0) {
    State.SkipWithError("the first extraction showed no report");
    return;
  }
  double Runs = 0, Scans = 0;
  for (auto _ : State) {
    const double Run = S.ExtractOnce();
    if (Run < 0) {
      State.SkipWithError("an extraction showed no report or missed pictures");
      return;
    }
    State.SetIterationTime(Run / 1000);
    Runs += Run;
    Scans += S.ScanHtmlOnce();
  }
  const double N = static_cast<double>(State.iterations());
  State.counters["run_ms"] = Runs / N;
  State.counters["html_scan_ms"] = Scans / N;
  State.counters["beyond_scan_ms"] = (Runs - Scans) / N;
}
BENCHMARK(BM_PictureExtractionWithSheetsAndFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
