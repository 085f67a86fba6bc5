/*
 * Keeps a flat list of known documents, each with its index path, and builds the nested tree from
 * it only when asked. Kinship is found by comparing paths: a frame lies under another when its
 * path begins with the other's. Reports change the list and yield an event; the tree is read from
 * the top document down.
 */
#include "FrameTree.h"

#include <algorithm>
#include <utility>

namespace {

bool HasPrefix(const std::vector<int>& Path, const std::vector<int>& Prefix) {
  return Path.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Path.begin());
}

}  // namespace

TFrameTree::TEvent TFrameTree::Report(const TFrameReport& Report) {
  auto Found = std::find_if(FRecords.begin(), FRecords.end(),
                            [&](const TRecord& R) { return R.Doc == Report.Doc; });

  if (Report.State == TFrameReport::Gone) {
    if (Found == FRecords.end()) return NoEvent;
    // Copied because erase_if moves and destroys records, Found's among them, while the predicate
    // still compares against this path.
    const std::vector<int> Path = Found->Path;
    std::erase_if(FRecords, [&](const TRecord& R) { return HasPrefix(R.Path, Path); });
    if (Report.Doc == FTopDoc) FTopDoc.clear();
    return NoEvent;
  }

  const bool TopLevel = Report.Path.empty();
  if (Found == FRecords.end()) {
    // A late report of a document that has been replaced is dropped.
    if (Report.State != TFrameReport::Start) return NoEvent;
    // A path is a prefix of itself, so the frame's earlier document goes too: a start at {1} drops
    // {1} and {1,0} but keeps {0}. The top document's empty path is a prefix of every path, so its
    // start empties the list.
    std::erase_if(FRecords, [&](const TRecord& R) { return HasPrefix(R.Path, Report.Path); });
    if (TopLevel) FTopDoc = Report.Doc;
    FRecords.push_back({Report.Doc, Report.Path, Report.Url, Report.IsHtml, {}});
    Found = FRecords.end() - 1;
  } else {
    Found->Path = Report.Path;
    Found->Url = Report.Url;
  }
  if (Report.Order) Found->Order = *Report.Order;

  if (TopLevel)
    return Report.State == TFrameReport::Interactive && Report.Doc == FTopDoc ? TopInteractive
                                                                              : NoEvent;
  if (Report.State == TFrameReport::Start) return FrameStarted;
  if (Report.State == TFrameReport::Complete) return FrameComplete;
  return NoEvent;
}

void TFrameTree::Clear() {
  FTopDoc.clear();
  FRecords.clear();
}

std::optional<TDocument> TFrameTree::Document() const {
  for (const TRecord& Record : FRecords)
    if (Record.Doc == FTopDoc) return Build(Record);
  return std::nullopt;
}

TDocument TFrameTree::Build(const TRecord& Record) const {
  TDocument Result{Record.Url, Record.IsHtml, {}};
  std::vector<const TRecord*> Children;
  for (const TRecord& Child : FRecords)
    if (Child.Path.size() == Record.Path.size() + 1 && HasPrefix(Child.Path, Record.Path))
      Children.push_back(&Child);
  // Pairs compare by their first number, so children listed in Order precede the rest. With Order
  // {2,0} and children 0, 1, 2 the ranks are (0,1), (1,1), (0,0), which gives 2, 0, 1. A child's
  // path is one longer than its parent's, so back() has an element to return.
  const auto Rank = [&](const TRecord* Child) {
    const int Index = Child->Path.back();
    const auto Found = std::find(Record.Order.begin(), Record.Order.end(), Index);
    return Found != Record.Order.end()
               ? std::make_pair(0, static_cast<int>(Found - Record.Order.begin()))
               : std::make_pair(1, Index);
  };
  std::stable_sort(Children.begin(), Children.end(),
                   [&](const TRecord* A, const TRecord* B) { return Rank(A) < Rank(B); });
  for (const TRecord* Child : Children) Result.Frames.push_back(Build(*Child));
  return Result;
}
