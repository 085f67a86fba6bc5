// The URL downloader against real servers on 127.0.0.1 and real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "RaisesHttpFailure.h"
#include "TDownLoadURL.h"

using namespace qeltest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// One call of the progress handler, kept with its thread and time so that a test can judge the
// whole sequence once the download is over.
struct TReport {
  uint64_t Progress;
  uint64_t Max;
  TURLDownloadStatus Status;
  std::string Text;
  std::thread::id Thread;
  std::chrono::steady_clock::time_point At;
};

// The paced body is 5 chunks of 65536 bytes, 327680 in all.
const size_t PacedChunk = 64 * 1024;
const size_t PacedChunks = 5;

// The request handlers run on the server's side while the progress handler runs in the test, so
// Seen and Stopping are shared between threads and guarded by PaceLock. GoogleTest builds a new
// fixture for each test, which starts both afresh.
class TDownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    // The two bodies differ in size and seed, so a test that got the wrong one would notice.
    Body = TestBytes(300 * 1024, 7);
    Paced = TestBytes(PacedChunk * PacedChunks, 9);
    auto& H = Server.Http();
    H.Get("/file.bin", [this](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(Body, "application/octet-stream");
    });
    H.Get("/new.bin", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content("the new contents", "application/octet-stream");
    });
    // Answers with the path as the server decoded it.
    H.Get("/named/(.*)", [](const httplib::Request& Req, httplib::Response& Res) {
      Res.set_content(Req.path, "application/octet-stream");
    });
    // The error answers carry a body too: a downloader that ignored the status would save this
    // text as the file.
    H.Get("/404", [](const httplib::Request&, httplib::Response& Res) {
      Res.status = 404;
      Res.set_content("no such file", "text/plain");
    });
    H.Get("/500", [](const httplib::Request&, httplib::Response& Res) {
      Res.status = 500;
      Res.set_content("server error", "text/plain");
    });
    // The chain runs /r1, /r2, /r3, /file.bin and uses three kinds of redirect: 302 by default,
    // then 301 and 307.
    H.Get("/r1", [](const httplib::Request&, httplib::Response& Res) { Res.set_redirect("/r2"); });
    H.Get("/r2",
          [](const httplib::Request&, httplib::Response& Res) { Res.set_redirect("/r3", 301); });
    H.Get("/r3", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_redirect("/file.bin", 307);
    });
    // Points to itself, so it ends only when the client stops following.
    H.Get("/loop",
          [](const httplib::Request&, httplib::Response& Res) { Res.set_redirect("/loop"); });
    H.Get("/to-file", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_redirect("file:///etc/hostname");
    });
    H.Get("/to-ftp", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_redirect("ftp://127.0.0.1/file.bin");
    });
    // Declares the whole size, sends a third of it and drops the connection.
    H.Get("/drop-sized", [this](const httplib::Request&, httplib::Response& Res) {
      // The body has 307200 bytes. The first call, at offset 0, writes 102400; the next comes at
      // offset 102400 and returns false, which makes httplib give up the response short of its
      // declared length.
      Res.set_content_provider(Body.size(), "application/octet-stream",
                               [this](size_t Offset, size_t, httplib::DataSink& Sink) {
                                 if (Offset >= Body.size() / 3) return false;
                                 Sink.write(Body.data(), Body.size() / 3);
                                 return true;
                               });
    });
    // Chunked, dropped after the first chunk.
    H.Get("/drop-chunked", [this](const httplib::Request&, httplib::Response& Res) {
      Res.set_chunked_content_provider("application/octet-stream",
                                       [this](size_t Offset, httplib::DataSink& Sink) {
                                         // The second call comes at offset 65536 and returns
                                         // false, so the closing chunk that marks a complete body
                                         // is not sent.
                                         if (Offset > 0) return false;
                                         Sink.write(Body.data(), 64 * 1024);
                                         return true;
                                       });
    });
    // Sends one chunk at a time, each only after the client's progress handler has seen the
    // chunks before it.
    H.Get("/paced", [this](const httplib::Request&, httplib::Response& Res) {
      // The call at offset 0 passes at once, as Seen starts at 0. The call at offset 65536 waits
      // until the handler has reported 65536 bytes, and so on up to the fifth chunk.
      Res.set_content_provider(Paced.size(), "application/octet-stream",
                               [this](size_t Offset, size_t Length, httplib::DataSink& Sink) {
                                 std::unique_lock<std::mutex> L(PaceLock);
                                 // The wait ends after 20 s even without news, and the chunk is
                                 // then sent all the same; a test whose handler reports nothing is
                                 // slowed but not hung.
                                 PaceCond.wait_for(L, 20s,
                                                   [&] { return Seen >= Offset || Stopping; });
                                 if (Stopping) return false;
                                 // Released before the write, which may block on the socket: the
                                 // progress handler needs this lock in SeenBytes.
                                 L.unlock();
                                 // Length is what remains of the body, so the chunk never runs
                                 // past its end.
                                 Sink.write(Paced.data() + Offset, std::min(PacedChunk, Length));
                                 return true;
                               });
    });
    // Last, once the routes are in place.
    Server.Start();
  }

  // Runs before the members are destroyed. A provider may still be waiting for progress, as after
  // a cancelled download, and would hold up the server's end for as long as 20 s.
  void TearDown() override { StopPacing(); }

  void StopPacing() {
    std::lock_guard<std::mutex> L(PaceLock);
    // Changed under the lock, so that a provider cannot check the old value and then fall asleep
    // past the notification.
    Stopping = true;
    PaceCond.notify_all();
  }

  // Lets the paced server go on: the client has seen Bytes.
  void SeenBytes(uint64_t Bytes) {
    std::lock_guard<std::mutex> L(PaceLock);
    // Seen never goes down here, so a late or smaller report cannot take back what the server was
    // already allowed to send.
    Seen = std::max<uint64_t>(Seen, Bytes);
    PaceCond.notify_all();
  }

  // A handler that records every report.
  TDownloadProgressEvent Recorder(std::vector<TReport>& Reports) {
    // The handler keeps a reference to Reports and to the fixture, so both must outlive the
    // download.
    return [this, &Reports](TDownLoadURL&, uint64_t Progress, uint64_t Max,
                            TURLDownloadStatus Status, const std::string& Text, bool&) {
      Reports.push_back({Progress, Max, Status, Text, std::this_thread::get_id(),
                         std::chrono::steady_clock::now()});
      // After the report is stored: this call lets the paced server send its next chunk.
      SeenBytes(Progress);
    };
  }

  std::string Body;
  std::string Paced;
  std::mutex PaceLock;
  std::condition_variable PaceCond;
  // The highest progress reported by a handler, in bytes.
  uint64_t Seen = 0;
  bool Stopping = false;
  // Server is declared last and so destroyed first, while the bodies, the lock and the condition
  // that its handlers use still exist.
  TTempDir Dir;
  TTestHttpServer Server{TTestHttpServer::StartLater};
};

TEST_F(TDownloadTest, SavesTheBodyByteForByteAndLeavesNoTemporaryFile) {
  TDownLoadURL D;
  D.URL = Server.Url("/file.bin");
  D.Filename = Dir / "pic.bin";
  std::vector<TReport> Reports;
  D.OnDownloadProgress = Recorder(Reports);
  D.ExecuteTarget();
  EXPECT_EQ(ReadFile(Dir / "pic.bin"), Body);
  // Entries lists hidden names as well, so a temporary file left behind would show up.
  EXPECT_EQ(Dir.Entries(), std::set<std::string>{"pic.bin"});
  // An ordinary file of the user's, not the private mode of a temporary file.
  struct stat St {};
  ASSERT_EQ(stat((Dir / "pic.bin").c_str(), &St), 0);
  // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
  // file must have mode 0644.
  const mode_t Mask = umask(022);
  umask(Mask);
  EXPECT_EQ(St.st_mode & 0777, 0666 & ~Mask);
  ASSERT_FALSE(Reports.empty());
  EXPECT_EQ(Reports.back().Status, dsEndDownloadData);
  EXPECT_EQ(Reports.back().Progress, Body.size());
  EXPECT_EQ(Reports.back().Max, Body.size());
  EXPECT_EQ(Reports.back().Text, D.URL);
}

TEST_F(TDownloadTest, ReplacesAnExistingFileOfThatName) {
  // The longer old text matters: writing over it without cutting the file would leave its tail
  // after the new contents.
  WriteFile(Dir / "pic.bin", "the old contents, longer than the new ones");
  TDownLoadURL D;
  D.URL = Server.Url("/new.bin");
  D.Filename = Dir / "pic.bin";
  D.ExecuteTarget();
  EXPECT_EQ(ReadFile(Dir / "pic.bin"), "the new contents");
  EXPECT_EQ(Dir.Entries(), std::set<std::string>{"pic.bin"});
}

TEST_F(TDownloadTest, AnAddressWithBlanksAndChineseIsSentEncoded) {
  TDownLoadURL D;
  // The address is given raw, with blanks, Chinese and a query. The server answers with the
  // decoded path, so the expected text has the original characters but not the query.
  D.URL = Server.Url("/named/my photo 图片.jpg?size=big");
  D.Filename = Dir / "photo.jpg";
  D.ExecuteTarget();
  EXPECT_EQ(ReadFile(Dir / "photo.jpg"), "/named/my photo 图片.jpg");
}

TEST_F(TDownloadTest, FollowsARedirectChain) {
  TDownLoadURL D;
  D.URL = Server.Url("/r1");
  D.Filename = Dir / "r1";
  D.ExecuteTarget();
  EXPECT_EQ(ReadFile(Dir / "r1"), Body);
}

TEST_F(TDownloadTest, ProgressReachesTheHandlerOnTheGuiThreadAtMostEvery100ms) {
  // Ticks come from the main loop of this thread, so they count only if ExecuteTarget keeps that
  // loop running while it waits.
  TTicker Ticker;
  TDownLoadURL D;
  D.URL = Server.Url("/paced");
  D.Filename = Dir / "paced.bin";
  std::vector<TReport> Reports;
  D.OnDownloadProgress = Recorder(Reports);
  D.ExecuteTarget();
  EXPECT_EQ(ReadFile(Dir / "paced.bin"), Paced);
  // A report for each chunk but perhaps the last (the end may come first), then the end.
  ASSERT_GE(Reports.size(), PacedChunks);
  EXPECT_EQ(Reports.front().Status, dsBeginDownloadData);
  for (size_t I = 0; I < Reports.size(); ++I) {
    const TReport& R = Reports[I];
    // The handler must run on the thread that called ExecuteTarget, here the test's own.
    EXPECT_EQ(R.Thread, std::this_thread::get_id());
    EXPECT_TRUE(R.Max == Paced.size() || R.Max == 0) << R.Max;
    EXPECT_LE(R.Progress, Paced.size());
    if (I > 0) {
      EXPECT_GE(R.Progress, Reports[I - 1].Progress);
    }
    // The first report has no predecessor, and the last may follow closely because the end is
    // reported without waiting. For those between, 95 ms leaves 5 ms of tolerance below the
    // nominal 100 ms.
    if (I > 0 && I + 1 < Reports.size()) {
      EXPECT_EQ(R.Status, dsDownloadingData);
      EXPECT_GE(R.At - Reports[I - 1].At, 95ms) << "report " << I;
    }
  }
  EXPECT_EQ(Reports.back().Status, dsEndDownloadData);
  EXPECT_EQ(Reports.back().Progress, Paced.size());
  EXPECT_EQ(Reports.back().Max, Paced.size());
  // The main loop ran while the download waited.
  EXPECT_GE(Ticker.Ticks(), 3);
}

// Failed downloads: no file, and an existing file of that name stays as it was.
struct TFailCase {
  const char* Name;
  const char* Path;  // on the test server; "raw:" for the bare server, "closed" for a dead port
  THttpFailure Kind;
  // The status of the last response received: 302 when a redirect is refused, 200 when the body
  // breaks off, 0 when no response came at all.
  long Status;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the one of TDownloadTest.
class TDownloadFailure : public TDownloadTest, public testing::WithParamInterface<TFailCase> {};

TEST_P(TDownloadFailure, RaisesAndLeavesNoFileAndKeepsAnExistingOne) {
  const TFailCase& C = GetParam();
  // A server that declares 1000 bytes and sends 500 before it closes.
  TRawServer Short([](TRawServer&, int Fd) {
    TRawServer::SendAll(Fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" +
                                std::string(500, 'x'));
  });
  // Copied into a std::string so that the comparisons below compare text and not pointers.
  std::string Url = C.Path;
  if (Url == "raw:short")
    Url = Short.Url("/short.bin");
  else if (Url == "closed")
    Url = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/file.bin";
  else
    Url = Server.Url(Url);

  // The pass without a file must come first: the second one leaves target.bin in the folder, where
  // the first expects nothing.
  for (bool Existing : {false, true}) {
    SCOPED_TRACE(Existing ? "over an existing file" : "no file before");
    if (Existing) WriteFile(Dir / "target.bin", "precious");
    TDownLoadURL D;
    D.URL = Url;
    D.Filename = Dir / "target.bin";
    try {
      D.ExecuteTarget();
      ADD_FAILURE() << "no error raised";
    } catch (const EHttpError& E) {
      // Kind tells which rule failed and StatusCode how far the exchange got; both are needed to
      // tell a refused redirect from a broken transfer.
      EXPECT_EQ(E.Kind(), C.Kind) << E.what();
      EXPECT_EQ(E.StatusCode(), C.Status) << E.what();
    }
    if (Existing) {
      // The old contents must survive, so a download may not touch the target before the whole
      // body has arrived.
      EXPECT_EQ(ReadFile(Dir / "target.bin"), "precious");
      EXPECT_EQ(Dir.Entries(), std::set<std::string>{"target.bin"});
    } else {
      EXPECT_TRUE(Dir.Entries().empty());
    }
  }
}

// Broken transfers come in three forms: a declared length cut at 102400 of 307200 bytes, a chunked
// body without its end, and a bare server that closes after 500 of 1000 bytes. All three begin
// with status 200, so the status alone does not prove success.
INSTANTIATE_TEST_SUITE_P(
    Cases, TDownloadFailure,
    testing::Values(TFailCase{"NotFound", "/404", THttpFailure::HttpStatus, 404},
                    TFailCase{"ServerError", "/500", THttpFailure::HttpStatus, 500},
                    TFailCase{"RedirectLoop", "/loop", THttpFailure::Redirects, 302},
                    TFailCase{"RedirectToFile", "/to-file", THttpFailure::Scheme, 302},
                    TFailCase{"RedirectToFtp", "/to-ftp", THttpFailure::Scheme, 302},
                    TFailCase{"DroppedHalfWay", "/drop-sized", THttpFailure::Transfer, 200},
                    TFailCase{"ChunkedDroppedHalfWay", "/drop-chunked", THttpFailure::Transfer,
                              200},
                    TFailCase{"ShorterThanDeclared", "raw:short", THttpFailure::Transfer, 200},
                    TFailCase{"ConnectionRefused", "closed", THttpFailure::Transfer, 0}),
    [](const testing::TestParamInfo<TFailCase>& I) { return std::string(I.param.Name); });

TEST_F(TDownloadTest, RefusesAddressesThatAreNotHttpOrHttps) {
  // The third address would reach the running server if a missing scheme were filled in, so its
  // refusal shows that none is guessed.
  for (const std::string& Url :
       {std::string("ftp://127.0.0.1/file.bin"), std::string("file:///etc/hostname"),
        std::string("127.0.0.1:") + std::to_string(Server.Port()) + "/file.bin",
        std::string("javascript:alert(1)"), std::string("")}) {
    SCOPED_TRACE(Url);
    TDownLoadURL D;
    D.URL = Url;
    D.Filename = Dir / "x.bin";
    try {
      D.ExecuteTarget();
      ADD_FAILURE() << "no error raised";
    } catch (const EHttpError& E) {
      EXPECT_EQ(E.Kind(), THttpFailure::Scheme);
    }
    EXPECT_TRUE(Dir.Entries().empty());
  }
}

TEST_F(TDownloadTest, TargetsThatCannotBeWrittenFailWithoutLeavingFiles) {
  // These two entries are the whole expected content of the folder; after each attempt nothing may
  // have been added.
  WriteFile(Dir / "plain-file", "x");
  fs::create_directory(Dir / "a-folder");
  struct TTarget {
    std::string Filename;
    const char* Why;
  };
  // Dir / "" yields the folder's path with a slash at its end, hence an empty name. The length 8
  // keeps the NUL and the four characters after it; without it the string would end at "pic".
  const std::vector<TTarget> Targets = {
      {Dir / "missing/pic.bin", "folder does not exist"},
      {Dir / "plain-file/pic.bin", "folder is a file"},
      {Dir / "a-folder", "target is a folder"},
      {Dir / "", "empty name"},
      {Dir / "a-folder/..", "name is .."},
      {"", "no name at all"},
      // A name cut at its NUL would write "pic"; no control character nor DEL is written.
      {Dir / std::string("pic\0.bin", 8), "NUL in the name"},
      {Dir / "pic\x01.bin", "0x01 in the name"},
      {Dir / "pic\n.bin", "line break in the name"},
      {Dir / "pic\x1F.bin", "0x1F in the name"},
      {Dir / "pic\x7F.bin", "DEL in the name"},
      {Dir / "a-folder\t/pic.bin", "tab in the folder"},
  };
  for (const TTarget& T : Targets) {
    SCOPED_TRACE(T.Why);
    TDownLoadURL D;
    // A good address that the server answers in full, so the failure can come only from the
    // target.
    D.URL = Server.Url("/file.bin");
    D.Filename = T.Filename;
    EXPECT_TRUE(RaisesHttpFailure(THttpFailure::File, [&] { D.ExecuteTarget(); }));
    EXPECT_EQ(Dir.Entries(), (std::set<std::string>{"plain-file", "a-folder"}));
    // Entries looks at the top folder alone, so the inner one is checked separately.
    EXPECT_TRUE(fs::is_empty(fs::path(Dir.Path()) / "a-folder"));
  }
}

TEST_F(TDownloadTest, AReadOnlyFolderFailsAndKeepsItsFile) {
  const std::string Folder = Dir / "ro";
  fs::create_directory(Folder);
  WriteFile(Folder + "/pic.bin", "precious");
  // Without write permission on the folder no entry can be created or replaced in it, whatever the
  // mode of pic.bin.
  chmod(Folder.c_str(), 0555);
  // Permissions do not bind the superuser; a system folder that refuses every file does.
  const bool Writable = access(Folder.c_str(), W_OK) == 0;
  const std::string Target = Writable ? "/sys/qel-pic.bin" : Folder + "/pic.bin";
  TDownLoadURL D;
  D.URL = Server.Url("/file.bin");
  D.Filename = Target;
  EXPECT_TRUE(RaisesHttpFailure(THttpFailure::File, [&] { D.ExecuteTarget(); }));
  // Holds in both cases; where the target is under /sys, this folder is simply left alone.
  EXPECT_EQ(ReadFile(Folder + "/pic.bin"), "precious");
  EXPECT_EQ(fs::directory_iterator(Folder)->path().filename(), "pic.bin");
  if (Writable) {
    // Checked only for the system folder, since the other target is there from the start.
    EXPECT_FALSE(fs::exists(Target));
  }
}

// The target's folder taken away at the first progress report: the download fails and leaves its
// temporary file nowhere, neither in a folder now at the path nor in the folder moved elsewhere.
TEST_F(TDownloadTest, AFolderTakenAwayDuringTheDownloadFailsAndKeepsNothingAnywhere) {
  const std::string Folder = Dir / "target";
  const std::string Moved = Dir / "moved";
  struct TChange {
    const char* Why;
    std::function<void()> Change;
  };
  // The changes cover a path that is gone, one that names a new folder and one that names a plain
  // file. Moving keeps the original folder alive elsewhere, while removing deletes it.
  const std::vector<TChange> Changes = {
      {"moved", [&] { fs::rename(Folder, Moved); }},
      {"moved and made again",
       [&] {
         fs::rename(Folder, Moved);
         fs::create_directory(Folder);
       }},
      {"removed", [&] { fs::remove_all(Folder); }},
      {"removed and made again",
       [&] {
         fs::remove_all(Folder);
         fs::create_directory(Folder);
       }},
      {"replaced by a plain file",
       [&] {
         fs::remove_all(Folder);
         WriteFile(Folder, "plain");
       }},
  };
  for (const TChange& C : Changes) {
    SCOPED_TRACE(C.Why);
    // Clears what the round before left. Folder may by then be a directory, a plain file or
    // missing, and remove_all copes with each.
    fs::remove_all(Folder);
    fs::remove_all(Moved);
    fs::create_directory(Folder);
    WriteFile(Folder + "/old.txt", "kept");
    {
      std::lock_guard<std::mutex> L(PaceLock);
      // Set directly because SeenBytes cannot lower it. A value left from the round before would
      // let the server send the whole body without waiting for the change.
      Seen = 0;
    }
    TDownLoadURL D;
    D.URL = Server.Url("/paced");
    D.Filename = Folder + "/pic.bin";
    bool Changed = false;
    D.OnDownloadProgress = [&](TDownLoadURL&, uint64_t Progress, uint64_t, TURLDownloadStatus,
                               const std::string&, bool&) {
      // The change comes before SeenBytes, while the server still holds back what follows the
      // first 65536 bytes. The download therefore cannot finish before the folder is gone.
      if (!Changed) C.Change();
      Changed = true;
      SeenBytes(Progress);
    };
    EXPECT_TRUE(RaisesHttpFailure(THttpFailure::File, [&] { D.ExecuteTarget(); }));
    // Without this a download that failed before its first report would pass as well.
    EXPECT_TRUE(Changed);
    // True only after the two changes that move the folder. Its old file must be there and nothing
    // else, so the temporary file has to be removed even where the path no longer leads.
    if (fs::is_directory(Moved)) {
      std::set<std::string> Names;
      for (const auto& E : fs::directory_iterator(Moved)) Names.insert(E.path().filename());
      EXPECT_EQ(Names, std::set<std::string>{"old.txt"});
      EXPECT_EQ(ReadFile(Moved + "/old.txt"), "kept");
    }
    // A folder made again under the old name is a different one and must receive nothing.
    if (fs::is_directory(Folder)) {
      EXPECT_TRUE(fs::is_empty(Folder));
    }
    const std::set<std::string> Entries = Dir.Entries();
    // Catches files left beside the two folders rather than in them.
    for (const std::string& Name : Entries)
      EXPECT_TRUE(Name == "target" || Name == "moved") << Name;
  }
}

// Sends its head and a little of the body, then nothing.
void Stall(TRawServer& S, int Fd) {
  // 1000 of 100000 declared bytes arrive, so the client has begun the body and goes on waiting for
  // the rest.
  TRawServer::SendAll(Fd,
                      "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 's'));
  // Keeps the connection open; closing it would turn the stall into a broken transfer.
  S.WaitForEnd(Fd);
}

TEST_F(TDownloadTest, AStalledServerIsGivenUpWhileTheWindowStaysLive) {
  TRawServer Stalled(Stall);
  WriteFile(Dir / "pic.bin", "precious");
  TTicker Ticker;
  TDownLoadURL D;
  D.URL = Stalled.Url("/pic.bin");
  D.Filename = Dir / "pic.bin";
  // Seconds without data before the transfer is given up; short here to keep the test quick.
  D.StallTimeoutSec = 1;
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_TRUE(RaisesHttpFailure(THttpFailure::Timeout, [&] { D.ExecuteTarget(); }));
  // A failure before the second is over would have some other cause than the stall limit.
  EXPECT_GE(std::chrono::steady_clock::now() - Start, 1s);
  EXPECT_GE(Ticker.Ticks(), 3);
  EXPECT_EQ(ReadFile(Dir / "pic.bin"), "precious");
  EXPECT_EQ(Dir.Entries(), std::set<std::string>{"pic.bin"});
}

TEST_F(TDownloadTest, AServerThatNeverConnectsIsGivenUpWhileTheWindowStaysLive) {
  TUnreachableServer Dead;
  TTicker Ticker;
  TDownLoadURL D;
  D.URL = Dead.Url("/pic.bin");
  D.Filename = Dir / "pic.bin";
  // The 300 ms leave room for about 30 ticks of 10 ms; asking for 3 allows for a slow machine.
  D.ConnectTimeoutMs = 300;
  EXPECT_TRUE(RaisesHttpFailure(THttpFailure::Timeout, [&] { D.ExecuteTarget(); }));
  EXPECT_GE(Ticker.Ticks(), 3);
  EXPECT_TRUE(Dir.Entries().empty());
}

TEST_F(TDownloadTest, TheHandlerCancelsTheDownload) {
  WriteFile(Dir / "pic.bin", "precious");
  TDownLoadURL D;
  D.URL = Server.Url("/paced");
  D.Filename = Dir / "pic.bin";
  int Calls = 0;
  // SeenBytes is not called, so the server stops after the first chunk and the download cannot
  // complete before the cancel takes effect.
  D.OnDownloadProgress = [&](TDownLoadURL&, uint64_t, uint64_t, TURLDownloadStatus,
                             const std::string&, bool& Cancel) {
    ++Calls;
    Cancel = true;
  };
  EXPECT_TRUE(RaisesHttpFailure(THttpFailure::Cancelled, [&] { D.ExecuteTarget(); }));
  // Once cancelled, the handler gets no further report, not even one for the end.
  EXPECT_EQ(Calls, 1);
  EXPECT_FALSE(D.Executing());
  EXPECT_EQ(ReadFile(Dir / "pic.bin"), "precious");
  EXPECT_EQ(Dir.Entries(), std::set<std::string>{"pic.bin"});
}

TEST_F(TDownloadTest, AHandlerThatFailsDoesNotStopTheDownload) {
  TDownLoadURL D;
  D.URL = Server.Url("/paced");
  D.Filename = Dir / "pic.bin";
  int Calls = 0;
  D.OnDownloadProgress = [&](TDownLoadURL&, uint64_t Progress, uint64_t, TURLDownloadStatus,
                             const std::string&, bool&) {
    ++Calls;
    // Before the throw, as nothing after it runs and the server would wait for this progress.
    SeenBytes(Progress);
    throw std::runtime_error("a failing handler");
  };
  D.ExecuteTarget();
  // A second call shows that the handler stays in use after its first exception.
  EXPECT_GE(Calls, 2);
  EXPECT_EQ(ReadFile(Dir / "pic.bin"), Paced);
}

TEST_F(TDownloadTest, DestroyingTheDownloaderFromItsHandlerEndsTheWaitSafely) {
  TRawServer Stalled(Stall);
  WriteFile(Dir / "pic.bin", "precious");
  auto D = std::make_unique<TDownLoadURL>();
  D->URL = Stalled.Url("/pic.bin");
  D->Filename = Dir / "pic.bin";
  D->OnDownloadProgress = [&](TDownLoadURL& Sender, uint64_t, uint64_t, TURLDownloadStatus,
                              const std::string&, bool&) {
    // Compared before the reset, which ends the object that Sender refers to. Nothing in the
    // handler may use Sender after that.
    EXPECT_EQ(&Sender, D.get());
    D.reset();
  };
  // D becomes empty while ExecuteTarget is still running, so the call goes through a plain pointer
  // that is not used again afterwards.
  TDownLoadURL* Raw = D.get();
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_TRUE(RaisesHttpFailure(THttpFailure::Cancelled, [&] { Raw->ExecuteTarget(); }));
  EXPECT_EQ(D, nullptr);
  // Well within the 30 s stall limit: the cancel wakes the transfer at once.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, 10s);
  EXPECT_EQ(ReadFile(Dir / "pic.bin"), "precious");
  EXPECT_EQ(Dir.Entries(), std::set<std::string>{"pic.bin"});
}

TEST_F(TDownloadTest, DestroyingTheDownloaderFromAnotherEventEndsTheWaitSafely) {
  TRawServer Stalled(Stall);
  auto D = std::make_unique<TDownLoadURL>();
  D->URL = Stalled.Url("/pic.bin");
  D->Filename = Dir / "pic.bin";
  // OnRequest runs on the server's thread. Posting moves the destruction to the main loop, which
  // runs inside ExecuteTarget, so the object goes away between two events of its own wait. It is
  // set before the download starts, when no request can arrive yet.
  Stalled.OnRequest = [&] { PostToMainLoop([&] { D.reset(); }); };
  TDownLoadURL* Raw = D.get();
  EXPECT_THROW(Raw->ExecuteTarget(), EHttpError);
  EXPECT_EQ(D, nullptr);
  EXPECT_TRUE(Dir.Entries().empty());
}

TEST_F(TDownloadTest, CancelAllTransfersEndsARunningDownload) {
  TRawServer Stalled(Stall);
  TDownLoadURL D;
  D.URL = Stalled.Url("/pic.bin");
  D.Filename = Dir / "pic.bin";
  // The request has reached the server by then, so the cancel meets a transfer that is under way.
  Stalled.OnRequest = [] { PostToMainLoop(CancelAllTransfers); };
  EXPECT_TRUE(RaisesHttpFailure(THttpFailure::Cancelled, [&] { D.ExecuteTarget(); }));
  EXPECT_TRUE(Dir.Entries().empty());
}

TEST_F(TDownloadTest, ADownloadStartedDuringAnotherRunsNestedWithItsOwnState) {
  TDownLoadURL Outer;
  Outer.URL = Server.Url("/paced");
  Outer.Filename = Dir / "outer.bin";
  std::vector<TReport> OuterReports, InnerReports;
  bool InnerDone = false;
  // Starts as a kind other than Busy, so the check below fails if the nested call raises nothing.
  THttpFailure BusyKind = THttpFailure::Transfer;
  Outer.OnDownloadProgress = [&](TDownLoadURL& Sender, uint64_t Progress, uint64_t Max,
                                 TURLDownloadStatus Status, const std::string& Text, bool&) {
    OuterReports.push_back({Progress, Max, Status, Text, std::this_thread::get_id(), {}});
    // On the first report only; otherwise each later one would start another inner download.
    if (OuterReports.size() == 1) {
      // The same object is busy; a second object runs to its end inside this event.
      try {
        // Refused with an error rather than queued, and the download already running must not
        // suffer from it.
        Sender.ExecuteTarget();
      } catch (const EHttpError& E) {
        BusyKind = E.Kind();
      }
      TDownLoadURL Inner;
      Inner.URL = Server.Url("/file.bin");
      Inner.Filename = Dir / "inner.bin";
      // Recorder also calls SeenBytes: the inner file takes Seen to 307200, beyond the last paced
      // offset of 262144, so the outer server no longer has to wait.
      Inner.OnDownloadProgress = Recorder(InnerReports);
      Inner.ExecuteTarget();
      InnerDone = true;
    }
    SeenBytes(Progress);
  };
  Outer.ExecuteTarget();
  EXPECT_EQ(BusyKind, THttpFailure::Busy);
  EXPECT_TRUE(InnerDone);
  EXPECT_EQ(ReadFile(Dir / "outer.bin"), Paced);
  EXPECT_EQ(ReadFile(Dir / "inner.bin"), Body);
  EXPECT_EQ(Dir.Entries(), (std::set<std::string>{"outer.bin", "inner.bin"}));
  ASSERT_FALSE(InnerReports.empty());
  EXPECT_EQ(InnerReports.back().Progress, Body.size());
  // Each object must report its own address, which would fail if the nested download shared state
  // with the outer one.
  for (const TReport& R : InnerReports) EXPECT_EQ(R.Text, Server.Url("/file.bin"));
  for (const TReport& R : OuterReports) EXPECT_EQ(R.Text, Server.Url("/paced"));
  EXPECT_EQ(OuterReports.back().Progress, Paced.size());
}

TEST_F(TDownloadTest, SeveralDownloadersOneAfterAnotherKeepWorking) {
  // The same object is reusable, and a failure leaves it ready for the next download.
  TDownLoadURL D;
  D.Filename = Dir / "pic.bin";
  D.URL = Server.Url("/404");
  // The failed attempt must also clear the busy state, or the next call on the same object would
  // be refused.
  EXPECT_THROW(D.ExecuteTarget(), EHttpError);
  D.URL = Server.Url("/file.bin");
  D.ExecuteTarget();
  EXPECT_EQ(ReadFile(Dir / "pic.bin"), Body);
}

TEST(TDownloadTls, HttpsIsVerifiedAgainstTheTrustedCertificates) {
  TTempDir Dir;
  TTestCertificates Certs(Dir.Path());
  TTestHttpServer Tls(Certs.ServerCertFile, Certs.ServerKeyFile);
  const std::string Body = TestBytes(100 * 1024, 3);
  Tls.Http().Get("/pic.png", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(Body, "image/png");
  });
  Tls.Start();
  // The certificate files lie in Dir itself, so the target gets a folder of its own that can be
  // checked for being empty.
  fs::create_directory(fs::path(Dir.Path()) / "out");
  const std::string Target = (fs::path(Dir.Path()) / "out" / "pic.png").string();

  // With an empty CaFile the test CA is unknown; with the other CA a file is given, but it did not
  // sign the server's certificate. Both must be refused.
  for (const std::string& Ca : {std::string(), Certs.OtherCaFile}) {
    SCOPED_TRACE(Ca.empty() ? "system certificates only" : "another CA");
    TDownLoadURL D;
    D.URL = Tls.Url("/pic.png");
    D.Filename = Target;
    D.CaFile = Ca;
    try {
      D.ExecuteTarget();
      ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const EHttpError& E) {
      EXPECT_EQ(E.Kind(), THttpFailure::Transfer) << E.what();
    }
    EXPECT_TRUE(fs::is_empty(fs::path(Dir.Path()) / "out"));
  }

  // Same server, address and target as before, now with the right CA. Its success shows that the
  // refusals above were due to the certificate alone.
  TDownLoadURL D;
  D.URL = Tls.Url("/pic.png");
  D.Filename = Target;
  D.CaFile = Certs.CaFile;
  D.ExecuteTarget();
  EXPECT_EQ(ReadFile(Target), Body);
}

}  // namespace

namespace {

// A download into a temporary folder from a server that never answers.
struct TStalledDownload {
  // The members are complete when this body runs, so Stalled already has its port. On destruction
  // D goes first, then the server, then the folder.
  TStalledDownload() {
    D.URL = Stalled.Url("/pic.bin");
    D.Filename = Dir / "pic.bin";
  }
  TTempDir Dir;
  TRawServer Stalled{Stall};
  TDownLoadURL D;
};

TEST(TDownloadExit, QuittingDuringADownloadEndsCleanly) {
  // In this style the child starts the test program anew instead of going on from a fork, which
  // matters in a program that uses threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TStalledDownload S;
        S.D.OnDownloadProgress = [&](TDownLoadURL&, uint64_t, uint64_t, TURLDownloadStatus,
                                     const std::string&, bool&) {
          // exit() unwinds nothing: the folder goes first.
          std::error_code Ec;
          // The error_code form does not throw, so a failed removal cannot keep the handler from
          // reaching exit.
          fs::remove_all(S.Dir.Path(), Ec);
          std::exit(0);
        };
        S.D.ExecuteTarget();
        std::exit(3);
      },
      testing::ExitedWithCode(0), "");
}

// In a child process: after the end no transfer starts, and the running one ends at once.
TEST(TDownloadExit, AfterTheProgramEndsTheRunningDownloadStopsAndNoOtherStarts) {
  // As above, the child is a fresh process. That also keeps the lasting effect of EndAllTransfers
  // away from the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code names the failed check: 3 and 7 mean that a download returned normally, 4 and 8
  // a wrong kind of failure, 5 a late end, 6 and 9 a wrong state afterwards. A later failure
  // overwrites an earlier one, and 0 means that all checks held.
  EXPECT_EXIT(
      {
        TStalledDownload S;
        S.Stalled.OnRequest = [] { PostToMainLoop(EndAllTransfers); };
        const auto Start = std::chrono::steady_clock::now();
        int Code = 0;
        try {
          S.D.ExecuteTarget();
          Code = 3;
        } catch (const EHttpError& E) {
          if (E.Kind() != THttpFailure::Cancelled) Code = 4;
        }
        if (std::chrono::steady_clock::now() - Start > 10s) Code = 5;  // the stall limit is 30 s
        if (!TransfersEnded() || !S.Dir.Entries().empty()) Code = 6;
        try {
          // The second attempt must be refused before it connects: the server's count of requests
          // stays at 1 and the folder stays empty.
          S.D.ExecuteTarget();
          Code = 7;
        } catch (const EHttpError& E) {
          if (E.Kind() != THttpFailure::Cancelled) Code = 8;
        }
        if (S.Stalled.Requests() != 1 || !S.Dir.Entries().empty()) Code = 9;
        std::exit(Code);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
