// The no-repeat rule under any sequence of adds, puts, deletes, clears and SetText on the three
// no-repeat lists, against a model that walks a plain vector comparing trimmed, A-Z-lowered keys.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "WebPageDoc.h"

namespace {

std::string Key(const std::string& S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= 32) ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= 32) --E;
  std::string K = S.substr(B, E - B);
  for (char& C : K)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return K;
}

// Recomputes each key on every call, so it has no index that could go stale. An empty query
// matches an entry of blanks, as both keys are empty.
bool ModelHolds(const std::vector<std::string>& Model, const std::string& Url) {
  const std::string K = Key(Url);
  for (const std::string& E : Model)
    if (Key(E) == K) return true;
  return false;
}

// Dereferences the list pointers, so it may be used only between CreateResourceLists and
// FreeResourceLists.
TResourceList& ListOf(TResourceKind Kind) {
  switch (Kind) {
    case rkPicture:
      return *WebPageDoc.PictureList;
    case rkFlash:
      return *WebPageDoc.FlashList;
    case rkOther:
      break;
  }
  return *WebPageDoc.OtherList;
}

// Compares the stored texts, not their keys: a list must keep an entry's case and blanks. The
// count comes first so that the loop stays inside the model.
void CheckSame(const TResourceList& List, const std::vector<std::string>& Model) {
  FUZZ_CHECK(List.Count() == static_cast<int>(Model.size()));
  for (int I = 0; I < List.Count(); ++I) FUZZ_CHECK(List[I] == Model[static_cast<size_t>(I)]);
}

// Another form of a model entry (letter case changed, blanks and control characters added at
// the ends, now and then one byte changed), so that queries hit the keys often.
std::string Variant(FuzzedDataProvider& In, const std::vector<std::string>& Model) {
  // Without this, Model.size() - 1 would wrap around and the pick below would index an empty
  // vector.
  if (Model.empty()) return In.ConsumeRandomLengthString(24);
  std::string S = Model[In.ConsumeIntegralInRange<size_t>(0, Model.size() - 1)];
  // Bit 0x20 is the difference between the cases: 'A' is 0x41 and 'a' is 0x61. Only letters use up
  // an input byte.
  for (char& C : S)
    if (((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z')) && In.ConsumeBool()) C ^= 0x20;
  const int Lead = In.ConsumeIntegralInRange(0, 2), Trail = In.ConsumeIntegralInRange(0, 2);
  // Values 0 to 32 are the ones Key trims, so the padding leaves the key as it was.
  for (int I = 0; I < Lead; ++I)
    S.insert(S.begin(), static_cast<char>(In.ConsumeIntegralInRange(0, 32)));
  for (int I = 0; I < Trail; ++I) S.push_back(static_cast<char>(In.ConsumeIntegralInRange(0, 32)));
  // One time in eight a byte is overwritten, which may or may not change the key; the model
  // decides what the query should answer.
  if (!S.empty() && In.ConsumeIntegralInRange(0, 7) == 0)
    S[In.ConsumeIntegralInRange<size_t>(0, S.size() - 1)] =
        static_cast<char>(In.ConsumeIntegral<uint8_t>());
  return S;
}

std::string Text(FuzzedDataProvider& In, const std::vector<std::string>& Model) {
  return In.ConsumeBool() ? In.ConsumeRandomLengthString(24) : Variant(In, Model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzedDataProvider In(Data, Size);
  CreateResourceLists();
  std::array<std::vector<std::string>, 3> Models;

  // Every pass takes list, index and operation in this order, even when the operation has no use
  // for the index. The cap bounds the cost, since each step walks a list and its model.
  for (int Step = 0; Step < 400 && In.remaining_bytes() > 0; ++Step) {
    const auto Kind = static_cast<TResourceKind>(In.ConsumeIntegralInRange(0, 2));
    TResourceList& List = ListOf(Kind);
    std::vector<std::string>& Model = Models[Kind];
    // Reaches one past each end: with 3 entries it runs from -1 to 3, of which 0 to 2 are valid.
    const int Index = In.ConsumeIntegralInRange<int>(-1, static_cast<int>(Model.size()));
    const bool InRange = Index >= 0 && Index < static_cast<int>(Model.size());

    switch (In.ConsumeIntegralInRange(0, 6)) {
      case 0: {
        const std::string S = Text(In, Model);
        // Add returns the new entry's index, which is the old count. It appends even when the key
        // is already there; refusing repeats is left to callers that query first.
        FUZZ_CHECK(List.Add(S) == static_cast<int>(Model.size()));
        Model.push_back(S);
        break;
      }
      case 1: {
        const std::string S = Text(In, Model);
        try {
          // Must throw exactly when the index is out of range. The model is changed only after the
          // call returns, so CheckSame also shows that a failed Put left the list alone.
          List.Put(Index, S);
          FUZZ_CHECK(InRange);
          Model[static_cast<size_t>(Index)] = S;
        } catch (const std::out_of_range&) {
          FUZZ_CHECK(!InRange);
        }
        break;
      }
      case 2:
        try {
          List.Delete(Index);
          FUZZ_CHECK(InRange);
          // Erasing moves later entries down by one, and the list's order must follow.
          Model.erase(Model.begin() + Index);
        } catch (const std::out_of_range&) {
          FUZZ_CHECK(!InRange);
        }
        break;
      case 3:
        List.Clear();
        Model.clear();
        break;
      case 4: {
        // SetText splits at CR, LF or CR LF; the model takes the list's own lines.
        List.SetText(In.ConsumeRandomLengthString(96));
        // The copy makes the next CheckSame trivial, but later queries still test that the keys
        // were rebuilt from the new lines.
        Model.assign(List.begin(), List.end());
        break;
      }
      // Operations 5 and 6 both query.
      default: {
        const std::string Q = Text(In, Model);
        FUZZ_CHECK(List.HoldsKeyOf(Q) == ModelHolds(Model, Q));
        // The other two lists are asked as well, so a key held by one must not show up in another.
        for (int K = 0; K < 3; ++K)
          FUZZ_CHECK(IsInResourceList(static_cast<TResourceKind>(K), Q) ==
                     ModelHolds(Models[K], Q));
        break;
      }
    }
    CheckSame(List, Model);
  }

  // Every entry is found under its own key and under a changed letter case.
  for (int K = 0; K < 3; ++K) {
    const auto Kind = static_cast<TResourceKind>(K);
    for (const std::string& E : Models[K]) {
      std::string Upper = E;
      for (char& C : Upper)
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
      FUZZ_CHECK(IsInResourceList(Kind, E));
      FUZZ_CHECK(IsInResourceList(Kind, " " + Upper + "\t"));
    }
  }
  FreeResourceLists();
  // With the lists gone, even the empty key, which an entry of blanks would match, must not be
  // found.
  FUZZ_CHECK(!IsInResourceList(rkPicture, "") && !IsInResourceList(rkFlash, "") &&
             !IsInResourceList(rkOther, ""));
  return 0;
}
