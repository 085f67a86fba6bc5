// The open pages of a real headless Chromium started with remote debugging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "BrowserList.h"
#include "FileTestUtil.h"
#include "OpenWindowSources.h"
#include "TestHttpServer.h"

using namespace testutil;
using TStrings = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

const auto StartLimit = 60s;

std::string FindChromium() {
  for (const char* P :
       {"/usr/bin/chromium", "/usr/lib/chromium/chromium", "/usr/bin/chromium-browser"})
    if (access(P, X_OK) == 0) return P;
  return "";
}

// A headless Chromium in its own process group, with its DevTools port read from its own
// announcement on standard error.
class THeadlessChromium {
 public:
  THeadlessChromium(const std::string& Binary, const std::string& ProfileFolder,
                    const std::string& StartUrl) {
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> Args = {Binary,
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-dev-shm-usage",
                                     "--user-data-dir=" + ProfileFolder,
                                     "--remote-debugging-address=127.0.0.1",
                                     "--remote-debugging-port=0"};
    if (RunningAsRoot()) Args.push_back("--no-sandbox");
    Args.push_back(StartUrl);
    std::vector<char*> Argv;
    for (std::string& A : Args) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    std::string Home = ProfileFolder + "/home";
    std::filesystem::create_directories(Home);
    fflush(nullptr);
    FPid = fork();
    if (FPid < 0) throw std::runtime_error("fork");
    if (FPid == 0) {
      setpgid(0, 0);
      dup2(Pipe[1], STDERR_FILENO);
      int Null = open("/dev/null", O_RDWR);
      dup2(Null, STDIN_FILENO);
      dup2(Null, STDOUT_FILENO);
      setenv("HOME", Home.c_str(), 1);
      execv(Argv[0], Argv.data());
      _exit(127);
    }
    setpgid(FPid, FPid);
    close(Pipe[1]);
    FReader = std::thread([this, Fd = Pipe[0]] { ReadAnnouncements(Fd); });
  }

  ~THeadlessChromium() {
    if (FPid > 0) {
      kill(-FPid, SIGTERM);
      int Status;
      bool Ended = false;
      for (int I = 0; I < 100 && !Ended; ++I) {
        Ended = waitpid(FPid, &Status, WNOHANG) == FPid;
        if (!Ended) std::this_thread::sleep_for(50ms);
      }
      if (!Ended) {
        kill(-FPid, SIGKILL);
        waitpid(FPid, &Status, 0);
      }
      kill(-FPid, SIGKILL);  // helpers that outlived the browser
    }
    if (FReader.joinable()) FReader.join();
  }

  // The DevTools port, 0 when the browser did not announce one within the time limit.
  int WaitForPort() {
    std::unique_lock Lock(FMutex);
    FChanged.wait_for(Lock, StartLimit, [this] { return FPort > 0 || FEnded; });
    return FPort;
  }
  std::string Output() {
    std::lock_guard Lock(FMutex);
    return FOutput;
  }

 private:
  void ReadAnnouncements(int Fd) {
    static const std::regex Listening(R"(DevTools listening on ws://127\.0\.0\.1:(\d+)/)");
    char Buf[4096];
    for (;;) {
      ssize_t N = read(Fd, Buf, sizeof Buf);
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      std::lock_guard Lock(FMutex);
      if (FOutput.size() < (1u << 20)) FOutput.append(Buf, static_cast<size_t>(N));
      std::smatch M;
      if (FPort == 0 && std::regex_search(FOutput, M, Listening)) FPort = std::stoi(M[1]);
      FChanged.notify_all();
    }
    close(Fd);
    std::lock_guard Lock(FMutex);
    FEnded = true;
    FChanged.notify_all();
  }

  pid_t FPid = -1;
  std::thread FReader;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::string FOutput;
  int FPort = 0;
  bool FEnded = false;
};

// Asks the endpoint until Done holds for the listed locations or the time limit passes.
template <typename TDone>
TStrings WaitForLocations(int Port, TDone Done) {
  auto Deadline = std::chrono::steady_clock::now() + StartLimit;
  TStrings L;
  for (;;) {
    L = DevToolsOpenLocations(Port);
    if (Done(L) || std::chrono::steady_clock::now() > Deadline) return L;
    std::this_thread::sleep_for(100ms);
  }
}

TEST(HeadlessChromium, ListsItsOpenPages) {
  std::string Binary = FindChromium();
  ASSERT_FALSE(Binary.empty()) << "chromium is not installed (scripts/install-deps installs it)";
  qeltest::TTempDir Dir;
  TTestHttpServer Pages([](httplib::Server& S) {
    S.Get("/page.html", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content("<html><head><title>Test page</title></head><body>page</body></html>",
                      "text/html");
    });
  });
  const std::string Page = Pages.Url("/page.html");
  THeadlessChromium Browser(Binary, Dir / "profile", Page);
  int Port = Browser.WaitForPort();
  ASSERT_GT(Port, 0) << Browser.Output();

  auto Count = [&](const TStrings& L) { return std::count(L.begin(), L.end(), Page); };
  TStrings L = WaitForLocations(Port, [&](const TStrings& L) { return Count(L) == 1; });
  ASSERT_EQ(Count(L), 1) << testing::PrintToString(L);

  // A second window on the same page and a blank one.
  httplib::Client Client("127.0.0.1", Port);
  ASSERT_TRUE(Client.Put("/json/new?" + Page));
  ASSERT_TRUE(Client.Put("/json/new?about:blank"));
  L = WaitForLocations(Port, [&](const TStrings& L) {
    return Count(L) == 2 && std::count(L.begin(), L.end(), "about:blank") >= 1;
  });
  EXPECT_EQ(BrowserListEntries(L), (TStrings{Page, Page})) << testing::PrintToString(L);

  TEnvOverride Env("QELZARNIK_DEVTOOLS_PORT", std::to_string(Port));
  EXPECT_EQ(BrowserListEntries(DevToolsOpenLocations()), (TStrings{Page, Page}));
}

}  // namespace
