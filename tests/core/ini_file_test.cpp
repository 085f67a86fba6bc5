/*
 * Checks the INI classes against real files in temporary folders, comparing bytes on disk and not
 * only the values read back. Tables drive the reading, number parsing, writing, refusal and
 * failure tests: each row gives the file before, the call, and the value or the bytes expected
 * after it. Files are GB18030 on disk while the strings passed in and out are UTF-8, so both forms
 * appear in the rows. The write tests also list the folder, because a write that goes through a
 * temporary file must not leave it behind. TIniUpdate is held to the result of the same writes
 * made singly, and TIniSnapshot reads that result.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileTestUtil.h"
#include "TIniFile.h"

using namespace testutil;

namespace {

// ---- reading

struct TReadCase {
  std::string Name;
  std::string File;  // bytes on disk
  // Names are given as a caller would pass them, so their case can differ from the case in File.
  std::string Section, Key;
  std::string Expected;
};

void PrintTo(const TReadCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class IniReadTest : public testing::TestWithParam<TReadCase> {};

// "<default>" is a text that no file in the table holds, so getting it back proves that the key
// was not found. An empty value in the file comes back as "" instead.
TEST_P(IniReadTest, ReadsAsTheProfileFunctions) {
  const TReadCase& C = GetParam();
  qeltest::TTempDir Dir;
  WriteBytes(Dir / "a.ini", C.File);
  TIniFile Ini(Dir / "a.ini");
  EXPECT_EQ(Ini.ReadString(C.Section, C.Key, "<default>"), C.Expected);
  // Compares the bytes again, so a read that tidies line ends, blanks or invalid bytes on disk
  // would fail.
  EXPECT_EQ(ReadBytes(Dir / "a.ini"), C.File) << "reading changed the file";
}

const std::string Gb18030Bom = "\x84\x31\x95\x33";

// Only the first section of a name counts: with "[default]", "A=1", a second "[default]" and
// "K=2", K reads as the default. Blanks are trimmed before one matching pair of quotes is removed,
// so blanks inside quotes stay; a pair that does not match is kept as text. Bytes that are not
// valid GB18030 become U+FFFD in the value and do not disturb other lines. In the last row the
// first half of a two-byte character ends the file and gives one U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Table, IniReadTest,
    testing::Values(
        TReadCase{"plain", "[default]\nPicPath=/a/b\n", "default", "PicPath", "/a/b"},
        TReadCase{"no_break_at_end", "[default]\nK=v", "default", "K", "v"},
        TReadCase{"crlf", "[default]\r\nK=v\r\n", "default", "K", "v"},
        TReadCase{"names_any_case", "[DeFAULT]\npicPATH=x\n", "default", "PicPath", "x"},
        TReadCase{"blanks_trimmed", "  [ default ]  \n\t K \t=  a b \t\n", "default", "K", "a b"},
        TReadCase{"double_quotes_removed", "[default]\nK=\" a \"\n", "default", "K", " a "},
        TReadCase{"single_quotes_removed", "[default]\nK='x'\n", "default", "K", "x"},
        TReadCase{"unpaired_quotes_kept", "[default]\nK=\"x'\n", "default", "K", "\"x'"},
        TReadCase{"empty_value_is_not_missing", "[default]\nK=\n", "default", "K", ""},
        TReadCase{"equals_in_value", "[default]\nK=a=b\n", "default", "K", "a=b"},
        TReadCase{"missing_key", "[default]\nA=1\n", "default", "K", "<default>"},
        TReadCase{"key_of_other_section", "[other]\nK=1\n[default]\nA=1\n", "default", "K",
                  "<default>"},
        TReadCase{"key_before_any_section", "K=1\n[default]\n", "default", "K", "<default>"},
        TReadCase{"section_ends_at_next", "[default]\n[x]\nK=1\n", "default", "K", "<default>"},
        TReadCase{"first_of_repeated_keys", "[default]\nK=1\nK=2\n", "default", "K", "1"},
        TReadCase{"first_of_repeated_sections", "[default]\nA=1\n[default]\nK=2\n", "default", "K",
                  "<default>"},
        TReadCase{"semicolon_comment", "[default]\n;K=1\n", "default", "K", "<default>"},
        TReadCase{"hash_comment", "[default]\n#K=1\n", "default", "K", "<default>"},
        TReadCase{"line_without_equals", "[default]\nK\n", "default", "K", "<default>"},
        TReadCase{"empty_file", "", "default", "K", "<default>"},
        TReadCase{"gb18030_value", "[default]\nK=/home/\xCD\xBC\xC6\xAC\n", "default", "K",
                  "/home/图片"},
        TReadCase{"gb18030_four_bytes", "[default]\nK=\x94\x39\xFC\x36\n", "default", "K", "😀"},
        TReadCase{"gb18030_byte_order_mark", Gb18030Bom + "[default]\nK=v\n", "default", "K", "v"},
        TReadCase{"invalid_bytes_replaced", "[default]\nK=a\x80z\xFF\n", "default", "K",
                  "a\uFFFDz\uFFFD"},
        TReadCase{"invalid_bytes_elsewhere", "[\x80]\n\xFF=1\n[default]\nK=v\n", "default", "K",
                  "v"},
        TReadCase{"truncated_character_at_end", "[default]\nK=a\xCD", "default", "K", "a\uFFFD"}));

TEST(TIniFile, MissingOrUnreadableFileReadsDefaults) {
  qeltest::TTempDir Dir;
  EXPECT_EQ(TIniFile(Dir / "none.ini").ReadString("default", "K", "d"), "d");
  // A folder exists under the name but cannot be read as a file; this too gives the default and
  // raises nothing.
  std::filesystem::create_directory(Dir / "folder.ini");
  EXPECT_EQ(TIniFile(Dir / "folder.ini").ReadString("default", "K", "d"), "d");
  EXPECT_EQ(TIniFile(Dir / "folder.ini").ReadInteger("default", "K", 7), 7);
  // Reading must not create the file that it did not find.
  EXPECT_FALSE(std::filesystem::exists(Dir / "none.ini"));
}

struct TIntCase {
  std::string Value;
  int Expected;  // with the default 42
};

// PrintToString puts the value in quotes, so the empty value and the one with outer blanks can be
// told apart in a failure.
void PrintTo(const TIntCase& C, std::ostream* Os) {
  *Os << testing::PrintToString(C.Value);
}

class IniIntegerTest : public testing::TestWithParam<TIntCase> {};

// The default of 42 is the value of no row, so a 42 in the result means that the text was refused.
TEST_P(IniIntegerTest, WholeDecimalNumbersOnly) {
  qeltest::TTempDir Dir;
  WriteBytes(Dir / "a.ini", "[default]\nN=" + GetParam().Value + "\n");
  EXPECT_EQ(TIniFile(Dir / "a.ini").ReadInteger("default", "N", 42), GetParam().Expected);
}

// The whole text must be one decimal number with at most one sign. 2147483647 is taken and
// 2147483648 gives the default; it neither wraps round nor stops at INT_MAX. "12abc" gives the
// default too, not 12. Leading zeros do not mean octal, so "007" is 7, and quotes are removed
// first, so "\"3\"" is 3.
INSTANTIATE_TEST_SUITE_P(
    Table, IniIntegerTest,
    testing::Values(TIntCase{"5", 5}, TIntCase{"0", 0}, TIntCase{"-1", -1}, TIntCase{"+7", 7},
                    TIntCase{"  12  ", 12}, TIntCase{"007", 7}, TIntCase{"2147483647", INT_MAX},
                    TIntCase{"-2147483648", INT_MIN}, TIntCase{"2147483648", 42},
                    TIntCase{"99999999999999999999", 42}, TIntCase{"abc", 42}, TIntCase{"1.5", 42},
                    TIntCase{"", 42}, TIntCase{"12abc", 42}, TIntCase{"1 2", 42},
                    TIntCase{"0x10", 42}, TIntCase{"$10", 42}, TIntCase{"+-1", 42},
                    TIntCase{"-", 42}, TIntCase{"+", 42}, TIntCase{"--1", 42},
                    TIntCase{"\"3\"", 3}));

TEST(TIniFile, ReadBoolReadsNumbers) {
  qeltest::TTempDir Dir;
  WriteBytes(Dir / "a.ini", "[default]\nZero=0\nOne=1\nFive=5\nMinus=-1\nWord=True\nEmpty=\n");
  TIniFile Ini(Dir / "a.ini");
  // Running with both defaults separates a value that was read from a default that happens to be
  // equal.
  for (bool Default : {false, true}) {
    SCOPED_TRACE(Default);
    EXPECT_FALSE(Ini.ReadBool("default", "Zero", Default));
    EXPECT_TRUE(Ini.ReadBool("default", "One", Default));
    EXPECT_TRUE(Ini.ReadBool("default", "Five", Default));
    // Any number other than 0 is true, negative ones included.
    EXPECT_TRUE(Ini.ReadBool("default", "Minus", Default));
    // The word True is not a number, so it counts as unreadable and the default decides.
    EXPECT_EQ(Ini.ReadBool("default", "Word", Default), Default);
    EXPECT_EQ(Ini.ReadBool("default", "Empty", Default), Default);
    EXPECT_EQ(Ini.ReadBool("default", "Missing", Default), Default);
  }
}

// ---- writing

struct TWriteCase {
  std::string Name;
  // An empty string is different from none: the file is then there, with no bytes in it.
  std::optional<std::string> Before;  // none: no file
  std::string Section, Key, Value;
  std::string After;
};

void PrintTo(const TWriteCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class IniWriteTest : public testing::TestWithParam<TWriteCase> {};

// The whole file is compared, so a change to a comment, a line break or another section fails as
// surely as a wrong value.
TEST_P(IniWriteTest, ChangesOnlyTheKeysLine) {
  const TWriteCase& C = GetParam();
  qeltest::TTempDir Dir;
  if (C.Before) WriteBytes(Dir / "a.ini", *C.Before);
  TIniFile Ini(Dir / "a.ini");
  Ini.WriteString(C.Section, C.Key, C.Value);
  EXPECT_EQ(ReadBytes(Dir / "a.ini"), C.After);
  EXPECT_EQ(FolderNames(Dir.Path()), std::set<std::string>{"a.ini"}) << "a temporary file was left";
}

// Holds a K in another section. A write that looked for the key without regard to sections would
// change K=9 first.
const std::string Kept = "; settings\n[other]\nK=9\n# note\n";

// A replaced line is written anew with the caller's spelling of the key, while the header keeps
// its own: "  k = old " under "[DeFault]" becomes "K=v". A new key goes straight after the last
// key of its section, before comments and blank lines that follow, or under the header when there
// is no key. A last line without a break gets one before anything is added. In the file with mixed
// breaks the added lines end in CRLF, as its first line does, and the line ending in LF stays as
// it is.
INSTANTIATE_TEST_SUITE_P(
    Table, IniWriteTest,
    testing::Values(
        TWriteCase{"no_file", std::nullopt, "default", "K", "v", "[default]\nK=v\n"},
        TWriteCase{"empty_file", "", "default", "K", "v", "[default]\nK=v\n"},
        TWriteCase{"replaces_value", Kept + "[default]\nA=1\nK=old\nB=2\n\n[x]\nK=8\n", "default",
                   "K", "v", Kept + "[default]\nA=1\nK=v\nB=2\n\n[x]\nK=8\n"},
        TWriteCase{"names_any_case", "[DeFault]\n  k = old \n", "default", "K", "v",
                   "[DeFault]\nK=v\n"},
        TWriteCase{"first_of_repeated_keys", "[default]\nK=1\nK=2\n", "default", "K", "v",
                   "[default]\nK=v\nK=2\n"},
        TWriteCase{"adds_after_last_key", "[default]\nA=1\n; c\n\n[x]\nB=2\n", "default", "K", "v",
                   "[default]\nA=1\nK=v\n; c\n\n[x]\nB=2\n"},
        TWriteCase{"adds_under_empty_section", "[default]\n\n[x]\n", "default", "K", "v",
                   "[default]\nK=v\n\n[x]\n"},
        TWriteCase{"adds_section_at_end", "[x]\nB=2\n", "default", "K", "v",
                   "[x]\nB=2\n[default]\nK=v\n"},
        TWriteCase{"ends_unended_last_line", "[x]\nB=2", "default", "K", "v",
                   "[x]\nB=2\n[default]\nK=v\n"},
        TWriteCase{"adds_to_unended_section", "[default]\nA=1", "default", "K", "v",
                   "[default]\nA=1\nK=v\n"},
        TWriteCase{"keeps_crlf", "[default]\r\nA=1\r\nK=old\r\n", "default", "K", "v",
                   "[default]\r\nA=1\r\nK=v\r\n"},
        TWriteCase{"new_lines_take_crlf", "[x]\r\nB=2\n", "default", "K", "v",
                   "[x]\r\nB=2\n[default]\r\nK=v\r\n"},
        TWriteCase{"keeps_invalid_lines", "[default]\nX=\x80\xFF\n\xFE\n[\x81]\nA=1\n", "default",
                   "A", "v", "[default]\nX=\x80\xFF\nA=v\n\xFE\n[\x81]\nA=1\n"},
        TWriteCase{"replaces_invalid_value", "[default]\nK=\x80\n", "default", "K", "v",
                   "[default]\nK=v\n"},
        // Values that would read back otherwise are enclosed in double quotes.
        TWriteCase{"value_with_blanks", std::nullopt, "default", "K", " a ",
                   "[default]\nK=\" a \"\n"},
        TWriteCase{"value_with_outer_controls", std::nullopt, "default", "K", "\ta\x1B",
                   "[default]\nK=\"\ta\x1B\"\n"},
        TWriteCase{"value_in_quotes", std::nullopt, "default", "K", "'a'",
                   "[default]\nK=\"'a'\"\n"},
        TWriteCase{"inner_controls_as_they_are", std::nullopt, "default", "K", "a\tb\x1B\x7F\"c",
                   "[default]\nK=a\tb\x1B\x7F\"c\n"},
        TWriteCase{"empty_value", "[default]\nK=x\n", "default", "K", "", "[default]\nK=\n"},
        TWriteCase{"chinese_in_gb18030", std::nullopt, "default", "PicPath", "/home/图片",
                   "[default]\nPicPath=/home/\xCD\xBC\xC6\xAC\n"},
        TWriteCase{"outside_gbk", std::nullopt, "default", "K", "😀",
                   "[default]\nK=\x94\x39\xFC\x36\n"},
        TWriteCase{"keeps_byte_order_mark", Gb18030Bom + "[default]\nK=1\n", "default", "K", "v",
                   Gb18030Bom + "[default]\nK=v\n"}));

TEST(TIniFile, WritesReadBack) {
  qeltest::TTempDir Dir;
  TIniFile Ini(Dir / "a.ini");
  Ini.WriteString("default", "PicPath", "/数据/图片 文件夹");
  Ini.WriteInteger("default", "DocType", -1);
  Ini.WriteInteger("default", "Flag", 0);
  Ini.WriteString("second", "PicPath", "other");
  EXPECT_EQ(Ini.ReadString("default", "PicPath", ""), "/数据/图片 文件夹");
  EXPECT_EQ(Ini.ReadInteger("default", "DocType", 0), -1);
  // The default is true, so false can only come from the stored 0.
  EXPECT_FALSE(Ini.ReadBool("default", "Flag", true));
  EXPECT_EQ(Ini.ReadString("second", "PicPath", ""), "other");
  // Sections and keys stand in the order in which they were first written.
  EXPECT_EQ(ReadBytes(Dir / "a.ini"),
            ToGb18030("[default]\nPicPath=/数据/图片 文件夹\nDocType=-1\nFlag=0\n"
                      "[second]\nPicPath=other\n"));
}

struct TRefusedCase {
  std::string Name;
  std::string Section, Key, Value;
};

void PrintTo(const TRefusedCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class IniRefusedWriteTest : public testing::TestWithParam<TRefusedCase> {};

// Each row holds text that would change the structure of the file, would not read back as the same
// key or section, or cannot be converted. Such a write must throw before it touches the file.
TEST_P(IniRefusedWriteTest, LeavesTheFileAsItWas) {
  const TRefusedCase& C = GetParam();
  qeltest::TTempDir Dir;
  const std::string Before = "[default]\nK=old\n";
  WriteBytes(Dir / "a.ini", Before);
  TIniFile Ini(Dir / "a.ini");
  EXPECT_THROW(Ini.WriteString(C.Section, C.Key, C.Value), std::invalid_argument);
  EXPECT_EQ(ReadBytes(Dir / "a.ini"), Before);
  // Looks for the line that some rows try to smuggle in through a line break or an equals sign.
  EXPECT_EQ(Ini.ReadString("default", "Injected", "none"), "none");
}

// The length 3 is given because a string made from the literal alone would end at the zero byte
// and hold just "x". The key " " is refused as empty, since blanks round a name do not count.
INSTANTIATE_TEST_SUITE_P(
    Table, IniRefusedWriteTest,
    testing::Values(TRefusedCase{"line_feed_in_value", "default", "K", "x\nInjected=1"},
                    TRefusedCase{"carriage_return_in_value", "default", "K", "x\rInjected=1"},
                    TRefusedCase{"nul_in_value", "default", "K", std::string("x\0y", 3)},
                    TRefusedCase{"line_feed_in_key", "default", "Injected=1\nK", "x"},
                    TRefusedCase{"equals_in_key", "default", "Injected=1", "x"},
                    TRefusedCase{"key_as_comment", "default", ";K", "x"},
                    TRefusedCase{"key_as_section", "default", "[K]", "x"},
                    TRefusedCase{"empty_key", "default", " ", "x"},
                    TRefusedCase{"empty_section", "", "K", "x"},
                    TRefusedCase{"bracket_in_section", "a]b", "K", "x"},
                    TRefusedCase{"value_not_utf8", "default", "K", "\xFF\xFE"}));

TEST(TIniFile, KeepsTheFilesMode) {
  qeltest::TTempDir Dir;
  WriteBytes(Dir / "a.ini", "[default]\nK=1\n");
  // 0640 is neither the 0600 that mkstemp gives a new file nor the usual 0644, so a replacement
  // file that kept its own mode would show.
  chmod((Dir / "a.ini").c_str(), 0640);
  TIniFile(Dir / "a.ini").WriteString("default", "K", "2");
  struct stat St;
  ASSERT_EQ(stat((Dir / "a.ini").c_str(), &St), 0);
  // The mask drops the file type bits, which st_mode holds beside the permissions.
  EXPECT_EQ(St.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(Dir / "a.ini"), "[default]\nK=2\n");
}

TEST(TIniFile, WritesThroughASymbolicLink) {
  qeltest::TTempDir Dir;
  WriteBytes(Dir / "real.ini", "[default]\nK=1\n");
  std::filesystem::create_symlink(Dir / "real.ini", Dir / "link.ini");
  TIniFile(Dir / "link.ini").WriteString("default", "K", "2");
  // Renaming a new file onto the link's own path would replace the link with a plain file and
  // leave real.ini with the old value.
  EXPECT_TRUE(std::filesystem::is_symlink(Dir / "link.ini"));
  EXPECT_EQ(ReadBytes(Dir / "real.ini"), "[default]\nK=2\n");
  EXPECT_EQ(FolderNames(Dir.Path()), (std::set<std::string>{"link.ini", "real.ini"}));
}

// ---- failing writes leave the old file

struct TFailCase {
  std::string Name;
  mode_t FolderMode, FileMode;
};

void PrintTo(const TFailCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class IniFailedWriteTest : public testing::TestWithParam<TFailCase> {};

// The modes are set here, the write runs without privileges, and the outcome comes back as a
// number. The old bytes and the folder's content are then checked from this side.
TEST_P(IniFailedWriteTest, RaisesAndKeepsTheOldFile) {
  const TFailCase& C = GetParam();
  qeltest::TTempDir Dir;
  // The file lies in a folder of its own, so the folder's mode can be changed without touching the
  // temporary folder itself.
  const std::string Folder = Dir / "app", File = Folder + "/defualt.ini";
  const std::string Before = "; mine\n[default]\nK=old\n[x]\nY=1\n";
  WriteBytes(File, Before);
  GiveToRunner(Folder);
  GiveToRunner(File);
  chmod(File.c_str(), C.FileMode);
  chmod(Folder.c_str(), C.FolderMode);
  // Root is not held back by these modes, so the write would succeed and prove nothing. Each way
  // out of the step has its own number, which keeps a wrong exception type apart from a write that
  // did not fail.
  int Result = RunUnprivileged([&] {
    try {
      TIniFile(File).WriteString("default", "K", "new");
      return 1;
    } catch (const EIniFileError&) {
      return 0;
    } catch (...) {
      return 2;
    }
  });
  // The modes go back before the checks: a file with mode 0200 could not be read by an ordinary
  // user, and a folder with mode 0555 would not let its file be deleted.
  chmod(Folder.c_str(), 0755);
  chmod(File.c_str(), 0644);
  EXPECT_EQ(Result, 0)
      << "0: raised EIniFileError, 1: no error, 2: another error, -1: the step did not run";
  EXPECT_EQ(ReadBytes(File), Before);
  EXPECT_EQ(FolderNames(Folder), std::set<std::string>{"defualt.ini"});
}

// In the read-only folder the file itself is writable, yet no new file can be made beside it. In
// the read-only file's row the folder would allow a rename over the file, so the file's own mode
// has to be respected. The unreadable file could be written, but its other lines could not be
// kept.
INSTANTIATE_TEST_SUITE_P(Table, IniFailedWriteTest,
                         testing::Values(TFailCase{"read_only_folder", 0555, 0644},
                                         TFailCase{"read_only_file", 0755, 0444},
                                         TFailCase{"unreadable_file", 0755, 0200}));

// A full disk: the file size limit makes the write of the temporary file fail part way.
TEST(TIniFile, FailedWriteOfTheNewTextKeepsTheOldFile) {
  qeltest::TTempDir Dir;
  const std::string Before = "[default]\nK=old\nOther=kept\n";
  WriteBytes(Dir / "a.ini", Before);
  struct sigaction Ignore = {}, OldAction = {};
  // By default SIGXFSZ ends the process when a write passes the size limit. With the signal
  // ignored, the write fails with EFBIG, and that error can be raised.
  Ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &Ignore, &OldAction);
  rlimit Old;
  getrlimit(RLIMIT_FSIZE, &Old);
  // Starts from the old limits so that only the soft one is lowered; an unprivileged process could
  // not raise a lowered hard limit again.
  rlimit Small = Old;
  // The old file has 27 bytes and the new text 224, so 64 lets the write begin and then stops it
  // part way.
  Small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  bool Raised = false;
  try {
    TIniFile(Dir / "a.ini").WriteString("default", "K", std::string(200, 'x'));
  } catch (const EIniFileError&) {
    Raised = true;
  }
  // The limit holds for the whole process, so it is lifted before the checks, which may themselves
  // print to a file.
  setrlimit(RLIMIT_FSIZE, &Old);
  sigaction(SIGXFSZ, &OldAction, nullptr);
  EXPECT_TRUE(Raised);
  EXPECT_EQ(ReadBytes(Dir / "a.ini"), Before);
  EXPECT_EQ(FolderNames(Dir.Path()), std::set<std::string>{"a.ini"});
}

// ---- several writes at once

struct TUpdateCase {
  std::string Name;
  // Both files of the test start from this same content.
  std::optional<std::string> Before;  // none: no file
};

void PrintTo(const TUpdateCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class IniUpdateTest : public testing::TestWithParam<TUpdateCase> {};

// The writes of an update, committed once, make the file that the same writes one at a time make:
// keys replaced twice, keys added to a section and to a new one, sections named in other cases.
TEST_P(IniUpdateTest, MakesTheFileTheWritesOneAtATimeMake) {
  const TUpdateCase& C = GetParam();
  // Plain pointers are enough for the names, as they point to string literals.
  struct TWrite {
    const char *Section, *Key;
    std::string Value;
  };
  // Some names come back in another case: "DEFAULT" with "picpath" must replace what "PicPath"
  // wrote before, and "third" with "a" must replace the 'q' of "A". The values " v " and "\t" read
  // back unchanged only if they are written in quotes.
  const std::vector<TWrite> Writes = {
      {"default", "PicPath", "/图片"}, {"default", "New", "1"},
      {"Other", "K", " v "},           {"DEFAULT", "picpath", "/again"},
      {"default", "New", "2"},         {"other", "L", "x"},
      {"third", "A", "'q'"},           {"Third", "B", "\t"},
      {"default", "Last", "z"},        {"third", "a", "again"},
  };
  qeltest::TTempDir Dir;
  if (C.Before) {
    WriteBytes(Dir / "one.ini", *C.Before);
    WriteBytes(Dir / "all.ini", *C.Before);
  }
  TIniFile One(Dir / "one.ini"), All(Dir / "all.ini");
  // Each call writes the file, so every later write works on what the earlier ones left there.
  // This makes one.ini the yardstick for the update.
  for (const TWrite& W : Writes) One.WriteString(W.Section, W.Key, W.Value);
  TIniUpdate Update(All);
  for (const TWrite& W : Writes) Update.WriteString(W.Section, W.Key, W.Value);
  // A refused write leaves the update as it was.
  EXPECT_THROW(Update.WriteString("default", "PicPath", "bad\nInjected=1"), std::invalid_argument);
  // The refused section name comes after valid writes, which have to survive it and reach the file
  // with the commit.
  EXPECT_THROW(Update.WriteString("a]b", "K", "x"), std::invalid_argument);
  if (C.Before) {
    EXPECT_EQ(ReadBytes(Dir / "all.ini"), *C.Before) << "written before the commit";
  } else {
    EXPECT_FALSE(std::filesystem::exists(Dir / "all.ini"));
  }
  // Up to here all.ini is untouched, or not there at all; the commit puts the collected writes on
  // disk together.
  Update.Commit();
  // Comparing with the other file instead of a fixed text checks placing, line breaks and quotes
  // for every starting content in the table.
  EXPECT_EQ(ReadBytes(Dir / "all.ini"), ReadBytes(Dir / "one.ini"));
  // Built after the commit, so it reads the new file.
  const TIniSnapshot Read(All);
  EXPECT_EQ(Read.ReadString("default", "PicPath", ""), "/again");
  EXPECT_EQ(Read.ReadInteger("default", "New", 0), 2);
  EXPECT_EQ(Read.ReadString("other", "K", ""), " v ");
  EXPECT_EQ(Read.ReadString("third", "A", ""), "again");
  EXPECT_EQ(Read.ReadString("third", "B", ""), "\t");
  EXPECT_EQ(Read.ReadString("default", "Injected", "none"), "none");
  EXPECT_EQ(FolderNames(Dir.Path()), (std::set<std::string>{"all.ini", "one.ini"}));
}

// The rows vary what the new lines have to fit in with: CRLF breaks, invalid bytes, a section that
// appears twice, a last line without a break, a byte order mark. In keys_before_any_section the
// PicPath at the top belongs to no section, so the update must leave it and add a [default]
// section.
INSTANTIATE_TEST_SUITE_P(
    Table, IniUpdateTest,
    testing::Values(TUpdateCase{"no_file", std::nullopt}, TUpdateCase{"empty_file", ""},
                    TUpdateCase{
                        "keys_and_others",
                        "; mine\r\n[Default]\r\nPicPath=old\r\nX=\x80\xFF\r\n\r\n[other]\r\nK=1\r\n"
                        "[default]\r\nPicPath=second\r\n"},
                    TUpdateCase{"unended_last_line", "[x]\nY=1\n[default]\nPicPath=old"},
                    TUpdateCase{"unended_header", "[x]\nY=1\n[default]"},
                    TUpdateCase{"unended_other_line", "[default]\nPicPath=old\n; note"},
                    TUpdateCase{"byte_order_mark", Gb18030Bom + "[default]\nNew=0\n"},
                    TUpdateCase{"keys_before_any_section", "PicPath=none\n[other]\nL=0\n"}),
    [](const auto& Info) { return Info.param.Name; });

// A file of many sections: a read finds the first section of its name wherever it lies, and a
// write changes only its own line.
TEST(TIniFile, ManySectionsAreFoundAndKeptWhereTheyAre) {
  qeltest::TTempDir Dir;
  std::string Before;
  // Each section sN holds k=N, so a value read back shows which section it came from.
  for (int I = 0; I < 20000; ++I)
    Before += "[s" + std::to_string(I) + "]\nk=" + std::to_string(I) + "\n";
  // The second [s5] repeats a name far from the first one, to show that the later section does not
  // hide the earlier.
  Before += "[default]\nPicPath=/p\n[s5]\nk=later\n";
  WriteBytes(Dir / "a.ini", Before);
  TIniFile Ini(Dir / "a.ini");
  const TIniSnapshot Read(Ini);
  // The last of the numbered sections, asked for in another case; -1 would mean that it was not
  // found.
  EXPECT_EQ(Read.ReadInteger("S19999", "K", -1), 19999);
  EXPECT_EQ(Read.ReadString("s5", "k", ""), "5");
  EXPECT_EQ(Read.ReadString("default", "PicPath", ""), "/p");
  Ini.WriteString("default", "PicPath", "/q");
  std::string After = Before;
  // "PicPath=/p" is 10 characters long and occurs once, so this swaps exactly that line and keeps
  // all the others, the repeated [s5] included.
  After.replace(After.find("PicPath=/p"), 10, "PicPath=/q");
  EXPECT_EQ(ReadBytes(Dir / "a.ini"), After);
}

TEST(TIniFile, MissingFolderRaises) {
  qeltest::TTempDir Dir;
  EXPECT_THROW(TIniFile(Dir / "none/a.ini").WriteString("default", "K", "v"), EIniFileError);
  // The failed write must not create the folder either.
  EXPECT_FALSE(std::filesystem::exists(Dir / "none"));
}

}  // namespace
