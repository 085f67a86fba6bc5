// A picture report of 10,000 entries whose server answers each picture with 404 after 50 ms,
// shown in the real report window: the time from the build until the report's page process is
// idle (below 10 % of a core over half a second), read from /proc/<pid>/stat of the program's
// WebKitWebProcess children. The goal is 15 s. Counters: "idle_s", "web_cpu_s" (the CPU time the
// report's page process spent until then) and "requested" (pictures the server was asked for).
// Needs a display (the report window is a real window): scripts/bench starts one when none is set.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchWindow.h"
#include "WebPageDoc.h"
#include "main.h"
#include "preview.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int PictureCount = 10000;
constexpr auto Window = std::chrono::milliseconds(500);
constexpr double IdleShare = 0.10;  // of one core
constexpr auto IdleLimit = std::chrono::seconds(300);

// The CPU time (user and system) of process Pid in seconds; negative when it is gone.
double CpuSeconds(pid_t Pid) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/stat");
  std::string Stat;
  if (!std::getline(In, Stat)) return -1;
  // The fields after the command name, which may hold blanks and parentheses.
  const size_t Close = Stat.rfind(')');
  if (Close == std::string::npos) return -1;
  std::istringstream Fields(Stat.substr(Close + 2));
  std::string Field;
  unsigned long long UTime = 0, STime = 0;
  // Fields 3 to 13 come before utime (14) and stime (15).
  for (int I = 3; I <= 15 && Fields >> Field; ++I) {
    if (I == 14) UTime = std::stoull(Field);
    if (I == 15) STime = std::stoull(Field);
  }
  return static_cast<double>(UTime + STime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

pid_t ParentOf(pid_t Pid) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/stat");
  std::string Stat;
  if (!std::getline(In, Stat)) return 0;
  const size_t Close = Stat.rfind(')');
  if (Close == std::string::npos) return 0;
  std::istringstream Fields(Stat.substr(Close + 2));
  std::string State;
  pid_t Parent = 0;
  Fields >> State >> Parent;
  return Parent;
}

// The WebKitWebProcess descendants of this process (the sandbox may stand between).
std::vector<pid_t> WebProcesses() {
  std::vector<pid_t> Result;
  const pid_t Self = getpid();
  std::error_code Ec;
  for (const auto& E : fs::directory_iterator("/proc", Ec)) {
    const std::string Name = E.path().filename().string();
    if (Name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t Pid = std::stoi(Name);
    std::ifstream Comm(E.path() / "comm");
    std::string Command;
    std::getline(Comm, Command);
    if (Command.rfind("WebKitWebProces", 0) != 0) continue;
    for (pid_t P = ParentOf(Pid); P > 1; P = ParentOf(P))
      if (P == Self) {
        Result.push_back(Pid);
        break;
      }
  }
  return Result;
}

struct TReportSite : TBenchWindow {
  TReportSite() {
    Server.Get("/index.html", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content("<html><body>start</body></html>", "text/html");
    });
    Server.Get(R"(/pics/p(\d+)\.png)", [this](const httplib::Request&, httplib::Response& Res) {
      ++Requested;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Res.status = 404;
      Res.set_content("not found", "text/plain");
    });
    OpenSite("qel-report-idle-bench", "/index.html");
    if (!Opened) return;
    ShowPreviewForm(WebPageDoc);
    PumpUntil([] { return FrmPreview && FrmPreview->get_mapped(); }, std::chrono::seconds(30));
    WebPageDoc.PictureList->Clear();
    WebPageDoc.PictureAltList->Clear();
    for (int I = 0; I < PictureCount; ++I) {
      WebPageDoc.PictureList->Add(Url("/pics/p" + std::to_string(I) + ".png"));
      WebPageDoc.PictureAltList->Add("p" + std::to_string(I));
    }
  }
  ~TReportSite() { Close(); }
  std::atomic<int> Requested{0};
};

TReportSite& Site() {
  static TReportSite S;
  return S;
}

void BM_ReportOfTenThousandFailingPicturesUntilIdle(benchmark::State& State) {
  TReportSite& S = Site();
  if (!S.Opened || !FrmPreview) {
    State.SkipWithError("no display");
    return;
  }
  TWebBrowser& Browser = FrmPreview->WebBrowser1;
  double IdleSeconds = 0, WebCpu = 0, Requested = 0;
  for (auto _ : State) {
    S.Requested = 0;
    std::map<pid_t, double> Start;
    for (pid_t Pid : WebProcesses()) Start[Pid] = CpuSeconds(Pid);
    const auto T0 = TClock::now();
    S.Main->BuildPicturePage(Browser);
    // Half-second windows until the page is complete and no page process used a tenth of them.
    bool Idle = false;
    while (!Idle && TClock::now() - T0 < IdleLimit) {
      std::map<pid_t, double> Before;
      for (pid_t Pid : WebProcesses()) Before[Pid] = CpuSeconds(Pid);
      const auto W0 = TClock::now();
      PumpUntil([&] { return TClock::now() - W0 >= Window; }, std::chrono::seconds(5));
      const double Span = std::chrono::duration<double>(TClock::now() - W0).count();
      Idle = Browser.ReadyState() == 4;
      for (const auto& [Pid, Cpu] : Before) {
        const double Now = CpuSeconds(Pid);
        if (Now >= 0 && Now - Cpu > IdleShare * Span) Idle = false;
      }
      if (Idle) IdleSeconds += std::chrono::duration<double>(W0 - T0).count();
    }
    if (!Idle) {
      State.SkipWithError("the page process did not come to rest within the limit");
      return;
    }
    // The report's page process: the one that worked most since the build.
    double Most = 0;
    for (pid_t Pid : WebProcesses()) {
      const double Now = CpuSeconds(Pid);
      const auto Found = Start.find(Pid);
      Most = std::max(Most, Now - (Found == Start.end() ? 0 : Found->second));
    }
    WebCpu += Most;
    Requested += S.Requested;
  }
  const double N = static_cast<double>(std::max<int64_t>(1, State.iterations()));
  State.counters["idle_s"] = IdleSeconds / N;
  State.counters["web_cpu_s"] = WebCpu / N;
  State.counters["requested"] = Requested / N;
}
BENCHMARK(BM_ReportOfTenThousandFailingPicturesUntilIdle)
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
