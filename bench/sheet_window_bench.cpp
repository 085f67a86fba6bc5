// BM_GuiGapThroughTheWindow: the longest gap between two ticks of a 10 ms timer on the GUI thread
// (max_tick_gap_ms, meant to stay under 100 ms) over a whole picture run in the real main window,
// from the click on the kind until the report is loaded in the report window, and over a second
// run after it (which clears the lists of the first), and over the 20 s after that while the
// browser reads the second run's report (reading_gap_ms); for the 1 GiB sheet, a 64 MiB sheet
// of 2.6 million different pictures, and ten links to one 64 MiB sheet of rules. The sheets are
// served from files by the server on 127.0.0.1 to the program's own client; the browser of the main
// window gets an empty sheet.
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

struct TSheetSite : TBenchWindow {
  explicit TSheetSite(int Case) {
    std::string Templ = (fs::temp_directory_path() / "qel-sheet-window-XXXXXX").string();
    if (!mkdtemp(Templ.data())) return;
    Sheets = Templ;
    WriteGiantSheet(Sheets / "big.css", Case);
    std::string Page = "<html><head><title>Sheets</title>";
    for (int I = 0; I < (Case == 2 ? 10 : 1); ++I)
      Page += "<link rel=\"stylesheet\" href=\"big.css\">";
    Page += "</head><body><p>sheets</p></body></html>";
    Server.Get("/site/index.html", [Page](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(Page, "text/html; charset=utf-8");
    });
    const fs::path Sheet = Sheets / "big.css";
    Server.Get("/site/big.css", [Sheet](const httplib::Request& Req, httplib::Response& Res) {
      // The main window's browser gets an empty sheet: reading the 1 GiB one itself took it over
      // 300 s on a loaded machine before the page was complete. The run reads the whole sheet with
      // the program's own client, which sends no browser's name.
      if (Req.get_header_value("User-Agent").find("AppleWebKit") != std::string::npos) {
        Res.set_content("", "text/css");
        return;
      }
      auto In = std::make_shared<std::ifstream>(Sheet, std::ios::binary);
      const size_t Size = fs::file_size(Sheet);
      Res.set_content_provider(Size, "text/css",
                               [In](size_t Offset, size_t Length, httplib::DataSink& Sink) {
                                 std::string Buf(std::min<size_t>(Length, 1u << 20), '\0');
                                 In->seekg(static_cast<std::streamoff>(Offset));
                                 In->read(Buf.data(), static_cast<std::streamsize>(Buf.size()));
                                 Sink.write(Buf.data(), static_cast<size_t>(In->gcount()));
                                 return In->gcount() > 0;
                               });
    });
    Server.Get(R"(/.*\.gif)",
               [](const httplib::Request&, httplib::Response& Res) { Res.status = 404; });
    OpenSite("qel-sheet-window-bench", "/site/index.html", std::chrono::seconds(300));
  }
  ~TSheetSite() {
    Close();
    std::error_code Ec;
    if (!Sheets.empty()) fs::remove_all(Sheets, Ec);
  }
  TSheetSite(const TSheetSite&) = delete;
  TSheetSite& operator=(const TSheetSite&) = delete;

  // One picture run as a click on the kind runs it, until its report is loaded; false when the
  // report does not come.
  bool RunOnce() {
    Main->SelectDocType(2);
    Main->LBDocTypeClick();
    return PumpUntil(
        [&] {
          return FrmPreview && FrmPreview->WebBrowser1.ReadyState() == 4 &&
                 FrmPreview->WebBrowser1.HasDocumentClickSink();
        },
        std::chrono::seconds(300));
  }

  fs::path Sheets;
};

void BM_GuiGapThroughTheWindow(benchmark::State& State) {
  TSheetSite S(static_cast<int>(State.range(0)));
  if (!S.Main) {
    State.SkipWithError("no display");
    return;
  }
  if (!S.Opened) {
    State.SkipWithError("the page did not open within 300 s");
    return;
  }
  std::chrono::duration<double> First{0}, Second{0};
  for (auto _ : State) {
    {
      const TTickGap Gap;
      if (!S.RunOnce()) {
        State.SkipWithError("the first run showed no report");
        return;
      }
      First = std::max(First, Gap.Longest());
    }
    {
      const TTickGap Gap;
      if (!S.RunOnce()) {
        State.SkipWithError("the second run showed no report");
        return;
      }
      Second = std::max(Second, Gap.Longest());
    }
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
  State.counters["pictures"] = double(WebPageDoc.PictureList->Count());
}
BENCHMARK(BM_GuiGapThroughTheWindow)
    ->ArgName("sheets")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
