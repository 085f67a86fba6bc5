// BM_GuiGapThroughTheWindow: the longest gap between two ticks of a 10 ms timer on the GUI thread
// (first_run_gap_ms, second_run_gap_ms, after_close_gap_ms, each meant to stay under 100 ms) over
// a whole picture run in the real main window, from the click on the kind until the report is
// loaded in the report window, over a second run after it (which clears the lists of the first),
// and over a third after the report window was closed (hidden, as its close button does), and
// over the 20 s after that while the browser reads the last report (reading_gap_ms); for the
// 1 GiB sheet, a 64 MiB sheet of 2.6 million different pictures, and ten links to one 64 MiB sheet
// of rules. The sheets are served from files by the server on 127.0.0.1 to the program's own
// client; the browser of the main window gets an empty sheet. As in the program, the main window
// and the report window are made once for the whole process: every case opens its page in them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchWindow.h"
#include "GiantSheets.h"
#include "TickGap.h"
#include "WebPageDoc.h"

namespace {

namespace fs = std::filesystem;

// The program makes its main window once and its report window once (hidden on close, shown
// again by the next run): so does the benchmark, one site for all its cases, each case a page of
// its own opened in the same main window.
struct TSheetSite : TBenchWindow {
  TSheetSite() {
    std::string Templ = (fs::temp_directory_path() / "qel-sheet-window-XXXXXX").string();
    if (!mkdtemp(Templ.data())) return;
    Sheets = Templ;
    Server.Get("/start.html", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content("<html><body><p>start</p></body></html>", "text/html; charset=utf-8");
    });
    Server.Get(R"(/site(\d)/index\.html)", [](const httplib::Request& Req, httplib::Response& Res) {
      std::string Page = "<html><head><title>Sheets</title>";
      for (int I = 0; I < (Req.matches[1] == "2" ? 10 : 1); ++I)
        Page += "<link rel=\"stylesheet\" href=\"big.css\">";
      Page += "</head><body><p>sheets</p></body></html>";
      Res.set_content(Page, "text/html; charset=utf-8");
    });
    const fs::path Folder = Sheets;
    Server.Get(R"(/site(\d)/big\.css)",
               [Folder](const httplib::Request& Req, httplib::Response& Res) {
                 // The main window's browser gets an empty sheet: reading the 1 GiB one itself took
                 // it over 300 s on a loaded machine before the page was complete. The run reads
                 // the whole sheet with the program's own client, which sends no browser's name.
                 if (Req.get_header_value("User-Agent").find("AppleWebKit") != std::string::npos) {
                   Res.set_content("", "text/css");
                   return;
                 }
                 const fs::path Sheet = Folder / ("big" + Req.matches[1].str() + ".css");
                 auto In = std::make_shared<std::ifstream>(Sheet, std::ios::binary);
                 std::error_code Ec;
                 const size_t Size = fs::file_size(Sheet, Ec);
                 if (Ec || !*In) {
                   Res.status = 404;
                   return;
                 }
                 Res.set_content_provider(
                     Size, "text/css", [In](size_t Offset, size_t Length, httplib::DataSink& Sink) {
                       std::string Buf(std::min<size_t>(Length, 1u << 20), '\0');
                       In->seekg(static_cast<std::streamoff>(Offset));
                       In->read(Buf.data(), static_cast<std::streamsize>(Buf.size()));
                       Sink.write(Buf.data(), static_cast<size_t>(In->gcount()));
                       return In->gcount() > 0;
                     });
               });
    Server.Get(R"(/.*\.gif)",
               [](const httplib::Request&, httplib::Response& Res) { Res.status = 404; });
    OpenSite("qel-sheet-window-bench", "/start.html");
  }
  ~TSheetSite() {
    Close();
    std::error_code Ec;
    if (!Sheets.empty()) fs::remove_all(Sheets, Ec);
  }
  TSheetSite(const TSheetSite&) = delete;
  TSheetSite& operator=(const TSheetSite&) = delete;

  // Writes the sheet of Case and opens its page; whether it is loaded in time.
  bool OpenCase(int Case) {
    const std::string N = std::to_string(Case);
    WriteGiantSheet(Sheets / ("big" + N + ".css"), Case);
    return Navigate("/site" + N + "/index.html", std::chrono::seconds(300));
  }

  // The sheet of Case and the run's saved copies go: the 1 GiB ones would fill the disk.
  void DropCase(int Case) {
    std::error_code Ec;
    fs::remove(Sheets / ("big" + std::to_string(Case) + ".css"), Ec);
    fs::remove_all(Root / "web", Ec);
  }

  // One picture run as a click on the kind runs it, until its report is loaded; false when the
  // report does not come.
  bool RunOnce() {
    Main->SelectDocType(2);
    Main->LBDocTypeClick();
    return PumpUntil(
        [&] {
          return FrmPreview && FrmPreview->get_visible() &&
                 FrmPreview->WebBrowser1.ReadyState() == 4 &&
                 FrmPreview->WebBrowser1.HasDocumentClickSink();
        },
        std::chrono::seconds(300));
  }

  // The report window closed as its close button does (hidden, kept), the loop left to settle.
  bool CloseReport() {
    if (!FrmPreview) return false;
    FrmPreview->close();
    const bool Hidden = PumpUntil([] { return !FrmPreview || !FrmPreview->get_visible(); },
                                  std::chrono::seconds(10));
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    PumpUntil([&] { return std::chrono::steady_clock::now() > Until; }, std::chrono::seconds(1));
    return Hidden && FrmPreview;
  }

  fs::path Sheets;
};

TSheetSite* Site = nullptr;

void BM_GuiGapThroughTheWindow(benchmark::State& State) {
  if (!Site) Site = new TSheetSite;
  TSheetSite& S = *Site;
  if (!S.Main) {
    State.SkipWithError("no display");
    return;
  }
  if (!S.Opened) {
    State.SkipWithError("the start page did not open within 30 s");
    return;
  }
  const int Case = static_cast<int>(State.range(0));
  if (!S.OpenCase(Case)) {
    S.DropCase(Case);
    State.SkipWithError("the page did not open within 300 s");
    return;
  }
  std::chrono::duration<double> First{0}, Second{0}, AfterClose{0};
  // Each run measured from the click until its report shows; false when it does not come.
  const auto Measure = [&](std::chrono::duration<double>& Gap, const char* Error) {
    const TTickGap Ticks;
    if (!S.RunOnce()) {
      State.SkipWithError(Error);
      return false;
    }
    Gap = std::max(Gap, Ticks.Longest());
    return true;
  };
  for (auto _ : State) {
    if (!Measure(First, "the first run showed no report")) break;
    if (!Measure(Second, "the second run showed no report")) break;
    if (!S.CloseReport()) {
      State.SkipWithError("the report window did not hide on close");
      break;
    }
    if (!Measure(AfterClose, "the run after the close showed no report")) break;
  }
  // The browser reads the report in pieces after it has been handed over: the gap over the next
  // 20 s while it does.
  std::chrono::duration<double> Reading{0};
  {
    const TTickGap Gap;
    PumpUntil([] { return false; }, std::chrono::seconds(20));
    Reading = Gap.Longest();
  }
  State.counters["first_run_gap_ms"] = First.count() * 1000;
  State.counters["reading_gap_ms"] = Reading.count() * 1000;
  State.counters["second_run_gap_ms"] = Second.count() * 1000;
  State.counters["after_close_gap_ms"] = AfterClose.count() * 1000;
  State.counters["pictures"] = double(WebPageDoc.PictureList->Count());
  S.DropCase(Case);
}
BENCHMARK(BM_GuiGapThroughTheWindow)
    ->ArgName("sheets")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  delete Site;  // the windows as the program leaves them at its end
  benchmark::Shutdown();
  return 0;
}
