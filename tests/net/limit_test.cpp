// Downloads and requests without an end: a size limit for downloads, a limit on the whole time
// of a transfer, and temporary files that no listing shows and no killed process leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DownloadNames.h"
#include "NetTestSupport.h"
#include "RaisesHttpFailure.h"
#include "SavedList.h"
#include "TDownLoadURL.h"
#include "TIdHTTP.h"

extern char** environ;

using namespace qeltest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t MiB = 1 << 20;

// Waits up to Ms for the client to close; true when it has.
bool ClientClosedWithin(int Fd, int Ms) {
  pollfd P{Fd, POLLIN, 0};
  if (poll(&P, 1, Ms) <= 0) return false;
  char Buf[4096];
  return recv(Fd, Buf, sizeof Buf, MSG_DONTWAIT) <= 0;
}

// Sends Head, then Chunk bytes every IntervalMs without end, until the client goes.
std::function<void(TRawServer&, int)> Endless(std::string Head, size_t Chunk, int IntervalMs) {
  return [Head = std::move(Head), Chunk, IntervalMs](TRawServer&, int Fd) {
    if (!TRawServer::SendAll(Fd, Head)) return;
    const std::string Bytes(Chunk, 'e');
    for (;;) {
      if (!TRawServer::SendAll(Fd, Bytes)) return;
      if (ClientClosedWithin(Fd, IntervalMs)) return;
    }
  };
}

std::string HeadWithLength(uint64_t Length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: " + std::to_string(Length) +
         "\r\n\r\n";
}

const std::string HeadWithoutLength =
    "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nConnection: close\r\n\r\n";

// The names ListFiles gives for Folder (the saved list's view of it).
std::set<std::string> Listed(const std::string& Folder) {
  TStringList List;
  ListFiles(Folder + "/", "", List);
  std::set<std::string> Names;
  for (const std::string& Path : List) Names.insert(ExtractPicName(Path));
  return Names;
}

class TLimitTest : public testing::Test {
 protected:
  void SetUp() override {
    Big = TestBytes(3 * MiB, 21);
    Server.Http().Get("/big.gif", [this](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(Big, "image/gif");
    });
    Server.Http().Get("/big-chunked.gif", [this](const httplib::Request&, httplib::Response& Res) {
      Res.set_chunked_content_provider("image/gif", [this](size_t Offset, httplib::DataSink& Sink) {
        if (Offset >= Big.size()) {
          Sink.done();
          return true;
        }
        Sink.write(Big.data() + Offset, std::min<size_t>(64 * 1024, Big.size() - Offset));
        return true;
      });
    });
    Server.Http().Get("/exact.gif", [this](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(Big.substr(0, MiB), "image/gif");
    });
    Server.Http().Get("/small.gif", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content("GIF89a small", "image/gif");
    });
    Server.Start();
  }

  std::string Big;
  TTempDir Dir;
  TTestHttpServer Server{TTestHttpServer::StartLater};
};

// A download that would pass its size limit: it fails as too large, writes nothing and keeps the
// file that was there. A declared length above the limit is refused before any byte comes.
struct TTooLargeCase {
  const char* Name;
  const char* Path;         // on the test server, or "raw" for Raw
  uint64_t Limit;           // 0: the downloader's own
  bool RefusedBeforeBytes;  // the declared length gives it away
  std::function<void(TRawServer&, int)> Raw;
};

class TTooLarge : public TLimitTest, public testing::WithParamInterface<TTooLargeCase> {};

TEST_P(TTooLarge, FailsAndLeavesNoFileAndKeepsTheOldOne) {
  const TTooLargeCase& C = GetParam();
  std::unique_ptr<TRawServer> Raw;
  std::string Url = Server.Url(C.Path);
  if (C.Raw) {
    Raw = std::make_unique<TRawServer>(C.Raw);
    Url = Raw->Url("/endless.gif");
  }
  for (bool Existing : {false, true}) {
    SCOPED_TRACE(Existing ? "over an existing file" : "no file before");
    if (Existing) WriteFile(Dir / "pic.gif", "precious");
    TTicker Ticker;
    TDownLoadURL D;
    D.URL = Url;
    D.Filename = Dir / "pic.gif";
    if (C.Limit) D.MaxFileSize = C.Limit;
    uint64_t MostSeen = 0;
    D.OnDownloadProgress = [&](TDownLoadURL&, uint64_t Progress, uint64_t, TURLDownloadStatus,
                               const std::string&,
                               bool&) { MostSeen = std::max(MostSeen, Progress); };
    EXPECT_TRUE(RaisesHttpFailure(THttpFailure::TooLarge, [&] { D.ExecuteTarget(); }));
    if (C.RefusedBeforeBytes) {
      EXPECT_EQ(MostSeen, 0u);
    } else {
      EXPECT_LE(MostSeen, D.MaxFileSize);
    }
    if (Existing) {
      EXPECT_EQ(ReadFile(Dir / "pic.gif"), "precious");
      EXPECT_EQ(Dir.Entries(), std::set<std::string>{"pic.gif"});
    } else {
      EXPECT_EQ(Dir.Entries(), std::set<std::string>{});
    }
  }
  // The next download works.
  TDownLoadURL D;
  D.URL = Server.Url("/small.gif");
  D.Filename = Dir / "pic.gif";
  ASSERT_NO_THROW(D.ExecuteTarget());
  EXPECT_EQ(ReadFile(Dir / "pic.gif"), "GIF89a small");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TTooLarge,
    testing::Values(TTooLargeCase{"DeclaredAboveTheLimit", "/big.gif", MiB, true, nullptr},
                    TTooLargeCase{"ChunkedPastTheLimit", "/big-chunked.gif", MiB, false, nullptr},
                    TTooLargeCase{"EndlessWithoutALength", "", MiB, false,
                                  Endless(HeadWithoutLength, 65536, 1)},
                    TTooLargeCase{"EndlessWithATooLargeLength", "", MiB, true,
                                  Endless(HeadWithLength(5ull << 30), 65536, 1)},
                    // The downloader's own limit: 2 GiB.
                    TTooLargeCase{"EndlessDeclaringOneByteAbove2GiB", "", 0, true,
                                  Endless(HeadWithLength((2ull << 30) + 1), 65536, 1)}),
    [](const testing::TestParamInfo<TTooLargeCase>& I) { return std::string(I.param.Name); });

TEST_F(TLimitTest, AFileOfExactlyTheLimitIsSaved) {
  TDownLoadURL D;
  D.URL = Server.Url("/exact.gif");
  D.Filename = Dir / "pic.gif";
  D.MaxFileSize = MiB;
  ASSERT_NO_THROW(D.ExecuteTarget());
  EXPECT_EQ(ReadFile(Dir / "pic.gif"), Big.substr(0, MiB));
  EXPECT_EQ(TDownLoadURL().MaxFileSize, 2ull << 30);
}

TEST_F(TLimitTest, ARequestDeclaringMoreThanItsLimitIsRefusedBeforeTheBody) {
  TRawServer Raw(Endless(HeadWithLength(5ull << 30), 65536, 1));
  TIdHTTP Http;
  Http.MaxBodySize = MiB;
  EXPECT_TRUE(
      RaisesHttpFailure(THttpFailure::TooLarge, [&] { Http.Get(Raw.Url("/endless.css")); }));
  EXPECT_EQ(Http.Get(Server.Url("/small.gif")), "GIF89a small");
}

// 600 bytes every 1.5 s: each piece comes well within the stall rules, but the answer never ends.
// A transfer given a limit on its whole time ends there; the main loop runs meanwhile.
TEST_F(TLimitTest, ATrickleWithoutEndEndsAtTheLimitOnTheWholeTime) {
  TRawServer Trickling(Endless(HeadWithLength(1000000), 600, 1500));
  const auto Limit = 2500ms;
  {
    WriteFile(Dir / "pic.gif", "precious");
    TTicker Ticker;
    TDownLoadURL D;
    D.URL = Trickling.Url("/pic.gif");
    D.Filename = Dir / "pic.gif";
    D.TotalTimeoutMs = Limit.count();
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_TRUE(RaisesHttpFailure(THttpFailure::Timeout, [&] { D.ExecuteTarget(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - Start, Limit);
    EXPECT_GE(Ticker.Ticks(), 3);
    EXPECT_EQ(ReadFile(Dir / "pic.gif"), "precious");
    EXPECT_EQ(Dir.Entries(), std::set<std::string>{"pic.gif"});
  }
  {
    TTicker Ticker;
    TIdHTTP Http;
    Http.TotalTimeoutMs = Limit.count();
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_TRUE(
        RaisesHttpFailure(THttpFailure::Timeout, [&] { Http.Get(Trickling.Url("/frame.html")); }));
    EXPECT_GE(std::chrono::steady_clock::now() - Start, Limit);
    EXPECT_GE(Ticker.Ticks(), 3);
  }
}

// Temporary files: a slow download shows nothing in its folder until it is complete; where the
// file system has no unnamed files, the hidden name shows in the folder but not in the saved list.
class TTemporaryFile : public TLimitTest, public testing::WithParamInterface<bool> {};

TEST_P(TTemporaryFile, ASlowDownloadShowsInTheFolderOnlyWhenComplete) {
  const bool Unnamed = GetParam();
  TRawServer Slow([](TRawServer&, int Fd) {
    TRawServer::SendAll(Fd, HeadWithLength(8 * 4096));
    for (int I = 0; I < 8; ++I) {
      if (ClientClosedWithin(Fd, 100)) return;
      if (!TRawServer::SendAll(Fd, std::string(4096, 'a' + I))) return;
    }
    ClientClosedWithin(Fd, 2000);
  });
  WriteFile(Dir / "old.gif", "old");
  WriteFile(Dir / "pic.gif", "precious");
  TDownLoadURL D;
  D.URL = Slow.Url("/pic.gif");
  D.Filename = Dir / "pic.gif";
  D.UnnamedTemporary = Unnamed;
  int Looks = 0;
  D.OnDownloadProgress = [&](TDownLoadURL&, uint64_t Progress, uint64_t, TURLDownloadStatus Status,
                             const std::string&, bool&) {
    // Only while bytes are still to come (a late report may follow the end).
    if (Status == dsEndDownloadData || Progress == 0 || Progress >= 8 * 4096) return;
    ++Looks;
    const std::set<std::string> Names = {"old.gif", "pic.gif"};
    EXPECT_EQ(Listed(Dir.Path()), Names);
    EXPECT_EQ(ReadFile(Dir / "pic.gif"), "precious");
    const std::set<std::string> Entries = Dir.Entries();
    if (Unnamed) {
      EXPECT_EQ(Entries, Names);
    } else {
      ASSERT_EQ(Entries.size(), 3u);
      for (const std::string& Name : Entries)
        EXPECT_TRUE(Names.count(Name) || IsPartialDownloadName(Name)) << Name;
    }
  };
  ASSERT_NO_THROW(D.ExecuteTarget());
  EXPECT_GE(Looks, 2);
  std::string Expected;
  for (int I = 0; I < 8; ++I) Expected += std::string(4096, 'a' + I);
  EXPECT_EQ(ReadFile(Dir / "pic.gif"), Expected);
  EXPECT_EQ(Dir.Entries(), (std::set<std::string>{"old.gif", "pic.gif"}));

  // A new file, and a failed download, leave exactly what they should either way.
  D.URL = Server.Url("/small.gif");
  D.Filename = Dir / "new.gif";
  D.OnDownloadProgress = nullptr;
  ASSERT_NO_THROW(D.ExecuteTarget());
  EXPECT_EQ(ReadFile(Dir / "new.gif"), "GIF89a small");
  D.URL = Server.Url("/missing.gif");
  D.Filename = Dir / "old.gif";
  EXPECT_THROW(D.ExecuteTarget(), EHttpError);
  EXPECT_EQ(ReadFile(Dir / "old.gif"), "old");
  EXPECT_EQ(Dir.Entries(), (std::set<std::string>{"old.gif", "pic.gif", "new.gif"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, TTemporaryFile, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& I) {
                           return std::string(I.param ? "Unnamed" : "HiddenName");
                         });

// A process killed (SIGKILL) in the middle of a download: its unnamed file goes with it, the old
// file stays; with a hidden name the file stays but the saved list does not show it.
TEST_P(TTemporaryFile, AProcessKilledDuringADownloadLeavesNothingBehind) {
  const bool Unnamed = GetParam();
  TRawServer Trickling(Endless(HeadWithLength(1000000), 4096, 100));
  WriteFile(Dir / "pic.gif", "precious");
  int Out[2];
  ASSERT_EQ(pipe2(Out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
  const std::string Url = Trickling.Url("/pic.gif");
  const std::string Target = Dir / "pic.gif";
  const char* Mode = Unnamed ? "unnamed" : "hidden";
  char* const Argv[] = {const_cast<char*>(QEL_DOWNLOAD_CHILD), const_cast<char*>(Url.c_str()),
                        const_cast<char*>(Target.c_str()), const_cast<char*>(Mode), nullptr};
  pid_t Child = -1;
  ASSERT_EQ(posix_spawn(&Child, QEL_DOWNLOAD_CHILD, &Actions, nullptr, Argv, environ), 0);
  posix_spawn_file_actions_destroy(&Actions);
  close(Out[1]);
  // The child says "data" once bytes have been written into its file.
  std::string Said;
  const auto Deadline = std::chrono::steady_clock::now() + 30s;
  while (Said.find("data\n") == std::string::npos && std::chrono::steady_clock::now() < Deadline) {
    pollfd P{Out[0], POLLIN, 0};
    if (poll(&P, 1, 100) <= 0) continue;
    char Buf[256];
    const ssize_t N = read(Out[0], Buf, sizeof Buf);
    if (N <= 0) break;
    Said.append(Buf, static_cast<size_t>(N));
  }
  EXPECT_NE(Said.find("data\n"), std::string::npos) << Said;
  kill(Child, SIGKILL);
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  close(Out[0]);
  EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << Status;

  EXPECT_EQ(ReadFile(Dir / "pic.gif"), "precious");
  EXPECT_EQ(Listed(Dir.Path()), std::set<std::string>{"pic.gif"});
  const std::set<std::string> Entries = Dir.Entries();
  if (Unnamed) {
    EXPECT_EQ(Entries, std::set<std::string>{"pic.gif"});
  } else {
    ASSERT_EQ(Entries.size(), 2u);
    for (const std::string& Name : Entries)
      EXPECT_TRUE(Name == "pic.gif" || IsPartialDownloadName(Name)) << Name;
  }
}

}  // namespace
