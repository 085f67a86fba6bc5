#include "PageScanners.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "Guard.h"
#include "QelHttpTool.h"
#include "TextUtil.h"

int ScanCount = 0;

const TDelimiterSet FullDelimiters("\" '=(");
const TDelimiterSet FlashDelimiters("\" '=");

std::string_view CutOutAddress(std::string_view Head, const TDelimiterSet& Delimiters) {
  size_t I = Head.size();
  while (I > 0 && !Delimiters.Has(Head[I - 1])) --I;
  return Head.substr(I);
}

void ScanExtensionMatches(std::string_view Ext, std::string_view Html,
                          const TDelimiterSet& Delimiters,
                          const std::function<void(std::string_view)>& OnMatch) {
  ScanCount = 0;
  if (Ext.empty()) return;
  ScanExtensionMatches(Ext, Html, LowerAscii(Html), Delimiters, OnMatch);
}

void ScanExtensionMatches(std::string_view Ext, std::string_view Html, std::string_view LowerHtml,
                          const TDelimiterSet& Delimiters,
                          const std::function<void(std::string_view)>& OnMatch) {
  TExtensionMatches(LowerHtml, {Ext}).Scan(0, Html, Delimiters, OnMatch);
}

TExtensionMatches::TExtensionMatches(std::string_view LowerHtml,
                                     const std::vector<std::string_view>& Exts)
    : FLower(LowerHtml), FPositions(Exts.size()) {
  const std::string_view L = FLower;
  std::vector<size_t> Open;  // the extensions still collecting
  for (size_t K = 0; K < Exts.size(); ++K) {
    FNeedles.push_back(LowerAscii(Exts[K]));
    if (!FNeedles[K].empty()) Open.push_back(K);
  }
  constexpr size_t kKept = kScanLimit + 1;
  // True when extension K has all the positions that a search can use.
  auto Record = [this](size_t K, size_t P) {
    FPositions[K].push_back(P);
    return FPositions[K].size() >= kKept;
  };
  bool OneFirst = !Open.empty();
  for (size_t K : Open) OneFirst = OneFirst && FNeedles[K][0] == FNeedles[Open[0]][0];
  if (Open.size() < 2 || !OneFirst) {
    for (size_t K : Open)
      for (size_t P = L.find(FNeedles[K]); P != std::string_view::npos;
           P = L.find(FNeedles[K], P + 1))
        if (Record(K, P)) break;
    return;
  }
  // Every extension begins with the same character (the dot): visit each of its places once,
  // ruling most out by the character behind it.
  const char First = FNeedles[Open[0]][0];
  std::array<bool, 256> Second{};
  bool AnyOneChar = false;
  for (size_t K : Open) {
    if (FNeedles[K].size() == 1)
      AnyOneChar = true;
    else
      Second[static_cast<unsigned char>(FNeedles[K][1])] = true;
  }
  const char* const Text = L.data();
  for (size_t P = 0; P < L.size() && !Open.empty(); ++P) {
    const void* Hit = std::memchr(Text + P, First, L.size() - P);
    if (Hit == nullptr) break;
    P = static_cast<size_t>(static_cast<const char*>(Hit) - Text);
    if (!AnyOneChar && (P + 1 >= L.size() || !Second[static_cast<unsigned char>(Text[P + 1])]))
      continue;
    const std::string_view Rest = L.substr(P);
    for (size_t I = 0; I < Open.size();) {
      if (Rest.starts_with(FNeedles[Open[I]]) && Record(Open[I], P))
        Open.erase(Open.begin() + static_cast<std::ptrdiff_t>(I));
      else
        ++I;
    }
  }
}

void TExtensionMatches::Scan(size_t Index, std::string_view Html, const TDelimiterSet& Delimiters,
                             const std::function<void(std::string_view)>& OnMatch) const {
  ScanCount = 0;
  if (Index >= FNeedles.size() || FNeedles[Index].empty() || Html.size() != FLower.size()) return;
  const size_t Length = FNeedles[Index].size();
  const std::vector<size_t>& Positions = FPositions[Index];
  size_t Start = 0;  // where the remaining text begins
  for (size_t K = 0; K < Positions.size(); ++K) {
    if (++ScanCount > kScanLimit) break;
    // The places of later matches are known: fetch their text ahead of its use.
    constexpr size_t kAhead = 4;
    if (K + kAhead < Positions.size()) {
      const char* Ahead = Html.data() + Positions[K + kAhead];
      __builtin_prefetch(Ahead);
      if (Positions[K + kAhead] >= 64) __builtin_prefetch(Ahead - 64);
    }
    const size_t P = Positions[K];
    const size_t HeadEnd = P + Length;
    OnMatch(CutOutAddress(Html.substr(Start, HeadEnd - Start), Delimiters));
    Start = P + 1;
  }
}

namespace {

void AddResolved(TStringList& Result, const std::string& BaseUrl, std::string_view Text) {
  std::string Url;
  ResolveUrl(BaseUrl, std::string(TrimControl(Text)), Url);
  Result.Add(Url);
}

TStringList ScanLines(const std::string& BaseUrl, TStringList* Lines,
                      std::initializer_list<std::string_view> Extensions) {
  TStringList Result;
  if (Lines == nullptr) return Result;
  Guarded([&] {
    for (int I = 0; I < Lines->Count(); ++I) Lines->Put(I, LowerAscii((*Lines)[I]));
    for (int I = 0; I < Lines->Count(); ++I) {
      const std::string_view Line = (*Lines)[I];
      for (std::string_view Ext : Extensions) {
        Guarded([&] {
          const size_t P = Line.find(Ext);
          if (P == std::string_view::npos) return;
          AddResolved(Result, BaseUrl,
                      CutOutAddress(Line.substr(0, P + Ext.size()), FullDelimiters));
        });
      }
    }
  });
  return Result;
}

}  // namespace

TStringList FindUrlsInHtml(const std::string& Ext, const std::string& Html,
                           const std::string& BaseUrl) {
  TStringList Result;
  Guarded([&] {
    ScanExtensionMatches(Ext, Html, FullDelimiters,
                         [&](std::string_view Text) { AddResolved(Result, BaseUrl, Text); });
  });
  return Result;
}

TStringList FindUrlsInHtml(const TExtensionMatches& Matches, size_t Index, const std::string& Html,
                           const std::string& BaseUrl) {
  TStringList Result;
  Guarded([&] {
    Matches.Scan(Index, Html, FullDelimiters,
                 [&](std::string_view Text) { AddResolved(Result, BaseUrl, Text); });
  });
  return Result;
}

TStringList ScanLinesForPictures(const std::string& BaseUrl, TStringList* Lines) {
  return ScanLines(BaseUrl, Lines, {".gif", ".png", ".jpg", ".jpeg", ".ico"});
}

TStringList ScanLinesForFlash(const std::string& BaseUrl, TStringList* Lines) {
  return ScanLines(BaseUrl, Lines, {".swf"});
}
