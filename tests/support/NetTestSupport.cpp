/*
 * Gives network tests local servers, throwaway certificates, main-loop probes and a log record.
 * The raw server works on its own thread: it reads one request head, lends the socket to the
 * test's behaviour, closes it and takes the next connection, until a byte in the stop pipe ends
 * its polls. The unreachable server listens but never accepts. The certificates are one authority
 * with a server certificate under it, and a second, unrelated authority. Ticker and posted
 * functions run in GLib's default main context, while the log catcher is called on whichever
 * thread logs.
 */
#include "NetTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qeltest {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!Out) throw std::runtime_error("cannot write " + Path);
}

// The standard fixes the generator's sequence, so the same size and seed give the same bytes on
// every run, and a shorter result is the beginning of a longer one with the same seed.
std::string TestBytes(size_t Size, unsigned Seed) {
  std::mt19937 Gen(Seed);
  std::string S(Size, '\0');
  for (char& C : S) C = static_cast<char>(Gen() & 0xFF);
  return S;
}

// Servers

namespace {

// A socket listening on a free port of 127.0.0.1 with Backlog places, and its address; -1 when
// there is none.
int ListenOnLoopback(int Backlog, sockaddr_in& A) {
  const int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  A = sockaddr_in{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Len = sizeof A;
  if (Fd < 0) return -1;
  // The port in A is still zero here, which lets the kernel pick a free one; getsockname then
  // writes the chosen port back into A for the caller.
  if (bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 || listen(Fd, Backlog) != 0 ||
      getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len) != 0) {
    close(Fd);
    return -1;
  }
  return Fd;
}

}  // namespace

TRawServer::TRawServer(std::function<void(TRawServer&, int)> Behaviour)
    : FBehaviour(std::move(Behaviour)) {
  sockaddr_in A;
  FListen = ListenOnLoopback(16, A);
  if (FListen < 0 || pipe2(FStopPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot start a raw test server");
  FPort = ntohs(A.sin_port);
  // Started last, since the thread uses the listening socket and the stop pipe at once.
  FThread = std::thread([this] { Serve(); });
}

// The byte wakes the thread from its polls, and the descriptors are closed only after the join,
// when nothing uses them any more. A behaviour that is still running holds up the join until it
// returns.
TRawServer::~TRawServer() {
  char C = 'x';
  (void)!write(FStopPipe[1], &C, 1);
  FThread.join();
  close(FListen);
  close(FStopPipe[0]);
  close(FStopPipe[1]);
}

std::string TRawServer::Url(const std::string& Path) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + Path;
}

bool TRawServer::SendAll(int Fd, const std::string& Bytes) {
  size_t Done = 0;
  while (Done < Bytes.size()) {
    // One send may take only part of the data: if it takes 4 of 10 bytes, the next starts at
    // offset 4 with 6 left. MSG_NOSIGNAL turns a connection closed by the peer into an error
    // result instead of a SIGPIPE that would end the test program.
    const ssize_t N = send(Fd, Bytes.data() + Done, Bytes.size() - Done, MSG_NOSIGNAL);
    if (N <= 0) return false;
    Done += static_cast<size_t>(N);
  }
  return true;
}

// For a behaviour that keeps its connection open: returns when the client closes, the connection
// fails or the server is being stopped. Whatever the client still sends is read and dropped.
void TRawServer::WaitForEnd(int Fd) {
  for (;;) {
    pollfd P[2] = {{Fd, POLLIN, 0}, {FStopPipe[0], POLLIN, 0}};
    if (poll(P, 2, -1) < 0) return;
    // The stop byte is never read out of the pipe, so it also ends the next poll in Serve.
    if (P[1].revents) return;
    if (P[0].revents) {
      char Buf[4096];
      if (recv(Fd, Buf, sizeof Buf, 0) <= 0) return;
    }
  }
}

void TRawServer::Serve() {
  for (;;) {
    pollfd P[2] = {{FListen, POLLIN, 0}, {FStopPipe[0], POLLIN, 0}};
    if (poll(P, 2, -1) < 0 || P[1].revents) return;
    const int Fd = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (Fd < 0) continue;
    // Read the request head.
    std::string Head;
    bool Stop = false;
    while (Head.find("\r\n\r\n") == std::string::npos) {
      pollfd Q[2] = {{Fd, POLLIN, 0}, {FStopPipe[0], POLLIN, 0}};
      if (poll(Q, 2, -1) < 0 || Q[1].revents) {
        Stop = true;
        break;
      }
      char Buf[4096];
      const ssize_t N = recv(Fd, Buf, sizeof Buf, 0);
      // A client that leaves before its head is complete is not counted and reaches no behaviour;
      // the loop goes on to the next connection.
      if (N <= 0) break;
      // A read may reach past the blank line, so the stored head can also hold the start of a
      // request body.
      Head.append(Buf, static_cast<size_t>(N));
    }
    if (!Stop && Head.find("\r\n\r\n") != std::string::npos) {
      ++FRequests;
      if (OnRequest) OnRequest();
      FHead = Head;
      // Runs on the server thread, so connections are served one after another. The behaviour must
      // not close Fd, because the close below does so.
      FBehaviour(*this, Fd);
    }
    close(Fd);
    if (Stop) return;
  }
}

TUnreachableServer::TUnreachableServer() {
  sockaddr_in A;
  // On Linux a backlog of 0 still leaves room for one finished connection. The kernel completes
  // the filler's connect without an accept, and later clients find the queue full and stay waiting
  // to connect.
  FListen = ListenOnLoopback(0, A);
  if (FListen < 0) throw std::runtime_error("cannot start an unreachable test server");
  FPort = ntohs(A.sin_port);
  // Takes the one place in the accept queue.
  FFiller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FFiller < 0 || connect(FFiller, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0)
    throw std::runtime_error("cannot fill the accept queue");
}

TUnreachableServer::~TUnreachableServer() {
  close(FFiller);
  close(FListen);
}

std::string TUnreachableServer::Url(const std::string& Path) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + Path;
}

// Certificates

namespace {

// Owns both objects. OpenSSL's free functions accept null, so a half-made pair is released too
// when MakeCert throws. Pass it by reference, since a copy would free the same objects twice.
struct TKeyCert {
  EVP_PKEY* Key = nullptr;
  X509* Cert = nullptr;
  ~TKeyCert() {
    X509_free(Cert);
    EVP_PKEY_free(Key);
  }
};

void AddExt(X509* Cert, X509V3_CTX* Ctx, int Nid, const char* Value) {
  X509_EXTENSION* E = X509V3_EXT_conf_nid(nullptr, Ctx, Nid, Value);
  if (!E || !X509_add_ext(Cert, E, -1)) throw std::runtime_error("certificate extension");
  // X509_add_ext stores a copy, so the extension made here is still ours to free.
  X509_EXTENSION_free(E);
}

// A certificate for Name; self-signed when Issuer is null.
void MakeCert(TKeyCert& Out, const char* Name, const TKeyCert* Issuer, long Serial) {
  Out.Key = EVP_EC_gen("P-256");
  Out.Cert = X509_new();
  if (!Out.Key || !Out.Cert) throw std::runtime_error("key generation");
  X509* C = Out.Cert;
  // The field counts from zero: 2 means X.509 version 3, which extensions need.
  X509_set_version(C, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(C), Serial);
  // Valid from an hour ago, which leaves room for small clock differences, until seven days from
  // now.
  X509_gmtime_adj(X509_getm_notBefore(C), -3600);
  X509_gmtime_adj(X509_getm_notAfter(C), 7 * 24 * 3600);
  X509_set_pubkey(C, Out.Key);
  X509_NAME* Subject = X509_get_subject_name(C);
  X509_NAME_add_entry_by_txt(Subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(Name), -1, -1, 0);
  X509_set_issuer_name(C, Issuer ? X509_get_subject_name(Issuer->Cert) : Subject);
  X509V3_CTX Ctx;
  X509V3_set_ctx_nodb(&Ctx);
  X509V3_set_ctx(&Ctx, Issuer ? Issuer->Cert : C, C, nullptr, nullptr, 0);
  // The order matters: the hash is taken from the public key set above, and the authority
  // identifier is copied from the issuer's subject key identifier, which in a self-signed
  // certificate is the one just added.
  AddExt(C, &Ctx, NID_subject_key_identifier, "hash");
  AddExt(C, &Ctx, NID_authority_key_identifier, "keyid:always");
  if (Issuer) {
    AddExt(C, &Ctx, NID_basic_constraints, "critical,CA:FALSE");
    AddExt(C, &Ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExt(C, &Ctx, NID_ext_key_usage, "serverAuth");
    // Clients check the host they connect to against these names, so both the loopback address and
    // localhost match.
    AddExt(C, &Ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  } else {
    AddExt(C, &Ctx, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(C, &Ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  // Signing comes last because the signature covers all the fields and extensions set before it.
  if (!X509_sign(C, Issuer ? Issuer->Key : Out.Key, EVP_sha256()))
    throw std::runtime_error("certificate signing");
}

// Writes the certificate if there is one and then ignores Key; with a null Cert it writes the
// private key, unencrypted.
void WritePem(const std::string& Path, X509* Cert, EVP_PKEY* Key) {
  FILE* F = std::fopen(Path.c_str(), "w");
  if (!F) throw std::runtime_error("cannot write " + Path);
  const bool Ok = Cert ? PEM_write_X509(F, Cert) == 1
                       : PEM_write_PrivateKey(F, Key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(F);
  if (!Ok) throw std::runtime_error("cannot write " + Path);
}

}  // namespace

// Dir must exist already. The server certificate is made after Ca because Ca's key signs it; Other
// signs nothing but itself, so a client that trusts only OtherCaFile has no chain to the server.
TTestCertificates::TTestCertificates(const fs::path& Dir) {
  TKeyCert Ca, Other, Server;
  MakeCert(Ca, "QEL test CA", nullptr, 1);
  MakeCert(Other, "QEL other CA", nullptr, 2);
  MakeCert(Server, "127.0.0.1", &Ca, 3);
  CaFile = (Dir / "ca.pem").string();
  OtherCaFile = (Dir / "other-ca.pem").string();
  ServerCertFile = (Dir / "server.pem").string();
  ServerKeyFile = (Dir / "server.key").string();
  WritePem(CaFile, Ca.Cert, nullptr);
  WritePem(OtherCaFile, Other.Cert, nullptr);
  WritePem(ServerCertFile, Server.Cert, nullptr);
  WritePem(ServerKeyFile, nullptr, Server.Key);
}

// Main loop helpers

TTicker::TTicker(unsigned IntervalMs) {
  // The count grows only while the main loop runs, so a blocked loop shows as a count that stands
  // still. The source points into this object, so the destructor has to remove it.
  FSource = g_timeout_add(
      IntervalMs,
      [](gpointer P) -> gboolean {
        ++*static_cast<int*>(P);
        return G_SOURCE_CONTINUE;
      },
      &FTicks);
}

TTicker::~TTicker() {
  g_source_remove(FSource);
}

// Fn runs once, at default rather than idle priority, so it does not wait for the loop to become
// idle. The source owns the heap copy, and its destroy callback frees it even if the source is
// removed before it ran.
void PostToMainLoop(std::function<void()> Fn) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer P) -> gboolean {
        (*static_cast<std::function<void()>*>(P))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(Fn)),
      [](gpointer P) { delete static_cast<std::function<void()>*>(P); });
}

// Log catcher

TLogCatcher::TLogCatcher() {
  // The fatal and recursion flags are part of the mask because GLib picks a handler only if it
  // covers all the bits of a message's level.
  FHandler = g_log_set_handler(
      G_LOG_DOMAIN, GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
      &TLogCatcher::Keep, this);
}

TLogCatcher::~TLogCatcher() {
  g_log_remove_handler(G_LOG_DOMAIN, FHandler);
}

void TLogCatcher::Keep(const gchar* Domain, GLogLevelFlags Level, const gchar* Message,
                       gpointer Self) {
  auto* C = static_cast<TLogCatcher*>(Self);
  {
    std::lock_guard<std::mutex> L(C->FLock);
    C->FMessages.emplace_back(Message ? Message : "");
  }
  // Only warnings and worse are passed on for printing; lower levels are just kept. The lock is
  // already released here, so the default handler runs without it.
  if (Level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
    g_log_default_handler(Domain, Level, Message, nullptr);
}

std::vector<std::string> TLogCatcher::Messages() const {
  std::lock_guard<std::mutex> L(FLock);
  return FMessages;
}

// Searches under the lock for Text anywhere inside a message; an empty Text matches as soon as one
// message has been kept.
bool TLogCatcher::Holds(const std::string& Text) const {
  std::lock_guard<std::mutex> L(FLock);
  for (const std::string& M : FMessages)
    if (M.find(Text) != std::string::npos) return true;
  return false;
}

}  // namespace qeltest
