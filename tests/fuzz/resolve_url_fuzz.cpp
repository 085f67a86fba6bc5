// The address helpers on any pair of texts: input "Base NUL Ref".
#include <string>

#include "FuzzSupport.h"
#include "QelHttpTool.h"

namespace {

bool StartsWithWebScheme(const std::string& S) {
  return S.rfind("http://", 0) == 0 || S.rfind("https://", 0) == 0;
}

// A lower-case absolute address that normalising leaves alone.
bool IsPlainAbsolute(const std::string& S) {
  if (!StartsWithWebScheme(S) || S.find('\\') != std::string::npos) return false;
  const size_t Scheme = S[4] == 's' ? 8 : 7;
  return S.find("//", Scheme) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto Parts = qelfuzz::SplitInput(Data, Size, 2);
  const std::string& Base = Parts[0];
  const std::string& Ref = Parts[1];
  // Every step adds at most a scheme and a slash or two to what it was given.
  const size_t Bound = Base.size() + Ref.size() + 16;

  std::string Url;
  ResolveUrl(Base, Ref, Url);
  FUZZ_CHECK(Url.size() <= Bound);
  if (IsPlainAbsolute(Ref)) FUZZ_CHECK(Url == Ref);

  std::string Root;
  GetSiteRoot(Base, Root);
  FUZZ_CHECK(!Root.empty() && Root.back() == '/');
  FUZZ_CHECK(Root.size() <= Base.size() + 8);

  std::string Joined;
  JoinRelativeUrl(Base, Ref, Joined);
  FUZZ_CHECK(Joined.size() <= Bound);

  const std::string Normal = NormalizeUrl(Ref);
  FUZZ_CHECK(Normal.size() <= Ref.size());
  FUZZ_CHECK(Normal.find('\\') == std::string::npos);
  return 0;
}
