/*
 * Checks which browser locations are offered as web pages, how their list is built and how high
 * its drop-down gets. IsListedBrowserLocation decides on one location; BrowserListEntries applies
 * such a filter, caps the number of entries, strips control characters and sorts without regard to
 * case. The order of these steps shows in the results, so several tests use input that would come
 * out differently if two of them changed places.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "BrowserList.h"

namespace {

struct TLocationCase {
  std::string Location;
  bool Listed;
};

// GoogleTest finds this overload by the argument's type and prints the location when a case fails.
void PrintTo(const TLocationCase& C, std::ostream* Os) {
  *Os << testing::PrintToString(C.Location);
}

class BrowserLocationTest : public testing::TestWithParam<TLocationCase> {};

TEST_P(BrowserLocationTest, WebPagesOnly) {
  EXPECT_EQ(IsListedBrowserLocation(GetParam().Location), GetParam().Listed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrowserLocationTest,
    testing::Values(
        TLocationCase{"http://example.com/", true}, TLocationCase{"HTTP://EXAMPLE.COM/", true},
        TLocationCase{"https://example.com/a?b", true}, TLocationCase{"HtTpS://example.com", true},
        TLocationCase{"view-source:http://example.com/", true}, TLocationCase{"http://", true},
        TLocationCase{"", false}, TLocationCase{"about:blank", false},
        TLocationCase{"about:newtab", false}, TLocationCase{"chrome://newtab/", false},
        TLocationCase{"file:///home/a/b.html", false}, TLocationCase{"/home/a/b.html", false},
        TLocationCase{"ftp://example.com/", false}, TLocationCase{"http:/example.com", false},
        TLocationCase{"https:example.com", false}, TLocationCase{"example.com", false},
        TLocationCase{"httpx://example.com", false}));

TEST(BrowserListEntries, FilteredSortedAndRepeatsKept) {
  std::vector<std::string> Locations = {
      "http://b.example/", "about:blank",        "HTTP://a.example/", "https://C.example/", "",
      "http://a.example/", "file:///tmp/x.html", "http://a.example/", "https://c.example/"};
  std::vector<std::string> Expected = {"HTTP://a.example/",  "http://a.example/",
                                       "http://a.example/",  "http://b.example/",
                                       "https://C.example/", "https://c.example/"};
  EXPECT_EQ(BrowserListEntries(Locations), Expected);
  EXPECT_EQ(BrowserListEntries({}), std::vector<std::string>{});
  EXPECT_EQ(BrowserListEntries({"about:blank", ""}), std::vector<std::string>{});
}

TEST(BrowserListEntries, AtMostAThousandListedEntriesTheFirstInTheSourcesOrder) {
  // Unlisted locations in between take no place; the first thousand listed ones are sorted.
  std::vector<std::string> Locations;
  for (int I = 0; I < 300000; ++I) {
    Locations.push_back("about:blank");
    Locations.push_back("http://h/" + std::to_string(299999 - I));
  }
  const std::vector<std::string> Entries = BrowserListEntries(Locations);
  ASSERT_EQ(Entries.size(), 1000u);
  EXPECT_EQ(Entries.front(), "http://h/299000");
  EXPECT_EQ(Entries.back(), "http://h/299999");
  EXPECT_TRUE(std::is_sorted(Entries.begin(), Entries.end()));
}

// By plain bytes 'Z' (0x5A) would come before 'a' (0x61). The Chinese name begins with a byte
// above 0x7F, which must compare as unsigned to land last.
TEST(BrowserListEntries, SortsBytesAfterLettersWithoutCase) {
  std::vector<std::string> Expected = {"http://a.example/", "http://Z.example/",
                                       "http://中.example/"};
  EXPECT_EQ(BrowserListEntries({"http://中.example/", "http://Z.example/", "http://a.example/"}),
            Expected);
}

TEST(BrowserListEntries, ControlCharactersAreLeftOutAndTheRestSorts) {
  const std::string Del(1, '\x7f');
  std::vector<std::string> Expected = {"http://a.example/x", "http://b.example/ab",
                                       "http://b.example/c"};
  EXPECT_EQ(BrowserListEntries({"http://b.example/c\r\n", "\thttp://b.example/a\r\nb",
                                "http://a.example/" + Del + "x\x01", "ht\ntp://unlisted/"}),
            Expected);
}

// Nine entries give 9 * 17 = 153; ten would give 170 and are held to 165. INT_MAX must not
// overflow in the product, and a negative count gives 0.
TEST(BrowserDropDownHeight, SeventeenAnEntryAtMost165) {
  const std::vector<std::pair<int, int>> Cases = {{0, 0},      {1, 17},        {2, 34},
                                                  {9, 153},    {10, 165},      {11, 165},
                                                  {1000, 165}, {INT_MAX, 165}, {-1, 0}};
  for (auto [Count, Height] : Cases) EXPECT_EQ(BrowserDropDownHeight(Count), Height) << Count;
}

}  // namespace
