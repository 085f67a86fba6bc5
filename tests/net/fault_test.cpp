// Downloads and requests against servers that misbehave on the wire and a disk that fills up:
// each fault fails the transfer, leaves no partial file, keeps the file already there, lets
// the main loop run meanwhile, and the next transfer works.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

#include "CutAnswers.h"
#include "NetTestSupport.h"
#include "NetTransfer.h"
#include "TDownLoadURL.h"
#include "TIdHTTP.h"
#include "TIniFile.h"

using namespace qeltest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string SizedHead(size_t Length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: " + std::to_string(Length) +
         "\r\n\r\n";
}

const std::string ChunkedHead =
    "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nTransfer-Encoding: chunked\r\n\r\n";

std::string Chunked(const std::string& Body) {
  char Size[32];
  std::snprintf(Size, sizeof Size, "%zx\r\n", Body.size());
  return Size + Body + "\r\n0\r\n\r\n";
}

// Closes with a reset (no orderly end of the stream) once the socket is closed.
void ArmReset(int Fd) {
  linger L{1, 0};
  setsockopt(Fd, SOL_SOCKET, SO_LINGER, &L, sizeof L);
}

// Waits up to Ms for the client to close; true when it has.
bool ClientClosedWithin(int Fd, int Ms) {
  pollfd P{Fd, POLLIN, 0};
  if (poll(&P, 1, Ms) <= 0) return false;
  char Buf[4096];
  return recv(Fd, Buf, sizeof Buf, MSG_DONTWAIT) <= 0;
}

class TFaultTest : public testing::Test {
 protected:
  void SetUp() override {
    Body = TestBytes(300 * 1024, 5);
    Server.Http().Get("/good.gif", [this](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(Body, "image/gif");
    });
    Server.Http().Get("/small.gif", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content("GIF89a small", "image/gif");
    });
    // 32 KiB every 20 ms, so that a download of it lasts a while.
    Server.Http().Get("/paced.gif", [this](const httplib::Request&, httplib::Response& Res) {
      Res.set_content_provider(Body.size(), "image/gif",
                               [this](size_t Offset, size_t Length, httplib::DataSink& Sink) {
                                 std::this_thread::sleep_for(20ms);
                                 Sink.write(Body.data() + Offset, std::min<size_t>(Length, 32768));
                                 return true;
                               });
    });
    Server.Start();
  }

  // The next download into Target works and replaces what is there.
  void ExpectNextDownloadWorks(const std::string& Target) {
    TDownLoadURL D;
    D.URL = Server.Url("/good.gif");
    D.Filename = Target;
    ASSERT_NO_THROW(D.ExecuteTarget());
    EXPECT_EQ(ReadFile(Target), Body);
  }

  std::string Body;
  TTempDir Dir;
  TTestHttpServer Server{TTestHttpServer::StartLater};
};

// A connection reset at one offset of the answer.
enum class TFrom { Start, Body, End };
struct TResetCase {
  const char* Name;
  bool Chunked;
  TFrom From;  // where N counts from: the answer's start, its body's start, or back from its end
  size_t N;
};

class TResetDuringDownload : public TFaultTest, public testing::WithParamInterface<TResetCase> {};

TEST_P(TResetDuringDownload, FailsAndKeepsTheOldFile) {
  const TResetCase& C = GetParam();
  const std::string Payload = TestBytes(200 * 1024, 11);
  const std::string Head = C.Chunked ? ChunkedHead : SizedHead(Payload.size());
  const std::string Answer = Head + (C.Chunked ? Chunked(Payload) : Payload);
  const size_t Offset = C.From == TFrom::Start  ? C.N
                        : C.From == TFrom::Body ? Head.size() + C.N
                                                : Answer.size() - C.N;
  ASSERT_LT(Offset, Answer.size());

  TRawServer Resetting([&](TRawServer&, int Fd) {
    TRawServer::SendAll(Fd, Answer.substr(0, Offset));
    // A pause first, so that the main loop has time to show it keeps running.
    ClientClosedWithin(Fd, 300);
    ArmReset(Fd);
  });
  const std::string Target = Dir / "pic.gif";
  WriteFile(Target, "precious");
  TTicker Ticker;
  TDownLoadURL D;
  D.URL = Resetting.Url("/pic.gif");
  D.Filename = Target;
  try {
    D.ExecuteTarget();
    ADD_FAILURE() << "no error raised at offset " << Offset;
  } catch (const EHttpError& E) {
    EXPECT_EQ(E.Kind(), THttpFailure::Transfer) << E.what();
  }
  EXPECT_GE(Ticker.Ticks(), 3);
  EXPECT_EQ(ReadFile(Target), "precious");
  EXPECT_EQ(Dir.Entries(), std::set<std::string>{"pic.gif"});
  ExpectNextDownloadWorks(Target);
  EXPECT_EQ(Dir.Entries(), std::set<std::string>{"pic.gif"});
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, TResetDuringDownload,
    testing::Values(TResetCase{"BeforeAnyByte", false, TFrom::Start, 0},
                    TResetCase{"InTheHead", false, TFrom::Start, 20},
                    TResetCase{"AfterTheHead", false, TFrom::Body, 0},
                    TResetCase{"AfterOneByte", false, TFrom::Body, 1},
                    TResetCase{"HalfWay", false, TFrom::Body, 100 * 1024},
                    TResetCase{"OneByteShort", false, TFrom::End, 1},
                    TResetCase{"ChunkedInTheHead", true, TFrom::Start, 20},
                    TResetCase{"ChunkedAfterTheHead", true, TFrom::Body, 0},
                    TResetCase{"ChunkedHalfWay", true, TFrom::Body, 100 * 1024},
                    TResetCase{"ChunkedBeforeTheLastChunk", true, TFrom::End, 5}),
    [](const testing::TestParamInfo<TResetCase>& I) { return std::string(I.param.Name); });

// An answer that ends before it is whole is no answer, for a download and a request alike, also
// where libcurl itself reports a clean close inside the head as a whole, empty answer; reached
// straight or through a redirect.
struct TCutCase {
  TCutAnswer Cut;
  bool Redirected;
};

void PrintTo(const TCutCase& C, std::ostream* Os) {
  *Os << C.Cut.Name << (C.Redirected ? " after a redirect" : "");
}

class TCutAnswerTest : public TFaultTest, public testing::WithParamInterface<TCutCase> {
 protected:
  void SetUp() override {
    TFaultTest::SetUp();
    Cutting = CutServer(GetParam().Cut);
    Address = Cutting->Url("/pic.gif");
    if (GetParam().Redirected) {
      const std::string Target = Address;
      Redirecting = std::make_unique<TRawServer>([Target](TRawServer&, int Fd) {
        TRawServer::SendAll(
            Fd, "HTTP/1.1 302 Found\r\nLocation: " + Target + "\r\nContent-Length: 0\r\n\r\n");
      });
      Address = Redirecting->Url("/moved.gif");
    }
  }
  std::unique_ptr<TRawServer> Cutting, Redirecting;
  std::string Address;  // what the caller asks for
};

TEST_P(TCutAnswerTest, ADownloadFailsAndKeepsTheOldFileByteForByte) {
  const std::string Target = Dir / "pic.gif";
  const std::string Old = std::string("precious\0\xff", 10) + "bytes";
  WriteFile(Target, Old);
  TLogCatcher Log;
  TDownLoadURL D;
  D.URL = Address;
  D.Filename = Target;
  try {
    D.ExecuteTarget();
    ADD_FAILURE() << "a cut answer was taken for a whole one";
  } catch (const EHttpError& E) {
    EXPECT_EQ(E.Kind(), THttpFailure::Transfer) << E.what();
  }
  EXPECT_EQ(ReadFile(Target), Old);
  EXPECT_EQ(Dir.Entries(), std::set<std::string>{"pic.gif"});
  EXPECT_TRUE(Log.Holds(Address)) << "the failure is not in the log";
  // A fresh name: no file at all, not an empty one.
  D.Filename = Dir / "new.gif";
  EXPECT_THROW(D.ExecuteTarget(), EHttpError);
  EXPECT_EQ(Dir.Entries(), std::set<std::string>{"pic.gif"});
  ExpectNextDownloadWorks(Target);
}

TEST_P(TCutAnswerTest, ARequestFails) {
  TIdHTTP Http;
  try {
    const std::string Body = Http.Get(Address);
    ADD_FAILURE() << "a cut answer was taken for a whole one: \"" << Body << "\"";
  } catch (const EHttpError& E) {
    EXPECT_EQ(E.Kind(), THttpFailure::Transfer) << E.what();
  }
}

std::vector<TCutCase> CutCases() {
  std::vector<TCutCase> Cases;
  for (const TCutAnswer& Cut : CutAnswers()) Cases.push_back({Cut, false});
  for (const TCutAnswer& Cut : CutAnswers()) Cases.push_back({Cut, true});
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(Cuts, TCutAnswerTest, testing::ValuesIn(CutCases()),
                         [](const testing::TestParamInfo<TCutCase>& I) {
                           return std::string(I.param.Cut.Name) +
                                  (I.param.Redirected ? "AfterARedirect" : "");
                         });

// A whole answer with an empty body (also behind an interim answer) is a real empty file: it
// replaces the old one, and a request gets an empty body.
TEST_F(TFaultTest, AWholeEmptyAnswerReplacesTheOldFile) {
  for (const std::string& Answer :
       {WholeEmptyAnswer, "HTTP/1.1 100 Continue\r\n\r\n" + WholeEmptyAnswer,
        std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")}) {
    SCOPED_TRACE(Answer);
    TRawServer Empty([&](TRawServer&, int Fd) {
      TRawServer::SendAll(Fd, Answer);
      shutdown(Fd, SHUT_WR);
    });
    const std::string Target = Dir / "pic.gif";
    WriteFile(Target, "precious");
    TDownLoadURL D;
    D.URL = Empty.Url("/pic.gif");
    D.Filename = Target;
    ASSERT_NO_THROW(D.ExecuteTarget());
    EXPECT_TRUE(fs::is_regular_file(Target));
    EXPECT_EQ(ReadFile(Target), "");
    EXPECT_EQ(Dir.Entries(), std::set<std::string>{"pic.gif"});
    TIdHTTP Http;
    std::string Body = "unset";
    ASSERT_NO_THROW(Body = Http.Get(Empty.Url("/empty.css")));
    EXPECT_EQ(Body, "");
  }
}

// A kept-alive connection that the server ends while it lies idle in the cache, with a close, a
// reset, or a stray answer and a close: the main loop goes quiet again at once (a watch left on
// the ended socket would keep it turning), and the next download works on a new connection.
struct TIdleEndCase {
  const char* Name;
  std::function<void(int Fd)> End;
};

class TIdleEnd : public TFaultTest, public testing::WithParamInterface<TIdleEndCase> {};

TEST_P(TIdleEnd, LeavesTheLoopQuietAndTheNextDownloadWorks) {
  const std::string First = TestBytes(20000, 3);
  std::atomic<int> Connections{0};
  TRawServer Idle([&](TRawServer& S, int Fd) {
    if (Connections++ == 0) {
      TRawServer::SendAll(Fd, SizedHead(First.size()) + First);
      std::this_thread::sleep_for(100ms);
      GetParam().End(Fd);
    } else {
      TRawServer::SendAll(Fd, SizedHead(5) + "fresh");
      S.WaitForEnd(Fd);
    }
  });
  TDownLoadURL D;
  D.URL = Idle.Url("/first.gif");
  D.Filename = Dir / "first.gif";
  ASSERT_NO_THROW(D.ExecuteTarget());
  EXPECT_EQ(ReadFile(Dir / "first.gif"), First);

  // The server ends the connection 100 ms after its answer; the loop runs for 400 ms.
  int Dispatches = 0;
  const auto Until = std::chrono::steady_clock::now() + 400ms;
  while (std::chrono::steady_clock::now() < Until) {
    if (g_main_context_iteration(nullptr, FALSE))
      ++Dispatches;
    else
      std::this_thread::sleep_for(1ms);
  }
  EXPECT_LT(Dispatches, 20);

  D.URL = Idle.Url("/next.gif");
  D.Filename = Dir / "next.gif";
  ASSERT_NO_THROW(D.ExecuteTarget());
  EXPECT_EQ(ReadFile(Dir / "next.gif"), "fresh");
  EXPECT_EQ(Connections.load(), 2);
  EXPECT_EQ(Dir.Entries(), (std::set<std::string>{"first.gif", "next.gif"}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TIdleEnd,
    testing::Values(TIdleEndCase{"Close", [](int Fd) { shutdown(Fd, SHUT_WR); }},
                    TIdleEndCase{"Reset", [](int Fd) { ArmReset(Fd); }},
                    TIdleEndCase{"StrayAnswerThenClose",
                                 [](int Fd) {
                                   TRawServer::SendAll(
                                       Fd,
                                       "HTTP/1.1 408 Request Timeout\r\nContent-Length: "
                                       "0\r\nConnection: close\r\n\r\n");
                                   shutdown(Fd, SHUT_WR);
                                 }}),
    [](const testing::TestParamInfo<TIdleEndCase>& I) { return std::string(I.param.Name); });

// One byte a second: each byte comes well within the stall time, yet the answer never ends
// in any useful time.
struct TTrickleCase {
  const char* Name;
  bool InTheHead;
};

class TTrickle : public TFaultTest, public testing::WithParamInterface<TTrickleCase> {
 protected:
  // Sends Answer one byte a second, from its start or from its body, until it ends or the
  // client goes.
  static std::function<void(TRawServer&, int)> Trickle(const std::string& Answer, bool InTheHead) {
    return [Answer, InTheHead](TRawServer&, int Fd) {
      size_t At = InTheHead ? 0 : Answer.find("\r\n\r\n") + 4;
      TRawServer::SendAll(Fd, Answer.substr(0, At));
      for (; At < Answer.size(); ++At) {
        if (ClientClosedWithin(Fd, 1000)) return;
        if (!TRawServer::SendAll(Fd, Answer.substr(At, 1))) return;
      }
    };
  }
};

TEST_P(TTrickle, ADownloadIsGivenUpAndTheOldFileKept) {
  TRawServer Trickling(Trickle(SizedHead(40) + std::string(40, 't'), GetParam().InTheHead));
  const std::string Target = Dir / "pic.gif";
  WriteFile(Target, "precious");
  TTicker Ticker;
  TDownLoadURL D;
  D.URL = Trickling.Url("/pic.gif");
  D.Filename = Target;
  D.StallTimeoutSec = 2;
  try {
    D.ExecuteTarget();
    ADD_FAILURE() << "a trickle of one byte a second was waited out";
  } catch (const EHttpError& E) {
    EXPECT_EQ(E.Kind(), THttpFailure::Timeout) << E.what();
  }
  EXPECT_GE(Ticker.Ticks(), 3);
  EXPECT_EQ(ReadFile(Target), "precious");
  EXPECT_EQ(Dir.Entries(), std::set<std::string>{"pic.gif"});
  ExpectNextDownloadWorks(Target);
}

TEST_P(TTrickle, ARequestIsGivenUp) {
  TRawServer Trickling(
      Trickle("HTTP/1.1 200 OK\r\nContent-Type: text/css\r\nContent-Length: 40\r\n\r\n" +
                  std::string(40, 't'),
              GetParam().InTheHead));
  TTicker Ticker;
  TIdHTTP Http;
  Http.StallTimeoutSec = 2;
  try {
    Http.Get(Trickling.Url("/a.css"));
    ADD_FAILURE() << "a trickle of one byte a second was waited out";
  } catch (const EHttpError& E) {
    EXPECT_EQ(E.Kind(), THttpFailure::Timeout) << E.what();
  }
  EXPECT_GE(Ticker.Ticks(), 3);
  EXPECT_EQ(Http.Get(Server.Url("/small.gif")), "GIF89a small");
}

INSTANTIATE_TEST_SUITE_P(Where, TTrickle,
                         testing::Values(TTrickleCase{"InTheHead", true},
                                         TTrickleCase{"InTheBody", false}),
                         [](const testing::TestParamInfo<TTrickleCase>& I) {
                           return std::string(I.param.Name);
                         });

TEST_F(TFaultTest, ASlowButSteadyDownloadIsNotGivenUp) {
  // 2 KiB every 250 ms for 3 s: well above a trickle, though each pause is long.
  const std::string Payload = TestBytes(24 * 1024, 13);
  TRawServer Slow([&](TRawServer&, int Fd) {
    TRawServer::SendAll(Fd, SizedHead(Payload.size()));
    for (size_t At = 0; At < Payload.size(); At += 2048) {
      if (ClientClosedWithin(Fd, 250)) return;
      if (!TRawServer::SendAll(Fd, Payload.substr(At, 2048))) return;
    }
  });
  TDownLoadURL D;
  D.URL = Slow.Url("/slow.gif");
  D.Filename = Dir / "slow.gif";
  D.StallTimeoutSec = 1;
  ASSERT_NO_THROW(D.ExecuteTarget());
  EXPECT_EQ(ReadFile(Dir / "slow.gif"), Payload);
}

// A body far longer than its declared length: the declared bytes are the answer, the rest is
// not taken for the next answer.
TEST_F(TFaultTest, ABodyFarLongerThanDeclaredKeepsTheDeclaredBytes) {
  const std::string Declared = TestBytes(1000, 17);
  int Connection = 0;
  TRawServer Overlong([&](TRawServer&, int Fd) {
    if (Connection++ % 2 == 0) {
      // A well-formed second answer hides in the excess, as a confused server might send it.
      TRawServer::SendAll(Fd, SizedHead(Declared.size()) + Declared + SizedHead(5) + "spoof" +
                                  std::string(8 << 20, 'x'));
    } else {
      TRawServer::SendAll(Fd, SizedHead(5) + "fresh");
    }
    ClientClosedWithin(Fd, 2000);
  });
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    const std::string Target = Dir / "long.gif";
    TDownLoadURL D;
    D.URL = Overlong.Url("/long.gif");
    D.Filename = Target;
    ASSERT_NO_THROW(D.ExecuteTarget());
    EXPECT_EQ(ReadFile(Target), Declared);
    D.Filename = Dir / "next.gif";
    ASSERT_NO_THROW(D.ExecuteTarget());
    EXPECT_EQ(ReadFile(Dir / "next.gif"), "fresh");
    EXPECT_EQ(Dir.Entries(), (std::set<std::string>{"long.gif", "next.gif"}));
    fs::remove(Dir / "next.gif");
  }

  TIdHTTP Http;
  Connection = 0;
  EXPECT_EQ(Http.Get(Overlong.Url("/long.css")), Declared);
  EXPECT_EQ(Http.Get(Overlong.Url("/next.css")), "fresh");
}

// A disk that fills up: the test runs in a child process whose files may not grow past 64 KiB.
// Failures are printed and end the child with status 1.
#define CHILD_CHECK(Cond)                                                     \
  do {                                                                        \
    if (!(Cond)) {                                                            \
      std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #Cond); \
      std::_Exit(1);                                                          \
    }                                                                         \
  } while (0)

void FillTheDisk(TFaultTest& T, const std::string& Folder, const std::string& Url,
                 const std::string& SmallUrl) {
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string Target = Folder + "/pic.gif";
  const std::string Settings = Folder + "/defualt.ini";
  WriteFile(Target, "precious");
  WriteFile(Settings, "[default]\r\npath=/old\r\n");
  rlimit L{};
  getrlimit(RLIMIT_FSIZE, &L);
  L.rlim_cur = 64 * 1024;
  CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &L) == 0);

  TTicker Ticker;
  bool Failed = false;
  try {
    TDownLoadURL D;
    D.URL = Url;
    D.Filename = Target;
    D.ExecuteTarget();
  } catch (const EHttpError& E) {
    Failed = E.Kind() == THttpFailure::File;
    if (!Failed) std::fprintf(stderr, "unexpected failure: %s\n", E.what());
  }
  CHILD_CHECK(Failed);
  CHILD_CHECK(Ticker.Ticks() >= 3);
  CHILD_CHECK(ReadFile(Target) == "precious");

  // Settings too large for the disk: the old file stays whole.
  bool SettingsFailed = false;
  try {
    TIniFile Ini(Settings);
    Ini.WriteString("default", "path", std::string(100 * 1024, 'p'));
  } catch (const std::exception&) {
    SettingsFailed = true;
  }
  CHILD_CHECK(SettingsFailed);
  CHILD_CHECK(ReadFile(Settings) == "[default]\r\npath=/old\r\n");

  // Nothing half-written is left, and what fits is still saved.
  int Entries = 0;
  for (const auto& E : fs::directory_iterator(Folder)) {
    ++Entries;
    const std::string Name = E.path().filename().string();
    CHILD_CHECK(Name == "pic.gif" || Name == "defualt.ini");
  }
  CHILD_CHECK(Entries == 2);
  TDownLoadURL Small;
  Small.URL = SmallUrl;
  Small.Filename = Target;
  try {
    Small.ExecuteTarget();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "the next download failed: %s\n", E.what());
    std::_Exit(1);
  }
  CHILD_CHECK(ReadFile(Target) == "GIF89a small");
  (void)T;
  std::_Exit(0);
}

TEST_F(TFaultTest, ADiskThatFillsUpFailsTheDownloadAndKeepsTheOldFiles) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FillTheDisk(*this, Dir.Path(), Server.Url("/paced.gif"), Server.Url("/small.gif")),
              testing::ExitedWithCode(0), "");
}

// The body is written and the transfer completed on the thread that waits, with no thread of its
// own: the window's loop drives the transfer, and a timer of that loop ticks meanwhile.
class TThreadRecordingTransfer : public qelnet::TTransfer {
 public:
  using TTransfer::TTransfer;
  std::set<std::thread::id> WriteThreads, CompleteThreads;

 protected:
  bool Write(const char*, size_t) override {
    WriteThreads.insert(std::this_thread::get_id());
    return true;
  }
  void Complete(qelnet::TOutcome&) override { CompleteThreads.insert(std::this_thread::get_id()); }
};

TEST_F(TFaultTest, ATransferRunsOnTheWaitingThreadWhileItsLoopTurns) {
  qelnet::TTransferSettings S;
  S.Url = Server.Url("/paced.gif");
  auto T = std::make_shared<TThreadRecordingTransfer>(S);
  TTicker Ticker;
  qelnet::TTransfer::Run(T);
  EXPECT_TRUE(T->Outcome().Ok) << T->Outcome().Message;
  EXPECT_EQ(T->Received(), Body.size());
  const std::set<std::thread::id> Here{std::this_thread::get_id()};
  EXPECT_EQ(T->WriteThreads, Here);
  EXPECT_EQ(T->CompleteThreads, Here);
  EXPECT_GE(Ticker.Ticks(), 3);
}

// A transfer whose end throws: the waiting call gets a failed transfer (once, the exception left a
// worker thread and ended the program), and the transfers after it work.
class TThrowingTransfer : public qelnet::TTransfer {
 public:
  using TTransfer::TTransfer;
  std::string Got;

 protected:
  bool Write(const char* Data, size_t Size) override {
    Got.append(Data, Size);
    return true;
  }
  void Complete(qelnet::TOutcome&) override { throw std::runtime_error("broken at the end"); }
};

TEST_F(TFaultTest, AnExceptionAtTheEndFailsTheTransferAndTheNextWorks) {
  for (int Round = 0; Round < 3; ++Round) {
    qelnet::TTransferSettings S;
    S.Url = Server.Url("/small.gif");
    auto T = std::make_shared<TThrowingTransfer>(S);
    qelnet::TTransfer::Run(T);
    EXPECT_EQ(T->Got, "GIF89a small");
    EXPECT_FALSE(T->Outcome().Ok);
    EXPECT_EQ(T->Outcome().Kind, THttpFailure::Transfer);
    EXPECT_NE(T->Outcome().Message.find("broken at the end"), std::string::npos)
        << T->Outcome().Message;
  }
  ExpectNextDownloadWorks(Dir / "after.gif");
}

}  // namespace
