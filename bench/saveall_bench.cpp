// Save all: 300 (and 3,000) pictures of 4 to 64 KiB from a server on 127.0.0.1, saved by the
// report window's save-all into one folder, against `wget -q -i list` fetching the same addresses
// into another, in the same run (real time: wget runs in a child process). The save-all is meant
// to take no longer than wget, the window to stay live throughout (the longest gap between two
// ticks of a 10 ms timer on the GUI thread during the save-all under 50 ms), and its cost to
// grow linearly: 3,000 pictures in at most 12 times the time of 300.
// Needs a display (the report window is a real window): scripts/bench starts one when none is set.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchWindow.h"
#include "PreviewState.h"
#include "TickGap.h"
#include "WebPageDoc.h"
#include "main.h"
#include "preview.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

const int PictureCount = 3000;

// The server, the pictures, the main window and the report window for the whole run.
struct TBenchSite : TBenchWindow {
  TBenchSite() {
    unsigned X = 2024;
    const auto Next = [&X] { return X = X * 1103515245u + 12345u; };
    for (int I = 0; I < PictureCount; ++I) {
      const size_t Size = 4096 + Next() % (60 * 1024 + 1);
      std::string Bytes(Size, '\0');
      for (char& C : Bytes) C = static_cast<char>(Next() >> 24);
      Pictures.push_back(std::move(Bytes));
    }
    Server.Get(R"(/pictures/p(\d+)\.jpg)",
               [this](const httplib::Request& Req, httplib::Response& Res) {
                 const size_t I = std::stoul(Req.matches[1]);
                 if (I >= Pictures.size()) {
                   Res.status = 404;
                   return;
                 }
                 Res.set_content(Pictures[I], "image/jpeg");
               });
    // Headers and body go out at once: no small-segment delay on the connections wget keeps.
    Server.set_tcp_nodelay(true);
    StartServer();
    MakeRoot("qel-saveall-bench");
    Ours = Root / "ours";
    Theirs = Root / "wget";
    fs::create_directories(Ours);
    fs::create_directories(Theirs);
    for (int I = 0; I < PictureCount; ++I)
      Urls.push_back(Url("/pictures/p" + std::to_string(I) + ".jpg"));

    if (!CreateMain()) return;
    SaveAllPictures = true;
    ShowPreviewForm(WebPageDoc);
    // Shown, laid out and painted before anything is measured.
    const auto Limit = TClock::now() + std::chrono::seconds(30);
    while (!(FrmPreview && FrmPreview->get_mapped()) && TClock::now() < Limit)
      g_main_context_iteration(nullptr, TRUE);
  }
  // Down before the pictures the server answers from.
  ~TBenchSite() { Close(); }
  // The first Count pictures become the picture list and wget's list file; answers that file.
  std::string UseFirst(int Count) {
    WebPageDoc.PictureList->Clear();
    const std::string ListFile = (Root / ("list" + std::to_string(Count) + ".txt")).string();
    std::ofstream List(ListFile);
    for (int I = 0; I < Count; ++I) {
      WebPageDoc.PictureList->Add(Urls[I]);
      List << Urls[I] << "\n";
    }
    return ListFile;
  }
  bool Complete(const fs::path& Folder, int Count) const {
    for (int I = 0; I < Count; ++I) {
      std::error_code Ec;
      if (fs::file_size(Folder / ("p" + std::to_string(I) + ".jpg"), Ec) != Pictures[I].size())
        return false;
    }
    return true;
  }
  static void Empty(const fs::path& Folder) {
    std::error_code Ec;
    for (const auto& E : fs::directory_iterator(Folder, Ec)) fs::remove_all(E.path(), Ec);
  }

  std::vector<std::string> Pictures;
  std::vector<std::string> Urls;
  fs::path Ours, Theirs;
};

TBenchSite& Site() {
  static TBenchSite S;
  return S;
}

// Save all into Folder, as the save-all button does into the resource folder; answers the longest
// gap between two ticks of a 10 ms timer meanwhile.
std::chrono::duration<double> SaveAll(const fs::path& Folder) {
  const TTickGap Gap;
  Site().Main->EdtPicPath->set_text(Folder.string());
  FrmPreview->BtnSaveAllClick();
  return Gap.Longest();
}

// wget -q -i List -P Folder, as a child process with an argument vector (no shell).
bool Wget(const std::string& List, const fs::path& Folder) {
  std::vector<std::string> Args = {"wget", "-q", "-i", List, "-P", Folder.string()};
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  pid_t Pid = 0;
  if (posix_spawnp(&Pid, "wget", nullptr, nullptr, Argv.data(), environ) != 0) return false;
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0) {
  }
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

// The mean save-all time of each picture count measured so far, in milliseconds.
std::map<int, double>& MeanSaveAllMs() {
  static std::map<int, double> M;
  return M;
}

// Both in turn in each iteration, over the first range(0) pictures. Counters: "ratio" (the
// save-all's time over wget's), "max_tick_gap_ms" (the longest gap between GUI timer ticks during
// any save-all), each side's mean time, and for counts above 300 "over_300" (the mean save-all
// time over that of 300 pictures, when that case ran first).
void BM_SaveAllOverWget(benchmark::State& State) {
  TBenchSite& S = Site();
  if (!S.Main || !FrmPreview) {
    State.SkipWithError("no display");
    return;
  }
  const int Count = static_cast<int>(State.range(0));
  const std::string ListFile = S.UseFirst(Count);
  std::chrono::duration<double> OursTime{0}, WgetTime{0}, LongestGap{0};
  // A first round unmeasured: the window's first frames, the server's and the disk's caches.
  TBenchSite::Empty(S.Ours);
  TBenchSite::Empty(S.Theirs);
  SaveAll(S.Ours);
  Wget(ListFile, S.Theirs);
  for (auto _ : State) {
    State.PauseTiming();
    TBenchSite::Empty(S.Ours);
    TBenchSite::Empty(S.Theirs);
    State.ResumeTiming();
    const auto T0 = TClock::now();
    LongestGap = std::max(LongestGap, SaveAll(S.Ours));
    const auto T1 = TClock::now();
    const bool WgetOk = Wget(ListFile, S.Theirs);
    const auto T2 = TClock::now();
    if (!WgetOk || !S.Complete(S.Ours, Count) || !S.Complete(S.Theirs, Count)) {
      State.SkipWithError("a save was incomplete");
      break;
    }
    OursTime += T1 - T0;
    WgetTime += T2 - T1;
  }
  TBenchSite::Empty(S.Ours);
  TBenchSite::Empty(S.Theirs);
  const double N = static_cast<double>(std::max<int64_t>(1, State.iterations()));
  const double OursMs = OursTime.count() * 1000 / N;
  if (WgetTime.count() > 0) State.counters["ratio"] = OursTime.count() / WgetTime.count();
  State.counters["max_tick_gap_ms"] = LongestGap.count() * 1000;
  State.counters["saveall_ms"] = OursMs;
  State.counters["wget_ms"] = WgetTime.count() * 1000 / N;
  MeanSaveAllMs()[Count] = OursMs;
  if (Count > 300 && MeanSaveAllMs().count(300) && MeanSaveAllMs()[300] > 0)
    State.counters["over_300"] = OursMs / MeanSaveAllMs()[300];
}
BENCHMARK(BM_SaveAllOverWget)
    ->Arg(300)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SaveAllOverWget)
    ->Arg(3000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
