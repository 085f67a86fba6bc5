// An HTTP server on 127.0.0.1 for tests, on a free port, serving pages set by the test.
#pragma once

#include <httplib.h>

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
};
