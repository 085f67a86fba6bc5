// An HTTP server on 127.0.0.1 for one test, on a free port, serving from its own thread.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

class TTestServer {
 public:
  // Setup registers the handlers, before the server starts.
  explicit TTestServer(const std::function<void(httplib::Server&)>& Setup = {}) {
    if (Setup) Setup(FServer);
    FPort = FServer.bind_to_any_port("127.0.0.1");
    if (FPort <= 0) throw std::runtime_error("bind failed");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    // The socket listens from the bind on; stop() needs the accept loop to have started.
    auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!FServer.is_running() && std::chrono::steady_clock::now() < Deadline)
      std::this_thread::yield();
  }
  ~TTestServer() {
    FServer.stop();
    FThread.join();
  }
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;

  int Port() const { return FPort; }
  std::string Url(const std::string& Path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + Path;
  }

 private:
  httplib::Server FServer;
  int FPort = 0;
  std::thread FThread;
};
