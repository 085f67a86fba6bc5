/*
 * Helpers that pick or hold a loopback port, and a server that answers GET requests from its own
 * thread. Start adds a catch-all route behind the routes already set, binds a port and starts the
 * thread. A request reaching that route is counted, then answered by the handler for its path,
 * else the page, else a 404. FMutex guards the maps and the stop flag, shared by the test and
 * server threads.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

int UnusedPort() {
  const int Socket = socket(AF_INET, SOCK_STREAM, 0);
  if (Socket < 0) throw std::runtime_error("no socket");
  // The zeroed port asks the kernel to choose one; getsockname then reads its choice back into
  // Address.
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  if (bind(Socket, reinterpret_cast<sockaddr*>(&Address), Length) != 0 ||
      getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
    close(Socket);
    throw std::runtime_error("no free port");
  }
  close(Socket);
  return ntohs(Address.sin_port);
}

// Close-on-exec keeps a program started meanwhile from inheriting the socket and holding the port
// after this object is gone.
TRefusingPort::TRefusingPort() : FSocket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (FSocket < 0) throw std::runtime_error("no socket");
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  if (bind(FSocket, reinterpret_cast<sockaddr*>(&Address), Length) != 0 ||
      getsockname(FSocket, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
    // The destructor does not run when the constructor throws.
    close(FSocket);
    throw std::runtime_error("no free port");
  }
  FPort = ntohs(Address.sin_port);
}

TRefusingPort::~TRefusingPort() {
  close(FSocket);
}

TTestHttpServer::TTestHttpServer() : TTestHttpServer(StartLater) {
  // One request per connection, so that stopping the server waits for no idle connection; a
  // connection the browser opens ahead (over a link under the pointer) is dropped after 1 s.
  FServer->set_keep_alive_max_count(1);
  FServer->set_keep_alive_timeout(1);
  Start();
}

TTestHttpServer::TTestHttpServer(const std::function<void(httplib::Server&)>& Routes)
    : TTestHttpServer(StartLater) {
  // Routes are tried in the order they were added, so a GET route set here wins over the catch-all
  // and its requests are not counted.
  if (Routes) Routes(*FServer);
  Start();
}

TTestHttpServer::TTestHttpServer(TStartLater) : FServer(std::make_unique<httplib::Server>()) {}

TTestHttpServer::TTestHttpServer(const std::string& CertFile, const std::string& KeyFile)
    : FServer(std::make_unique<httplib::SSLServer>(CertFile.c_str(), KeyFile.c_str())), FTls(true) {
  if (!FServer->is_valid()) throw std::runtime_error("TLS test server: bad certificate or key");
}

void TTestHttpServer::Start() {
  // Every path, line breaks included (a "." would not match them); after the routes set before.
  FServer->Get(R"([\s\S]*)", [this](const httplib::Request& Request, httplib::Response& Response) {
    std::unique_lock Lock(FMutex);
    ++FRequests[Request.path];
    if (const auto Handler = FHandlers.find(Request.path); Handler != FHandlers.end()) {
      // The copy lets the handler run unlocked: it may call Sleep or Page, which take the same
      // non-recursive mutex, and a slow one does not hold up other requests.
      const THandler Copy = Handler->second;
      Lock.unlock();
      Copy(Request, Response);
      return;
    }
    const auto Found = FPages.find(Request.path);
    if (Found == FPages.end()) {
      Response.status = 404;
      Response.set_content("not found", "text/plain");
      return;
    }
    Response.status = Found->second.Status;
    Response.set_header("Cache-Control", "no-store");
    if (Found->second.Status != 204)
      Response.set_content(Found->second.Body, Found->second.ContentType.c_str());
  });
  FPort = FServer->bind_to_any_port("127.0.0.1");
  if (FPort <= 0) throw std::runtime_error("test server: no free port");
  // Bound already: connections wait in the backlog until the thread accepts them.
  FThread = std::thread([this] { FServer->listen_after_bind(); });
}

TTestHttpServer::~TTestHttpServer() {
  {
    // Setting the flag under the mutex keeps a handler that has just tested it in Sleep from
    // missing the notification.
    std::lock_guard Lock(FMutex);
    FStopping = true;
  }
  FStop.notify_all();
  // There is no thread if Start was never called or failed to bind.
  if (!FThread.joinable()) return;
  // stop() only acts on a running server.
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Right after Start the thread may not be listening yet; a stop() then would be lost and join
  // could wait forever.
  while (!FServer->is_running() && std::chrono::steady_clock::now() < End)
    std::this_thread::yield();
  FServer->stop();
  FThread.join();
}

void TTestHttpServer::Page(const std::string& Path, const std::string& Body,
                           const std::string& ContentType, int Status) {
  std::lock_guard Lock(FMutex);
  FPages[Path] = TPage{Body, ContentType, Status};
}

std::string TTestHttpServer::Url(const std::string& Path) const {
  return std::string(FTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPort) + Path;
}

int TTestHttpServer::Requests(const std::string& Path) const {
  std::lock_guard Lock(FMutex);
  const auto Found = FRequests.find(Path);
  return Found == FRequests.end() ? 0 : Found->second;
}

void TTestHttpServer::Handle(const std::string& Path, THandler Handler) {
  std::lock_guard Lock(FMutex);
  FHandlers[Path] = std::move(Handler);
}

bool TTestHttpServer::Sleep(std::chrono::milliseconds Delay) {
  std::unique_lock Lock(FMutex);
  // The mutex is released while waiting; the result is false after the full delay, true at once if
  // already stopping.
  return FStop.wait_for(Lock, Delay, [this] { return FStopping; });
}
