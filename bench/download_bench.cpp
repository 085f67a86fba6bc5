// Download speed: a 2 MiB picture from a server on 127.0.0.1 through TDownLoadURL, against the
// curl command-line tool fetching the same address into a file, in the same run. The downloader
// is meant to stay within 1.5 times curl's time (real time: curl runs in a child process).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TDownLoadURL.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const size_t PictureSize = 2u << 20;

// The server and a scratch folder for the whole run.
struct TBenchSite {
  TBenchSite() {
    Picture.resize(PictureSize);
    unsigned X = 12345;
    for (char& C : Picture) C = static_cast<char>((X = X * 1103515245u + 12345u) >> 24);
    Server.Get("/pictures/photo.jpg", [this](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(Picture, "image/jpeg");
    });
    Port = Server.bind_to_any_port("127.0.0.1");
    Thread = std::thread([this] { Server.listen_after_bind(); });
    std::string Templ = (fs::temp_directory_path() / "qel-download-bench-XXXXXX").string();
    if (mkdtemp(Templ.data())) Folder = Templ;
  }
  ~TBenchSite() {
    while (!Server.is_running()) std::this_thread::yield();
    Server.stop();
    Thread.join();
    std::error_code Ec;
    fs::remove_all(Folder, Ec);
  }
  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(Port) + "/pictures/photo.jpg";
  }
  std::string Picture;
  httplib::Server Server;
  std::thread Thread;
  int Port = 0;
  fs::path Folder;
};

TBenchSite& Site() {
  static TBenchSite S;
  return S;
}

bool DownloadWithTDownLoadURL(const std::string& Url, const std::string& File) {
  TDownLoadURL D;
  D.URL = Url;
  D.Filename = File;
  try {
    D.ExecuteTarget();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// curl -s -o File Url, as a child process with an argument vector (no shell).
bool DownloadWithCurlTool(const std::string& Url, const std::string& File) {
  std::vector<std::string> Args = {"curl", "-s", "-o", File, Url};
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  pid_t Pid = 0;
  if (posix_spawnp(&Pid, "curl", nullptr, nullptr, Argv.data(), environ) != 0) return false;
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0) {
  }
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

bool Complete(const std::string& File) {
  std::error_code Ec;
  return fs::file_size(File, Ec) == PictureSize;
}

template <bool (*Download)(const std::string&, const std::string&)>
void RunDownloads(benchmark::State& State, const char* Name) {
  TBenchSite& S = Site();
  const std::string File = (S.Folder / Name).string();
  for (auto _ : State) {
    if (!Download(S.Url(), File)) {
      State.SkipWithError("download failed");
      break;
    }
  }
  if (!Complete(File)) State.SkipWithError("incomplete file");
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * PictureSize));
}

void BM_TDownLoadURL(benchmark::State& State) {
  RunDownloads<DownloadWithTDownLoadURL>(State, "tdownloadurl.jpg");
}
BENCHMARK(BM_TDownLoadURL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommandLine(benchmark::State& State) {
  RunDownloads<DownloadWithCurlTool>(State, "curl.jpg");
}
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in turn in each iteration; the counter "ratio" is the downloader's time over curl's.
void BM_TDownLoadURLOverCurl(benchmark::State& State) {
  TBenchSite& S = Site();
  const std::string Ours = (S.Folder / "ours.jpg").string();
  const std::string Theirs = (S.Folder / "theirs.jpg").string();
  std::chrono::duration<double> OursTime{0}, CurlTime{0};
  for (auto _ : State) {
    const auto T0 = std::chrono::steady_clock::now();
    const bool A = DownloadWithTDownLoadURL(S.Url(), Ours);
    const auto T1 = std::chrono::steady_clock::now();
    const bool B = DownloadWithCurlTool(S.Url(), Theirs);
    const auto T2 = std::chrono::steady_clock::now();
    if (!A || !B) {
      State.SkipWithError("download failed");
      break;
    }
    OursTime += T1 - T0;
    CurlTime += T2 - T1;
  }
  if (!Complete(Ours) || !Complete(Theirs)) State.SkipWithError("incomplete file");
  if (CurlTime.count() > 0) State.counters["ratio"] = OursTime.count() / CurlTime.count();
}
BENCHMARK(BM_TDownLoadURLOverCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
