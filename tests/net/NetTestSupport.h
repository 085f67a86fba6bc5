// Test servers on 127.0.0.1, temporary folders and test certificates for the network tests.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace qeltest {

// A folder under the system's temporary folder, removed with everything in it.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  const std::filesystem::path& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return (FPath / Name).string(); }
  // The names of the entries in the folder (hidden ones too).
  std::set<std::string> Entries() const;

 private:
  std::filesystem::path FPath;
};

std::string ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const std::string& Bytes);
// Reproducible bytes of every value.
std::string TestBytes(size_t Size, unsigned Seed = 1);

// An httplib server (plain, or TLS when certificate and key are given) on a free port of
// 127.0.0.1, serving from its own thread.
class TLocalServer {
 public:
  TLocalServer();
  TLocalServer(const std::string& CertFile, const std::string& KeyFile);
  ~TLocalServer();
  httplib::Server& Http() { return *FServer; }
  // Starts serving; call after the routes are set.
  void Start();
  int Port() const { return FPort; }
  std::string Url(const std::string& Path) const;

 private:
  std::unique_ptr<httplib::Server> FServer;
  std::thread FThread;
  int FPort = 0;
  bool FTls = false;
};

// A bare TCP server for answers that no well-behaved server gives: for each connection it reads
// the request head, then runs Behaviour with the socket. Behaviour may wait with WaitForEnd,
// which returns when the client has closed the connection or the server stops.
class TRawServer {
 public:
  explicit TRawServer(std::function<void(TRawServer&, int Fd)> Behaviour);
  ~TRawServer();
  int Port() const { return FPort; }
  std::string Url(const std::string& Path) const;
  static bool SendAll(int Fd, const std::string& Bytes);
  void WaitForEnd(int Fd);
  // Heads of the requests received so far.
  int Requests() const { return FRequests.load(); }
  // Called on the server thread when a request head has been read.
  std::function<void()> OnRequest;

 private:
  void Serve();
  std::function<void(TRawServer&, int)> FBehaviour;
  int FListen = -1;
  int FStopPipe[2] = {-1, -1};
  int FPort = 0;
  std::atomic<int> FRequests{0};
  std::thread FThread;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

// A listening socket that never accepts, its queue filled by a connection of its own: the
// kernel drops further connection requests, so connecting there hangs as with a dead server.
class TUnreachableServer {
 public:
  TUnreachableServer();
  ~TUnreachableServer();
  std::string Url(const std::string& Path) const;

 private:
  int FListen = -1;
  int FFiller = -1;
  int FPort = 0;
};

// A test CA and a server certificate that it signs (for 127.0.0.1 and localhost), and a second,
// unrelated CA; PEM files in Dir.
struct TTestCertificates {
  explicit TTestCertificates(const std::filesystem::path& Dir);
  std::string CaFile;
  std::string OtherCaFile;
  std::string ServerCertFile;
  std::string ServerKeyFile;
};

// Runs a repeating timer on the thread's main context while it lives and counts its ticks:
// ticks during a blocking call show that the main loop kept running.
class TTicker {
 public:
  explicit TTicker(unsigned IntervalMs = 10);
  ~TTicker();
  int Ticks() const { return FTicks; }

 private:
  unsigned FSource = 0;
  int FTicks = 0;
};

// Runs Fn once from the main loop, as an event of the GUI would.
void PostToMainLoop(std::function<void()> Fn);

}  // namespace qeltest
