// Servers on 127.0.0.1 that break HTTP, test certificates and main loop probes for the network
// tests; the well-behaved server is TTestHttpServer, the temporary folder TTempDir.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

#include "TempDir.h"
#include "TestHttpServer.h"

namespace qeltest {

std::string ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const std::string& Bytes);
// Reproducible bytes of every value.
std::string TestBytes(size_t Size, unsigned Seed = 1);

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
  // The head of the request being answered; read inside Behaviour only.
  const std::string& RequestHead() const { return FHead; }
  // Called on the server thread when a request head has been read.
  std::function<void()> OnRequest;

 private:
  void Serve();
  std::function<void(TRawServer&, int)> FBehaviour;
  int FListen = -1;
  int FStopPipe[2] = {-1, -1};
  int FPort = 0;
  std::atomic<int> FRequests{0};
  std::string FHead;  // server thread only
  std::thread FThread;
};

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

// Keeps every message of the program's log domain (all levels, any thread) while it lives;
// warnings and worse are passed on to GLib's default handler as well.
class TLogCatcher {
 public:
  TLogCatcher();
  ~TLogCatcher();
  TLogCatcher(const TLogCatcher&) = delete;
  TLogCatcher& operator=(const TLogCatcher&) = delete;
  std::vector<std::string> Messages() const;
  // True when one kept message holds Text.
  bool Holds(const std::string& Text) const;

 private:
  static void Keep(const gchar* Domain, GLogLevelFlags Level, const gchar* Message, gpointer Self);
  mutable std::mutex FLock;
  std::vector<std::string> FMessages;
  unsigned FHandler = 0;
};

// Runs Fn once from the main loop, as an event of the GUI would.
void PostToMainLoop(std::function<void()> Fn);

}  // namespace qeltest
