#include "QelHttpTool.h"

#include <algorithm>
#include <string_view>

#include "Guard.h"
#include "TextUtil.h"

namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

// Length of the web scheme that S begins with in any letter case, or 0.
size_t SchemeLength(std::string_view S) {
  if (StartsWithNoCase(S, kHttp)) return kHttp.size();
  if (StartsWithNoCase(S, kHttps)) return kHttps.size();
  return 0;
}

// Counts the items of Rel that are exactly "..", cutting Rel as a "/"-delimited text with the
// double quote as quote character: runs of codes 1 to 32 also end an item and are skipped.
int CountParentItems(std::string_view Rel) {
  auto IsBlank = [](char C) {
    auto U = static_cast<unsigned char>(C);
    return U >= 1 && U <= 32;
  };
  const size_t N = Rel.size();
  size_t I = 0;
  int Count = 0;
  while (I < N && IsBlank(Rel[I])) ++I;
  while (I < N) {
    bool Parent = false;
    if (Rel[I] == '"') {
      std::string Item;
      ++I;
      while (I < N) {
        if (Rel[I] == '"') {
          if (I + 1 < N && Rel[I + 1] == '"') {
            Item += '"';
            I += 2;
            continue;
          }
          ++I;
          break;
        }
        Item += Rel[I++];
      }
      Parent = Item == "..";
    } else {
      size_t Start = I;
      while (I < N && Rel[I] != '/' && !IsBlank(Rel[I])) ++I;
      Parent = Rel.substr(Start, I - Start) == "..";
    }
    if (Parent) ++Count;
    while (I < N && IsBlank(Rel[I])) ++I;
    if (I < N && Rel[I] == '/') {
      // A closing "/" adds one empty item, which is never "..".
      ++I;
      while (I < N && IsBlank(Rel[I])) ++I;
    }
  }
  return Count;
}

}  // namespace

std::string NormalizeUrl(const std::string& S) {
  std::string R = S;
  std::replace(R.begin(), R.end(), '\\', '/');
  const size_t Scheme = SchemeLength(R);
  if (Scheme == 0) return R;
  std::string Rest = ReplaceAll(std::string_view(R).substr(Scheme), "///", "/");
  Rest = ReplaceAll(Rest, "//", "/");
  std::string Out(Scheme == kHttps.size() ? kHttps : kHttp);
  Out += Rest;
  return Out;
}

void GetSiteRoot(const std::string& Url, std::string& Root) {
  Guarded("finding the site root of", Url, [&] {
    std::string U = Url;
    size_t Skip = kHttp.size();
    std::string_view Scheme = kHttp;
    if (StartsWithNoCase(U, "https:")) {
      Skip = kHttps.size();
      Scheme = kHttps;
    } else if (!StartsWithNoCase(U, "http:")) {
      U.insert(0, kHttp);
    }
    std::string_view Rest = U.size() > Skip ? std::string_view(U).substr(Skip) : std::string_view();
    const size_t Slash = Rest.find('/');
    if (Slash != std::string_view::npos) {
      Root.assign(Scheme);
      Root.append(Rest.substr(0, Slash + 1));
    } else {
      Root = U + "/";
    }
  });
}

void JoinRelativeUrl(const std::string& Base, const std::string& Rel, std::string& Url) {
  Guarded("joining a relative address to", Base, [&] {
    std::string Root;
    GetSiteRoot(Base, Root);
    if (LowerAscii(Base) == LowerAscii(Root)) {
      Url = Base + ReplaceAll(Rel, "../", "");
      return;
    }
    std::string_view Scheme = kHttp;
    std::string_view Rest = Base;
    if (Rest.substr(0, kHttp.size()) == kHttp) {
      Rest.remove_prefix(kHttp.size());
    } else if (Rest.substr(0, kHttps.size()) == kHttps) {
      Scheme = kHttps;
      Rest.remove_prefix(kHttps.size());
    }
    size_t Last = Rest.rfind('/');
    std::string_view Folder = Last == std::string_view::npos ? Rest : Rest.substr(0, Last);
    for (int Up = CountParentItems(Rel); Up > 0; --Up) {
      Last = Folder.rfind('/');
      if (Last == std::string_view::npos) break;  // the host alone: climbing stops here
      Folder = Folder.substr(0, Last);
    }
    const std::string Tail = ReplaceAll(Rel, "../", "");
    std::string R;
    R.reserve(Scheme.size() + Folder.size() + 1 + Tail.size());
    R.append(Scheme).append(Folder).append("/").append(Tail);
    Url = std::move(R);
  });
}

void ResolveUrl(const std::string& Base, const std::string& Ref, std::string& Url) {
  Guarded("resolving an address against", Base, [&] {
    const std::string B = NormalizeUrl(Base);
    std::string R = NormalizeUrl(Ref);
    if (SchemeLength(R) != 0) {
      Url = std::move(R);
    } else if (!R.empty() && R[0] == '/') {
      GetSiteRoot(B, Url);
      Url.append(R, 1, std::string::npos);
    } else {
      JoinRelativeUrl(B, R, Url);
    }
  });
}
