/*
 * Checks how a TStringList splits text into lines, joins lines back into text and rejects a bad
 * index. A table drives the splitting, and one test feeds Text() back into SetText() to show that
 * lines survive the round trip.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TStringList.h"

namespace {

struct TSplitCase {
  std::string Text;
  std::vector<std::string> Lines;
};

void PrintTo(const TSplitCase& C, std::ostream* Os) {
  *Os << testing::PrintToString(C.Text);
}

class SetTextTest : public testing::TestWithParam<TSplitCase> {};

TEST_P(SetTextTest, SplitsAtCrLfOrCrLf) {
  TStringList L;
  // SetText must replace this entry, so the empty text has to leave no lines.
  L.Add("old");
  L.SetText(GetParam().Text);
  EXPECT_EQ(std::vector<std::string>(L.begin(), L.end()), GetParam().Lines);
}

// A break ends a line instead of separating two: "a\r\n" is one line, "\n\n" two empty ones. In
// "a\n\r" the LF and the CR count as two breaks.
INSTANTIATE_TEST_SUITE_P(
    Table, SetTextTest,
    testing::Values(TSplitCase{"", {}}, TSplitCase{"a", {"a"}}, TSplitCase{"a\r\n", {"a"}},
                    TSplitCase{"a\r\nb\nc\rd", {"a", "b", "c", "d"}}, TSplitCase{"\n\n", {"", ""}},
                    TSplitCase{"a\n\r", {"a", ""}},
                    TSplitCase{std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}}));

TEST(TStringList, TextEndsEveryLineWithCrLf) {
  TStringList L;
  EXPECT_EQ(L.Text(), "");
  L.Add("x");
  L.Add("");
  L.Add("猫");
  EXPECT_EQ(L.Text(), "x\r\n\r\n猫\r\n");
  TStringList Round;
  Round.SetText(L.Text());
  EXPECT_EQ(Round.Count(), 3);
  EXPECT_EQ(Round[2], "猫");
}

TEST(TStringList, IndexOutsideTheListThrows) {
  TStringList L;
  L.Add("a");
  EXPECT_THROW(L[1], std::out_of_range);
  EXPECT_THROW(L[-1], std::out_of_range);
  EXPECT_THROW(L.Put(1, "b"), std::out_of_range);
  EXPECT_THROW(L.Delete(2), std::out_of_range);
  L.Delete(0);
  EXPECT_EQ(L.Count(), 0);
}

}  // namespace
