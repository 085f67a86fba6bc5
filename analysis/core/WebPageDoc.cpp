#include "WebPageDoc.h"

#include <glib.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "Guard.h"
#include "TextUtil.h"

TWebPageDOC WebPageDoc;

namespace {

// FNV-1a over the key of Url, computed without building the key.
uint32_t KeyHash(std::string_view Url) {
  std::string_view T = TrimControl(Url);
  uint64_t H = 1469598103934665603ull;
  for (char C : T) {
    H ^= static_cast<unsigned char>(LowerAsciiChar(C));
    H *= 1099511628211ull;
  }
  // Final mix, so that the low bits that pick a slot depend on every byte.
  H ^= H >> 33;
  H *= 0xff51afd7ed558ccdull;
  H ^= H >> 33;
  return static_cast<uint32_t>(H);
}

bool SameKey(std::string_view A, std::string_view B) {
  A = TrimControl(A);
  B = TrimControl(B);
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (LowerAsciiChar(A[I]) != LowerAsciiChar(B[I])) return false;
  return true;
}

}  // namespace

void TResourceList::Place(std::vector<TSlot>& Slots, uint32_t Hash, int32_t Index) {
  if (Index >= kMaxIndexed) return;
  const size_t Mask = Slots.size() - 1;
  size_t P = Hash & Mask;
  while (Slots[P] != 0) P = (P + 1) & Mask;
  Slots[P] = ((Hash >> kIndexBits) << kIndexBits) | static_cast<uint32_t>(Index + 1);
}

bool TResourceList::Holds(const std::vector<TSlot>& Slots, const TResourceList& List,
                          std::string_view Url, uint32_t Hash) {
  if (Slots.empty()) return false;
  const uint32_t Tag = Hash >> kIndexBits;
  const uint32_t IndexMask = (1u << kIndexBits) - 1;
  const size_t Mask = Slots.size() - 1;
  for (size_t P = Hash & Mask; Slots[P] != 0; P = (P + 1) & Mask)
    if ((Slots[P] >> kIndexBits) == Tag &&
        SameKey(List[static_cast<int>((Slots[P] & IndexMask) - 1)], Url))
      return true;
  return false;
}

void TResourceList::Rebuild() {
  std::vector<TSlot>().swap(FOld);
  FOldCount = FMigrated = 0;
  const size_t Indexed = std::min<size_t>(static_cast<size_t>(Count()), kMaxIndexed);
  size_t Size = 16;
  while (Size < Indexed * 2 + 2) Size *= 2;
  FSlots.assign(Size, 0);
  for (int32_t I = 0; I < static_cast<int32_t>(Indexed); ++I) Place(FSlots, KeyHash((*this)[I]), I);
}

void TResourceList::Migrate(int32_t Steps) {
  for (; Steps > 0 && FMigrated < FOldCount; --Steps, ++FMigrated)
    Place(FSlots, KeyHash((*this)[FMigrated]), FMigrated);
  if (FMigrated >= FOldCount) {
    std::vector<TSlot>().swap(FOld);
    FOldCount = FMigrated = 0;
  }
}

bool TResourceList::HoldsKeyOf(std::string_view Url) const {
  if (Count() == 0) return false;
  const uint32_t Hash = KeyHash(Url);
  if (Holds(FSlots, *this, Url, Hash) || Holds(FOld, *this, Url, Hash)) return true;
  for (int I = kMaxIndexed; I < Count(); ++I)
    if (SameKey((*this)[I], Url)) return true;
  return false;
}

int TResourceList::Add(const std::string& S) {
  const int Index = TStringList::Add(S);
  try {
    if (Index < kMaxIndexed && static_cast<size_t>(Index + 1) * 2 >= FSlots.size()) {
      if (FSlots.size() < 1024) {
        Rebuild();
        return Index;
      }
      // A growth still going on ends first (it cannot while two entries a step are moved).
      Migrate(FOldCount);
      FOld.swap(FSlots);
      FOldCount = Index;
      FMigrated = 0;
      FSlots.assign(FOld.size() * 2, 0);
    }
    Place(FSlots, KeyHash(S), Index);
    if (!FOld.empty()) Migrate(2);
  } catch (...) {
    TStringList::Delete(Index);
    Rebuild();
    throw;
  }
  return Index;
}

void TResourceList::Put(int Index, const std::string& S) {
  TStringList::Put(Index, S);
  Rebuild();
}

void TResourceList::Delete(int Index) {
  TStringList::Delete(Index);
  Rebuild();
}

void TResourceList::Clear() {
  TStringList::Clear();
  std::vector<TSlot>().swap(FOld);
  FOldCount = FMigrated = 0;
  std::fill(FSlots.begin(), FSlots.end(), 0);
}

void ClearAway(TStringList& List) {
  // Below this the entries are freed here at once.
  static constexpr int kFreedHere = 1 << 16;
  if (List.Count() < kFreedHere) {
    List.Clear();
    return;
  }
  const int Count = List.Count();
  auto Old = std::make_unique<TStringList>(std::move(List));
  List.Clear();
  try {
    std::thread([Old = std::move(Old)]() mutable { Old.reset(); }).detach();
  } catch (const std::system_error& E) {
    g_warning("no thread to free a list of %d entries, freed here: %s", Count, E.what());
  }
}

void CreateResourceLists(TWebPageDOC& Doc) {
  Guarded([&] {
    Doc.FlashList = std::make_unique<TResourceList>();
    Doc.PictureList = std::make_unique<TResourceList>();
    Doc.PictureAltList = std::make_unique<TStringList>();
    Doc.CssList = std::make_unique<TStringList>();
    Doc.OtherList = std::make_unique<TResourceList>();
  });
}

void FreeResourceLists(TWebPageDOC& Doc) {
  Doc.FlashList.reset();
  Doc.PictureList.reset();
  Doc.PictureAltList.reset();
  Doc.CssList.reset();
  Doc.OtherList.reset();
}

void CreateResourceLists() {
  CreateResourceLists(WebPageDoc);
}

void FreeResourceLists() {
  FreeResourceLists(WebPageDoc);
}

bool IsInResourceList(const TWebPageDOC& Doc, TResourceKind Kind, const std::string& Url) {
  try {
    const TResourceList* List = nullptr;
    switch (Kind) {
      case rkPicture:
        List = Doc.PictureList.get();
        break;
      case rkFlash:
        List = Doc.FlashList.get();
        break;
      case rkOther:
        List = Doc.OtherList.get();
        break;
    }
    return List != nullptr && List->HoldsKeyOf(Url);
  } catch (...) {
    LogCaught("looking up in the resource list", Url);
    return false;
  }
}

bool IsInResourceList(TResourceKind Kind, const std::string& Url) {
  return IsInResourceList(WebPageDoc, Kind, Url);
}

bool IsWebPageUrl(const std::string& Url) {
  try {
    static constexpr std::string_view kPageTypes[] = {".html",  ".htm", ".asp", ".aspx",
                                                      ".shtml", ".php", ".jsp"};
    for (std::string_view T : kPageTypes)
      if (Url.find(T) != std::string::npos) return true;
    const std::string Lower = LowerAscii(Url);
    std::string_view Rest = Lower;
    if (Rest.substr(0, 7) == "http://")
      Rest.remove_prefix(7);
    else if (Rest.substr(0, 8) == "https://")
      Rest.remove_prefix(8);
    const size_t Slash = Rest.find('/');
    if (Slash == std::string_view::npos) return true;
    return Slash + 1 == Rest.size();
  } catch (...) {
    LogCaught("telling whether it is a web page", Url);
    return false;
  }
}
