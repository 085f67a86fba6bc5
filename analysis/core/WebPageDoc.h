// The record of the last extraction: the page text and the resource lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TStringList.h"

// A string list that keeps an index of the keys of its entries, so a membership test under the
// no-repeat rule (blanks and control characters removed at both ends, A to Z lowered) costs one
// look-up instead of a walk of the list. The index is an open-addressing table of key hashes and
// entry positions; keys are compared on the entries themselves.
class TResourceList : public TStringList {
 public:
  int Add(const std::string& S) override;
  void Put(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;

  // True when an entry has the same key as Url.
  bool HoldsKeyOf(std::string_view Url) const;

 private:
  // A slot holds the top 8 bits of an entry's key hash and its position + 1 (0: empty), so the
  // table stays small enough to sit in cache. Entries past position 2^24 - 2 are walked instead.
  using TSlot = uint32_t;
  static constexpr uint32_t kIndexBits = 24;
  static constexpr int32_t kMaxIndexed = (1 << kIndexBits) - 1;
  static void Place(std::vector<TSlot>& Slots, uint32_t Hash, int32_t Index);
  static bool Holds(const std::vector<TSlot>& Slots, const TResourceList& List,
                    std::string_view Url, uint32_t Hash);
  void Rebuild();
  // Moves a few entries of FOld into FSlots; FOld goes once all are there.
  void Migrate(int32_t Steps);
  std::vector<TSlot> FSlots;  // size a power of two, at most half full
  // While the table grows: the table before, holding the entries below FOldCount, of which those
  // below FMigrated are in FSlots as well. A grown table is filled a few entries an addition, so
  // no single addition rehashes the whole list.
  std::vector<TSlot> FOld;
  int32_t FOldCount = 0;
  int32_t FMigrated = 0;
};

struct TWebPageDOC {
  std::string CurrentPageText;
  std::unique_ptr<TResourceList> PictureList;
  std::unique_ptr<TStringList> PictureAltList;
  std::unique_ptr<TResourceList> FlashList;
  std::unique_ptr<TStringList> CssList;
  std::unique_ptr<TResourceList> OtherList;
};

// The program's one record; the extraction takes it and hands it down.
extern TWebPageDOC WebPageDoc;

enum TResourceKind { rkPicture, rkFlash, rkOther };

// Create (free) the five lists of Doc; the forms without Doc work on WebPageDoc.
void CreateResourceLists(TWebPageDOC& Doc);
void CreateResourceLists();

// Empties List; the entries of a large list are freed on a worker thread, so that emptying a list
// of millions does not hold up the calling thread.
void ClearAway(TStringList& List);
void FreeResourceLists(TWebPageDOC& Doc);
void FreeResourceLists();

// True when the list of Kind in Doc (WebPageDoc) already holds Url under the no-repeat rule;
// false on any failure.
bool IsInResourceList(const TWebPageDOC& Doc, TResourceKind Kind, const std::string& Url);
bool IsInResourceList(TResourceKind Kind, const std::string& Url);

// True when the address names a web page rather than a resource.
bool IsWebPageUrl(const std::string& Url);
