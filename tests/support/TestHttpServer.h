// An HTTP server on 127.0.0.1 for tests, on a free port, serving from its own thread: pages set
// by the test, handlers of its own, or routes set on the httplib server before it starts; plain
// or TLS.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A port on 127.0.0.1 on which nothing listens (free when asked).
int UnusedPort();

// A port on 127.0.0.1 held bound, without listening, for as long as this lives: a connection to
// it is refused at once, and no server started meanwhile (by this test or another) can take it.
class TRefusingPort {
 public:
  TRefusingPort();
  ~TRefusingPort();
  TRefusingPort(const TRefusingPort&) = delete;
  TRefusingPort& operator=(const TRefusingPort&) = delete;
  int Port() const { return FPort; }

 private:
  int FSocket = -1;
  int FPort = 0;
};

class TTestHttpServer {
 public:
  // For a server that waits for Start, so that routes can be set on Http() first.
  struct TStartLater {};
  static constexpr TStartLater StartLater{};

  // Serves at once, pages and handlers set with Page and Handle.
  TTestHttpServer();
  // Serves at once, the routes that Routes sets on the server before the pages.
  explicit TTestHttpServer(const std::function<void(httplib::Server&)>& Routes);
  // Serves from Start on.
  explicit TTestHttpServer(TStartLater);
  // TLS with a certificate and its key (PEM files); serves from Start on.
  TTestHttpServer(const std::string& CertFile, const std::string& KeyFile);
  ~TTestHttpServer();
  TTestHttpServer(const TTestHttpServer&) = delete;
  TTestHttpServer& operator=(const TTestHttpServer&) = delete;

  httplib::Server& Http() { return *FServer; }
  // Starts serving; call after the routes are set on Http().
  void Start();

  // Serves Body at Path (pages may be set while the server runs).
  void Page(const std::string& Path, const std::string& Body,
            const std::string& ContentType = "text/html; charset=utf-8", int Status = 200);
  // "http://127.0.0.1:<port>" (https with TLS) followed by Path.
  std::string Url(const std::string& Path) const;
  int Port() const { return FPort; }
  // How many requests for pages or handlers have come for Path.
  int Requests(const std::string& Path) const;

  // Answers Path with Handler (on a server thread) in place of a page: for answers that delay,
  // never come or never end.
  using THandler = std::function<void(const httplib::Request&, httplib::Response&)>;
  void Handle(const std::string& Path, THandler Handler);
  // For handlers: waits Delay, or less when the server stops; true when it stops.
  bool Sleep(std::chrono::milliseconds Delay);

 private:
  struct TPage {
    std::string Body;
    std::string ContentType;
    int Status = 200;
  };

  std::unique_ptr<httplib::Server> FServer;
  bool FTls = false;
  int FPort = -1;
  std::thread FThread;
  mutable std::mutex FMutex;
  std::map<std::string, TPage> FPages;
  std::map<std::string, int> FRequests;
  std::map<std::string, THandler> FHandlers;
  std::condition_variable FStop;
  bool FStopping = false;
};
