/*
 * Feeds sequences of document reports to a TFrameTree and checks the event returned for each one,
 * then the tree that is left. Small builders make the reports, a table row strings them into
 * steps, and one parameterised test plays each row on a fresh tree. Show turns the result into a
 * short text that a row can spell out. A path lists frame indexes from the top down: {} is the top
 * document and {0, 1} is frame 1 inside frame 0. The order of steps matters, because the same
 * report can give another event after a different past.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FrameTree.h"

namespace {

using TEvent = TFrameTree::TEvent;
using TOrder = std::optional<std::vector<int>>;

// A start carries no frame order, so the order is std::nullopt here. A path of {} makes the
// document the top one.
TFrameReport Start(const char* Doc, std::vector<int> Path, const char* Url, bool IsHtml = true) {
  return {Doc, TFrameReport::Start, std::move(Path), Url, IsHtml, std::nullopt};
}
// The default order is an empty list, not std::nullopt: the report does carry an order, one that
// places no frame. Pass std::nullopt to say that no order was reported.
TFrameReport Interactive(const char* Doc, std::vector<int> Path, const char* Url,
                         TOrder Order = std::vector<int>{}) {
  return {Doc, TFrameReport::Interactive, std::move(Path), Url, true, std::move(Order)};
}
TFrameReport Complete(const char* Doc, std::vector<int> Path, const char* Url,
                      TOrder Order = std::vector<int>{}) {
  return {Doc, TFrameReport::Complete, std::move(Path), Url, true, std::move(Order)};
}
// Order has no default here, so each caller chooses between a list, which replaces the order held
// so far, and std::nullopt, which leaves it alone.
TFrameReport FramesPlaced(const char* Doc, std::vector<int> Path, const char* Url, TOrder Order) {
  return {Doc, TFrameReport::Frames, std::move(Path), Url, true, std::move(Order)};
}
// Only the token tells which document has gone; the path and the address are left empty, so the
// tree has to find the document by its token.
TFrameReport Gone(const char* Doc) {
  return {Doc, TFrameReport::Gone, {}, "", true, std::nullopt};
}

// The tree as text: each document's address ("!" in front when it is not HTML), its frames in
// brackets; "-" when there is no top document.
std::string Show(const TDocument& Doc) {
  std::string Text = (Doc.IsHtml ? "" : "!") + Doc.Url;
  if (Doc.Frames.empty()) return Text;
  Text += "[";
  // Calls itself for each frame, in the order the tree hands them out, so the text also checks the
  // order. A top with frames a and b, where a holds a1, gives "top[a[a1],b]".
  for (size_t I = 0; I < Doc.Frames.size(); ++I) Text += (I ? "," : "") + Show(Doc.Frames[I]);
  return Text + "]";
}
std::string Show(const TFrameTree& Tree) {
  const std::optional<TDocument> Top = Tree.Document();
  return Top ? Show(*Top) : "-";
}

struct TStep {
  TFrameReport Report;
  TEvent Event;  // what the report means for the browser's events
};

// One row is a whole history played on one tree. A tree without a top document is written as "-"
// in Tree and as "" in Top.
struct TFrameCase {
  const char* Name;
  std::vector<TStep> Steps;
  const char* Tree;  // after the last step
  const char* Top;   // the top document's token after the last step
};

// GoogleTest finds this by its argument type and prints the name when a case fails, instead of the
// raw bytes of the struct.
void PrintTo(const TFrameCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// Tokens, not paths, tell documents apart. In FrameNavigationReplacesItsDocumentAndFrames, "b"
// starts at {0}, where "a" was, so "a" and its frame "a1" leave the tree; the late Complete of "a"
// then gives NoEvent, and Gone("a") does not take "b" away. Frames named by the order come first
// and the others follow by index: frames 1, 2 and 3 with the order {2} show as f2, f1, f3. A frame
// whose parent is unknown still gives FrameStarted, but it is not shown.
const TFrameCase kCases[] = {
    {"TopStartMakesTheDocument", {{Start("t", {}, "top"), TEvent::NoEvent}}, "top", "t"},
    {"TopParsedIsReportedOnce",
     {{Start("t", {}, "top"), TEvent::NoEvent},
      {Interactive("t", {}, "top"), TEvent::TopInteractive},
      {Complete("t", {}, "top"), TEvent::NoEvent}},
     "top",
     "t"},
    {"NonHtmlTopIsKept", {{Start("t", {}, "pic", false), TEvent::NoEvent}}, "!pic", "t"},
    {"FrameStartAndCompleteAreReported",
     {{Start("t", {}, "top"), TEvent::NoEvent},
      {Start("a", {0}, "fa"), TEvent::FrameStarted},
      {Interactive("a", {0}, "fa"), TEvent::NoEvent},
      {Complete("a", {0}, "fa"), TEvent::FrameComplete}},
     "top[fa]",
     "t"},
    {"ReportsBeforeTheStartAreDropped",
     {{Interactive("t", {}, "top"), TEvent::NoEvent},
      {Complete("t", {}, "top"), TEvent::NoEvent},
      {Complete("a", {0}, "fa"), TEvent::NoEvent}},
     "-",
     ""},
    {"GoneFrameTakesItsFramesAndLateReportsAreDropped",
     {{Start("t", {}, "top"), TEvent::NoEvent},
      {Start("a", {0}, "fa"), TEvent::FrameStarted},
      {Start("a1", {0, 0}, "fa1"), TEvent::FrameStarted},
      {Start("b", {1}, "fb"), TEvent::FrameStarted},
      {Gone("a"), TEvent::NoEvent},
      {Complete("a", {0}, "fa"), TEvent::NoEvent},
      {Complete("a1", {0, 0}, "fa1"), TEvent::NoEvent},
      {Interactive("a1", {0, 0}, "fa1"), TEvent::NoEvent}},
     "top[fb]",
     "t"},
    {"GoneTopLeavesNoDocument",
     {{Start("t", {}, "top"), TEvent::NoEvent},
      {Start("a", {0}, "fa"), TEvent::FrameStarted},
      {Gone("t"), TEvent::NoEvent},
      {Interactive("t", {}, "top"), TEvent::NoEvent},
      {Complete("a", {0}, "fa"), TEvent::NoEvent}},
     "-",
     ""},
    {"GoneOfAnUnknownDocumentChangesNothing",
     {{Start("t", {}, "top"), TEvent::NoEvent}, {Gone("x"), TEvent::NoEvent}},
     "top",
     "t"},
    {"NewTopReplacesTheOldOneAndItsFrames",
     {{Start("t", {}, "one"), TEvent::NoEvent},
      {Start("a", {0}, "fa"), TEvent::FrameStarted},
      {Start("u", {}, "two"), TEvent::NoEvent},
      {Interactive("t", {}, "one"), TEvent::NoEvent},
      {Complete("a", {0}, "fa"), TEvent::NoEvent},
      {Interactive("u", {}, "two"), TEvent::TopInteractive}},
     "two",
     "u"},
    {"OldTopGoneAfterTheNewStartKeepsTheNewTop",
     {{Start("t", {}, "one"), TEvent::NoEvent},
      {Start("u", {}, "two"), TEvent::NoEvent},
      {Gone("t"), TEvent::NoEvent}},
     "two",
     "u"},
    {"FrameNavigationReplacesItsDocumentAndFrames",
     {{Start("t", {}, "top"), TEvent::NoEvent},
      {Start("a", {0}, "fa"), TEvent::FrameStarted},
      {Start("a1", {0, 0}, "fa1"), TEvent::FrameStarted},
      {Start("b", {0}, "fb"), TEvent::FrameStarted},
      {Complete("a", {0}, "fa"), TEvent::NoEvent},
      {Gone("a"), TEvent::NoEvent},
      {Complete("b", {0}, "fb"), TEvent::FrameComplete}},
     "top[fb]",
     "t"},
    {"FramesInTheOrderOfTheirElements",
     {{Start("t", {}, "top"), TEvent::NoEvent},
      {Start("a", {0}, "f0"), TEvent::FrameStarted},
      {Start("b", {1}, "f1"), TEvent::FrameStarted},
      {Start("c", {2}, "f2"), TEvent::FrameStarted},
      {FramesPlaced("t", {}, "top", std::vector<int>{2, 0, 1}), TEvent::NoEvent}},
     "top[f2,f0,f1]",
     "t"},
    {"UnplacedFramesComeLastByIndex",
     {{Start("t", {}, "top"), TEvent::NoEvent},
      {Start("c", {3}, "f3"), TEvent::FrameStarted},
      {Start("a", {1}, "f1"), TEvent::FrameStarted},
      {Start("b", {2}, "f2"), TEvent::FrameStarted},
      {FramesPlaced("t", {}, "top", std::vector<int>{2}), TEvent::NoEvent}},
     "top[f2,f1,f3]",
     "t"},
    {"ALaterOrderReplacesTheEarlierOne",
     {{Start("t", {}, "top"), TEvent::NoEvent},
      {Start("a", {0}, "f0"), TEvent::FrameStarted},
      {Start("b", {1}, "f1"), TEvent::FrameStarted},
      {FramesPlaced("t", {}, "top", std::vector<int>{1, 0}), TEvent::NoEvent},
      {Complete("t", {}, "top", std::vector<int>{0, 1}), TEvent::NoEvent}},
     "top[f0,f1]",
     "t"},
    {"AReportWithoutOrderKeepsTheOrder",
     {{Start("t", {}, "top"), TEvent::NoEvent},
      {Start("a", {0}, "f0"), TEvent::FrameStarted},
      {Start("b", {1}, "f1"), TEvent::FrameStarted},
      {FramesPlaced("t", {}, "top", std::vector<int>{1, 0}), TEvent::NoEvent},
      {FramesPlaced("t", {}, "top", std::nullopt), TEvent::NoEvent}},
     "top[f1,f0]",
     "t"},
    {"AFrameMovesWithItsReportedPathAndAddress",
     {{Start("t", {}, "top"), TEvent::NoEvent},
      {Start("a", {0}, "f0"), TEvent::FrameStarted},
      {Start("b", {1}, "f1"), TEvent::FrameStarted},
      {Gone("a"), TEvent::NoEvent},
      {Complete("b", {0}, "f1#moved"), TEvent::FrameComplete}},
     "top[f1#moved]",
     "t"},
    {"NestedFramesUnderTheirParents",
     {{Start("t", {}, "top"), TEvent::NoEvent},
      {Start("a", {0}, "a"), TEvent::FrameStarted},
      {Start("b", {1}, "b"), TEvent::FrameStarted},
      {Start("b0", {1, 0}, "b0"), TEvent::FrameStarted},
      {Start("a1", {0, 1}, "a1"), TEvent::FrameStarted},
      {Start("a0", {0, 0}, "a0"), TEvent::FrameStarted},
      {Start("a00", {0, 0, 0}, "a00"), TEvent::FrameStarted},
      {FramesPlaced("a", {0}, "a", std::vector<int>{1, 0}), TEvent::NoEvent}},
     "top[a[a1,a0[a00]],b[b0]]",
     "t"},
    {"OnlyTheTopDocumentIsParsedAsTheTop",
     {{Start("t", {}, "top"), TEvent::NoEvent},
      {Start("a", {0}, "fa"), TEvent::FrameStarted},
      {Interactive("a", {}, "fa"), TEvent::NoEvent}},
     "top",
     "t"},
    {"AFrameWithoutItsParentIsNotShown",
     {{Start("t", {}, "top"), TEvent::NoEvent},
      {Start("x", {0, 0}, "orphan"), TEvent::FrameStarted}},
     "top",
     "t"},
    {"ANewTopDropsFramesOfTheOldOneArrivingLate",
     {{Start("t", {}, "one"), TEvent::NoEvent},
      {Start("u", {}, "two"), TEvent::NoEvent},
      {Complete("a", {0}, "old frame"), TEvent::NoEvent},
      {Start("b", {0}, "new frame"), TEvent::FrameStarted}},
     "two[new frame]",
     "u"},
};

class FrameTreeTest : public testing::TestWithParam<TFrameCase> {};

TEST_P(FrameTreeTest, FollowsTheReports) {
  const TFrameCase& C = GetParam();
  TFrameTree Tree;
  // The steps share one tree, so each expected event depends on the steps before it. A mismatch
  // does not stop the loop, and the printed step counts from 0.
  for (size_t I = 0; I < C.Steps.size(); ++I)
    EXPECT_EQ(Tree.Report(C.Steps[I].Report), C.Steps[I].Event) << "step " << I;
  // The tree is compared only after the last step; a state in the middle of a history needs a row
  // of its own that ends there.
  EXPECT_EQ(Show(Tree), C.Tree);
  EXPECT_EQ(Tree.TopDoc(), C.Top);
}

INSTANTIATE_TEST_SUITE_P(Table, FrameTreeTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TFrameCase>& Info) {
                           // The row's name becomes part of the test's name, so it must be unique
                           // in the table and hold only letters, digits and underscores.
                           return std::string(Info.param.Name);
                         });

TEST(FrameTreeClear, LeavesNoDocumentAndTakesNewReports) {
  TFrameTree Tree;
  Tree.Report(Start("t", {}, "top"));
  // Gives the tree a frame besides the top, so that Clear has both to forget.
  Tree.Report(Start("a", {0}, "fa"));
  Tree.Clear();
  EXPECT_EQ(Show(Tree), "-");
  EXPECT_EQ(Tree.TopDoc(), "");
  // The documents of the ended process are not known any more.
  EXPECT_EQ(Tree.Report(Complete("a", {0}, "fa")), TEvent::NoEvent);
  // The start of a top document returns no event, after Clear as on a new tree; the event comes
  // with the Interactive report that follows.
  EXPECT_EQ(Tree.Report(Start("u", {}, "again")), TEvent::NoEvent);
  EXPECT_EQ(Tree.Report(Interactive("u", {}, "again")), TEvent::TopInteractive);
  // The frame "a" from before Clear does not turn up under the new top.
  EXPECT_EQ(Show(Tree), "again");
}

}  // namespace
