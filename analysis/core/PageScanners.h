// Finding addresses in a text by their file extensions: wherever an extension occurs, the
// address runs from the last delimiter before it up to the end of the extension.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "TStringList.h"

// Match guard shared by the HTML scans: each scan sets it to 0 and ends after kScanLimit matches.
extern int ScanCount;
constexpr int kScanLimit = 10000;

// The characters that end an address, read backwards from its extension.
struct TDelimiterSet {
  std::array<bool, 256> Table{};
  constexpr explicit TDelimiterSet(std::string_view Chars) {
    for (char C : Chars) Table[static_cast<unsigned char>(C)] = true;
  }
  constexpr bool Has(char C) const { return Table[static_cast<unsigned char>(C)]; }
};

// Double quote, blank, apostrophe, equals sign and opening parenthesis.
extern const TDelimiterSet FullDelimiters;
// The same without the opening parenthesis.
extern const TDelimiterSet FlashDelimiters;

// The part of Head behind its last delimiter, or the whole Head when it holds none.
std::string_view CutOutAddress(std::string_view Head, const TDelimiterSet& Delimiters);

// The search common to the HTML scans. Sets ScanCount to 0; for every occurrence of Ext (any
// letter case) in Html, counts the match and, while the count is at most kScanLimit, passes the
// untrimmed address text cut out of Html to OnMatch. The next search starts one character behind
// the start of the previous match. Exceptions from OnMatch end the scan and pass on.
void ScanExtensionMatches(std::string_view Ext, std::string_view Html,
                          const TDelimiterSet& Delimiters,
                          const std::function<void(std::string_view)>& OnMatch);
// The same search, given LowerHtml == LowerAscii(Html).
void ScanExtensionMatches(std::string_view Ext, std::string_view Html, std::string_view LowerHtml,
                          const TDelimiterSet& Delimiters,
                          const std::function<void(std::string_view)>& OnMatch);

// The occurrences of several extensions in one lowered text, found in a single pass over it, for
// a caller that would otherwise search the text once per extension. Keeps the first
// kScanLimit + 1 positions of each extension, all that a search can use. LowerHtml must outlive
// the object.
class TExtensionMatches {
 public:
  TExtensionMatches(std::string_view LowerHtml, const std::vector<std::string_view>& Exts);
  // The search of ScanExtensionMatches for Exts[Index] over Html, whose lowered text was given:
  // the same calls of OnMatch and the same ScanCount. Finds nothing for a text of another length.
  void Scan(size_t Index, std::string_view Html, const TDelimiterSet& Delimiters,
            const std::function<void(std::string_view)>& OnMatch) const;

 private:
  std::string_view FLower;
  std::vector<std::string> FNeedles;
  std::vector<std::vector<size_t>> FPositions;
};

// Every occurrence of Ext in Html, resolved against BaseUrl, letter case kept, repeats included.
TStringList FindUrlsInHtml(const std::string& Ext, const std::string& Html,
                           const std::string& BaseUrl);
// The same for the extension Index of Matches, which were found in the lowered Html.
TStringList FindUrlsInHtml(const TExtensionMatches& Matches, size_t Index, const std::string& Html,
                           const std::string& BaseUrl);

// The first occurrence of each style-sheet picture extension (".gif", ".png", ".jpg", ".jpeg",
// ".ico") in each line, resolved against BaseUrl. The lines are lowered in place.
TStringList ScanLinesForPictures(const std::string& BaseUrl, TStringList* Lines);
// The same for ".swf".
TStringList ScanLinesForFlash(const std::string& BaseUrl, TStringList* Lines);
