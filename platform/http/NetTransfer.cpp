#include "NetTransfer.h"

#include <curl/curl.h>
#include <glib-unix.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "TextUtil.h"

namespace qelnet {

namespace {

// Every running transfer, for CancelAllTransfers and the program's end.
struct TRegistry {
  std::mutex Lock;
  std::set<TTransfer*> Running;
};

TRegistry& Registry() {
  static TRegistry* R = new TRegistry;
  return *R;
}

// Set for good by EndAllTransfers: no transfer starts any more.
std::atomic<bool> Ended{false};

void CancelAll() {
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> L(R.Lock);
  for (TTransfer* T : R.Running) T->Cancel();
}

void EnsureCurl() {
  static std::once_flag Once;
  std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TOutcome OutcomeOf(CURLcode Code, long Status, const std::string& Url, const char* ErrorText,
                   bool Cancelled) {
  TOutcome O;
  O.Status = Status;
  if (Cancelled && Code != CURLE_OK) Code = CURLE_ABORTED_BY_CALLBACK;
  if (Code == CURLE_OK) {
    O.Ok = true;
    return O;
  }
  switch (Code) {
    case CURLE_HTTP_RETURNED_ERROR:
      O.Kind = THttpFailure::HttpStatus;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      O.Kind = THttpFailure::Timeout;
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:
      O.Kind = THttpFailure::Scheme;
      break;
    case CURLE_TOO_MANY_REDIRECTS:
      O.Kind = THttpFailure::Redirects;
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      O.Kind = THttpFailure::Cancelled;
      break;
    case CURLE_WRITE_ERROR:
      O.Kind = THttpFailure::File;
      break;
    case CURLE_FILESIZE_EXCEEDED:
      O.Kind = THttpFailure::TooLarge;
      break;
    default:
      O.Kind = THttpFailure::Transfer;
      break;
  }
  O.Message = Url + ": ";
  if (O.Kind == THttpFailure::Cancelled)
    O.Message += "cancelled";
  else if (ErrorText && *ErrorText)
    O.Message += ErrorText;
  else
    O.Message += curl_easy_strerror(Code);
  return O;
}

}  // namespace

// Cookie share

struct TShareLocks {
  static void Lock(CURL*, curl_lock_data Data, curl_lock_access, void* P) {
    static_cast<TCookieShare*>(P)->FLocks[Data % 8].lock();
  }
  static void Unlock(CURL*, curl_lock_data Data, void* P) {
    static_cast<TCookieShare*>(P)->FLocks[Data % 8].unlock();
  }
};

TCookieShare::TCookieShare() {
  EnsureCurl();
  CURLSH* S = curl_share_init();
  if (!S) throw EHttpError(THttpFailure::Transfer, "cannot create the cookie store");
  curl_share_setopt(S, CURLSHOPT_LOCKFUNC, &TShareLocks::Lock);
  curl_share_setopt(S, CURLSHOPT_UNLOCKFUNC, &TShareLocks::Unlock);
  curl_share_setopt(S, CURLSHOPT_USERDATA, this);
  curl_share_setopt(S, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(S, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(S, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  FShare = S;
}

TCookieShare::~TCookieShare() {
  curl_share_cleanup(static_cast<CURLSH*>(FShare));
}

// The loop: one multi handle per main context, driven by sources of that context

// The multi handle of one main context. Its connections stay in its cache, so the next transfer
// to the same server reuses them. Never destroyed: libcurl and the TLS library tidy up at exit
// on their own.
struct TLoop {
  GMainContext* Context = nullptr;
  CURLM* M = nullptr;
  GSource* Timer = nullptr;
  // The watch on one socket. A connection that goes back to the cache keeps its watch, idle, so
  // that the next transfer on it finds the watch in place: adding a watch (or taking one away)
  // wakes the context and costs the loop a turn.
  struct TWatch {
    GSource* Source = nullptr;
    int Condition = 0;
    bool Wanted = true;  // false: libcurl wants nothing of the socket at present
  };
  std::map<curl_socket_t, TWatch> Watches;
  std::vector<curl_socket_t> Sockets;  // opened by this multi handle, for the early acknowledgement

  explicit TLoop(GMainContext* C) : Context(g_main_context_ref(C)), M(curl_multi_init()) {
    if (!M) return;
    // Without a size of its own the cache is sized by the handles in the multi: none between
    // two transfers.
    curl_multi_setopt(M, CURLMOPT_MAXCONNECTS, 8L);
    curl_multi_setopt(M, CURLMOPT_SOCKETFUNCTION, &TLoop::OnSocket);
    curl_multi_setopt(M, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(M, CURLMOPT_TIMERFUNCTION, &TLoop::OnTimer);
    curl_multi_setopt(M, CURLMOPT_TIMERDATA, this);
  }

  static TLoop& For(GMainContext* C) {
    static std::mutex Lock;
    static auto* Loops = new std::map<GMainContext*, TLoop*>;
    std::lock_guard<std::mutex> L(Lock);
    TLoop*& Loop = (*Loops)[C];
    if (!Loop) Loop = new TLoop(C);
    return *Loop;
  }

  // From libcurl: what to watch on a socket.
  static int OnSocket(CURL*, curl_socket_t S, int What, void* P, void*) {
    auto* Loop = static_cast<TLoop*>(P);
    const auto Found = Loop->Watches.find(S);
    if (What == CURL_POLL_REMOVE) {
      // A connection's socket (closed through CloseSocket, which takes its watch) keeps its
      // watch, idle, until it is used again, closed or stirs; any other goes at once.
      const bool Connection =
          std::find(Loop->Sockets.begin(), Loop->Sockets.end(), S) != Loop->Sockets.end();
      if (Found != Loop->Watches.end() && Connection)
        Found->second.Wanted = false;
      else
        Loop->Unwatch(S);
      return 0;
    }
    int Condition = 0;
    if (What & CURL_POLL_IN) Condition |= G_IO_IN | G_IO_HUP | G_IO_ERR;
    if (What & CURL_POLL_OUT) Condition |= G_IO_OUT | G_IO_ERR;
    if (Found != Loop->Watches.end() && Found->second.Condition == Condition) {
      Found->second.Wanted = true;
      return 0;
    }
    Loop->Unwatch(S);
    GSource* Source = g_unix_fd_source_new(S, static_cast<GIOCondition>(Condition));
    GUnixFDSourceFunc Ready = [](gint Fd, GIOCondition C, gpointer Data) -> gboolean {
      auto* L = static_cast<TLoop*>(Data);
      const auto W = L->Watches.find(Fd);
      if (W == L->Watches.end()) return G_SOURCE_REMOVE;
      if (!W->second.Wanted) {
        // An idle connection that the server closed, or that sent what nobody asked for (which
        // libcurl would take for the answer to its next request there): no further request goes
        // out on it. libcurl finds it dead, or fails to send and asks again on a new connection.
        shutdown(Fd, SHUT_RDWR);
        L->Unwatch(Fd);
        return G_SOURCE_REMOVE;
      }
      int Events = 0;
      if (C & (G_IO_IN | G_IO_HUP)) Events |= CURL_CSELECT_IN;
      if (C & G_IO_OUT) Events |= CURL_CSELECT_OUT;
      if (C & G_IO_ERR) Events |= CURL_CSELECT_ERR;
      L->Act(Fd, Events);
      return G_SOURCE_CONTINUE;
    };
    // GLib's documented way to hand a callback of another type to a source.
    g_source_set_callback(Source, G_SOURCE_FUNC(Ready), Loop, nullptr);
    // A source that may not recurse has its descriptor taken out of the context's poll set while
    // it is dispatched and put back after, which wakes the context each time. Act never runs the
    // main loop, so the watch cannot be dispatched inside itself.
    g_source_set_can_recurse(Source, TRUE);
    g_source_attach(Source, Loop->Context);
    Loop->Watches[S] = TWatch{Source, Condition, true};
    return 0;
  }

  // From libcurl: when to act on time-outs (-1: no more).
  static int OnTimer(CURLM*, long TimeoutMs, void* P) {
    auto* Loop = static_cast<TLoop*>(P);
    if (Loop->Timer) {
      g_source_destroy(Loop->Timer);
      g_source_unref(Loop->Timer);
      Loop->Timer = nullptr;
    }
    if (TimeoutMs < 0) return 0;
    GSource* Source = g_timeout_source_new(static_cast<guint>(TimeoutMs));
    g_source_set_callback(
        Source,
        [](gpointer Data) -> gboolean {
          auto* L = static_cast<TLoop*>(Data);
          // Dropped first: the action may ask for a new timer.
          if (L->Timer) {
            g_source_unref(L->Timer);
            L->Timer = nullptr;
          }
          L->Act(CURL_SOCKET_TIMEOUT, 0);
          return G_SOURCE_REMOVE;
        },
        Loop, nullptr);
    g_source_attach(Source, Loop->Context);
    Loop->Timer = Source;
    return 0;
  }

  void Unwatch(curl_socket_t S) {
    const auto Found = Watches.find(S);
    if (Found == Watches.end()) return;
    GSource* Source = Found->second.Source;
    Watches.erase(Found);
    g_source_destroy(Source);
    g_source_unref(Source);
  }

  // Lets libcurl act on a socket (or on its time-outs), then ends the transfers that are done.
  void Act(curl_socket_t S, int Events) {
    int Running = 0;
    curl_multi_socket_action(M, S, Events, &Running);
    int Left = 0;
    while (CURLMsg* Msg = curl_multi_info_read(M, &Left)) {
      if (Msg->msg != CURLMSG_DONE) continue;
      char* Private = nullptr;
      curl_easy_getinfo(Msg->easy_handle, CURLINFO_PRIVATE, &Private);
      const CURLcode Code = Msg->data.result;
      // The message is not valid after the handle leaves the multi handle.
      if (Private) reinterpret_cast<TTransfer*>(Private)->End(TTransfer::TStop::Finished, Code);
    }
  }
};

namespace {

curl_socket_t OpenSocket(void* P, curlsocktype, curl_sockaddr* Address) {
  const curl_socket_t S =
      ::socket(Address->family, Address->socktype | SOCK_CLOEXEC, Address->protocol);
  if (S != CURL_SOCKET_BAD) static_cast<TLoop*>(P)->Sockets.push_back(S);
  return S;
}

int CloseSocket(void* P, curl_socket_t S) {
  // No watch may outlive its descriptor: the number is soon another file's.
  static_cast<TLoop*>(P)->Unwatch(S);
  auto& Sockets = static_cast<TLoop*>(P)->Sockets;
  Sockets.erase(std::remove(Sockets.begin(), Sockets.end(), S), Sockets.end());
  return ::close(S);
}

}  // namespace

// Transfer

TTransfer::TTransfer(TTransferSettings Settings) : FSettings(std::move(Settings)) {}

TTransfer::~TTransfer() {
  if (FContext) g_main_context_unref(FContext);
}

void TTransfer::Cancel() {
  if (FCancel.exchange(true) || !FContext) return;
  // Ended from the transfer's own context, outside libcurl's calls.
  GSource* S = g_idle_source_new();
  g_source_set_priority(S, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      S,
      [](gpointer P) -> gboolean {
        TTransfer* T = static_cast<std::shared_ptr<TTransfer>*>(P)->get();
        if (T->FEasy) T->End(TStop::Cancelled, CURLE_ABORTED_BY_CALLBACK);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<TTransfer>(shared_from_this()),
      [](gpointer P) { delete static_cast<std::shared_ptr<TTransfer>*>(P); });
  g_source_attach(S, FContext);
  g_source_unref(S);
}

void TTransfer::Run(const std::shared_ptr<TTransfer>& T) {
  EnsureCurl();
  T->FContext = g_main_context_ref_thread_default();
  {
    TRegistry& R = Registry();
    std::unique_lock<std::mutex> L(R.Lock);
    // Read under the lock that EndAllTransfers' cancel takes: a transfer either sees the flag or
    // is in the registry when that cancel runs.
    if (Ended) {
      L.unlock();
      T->FOutcome = {false, THttpFailure::Cancelled, T->FSettings.Url + ": the program is ending",
                     0};
      T->Complete(T->FOutcome);
      return;
    }
    R.Running.insert(T.get());
  }
  T->FLoop = &TLoop::For(T->FContext);
  bool Started = false;
  try {
    Started = T->Start();
  } catch (const std::exception& E) {
    T->Finish({false, THttpFailure::Transfer, T->FSettings.Url + ": " + E.what(), 0});
    return;
  }
  if (!Started) {
    T->Finish({false, THttpFailure::Transfer, T->FSettings.Url + ": cannot start the transfer", 0});
    return;
  }
  // The nested wait: events of every window are handled here, a handler may start another
  // transfer (its own nested wait runs inside this one) or destroy the owner (Detached).
  while (!T->FEnded) g_main_context_iteration(T->FContext, TRUE);
}

bool TTransfer::Start() {
  if (!FLoop->M) return false;
  CURL* E = curl_easy_init();
  if (!E) return false;
  FEasy = E;
  Setup();
  FStall = TStallRule(std::chrono::milliseconds(FSettings.StallTimeoutSec * 1000),
                      std::chrono::milliseconds(FSettings.TotalTimeoutMs),
                      std::chrono::steady_clock::now());
  if (curl_multi_add_handle(FLoop->M, E) != CURLM_OK) {
    curl_easy_cleanup(E);
    curl_slist_free_all(static_cast<curl_slist*>(FHeaders));
    FEasy = nullptr;
    FHeaders = nullptr;
    return false;
  }
  // A cancel that came before the handle was there.
  if (FCancel) {
    End(TStop::Cancelled, CURLE_ABORTED_BY_CALLBACK);
    return true;
  }
  CheckStall();
  // Under way at once (a request on a kept connection is often answered before the loop would
  // come round to libcurl's first time-out).
  FLoop->Act(CURL_SOCKET_TIMEOUT, 0);
  if (FEasy) {
    bool Going = false;
    try {
      Going = Started();
    } catch (const std::exception& Failure) {
      g_warning("%s: %s", FSettings.Url.c_str(), Failure.what());
    }
    if (!Going) End(TStop::Failed, CURLE_WRITE_ERROR);
  }
  return true;
}

void TTransfer::AckNow() {
  // The connection of this transfer is among its loop's sockets; an early acknowledgement on an
  // idle one does no harm.
  const int On = 1;
  for (const curl_socket_t Socket : FLoop->Sockets)
    setsockopt(Socket, IPPROTO_TCP, TCP_QUICKACK, &On, sizeof On);
}

bool TTransfer::OnXfer(uint64_t DlTotal, uint64_t DlNow) {
  if (FCancel) return false;
  FTotal = DlTotal;
  if (WantsProgress && DlNow != FPostedNow && !FProgressPending) {
    FProgressPending = true;
    FPostedNow = DlNow;
    Post(TPost::Progress);
  }
  return true;
}

void TTransfer::Setup() {
  CURL* E = static_cast<CURL*>(FEasy);
  // libcurl keeps copies of the texts it is given.
  curl_easy_setopt(E, CURLOPT_PRIVATE, reinterpret_cast<char*>(this));
  curl_easy_setopt(E, CURLOPT_URL, EscapeForRequest(FSettings.Url).c_str());
  curl_easy_setopt(E, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(E, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(E, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (FSettings.MaxRedirects > 0) {
    curl_easy_setopt(E, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(E, CURLOPT_MAXREDIRS, FSettings.MaxRedirects);
  }
  curl_easy_setopt(E, CURLOPT_CONNECTTIMEOUT_MS, FSettings.ConnectTimeoutMs);
  curl_easy_setopt(E, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(E, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(E, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!FSettings.CaFile.empty()) curl_easy_setopt(E, CURLOPT_CAINFO, FSettings.CaFile.c_str());
  if (!FSettings.UserAgent.empty())
    curl_easy_setopt(E, CURLOPT_USERAGENT, FSettings.UserAgent.c_str());
  curl_slist* List = nullptr;
  for (const std::string& H : FSettings.Headers) {
    curl_slist* Next = curl_slist_append(List, H.c_str());
    if (Next) List = Next;
  }
  FHeaders = List;
  if (List) curl_easy_setopt(E, CURLOPT_HTTPHEADER, List);
  if (FSettings.NoProxy) curl_easy_setopt(E, CURLOPT_PROXY, "");
  if (FSettings.Cookies) curl_easy_setopt(E, CURLOPT_COOKIEFILE, "");
  if (FSettings.Share) curl_easy_setopt(E, CURLOPT_SHARE, FSettings.Share->Handle());
  curl_easy_setopt(E, CURLOPT_ERRORBUFFER, FErrorText);
  curl_easy_setopt(E, CURLOPT_BUFFERSIZE, 256L * 1024L);
  if (FSettings.MaxBodyBytes > 0)
    curl_easy_setopt(E, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(FSettings.MaxBodyBytes));

  using TWrite = size_t (*)(char*, size_t, size_t, void*);
  TWrite WriteFn = [](char* Data, size_t Size, size_t N, void* P) -> size_t {
    auto* T = static_cast<TTransfer*>(P);
    const size_t Bytes = Size * N;
    if (T->FCancel) return 0;
    const uint64_t Max = T->FSettings.MaxBodyBytes;
    if (Max > 0 && Bytes > Max - std::min<uint64_t>(Max, T->FReceived.load())) {
      T->FTooLarge = true;
      return 0;
    }
    try {
      if (!T->Write(Data, Bytes)) return 0;
    } catch (const std::exception& Failure) {
      g_warning("%s: %s", T->FSettings.Url.c_str(), Failure.what());
      return 0;
    }
    T->FReceived += Bytes;
    T->FStall.Received(std::chrono::steady_clock::now(), Bytes);
    return Bytes;
  };
  TWrite HeaderFn = [](char* Data, size_t Size, size_t N, void* P) -> size_t {
    auto* T = static_cast<TTransfer*>(P);
    // The head has come: acknowledge it at once. A server that writes its head and its body
    // apart, without TCP_NODELAY, holds a small body back until the head is acknowledged,
    // which a kept-alive connection does only after the delayed-ACK timer (40 ms).
    if (Size * N >= 5 && std::memcmp(Data, "HTTP/", 5) == 0) T->AckNow();
    T->FHead.Line(Data, Size * N);
    T->FStall.Received(std::chrono::steady_clock::now(), Size * N);
    return Size * N;
  };
  curl_easy_setopt(E, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
  curl_easy_setopt(E, CURLOPT_OPENSOCKETDATA, FLoop);
  curl_easy_setopt(E, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
  curl_easy_setopt(E, CURLOPT_CLOSESOCKETDATA, FLoop);
  curl_easy_setopt(E, CURLOPT_HEADERFUNCTION, HeaderFn);
  curl_easy_setopt(E, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(E, CURLOPT_WRITEFUNCTION, WriteFn);
  curl_easy_setopt(E, CURLOPT_WRITEDATA, this);
  using TXfer = int (*)(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  TXfer XferFn = [](void* P, curl_off_t DlTotal, curl_off_t DlNow, curl_off_t, curl_off_t) {
    return static_cast<TTransfer*>(P)->OnXfer(DlTotal > 0 ? static_cast<uint64_t>(DlTotal) : 0,
                                              DlNow > 0 ? static_cast<uint64_t>(DlNow) : 0)
               ? 0
               : 1;
  };
  curl_easy_setopt(E, CURLOPT_XFERINFOFUNCTION, XferFn);
  curl_easy_setopt(E, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(E, CURLOPT_NOPROGRESS, 0L);
}

void TTransfer::CheckStall() {
  if (FStallSource) {
    g_source_destroy(FStallSource);
    g_source_unref(FStallSource);
    FStallSource = nullptr;
  }
  if (!FEasy) return;
  const TStallRule::TCheck Check = FStall.Check(std::chrono::steady_clock::now());
  switch (Check.Verdict) {
    case TStallRule::TVerdict::Go:
      break;
    case TStallRule::TVerdict::Stalled:
      End(TStop::Stalled, CURLE_OPERATION_TIMEDOUT);
      return;
    case TStallRule::TVerdict::Trickled:
      End(TStop::Trickled, CURLE_OPERATION_TIMEDOUT);
      return;
    case TStallRule::TVerdict::Overtime:
      End(TStop::Overtime, CURLE_OPERATION_TIMEDOUT);
      return;
  }
  GSource* S = g_timeout_source_new(static_cast<guint>(std::max<long>(1, Check.Wait.count())));
  g_source_set_callback(
      S,
      [](gpointer P) -> gboolean {
        auto* T = static_cast<TTransfer*>(P);
        // Dropped first: the check makes the next one.
        g_source_unref(T->FStallSource);
        T->FStallSource = nullptr;
        T->CheckStall();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(S, FContext);
  FStallSource = S;
}

void TTransfer::End(TStop Stop, int Code) {
  CURL* E = static_cast<CURL*>(FEasy);
  if (!E) return;
  FEasy = nullptr;
  if (FStallSource) {
    g_source_destroy(FStallSource);
    g_source_unref(FStallSource);
    FStallSource = nullptr;
  }
  long Status = 0;
  curl_easy_getinfo(E, CURLINFO_RESPONSE_CODE, &Status);
  FResponseCode = Status;
  char* Type = nullptr;
  if (curl_easy_getinfo(E, CURLINFO_CONTENT_TYPE, &Type) == CURLE_OK && Type) FContentType = Type;
  curl_multi_remove_handle(FLoop->M, E);
  curl_easy_cleanup(E);
  curl_slist_free_all(static_cast<curl_slist*>(FHeaders));
  FHeaders = nullptr;
  TOutcome O;
  try {
    O = Conclude(Stop, Code);
  } catch (const std::exception& Ex) {
    O = {false, THttpFailure::Transfer, FSettings.Url + ": " + Ex.what(), FResponseCode};
  }
  Finish(std::move(O));
}

TOutcome TTransfer::Conclude(TStop Stop, int Result) {
  char* ErrorText = FErrorText;
  CURLcode Code = static_cast<CURLcode>(Result);
  switch (Stop) {
    case TStop::Finished:
    case TStop::Failed:
      break;
    case TStop::Cancelled:
      Code = CURLE_ABORTED_BY_CALLBACK;
      break;
    case TStop::Overtime:
      Code = CURLE_OPERATION_TIMEDOUT;
      std::snprintf(ErrorText, CURL_ERROR_SIZE, "not done within %ld ms", FSettings.TotalTimeoutMs);
      break;
    case TStop::Trickled:
      Code = CURLE_OPERATION_TIMEDOUT;
      std::snprintf(ErrorText, CURL_ERROR_SIZE, "fewer than %u bytes in %ld s",
                    static_cast<unsigned>(TStallRule::TrickleBytes), 2 * FSettings.StallTimeoutSec);
      break;
    case TStop::Stalled:
      Code = CURLE_OPERATION_TIMEDOUT;
      std::snprintf(ErrorText, CURL_ERROR_SIZE, "no data for %ld s", FSettings.StallTimeoutSec);
      break;
  }
  // libcurl takes a connection closed inside the head (or before its blank line) for a whole,
  // empty answer: such an answer has not come at all. A cut body it reports itself (a declared
  // length not reached, a chunked body without its last chunk, a reset).
  if (Code == CURLE_OK && !FHead.Ended()) {
    Code = CURLE_PARTIAL_FILE;
    std::snprintf(ErrorText, CURL_ERROR_SIZE, "the answer ended inside its head");
  }
  if (FTooLarge && Code == CURLE_WRITE_ERROR) Code = CURLE_FILESIZE_EXCEEDED;
  if (Code == CURLE_FILESIZE_EXCEEDED)
    std::snprintf(ErrorText, CURL_ERROR_SIZE, "the answer is larger than %llu bytes",
                  static_cast<unsigned long long>(FSettings.MaxBodyBytes));
  TOutcome O = OutcomeOf(Code, FResponseCode, FSettings.Url, ErrorText, FCancel);
  if (O.Ok && FResponseCode >= 400)
    O = {false, THttpFailure::HttpStatus,
         FSettings.Url + ": HTTP status " + std::to_string(FResponseCode), FResponseCode};
  // Most callers drop a failed transfer silently; the log still has it.
  if (!O.Ok && O.Kind != THttpFailure::Cancelled) g_debug("%s", O.Message.c_str());
  return O;
}

void TTransfer::Finish(TOutcome Outcome) {
  FOutcome = std::move(Outcome);
  try {
    Complete(FOutcome);
  } catch (const std::exception& E) {
    g_warning("%s: the transfer's completion failed: %s", FSettings.Url.c_str(), E.what());
    FOutcome = {false, THttpFailure::Transfer, FSettings.Url + ": " + E.what(), FResponseCode};
  } catch (...) {
    g_warning("%s: the transfer's completion failed", FSettings.Url.c_str());
    FOutcome = {false, THttpFailure::Transfer, FSettings.Url + ": the transfer failed",
                FResponseCode};
  }
  FEnded = true;
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> L(R.Lock);
  R.Running.erase(this);
}

void TTransfer::Post(TPost What, unsigned DelayMs) {
  struct TPosted {
    std::shared_ptr<TTransfer> T;
    TPost What;
  };
  GSource* S = DelayMs ? g_timeout_source_new(DelayMs) : g_idle_source_new();
  g_source_set_priority(S, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      S,
      [](gpointer P) -> gboolean {
        auto* Posted = static_cast<TPosted*>(P);
        Posted->T->Deliver(Posted->What);
        return G_SOURCE_REMOVE;
      },
      new TPosted{shared_from_this(), What}, [](gpointer P) { delete static_cast<TPosted*>(P); });
  g_source_attach(S, FContext);
  g_source_unref(S);
}

void TTransfer::Deliver(TPost What) {
  if (What != TPost::Progress) return;
  if (FEnded || Detached || !OnProgress) {
    FProgressPending = false;
    return;
  }
  const auto Now = std::chrono::steady_clock::now();
  if (FDelivered && Now - FLastDelivery < ProgressInterval) {
    // Too soon after the last report: come back when the interval is over (still pending).
    const auto Left =
        std::chrono::ceil<std::chrono::milliseconds>(ProgressInterval - (Now - FLastDelivery));
    Post(TPost::Progress, static_cast<unsigned>(std::max<long>(1, Left.count())));
    return;
  }
  FProgressPending = false;
  FDelivered = true;
  FLastDelivery = Now;
  // A copy: the handler may destroy the owner, which clears OnProgress.
  auto Handler = OnProgress;
  Handler(FReceived.load(), FTotal.load());
}

bool IsHttpAddress(const std::string& Url) {
  return StartsWithNoCase(Url, "http://") || StartsWithNoCase(Url, "https://");
}

std::string EscapeForRequest(const std::string& Url) {
  static const char Hex[] = "0123456789ABCDEF";
  const size_t Scheme = Url.find("://");
  size_t Start = Scheme == std::string::npos ? 0 : Scheme + 3;
  const size_t PathStart = Url.find_first_of("/?#", Start);
  if (PathStart == std::string::npos) return Url;
  std::string Out = Url.substr(0, PathStart);
  for (size_t I = PathStart; I < Url.size(); ++I) {
    const unsigned char C = static_cast<unsigned char>(Url[I]);
    if (C <= 0x20 || C >= 0x7F) {
      Out += '%';
      Out += Hex[C >> 4];
      Out += Hex[C & 15];
    } else {
      Out += static_cast<char>(C);
    }
  }
  return Out;
}

}  // namespace qelnet

void CancelAllTransfers() {
  qelnet::CancelAll();
}

void EndAllTransfers() {
  qelnet::Ended = true;
  qelnet::CancelAll();
}

bool TransfersEnded() {
  return qelnet::Ended.load();
}
