#include "TIdHTTP.h"

#include <algorithm>

#include "NetTransfer.h"

namespace {

// The body in memory; its size limit is the transfer's (MaxBodyBytes).
class TMemoryTransfer : public qelnet::TTransfer {
 public:
  using TTransfer::TTransfer;
  std::string Body;

 protected:
  bool Write(const char* Data, size_t Size) override {
    Body.append(Data, Size);
    return true;
  }
  void Complete(qelnet::TOutcome& Outcome) override {
    if (!Outcome.Ok) Body.clear();
  }
};

}  // namespace

TIdHTTP::TIdHTTP() = default;

TIdHTTP::~TIdHTTP() {
  for (qelnet::TTransfer* T : FActive) {
    T->Detached = true;
    T->Cancel();
  }
}

std::string TIdHTTP::Get(const std::string& Address) {
  std::string ContentType;
  return Get(Address, ContentType);
}

std::string TIdHTTP::Get(const std::string& Address, std::string& ContentType) {
  if (!qelnet::IsHttpAddress(Address))
    throw EHttpError(THttpFailure::Scheme, Address + ": only http and https addresses are fetched");
  if (AllowCookies && !FCookies) FCookies = std::make_shared<qelnet::TCookieShare>();

  qelnet::TTransferSettings S;
  S.Url = Address;
  S.UserAgent = Request.UserAgent;
  if (!Request.Accept.empty()) S.Headers.push_back("Accept: " + Request.Accept);
  if (!Request.ContentType.empty()) S.Headers.push_back("Content-Type: " + Request.ContentType);
  S.CaFile = CaFile;
  S.ConnectTimeoutMs = ConnectTimeoutMs;
  S.StallTimeoutSec = StallTimeoutSec;
  S.TotalTimeoutMs = TotalTimeoutMs;
  // At least one byte: 0 would mean no limit.
  S.MaxBodyBytes = std::max<uint64_t>(MaxBodySize, 1);
  S.MaxRedirects = HandleRedirects ? RedirectMaximum : 0;
  S.NoProxy = true;
  S.Cookies = AllowCookies;
  if (AllowCookies) S.Share = FCookies;
  auto T = std::make_shared<TMemoryTransfer>(std::move(S));

  FActive.push_back(T.get());
  qelnet::TTransfer::Run(T);
  if (T->Detached)
    throw EHttpError(THttpFailure::Cancelled, Address + ": the client was destroyed");
  FActive.erase(std::find(FActive.begin(), FActive.end(), T.get()));

  FResponse.ResponseCode = T->ResponseCode();
  FResponse.ContentType = T->ContentType();
  const qelnet::TOutcome& O = T->Outcome();
  if (!O.Ok) throw EHttpError(O.Kind, O.Message, O.Status);
  ContentType = T->ContentType();
  return std::move(T->Body);
}
