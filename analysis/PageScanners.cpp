/*
 * Finds addresses by file extension: the text is searched for the extension, the address is cut
 * backwards from the match to the nearest delimiter, then trimmed and resolved against a base URL.
 * Whole HTML is searched in a lowered copy but cut from the original text, while sheet lines are
 * lowered first and cut from the lowered text. Exceptions are swallowed, and the finds made so far
 * are returned.
 */
#include "PageScanners.h"

#include <initializer_list>

#include "QelHttpTool.h"
#include "TextUtil.h"

// Set back to 0 by both scans below. It has no lock; ScanLines, which the sheet worker thread
// runs, does not touch it.
int ScanCount = 0;

// With "(" in the set, url(a.png is cut to a.png; without it the url( stays in front.
const TDelimiterSet FullDelimiters("\" '=(");
const TDelimiterSet FlashDelimiters("\" '=");

// The result is a view into Head: all of it when no delimiter occurs, empty when Head ends in one.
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
  ScanCount = 0;
  const std::string Needle = LowerAscii(Ext);
  // Positions found in LowerHtml are used in Html, so the lengths must agree. An empty needle
  // would match at every position.
  if (Needle.empty() || LowerHtml.size() != Html.size()) return;
  const std::string_view L = LowerHtml;
  size_t Start = 0;  // where the remaining text begins
  for (size_t P = L.find(Needle); P != std::string_view::npos; P = L.find(Needle, Start)) {
    // At most kScanLimit matches are handed over; a scan stopped here leaves ScanCount at
    // kScanLimit + 1.
    if (++ScanCount > kScanLimit) break;
    const size_t HeadEnd = P + Needle.size();
    OnMatch(CutOutAddress(Html.substr(Start, HeadEnd - Start), Delimiters));
    // The next head starts inside this match: in 'a.gif','b.gif' the second head is gif','b.gif,
    // which is cut to b.gif.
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
  try {
    // This rewrites the caller's list, not a copy.
    for (int I = 0; I < Lines->Count(); ++I) Lines->Put(I, LowerAscii((*Lines)[I]));
    for (int I = 0; I < Lines->Count(); ++I) {
      const std::string_view Line = (*Lines)[I];
      for (std::string_view Ext : Extensions) {
        try {
          // Only the first occurrence of each extension in a line counts: url(a.png) url(b.png) on
          // one line gives a.png alone.
          const size_t P = Line.find(Ext);
          if (P == std::string_view::npos) continue;
          AddResolved(Result, BaseUrl,
                      CutOutAddress(Line.substr(0, P + Ext.size()), FullDelimiters));
        } catch (...) {
        }
      }
    }
  } catch (...) {
  }
  return Result;
}

}  // namespace

TStringList FindUrlsInHtml(const std::string& Ext, const std::string& Html,
                           const std::string& BaseUrl) {
  TStringList Result;
  try {
    ScanExtensionMatches(Ext, Html, FullDelimiters,
                         [&](std::string_view Text) { AddResolved(Result, BaseUrl, Text); });
  } catch (...) {
  }
  return Result;
}

TStringList FindUrlsInHtml(const std::string& Ext, const std::string& Html,
                           std::string_view LowerHtml, const std::string& BaseUrl) {
  TStringList Result;
  try {
    ScanExtensionMatches(Ext, Html, LowerHtml, FullDelimiters,
                         [&](std::string_view Text) { AddResolved(Result, BaseUrl, Text); });
  } catch (...) {
  }
  return Result;
}

TStringList ScanLinesForPictures(const std::string& BaseUrl, TStringList* Lines) {
  return ScanLines(BaseUrl, Lines, {".gif", ".png", ".jpg", ".jpeg", ".ico"});
}

TStringList ScanLinesForFlash(const std::string& BaseUrl, TStringList* Lines) {
  return ScanLines(BaseUrl, Lines, {".swf"});
}
