// An HTTP server on 127.0.0.1 for tests, on a free port, serving pages set by the test.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// A port on 127.0.0.1 on which nothing listens (free when asked).
int UnusedPort();

class TTestHttpServer {
 public:
  TTestHttpServer();
  ~TTestHttpServer();
  TTestHttpServer(const TTestHttpServer&) = delete;
  TTestHttpServer& operator=(const TTestHttpServer&) = delete;

  // Serves Body at Path (pages may be set while the server runs).
  void Page(const std::string& Path, const std::string& Body,
            const std::string& ContentType = "text/html; charset=utf-8", int Status = 200);
  // "http://127.0.0.1:<port>" followed by Path.
  std::string Url(const std::string& Path) const;
  int Port() const { return FPort; }
  // How many requests have come for Path.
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

  httplib::Server FServer;
  int FPort = -1;
  std::thread FThread;
  mutable std::mutex FMutex;
  std::map<std::string, TPage> FPages;
  std::map<std::string, int> FRequests;
  std::map<std::string, THandler> FHandlers;
  std::condition_variable FStop;
  bool FStopping = false;
};
