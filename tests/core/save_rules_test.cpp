// The report window's save rules: which addresses are skipped, and the file a save writes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DownloadNames.h"
#include "SaveRules.h"

namespace {

struct TSkipCase {
  std::string Url;
  bool Page;
  bool Archive;
};

void PrintTo(const TSkipCase& C, std::ostream* Os) {
  *Os << C.Url;
}

class SkipTest : public testing::TestWithParam<TSkipCase> {};

TEST_P(SkipTest, FindsTheExtensionAnywhereInAnyCase) {
  EXPECT_EQ(HasPageExtension(GetParam().Url), GetParam().Page);
  EXPECT_EQ(HasArchiveExtension(GetParam().Url), GetParam().Archive);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SkipTest,
    testing::Values(
        // Resources that are saved.
        TSkipCase{"http://host/pics/a.gif", false, false},
        TSkipCase{"http://host/movie.swf?x=1", false, false}, TSkipCase{"", false, false},
        TSkipCase{"http://host/data", false, false},  // no dot before "dat"
        TSkipCase{"http://host/a.ph", false, false},
        // Pages: at the end, in the middle, in the host, in the query, in capitals.
        TSkipCase{"http://host/index.html", true, false},
        TSkipCase{"http://host/index.HTM", true, false},
        TSkipCase{"http://host/default.asp?id=3", true, false},
        TSkipCase{"http://host/page.aspx", true, false},
        TSkipCase{"http://host/x.php5/a.gif", true, false},
        TSkipCase{"http://host/view.JSP", true, false},
        TSkipCase{"http://www.htmlhelp.com/a.gif", true, false},
        TSkipCase{"http://host/a.gif?from=b.htm", true, false},
        TSkipCase{"http://host/index.shtml", false, false},  // ".shtml" holds no ".htm"
        // Archives and programs, also as the start of a longer word.
        TSkipCase{"http://host/a.rar", false, true},
        TSkipCase{"http://host/SETUP.EXE", false, true},
        TSkipCase{"http://host/a.zip#part", false, true},
        TSkipCase{"http://host/a.dat", false, true}, TSkipCase{"http://host/a.tar.gz", false, true},
        TSkipCase{"http://img.database.example/a.gif", false, true},
        TSkipCase{"http://cdn.tarball.net/a.png", false, true},
        TSkipCase{"http://a.executive.org/b.jpg", false, true},
        // Both.
        TSkipCase{"http://host/get.php?file=a.zip", true, true}));

struct TNameCase {
  std::string Folder;
  std::string Url;
  std::string File;
  bool Savable;
};

void PrintTo(const TNameCase& C, std::ostream* Os) {
  *Os << C.Folder << " + " << C.Url;
}

class NameTest : public testing::TestWithParam<TNameCase> {};

TEST_P(NameTest, TakesEverythingAfterTheLastSlash) {
  const TNameCase& C = GetParam();
  EXPECT_EQ(SavedFileName(C.Folder, C.Url), C.File);
  EXPECT_EQ(IsSavableName(SavedNamePart(C.Url)), C.Savable);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameTest,
    testing::Values(TNameCase{"/pics", "http://host/a/b/photo.jpg", "/pics/photo.jpg", true},
                    // Query, fragment and escapes stay as they stand.
                    TNameCase{"/pics", "http://host/p.gif?v=2&w=3", "/pics/p.gif?v=2&w=3", true},
                    TNameCase{"/pics", "http://host/p.gif#top", "/pics/p.gif#top", true},
                    TNameCase{"/pics", "http://host/a%20b.gif", "/pics/a%20b.gif", true},
                    TNameCase{"/pics", "http://host/图片.gif", "/pics/图片.gif", true},
                    // A slash inside the query is the last one.
                    TNameCase{"/pics", "http://host/p.gif?path=x/y.gif", "/pics/y.gif", true},
                    // The folder's text unchanged, a trailing "/" too.
                    TNameCase{"/my pics/", "http://host/p.gif", "/my pics//p.gif", true},
                    TNameCase{"", "http://host/p.gif", "/p.gif", true},
                    TNameCase{"/pics", "p.gif", "/pics/p.gif", true},
                    // No name, or a name that climbs out of the folder: the save fails.
                    TNameCase{"/pics", "http://host/dir/", "/pics/", false},
                    TNameCase{"/pics", "http://host", "/pics/host", true},
                    TNameCase{"/pics", "http://host/.", "/pics/.", false},
                    TNameCase{"/pics", "http://host/..", "/pics/..", false},
                    TNameCase{"/pics", "http://host/...", "/pics/...", true},
                    TNameCase{"/pics", "", "/pics/", false}));

// A name holding a control character is never saved: a NUL would cut the name where the system
// reads it (".bashrc\0.gif" would write ".bashrc"), the others make names no user can type.
struct TControlCase {
  std::string Name;
  bool Savable;
};

void PrintTo(const TControlCase& C, std::ostream* Os) {
  for (const char Ch : C.Name) {
    const unsigned char B = static_cast<unsigned char>(Ch);
    if (B < 0x20 || B == 0x7F)
      *Os << "\\x" << std::hex << static_cast<int>(B) << std::dec;
    else
      *Os << Ch;
  }
}

class ControlNameTest : public testing::TestWithParam<TControlCase> {};

TEST_P(ControlNameTest, RefusesNulEveryOtherC0CharacterAndDel) {
  const TControlCase& C = GetParam();
  const std::string Url = "http://host/dir/" + C.Name;
  EXPECT_EQ(SavedNamePart(Url), C.Name);
  EXPECT_EQ(IsSavableName(SavedNamePart(Url)), C.Savable);
  EXPECT_EQ(HoldsControlCharacter(SavedFileName("/pics", Url)), !C.Savable);
}

std::vector<TControlCase> ControlCases() {
  using namespace std::string_literals;
  std::vector<TControlCase> Cases = {
      {".bashrc\0.gif"s, false},
      {"\0"s, false},
      {"a.gif\0"s, false},
      {"\x7F.gif", false},
      {"a\x7F", false},
      // Bytes next to the control range, and multi-byte characters, are plain characters.
      {" .gif", true},
      {"~.gif", true},
      {"\x80\xFF.gif", true},
      {"图片\t.gif", false},
      {"图片.gif", true},
  };
  for (int B = 1; B < 0x20; ++B)
    Cases.push_back({"a" + std::string(1, static_cast<char>(B)) + ".gif", false});
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ControlNameTest, testing::ValuesIn(ControlCases()));

}  // namespace
