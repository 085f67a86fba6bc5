/*
 * Checks the resource lists held by the global WebPageDoc, the repeat test asked before an address
 * is added, and the rule that tells page addresses from resource addresses. The list tests share a
 * fixture that creates the lists before a test and frees them after it, so no entry carries over
 * through the global. Within a test, addresses go in through File, which asks IsInResourceList
 * first, or straight through Add where a repeat or an unchecked entry is wanted. The page address
 * suite is a plain table that needs no lists.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "WebPageDoc.h"

namespace {

class ResourceListsTest : public testing::Test {
 protected:
  void SetUp() override { CreateResourceLists(); }
  // This also runs after a test that has already freed the lists itself, so FreeResourceLists has
  // to bear a second call in a row.
  void TearDown() override { FreeResourceLists(); }

  // Files Url the way the collectors do: only when not yet held.
  static void File(TResourceKind Kind, TResourceList& List, const std::string& Url) {
    // Kind and List must name the same list: the question goes to the list behind Kind, the entry
    // into List. With a mismatched pair, repeats would get in.
    if (!IsInResourceList(Kind, Url)) List.Add(Url);
  }
};

TEST_F(ResourceListsTest, CreatesFiveEmptyListsAndFreesThem) {
  // An ASSERT, because the counts below dereference all five pointers.
  ASSERT_TRUE(WebPageDoc.PictureList && WebPageDoc.PictureAltList && WebPageDoc.FlashList &&
              WebPageDoc.CssList && WebPageDoc.OtherList);
  EXPECT_EQ(WebPageDoc.PictureList->Count() + WebPageDoc.PictureAltList->Count() +
                WebPageDoc.FlashList->Count() + WebPageDoc.CssList->Count() +
                WebPageDoc.OtherList->Count(),
            0);
  FreeResourceLists();
  // One pointer left set would make the whole expression true, so this demands that all five are
  // null.
  EXPECT_FALSE(WebPageDoc.PictureList || WebPageDoc.PictureAltList || WebPageDoc.FlashList ||
               WebPageDoc.CssList || WebPageDoc.OtherList);
  // A test without lists answers false instead of failing.
  EXPECT_FALSE(IsInResourceList(rkPicture, "http://host/a.gif"));
}

// Filed goes into the list as it stands, Probe is then asked for, and Held is the expected answer.
struct TKeyCase {
  const char* Filed;
  const char* Probe;
  bool Held;
};

void PrintTo(const TKeyCase& C, std::ostream* Os) {
  *Os << "'" << C.Filed << "' vs '" << C.Probe << "'";
}

class NoRepeatRuleTest : public ResourceListsTest, public testing::WithParamInterface<TKeyCase> {};

TEST_P(NoRepeatRuleTest, ComparesTrimmedAndAsciiLowered) {
  const auto& C = GetParam();
  for (TResourceKind Kind : {rkPicture, rkFlash, rkOther}) {
    // The list has to match Kind, since IsInResourceList picks its list by Kind alone. Each list
    // receives just this one entry, so the answer depends on Filed and Probe only.
    TResourceList& List = Kind == rkPicture ? *WebPageDoc.PictureList
                          : Kind == rkFlash ? *WebPageDoc.FlashList
                                            : *WebPageDoc.OtherList;
    List.Add(C.Filed);
    EXPECT_EQ(IsInResourceList(Kind, C.Probe), C.Held)
        << "'" << C.Filed << "' vs '" << C.Probe << "' kind " << Kind;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoRepeatRuleTest,
    testing::Values(TKeyCase{"http://host/A.GIF", "http://host/a.gif", true},
                    TKeyCase{"http://host/a.gif", " \t http://HOST/a.gif\r\n", true},
                    TKeyCase{"  http://host/a.gif\x01", "http://host/a.gif", true},
                    TKeyCase{"http://host/a.gif", "http://host/a.gif?", false},
                    TKeyCase{"http://host/a b.gif", "http://host/a  b.gif", false},
                    TKeyCase{"http://host/猫.gif", "http://host/狗.gif", false},
                    // Keys that differ only in one non-ASCII byte: "Ä" (C3 84) and "ä" (C3 A4).
                    TKeyCase{"http://host/\xC3\x84.gif", "http://host/\xC3\xA4.gif", false},
                    TKeyCase{"http://host/\xC3\x84.gif", "http://host/\xC3\x84.GIF", true},
                    TKeyCase{"", "   ", true}));

TEST_F(ResourceListsTest, FirstFormFoundStaysInTheList) {
  auto& Pictures = *WebPageDoc.PictureList;
  File(rkPicture, Pictures, "http://host/Logo.GIF");
  File(rkPicture, Pictures, " http://host/logo.gif ");
  File(rkPicture, Pictures, "http://HOST/LOGO.GIF");
  File(rkPicture, Pictures, "http://host/other.gif");
  // Three spellings share one key and the fourth address has its own, hence two entries. The
  // ASSERT guards the indexing below.
  ASSERT_EQ(Pictures.Count(), 2);
  EXPECT_EQ(Pictures[0], "http://host/Logo.GIF");
  EXPECT_EQ(Pictures[1], "http://host/other.gif");
}

TEST_F(ResourceListsTest, KindsConsultTheirOwnListOnly) {
  WebPageDoc.PictureList->Add("http://host/a.gif");
  WebPageDoc.CssList->Add("http://host/s.css");
  WebPageDoc.PictureAltList->Add("http://host/alt.gif");
  EXPECT_TRUE(IsInResourceList(rkPicture, "http://host/a.gif"));
  EXPECT_FALSE(IsInResourceList(rkFlash, "http://host/a.gif"));
  EXPECT_FALSE(IsInResourceList(rkOther, "http://host/a.gif"));
  EXPECT_FALSE(IsInResourceList(rkPicture, "http://host/alt.gif"));
  // A value that belongs to none of the kinds has no list to consult and answers false.
  EXPECT_FALSE(IsInResourceList(static_cast<TResourceKind>(7), "http://host/a.gif"));
  // Nothing was added to OtherList, so even the empty address is not held; it counts as held only
  // once it has been filed.
  EXPECT_FALSE(IsInResourceList(rkOther, ""));
}

TEST_F(ResourceListsTest, IndexFollowsClearPutDeleteAndSetText) {
  auto& Flash = *WebPageDoc.FlashList;
  Flash.Add("http://host/a.swf");
  Flash.Add("http://host/A.SWF");  // a repeat added without the test
  // Both entries share one key, so removing the first must leave the key known through the second.
  // An index that simply dropped the key on Delete would fail the next check.
  Flash.Delete(0);
  EXPECT_TRUE(IsInResourceList(rkFlash, "http://host/a.swf"));
  // This overwrites the last entry with the old key, so now that key has to go and the new one has
  // to be found.
  Flash.Put(0, "http://host/b.swf");
  EXPECT_FALSE(IsInResourceList(rkFlash, "http://host/a.swf"));
  EXPECT_TRUE(IsInResourceList(rkFlash, "http://host/B.swf"));
  Flash.Clear();
  EXPECT_FALSE(IsInResourceList(rkFlash, "http://host/b.swf"));
  Flash.SetText("http://host/c.swf\r\nhttp://host/d.swf");
  EXPECT_TRUE(IsInResourceList(rkFlash, "http://host/D.swf"));
  // A run starts from an emptied list and files the address anew.
  Flash.Clear();
  // If the index still remembered c.swf from before Clear, File would skip the address and the
  // count would stay 0.
  File(rkFlash, Flash, "http://host/c.swf");
  EXPECT_EQ(Flash.Count(), 1);
}

// Small lists are emptied at once, large ones hand their entries to a worker: either way the list
// is empty, its index forgets every entry, and the next run files the same addresses anew.
class ClearAwayTest : public ResourceListsTest, public testing::WithParamInterface<int> {};

TEST_P(ClearAwayTest, EmptiesTheListAndItsIndex) {
  auto& Pictures = *WebPageDoc.PictureList;
  auto& Alts = *WebPageDoc.PictureAltList;
  const int N = GetParam();
  for (int I = 0; I < N; ++I) {
    File(rkPicture, Pictures, "http://host/p" + std::to_string(I) + ".gif");
    Alts.Add("alt" + std::to_string(I));
  }
  ASSERT_EQ(Pictures.Count(), N);
  ClearAway(Pictures);
  ClearAway(Alts);
  EXPECT_EQ(Pictures.Count(), 0);
  EXPECT_EQ(Alts.Count(), 0);
  EXPECT_FALSE(IsInResourceList(rkPicture, "http://host/p0.gif"));
  EXPECT_FALSE(IsInResourceList(rkPicture, "http://host/p" + std::to_string(N - 1) + ".gif"));
  // Refiles every seventh address from the last one down. For N = 1000 these are 999, 992 and so
  // on to 5, which makes 143 entries, the same as (1000 + 6) / 7.
  for (int I = N - 1; I >= 0; I -= 7)
    File(rkPicture, Pictures, "http://host/p" + std::to_string(I) + ".gif");
  // A repeat in capitals of the first address refiled, so it must not raise the count or replace
  // the form at position 0.
  File(rkPicture, Pictures, "http://host/P" + std::to_string(N - 1) + ".GIF");
  EXPECT_EQ(Pictures.Count(), (N + 6) / 7);
  EXPECT_EQ(Pictures[0], "http://host/p" + std::to_string(N - 1) + ".gif");
  EXPECT_TRUE(IsInResourceList(rkPicture, "http://host/p" + std::to_string(N - 1) + ".gif"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ClearAwayTest, testing::Values(1, 1000, 70000, 300000));

TEST_F(ResourceListsTest, ListsKeepTheirContentAcrossRunsOfOtherKinds) {
  File(rkPicture, *WebPageDoc.PictureList, "http://host/p.gif");
  WebPageDoc.FlashList->Clear();  // a Flash run clears only its own list
  File(rkFlash, *WebPageDoc.FlashList, "http://host/f.swf");
  EXPECT_EQ(WebPageDoc.PictureList->Count(), 1);
  EXPECT_EQ(WebPageDoc.FlashList->Count(), 1);
}

struct TPageCase {
  const char* Url;
  bool Page;
};

void PrintTo(const TPageCase& C, std::ostream* Os) {
  *Os << "'" << C.Url << "'";
}

class IsWebPageUrlTest : public testing::TestWithParam<TPageCase> {};

TEST_P(IsWebPageUrlTest, Classifies) {
  EXPECT_EQ(IsWebPageUrl(GetParam().Url), GetParam().Page) << "'" << GetParam().Url << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Table, IsWebPageUrlTest,
    testing::Values(TPageCase{"http://host", true}, TPageCase{"http://host/", true},
                    TPageCase{"HTTP://Host/", true}, TPageCase{"host", true},
                    TPageCase{"host/", true}, TPageCase{"http://host/a.gif", false},
                    TPageCase{"http://host/dir/", false}, TPageCase{"http://host/a.html", true},
                    TPageCase{"http://host/a.shtml", true}, TPageCase{"http://host/a.aspx", true},
                    TPageCase{"http://www.htm.com/x.gif", true},
                    TPageCase{"http://host/x.gif?from=a.asp", true},
                    TPageCase{"http://host/x.jsp", true}, TPageCase{"http://host/x.php?a=1", true},
                    TPageCase{"http://host/A.HTML", false}, TPageCase{"http://host/A.PHP", false},
                    TPageCase{"", true}, TPageCase{"https://host", true},
                    TPageCase{"https://host/", true}, TPageCase{"HTTPS://Host/a.swf", false},
                    TPageCase{"ftp://host/a.swf", false}, TPageCase{"http://host//", false}));

}  // namespace
