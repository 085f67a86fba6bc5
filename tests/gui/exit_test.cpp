// Ending the program while saves download: the real program entry runs in a child process (this
// binary started again as the child), saves slow pictures from a server on 127.0.0.1 that this
// process runs and watches, and is ended by a real click on the exit button or by the close box
// (the window manager's delete request) while a download is in flight. These run alone on the
// display: the pointer goes to whatever window is on top.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MessageBox.h"
#include "NetTestSupport.h"
#include "PointerInput.h"
#include "PreviewState.h"
#include "Program.h"
#include "ShellRecorder.h"
#include "TestMain.h"
#include "WebPageDoc.h"
#include "main.h"
#include "preview.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch())
      .count();
}

std::string Env(const char* Name) {
  const char* V = std::getenv(Name);
  return V ? V : "";
}

// The child: the program as its entry runs it, driven from a timer on its own main loop.

void AppendLine(const std::string& File, const std::string& Line) {
  std::ofstream(File, std::ios::app) << Line << std::endl;
}

void ClickCentre(Gtk::Widget& W) {
  ClickAt(W, W.get_width() / 2.0, W.get_height() / 2.0);
}

int ChildMain(char* Argv0) {
  const std::string Mode = Env("QEL_EXIT_CHILD");  // "saveall" or "click"
  const std::string How = Env("QEL_EXIT_HOW");     // "button" or "closebox"
  const std::string Log = Env("QEL_EXIT_LOG");
  const std::string Go = Env("QEL_EXIT_GO");
  const std::string Marker = Env("QEL_EXIT_MARKER");
  std::vector<std::string> Pictures;
  std::istringstream Lines(Env("QEL_EXIT_PICTURES"));
  for (std::string L; std::getline(Lines, L);) Pictures.push_back(L);
  TFrmWebpageAnalysis::SettingsFolder = Env("QEL_EXIT_SETTINGS");
  SetMessageBoxHook([Log](TMessageBox& Box) {
    AppendLine(Log, "message " + Box.Text());
    Box.BtnOK.activate();
  });
  // Nothing here may take long: a child that does not end is killed by the test.
  int Step = 0;
  int Settle = 0;
  Glib::signal_timeout().connect(
      [&] {
        TFrmWebpageAnalysis* Main = FrmWebpageAnalysis;
        if (!Main) return true;
        if (Step == 0 && Main->get_mapped()) {
          WebPageDoc.PictureList->Clear();
          for (const std::string& P : Pictures) WebPageDoc.PictureList->Add(P);
          SaveAllPictures = true;
          Main->EdtURL->set_text(Marker);  // written to the settings at the end
          ShowPreviewForm(WebPageDoc);
          if (FrmPreview)
            FrmPreview->WebBrowser1.LoadHtml("<html><body><p>report</p></body></html>");
          Step = 1;
        } else if (Step == 1 && FrmPreview && FrmPreview->get_mapped() && PreviewDocument &&
                   ++Settle > 10) {
          Step = 2;
          if (Mode == "saveall") {
            ClickCentre(*FrmPreview->BtnSaveAll);
          } else {
            const std::string Url = Pictures.at(0);
            Glib::signal_idle().connect_once([Url] {
              TDocumentClick Click;
              Click.TagName = "IMG";
              Click.Attributes["src"] = Url;
              if (FrmPreview) FrmPreview->WebBrowser1.DeliverClick(Click);
            });
          }
        } else if (Step == 2 && fs::exists(Go)) {
          Step = 3;
          AppendLine(Log, "clicked " + std::to_string(NowNs()));
          if (How == "button")
            ClickCentre(*Main->SpeedButton9);
          else
            SendCloseBox(*Main);
        }
        return true;
      },
      20);
  char* Args[] = {Argv0, nullptr};
  return ProgramMain(1, Args);
}

// The test: a server whose pictures send their first bytes and then hold the rest for 30 s.

struct TExitCase {
  const char* Label;
  const char* Mode;
  const char* How;
  int Pictures;
};

void PrintTo(const TExitCase& C, std::ostream* Os) {
  *Os << C.Label;
}

constexpr size_t PictureSize = 64 * 1024;
constexpr auto HoldLimit = 30s;

class ExitTest : public testing::TestWithParam<TExitCase> {
 protected:
  void SetUp() override {
    qeltest::ClearShellRecords();
    Server.Http().Get(
        R"(/slow/p(\d+)\.png)", [this](const httplib::Request&, httplib::Response& Res) {
          {
            std::lock_guard L(FLock);
            FRequestTimes.push_back(NowNs());
          }
          Res.set_content_provider(PictureSize, "image/png",
                                   [this](size_t Offset, size_t, httplib::DataSink& Sink) {
                                     const std::string Bytes = qeltest::TestBytes(PictureSize, 7);
                                     if (Offset == 0) {
                                       const bool Ok = Sink.write(Bytes.data(), 4096);
                                       std::lock_guard L(FLock);
                                       FFirstBytes = true;
                                       return Ok;
                                     }
                                     std::unique_lock L(FLock);
                                     FReleased.wait_for(L, HoldLimit, [this] { return FRelease; });
                                     L.unlock();
                                     return Sink.write(Bytes.data() + Offset, PictureSize - Offset);
                                   });
        });
    Server.Start();
  }
  void TearDown() override {
    {
      std::lock_guard L(FLock);
      FRelease = true;
    }
    FReleased.notify_all();
    if (FChild > 0) {
      kill(FChild, SIGKILL);
      waitpid(FChild, nullptr, 0);
    }
  }

  // Starts this binary as the child, with Vars added to the environment.
  void StartChild(const std::vector<std::string>& Vars) {
    std::vector<std::string> Strings;
    for (char** E = environ; *E; ++E) Strings.push_back(*E);
    Strings.insert(Strings.end(), Vars.begin(), Vars.end());
    std::vector<char*> Envp;
    for (std::string& S : Strings) Envp.push_back(S.data());
    Envp.push_back(nullptr);
    std::string Exe = fs::read_symlink("/proc/self/exe").string();
    char* Argv[] = {Exe.data(), nullptr};
    ASSERT_EQ(posix_spawn(&FChild, Exe.c_str(), nullptr, nullptr, Argv, Envp.data()), 0);
  }
  // Waits up to Limit for the child to end; answers its wait status, or -1 (the child then still
  // runs).
  int WaitForChild(std::chrono::milliseconds Limit) {
    const auto End = TClock::now() + Limit;
    for (;;) {
      int Result = 0;
      if (waitpid(FChild, &Result, WNOHANG) == FChild) {
        FChild = -1;
        return Result;
      }
      if (TClock::now() >= End) return -1;
      std::this_thread::sleep_for(2ms);
    }
  }
  bool FirstBytesSent() {
    std::lock_guard L(FLock);
    return FFirstBytes;
  }
  std::vector<long long> RequestTimes() {
    std::lock_guard L(FLock);
    return FRequestTimes;
  }

  qeltest::TTempDir Dir;
  TTestHttpServer Server{TTestHttpServer::StartLater};
  pid_t FChild = -1;

 private:
  std::mutex FLock;
  std::condition_variable FReleased;
  bool FRelease = false;
  bool FFirstBytes = false;
  std::vector<long long> FRequestTimes;
};

TEST_P(ExitTest, EndsTheRunAtOnceWithNoFurtherDownloadMessageOrPartialFile) {
  const TExitCase& C = GetParam();
  std::string Pictures;
  for (int I = 0; I < C.Pictures; ++I)
    Pictures += Server.Url("/slow/p" + std::to_string(I) + ".png\n");
  const std::string Log = Dir / "child.log";
  const std::string Go = Dir / "go";
  const std::string Marker = Server.Url("/the-address-bar.html");
  const std::string Folder = Dir / "web";
  StartChild({std::string("QEL_EXIT_CHILD=") + C.Mode, std::string("QEL_EXIT_HOW=") + C.How,
              "QEL_EXIT_LOG=" + Log, "QEL_EXIT_GO=" + Go, "QEL_EXIT_MARKER=" + Marker,
              "QEL_EXIT_PICTURES=" + Pictures, "QEL_EXIT_SETTINGS=" + Dir.Path() + "/",
              "QELZARNIK_SITE=" + Server.Url("")});
  ASSERT_GT(FChild, 0);

  // The first picture is on its way (part of it written) when the user asks to end.
  const auto Limit = TClock::now() + 240s;
  while (!FirstBytesSent() && TClock::now() < Limit) {
    ASSERT_EQ(WaitForChild(0ms), -1) << "the child ended before its save began";
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(FirstBytesSent()) << "no download began";
  qeltest::WriteFile(Go, "");

  long long Clicked = 0;
  while (!Clicked && TClock::now() < Limit) {
    std::ifstream In(Log);
    for (std::string L; std::getline(In, L);)
      if (L.starts_with("clicked ")) Clicked = std::stoll(L.substr(8));
    if (!Clicked) std::this_thread::sleep_for(2ms);
  }
  ASSERT_NE(Clicked, 0) << "the child did not ask to end";

  // Far below the 30 s for which the server holds each picture, far above the normal time.
  const int Ended = WaitForChild(20s);
  const double Seconds = static_cast<double>(NowNs() - Clicked) / 1e9;
  ASSERT_NE(Ended, -1) << "the program still runs 20 s after the exit was asked";
  std::printf("the program ended %.3f s after the exit was asked\n", Seconds);
  EXPECT_TRUE(WIFEXITED(Ended) && WEXITSTATUS(Ended) == 0) << Ended;
  EXPECT_LT(Seconds, 10);

  // Only the first picture was asked for, before the click.
  const std::vector<long long> Times = RequestTimes();
  EXPECT_EQ(Times.size(), 1u);
  for (long long T : Times) EXPECT_LT(T, Clicked);
  EXPECT_TRUE(Dir.Entries().count("web"));
  std::vector<std::string> Left;
  for (const auto& E : fs::directory_iterator(Folder)) Left.push_back(E.path().filename());
  EXPECT_TRUE(Left.empty()) << Left.front();
  // No message box after the click (nor before it).
  std::ifstream In(Log);
  for (std::string L; std::getline(In, L);) EXPECT_FALSE(L.starts_with("message ")) << L;
  // The end's own steps ran: the settings written, the exit page opened on the desktop.
  EXPECT_NE(qeltest::ReadFile(Dir / "defualt.ini").find(Marker), std::string::npos);
  EXPECT_EQ(qeltest::WaitForShellRecords(1),
            (std::vector<qeltest::TShellRecord>{{Server.Url("/")}}));
}

INSTANTIATE_TEST_SUITE_P(
    Exit, ExitTest,
    testing::Values(TExitCase{"SaveAllThenExitButton", "saveall", "button", 5},
                    TExitCase{"SaveAllThenCloseBox", "saveall", "closebox", 5},
                    TExitCase{"ClickSaveThenExitButton", "click", "button", 1},
                    TExitCase{"ClickSaveThenCloseBox", "click", "closebox", 1}),
    [](const testing::TestParamInfo<TExitCase>& I) { return std::string(I.param.Label); });

}  // namespace

const qeltest::TTestProgramSetup ExitSetup(
    [](int, char** argv) {
      if (!Env("QEL_EXIT_CHILD").empty()) return ChildMain(argv[0]);
      qeltest::RegisterShellRecorder(QEL_SHELL_RECORDER);
      return -1;
    },
    [] { qeltest::RemoveShellRecorder(); });
