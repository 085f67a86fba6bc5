#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>

#include "FileTestUtil.h"
#include "MakerSite.h"
#include "Settings.h"
#include "SystemFolders.h"

using namespace testutil;

namespace {

// The window's controls and fields as the settings see them, starting with laid-out values.
struct TFakeWindow : TSettingsTarget {
  std::string PicPath = "laid-out pic path";
  std::string URLPath = "laid-out url";
  std::string DefaultSavePath;
  int DocType = -7;
  int LeftPanelWidth = -8;
  std::string CurPicName;
  std::string FailOn;  // the name of an accessor that throws

  void Check(const char* Name) {
    if (FailOn == Name) throw std::runtime_error(std::string("failing ") + Name);
  }
  std::string GetPicPath() override { return Check("GetPicPath"), PicPath; }
  void SetPicPath(const std::string& V) override { Check("SetPicPath"), PicPath = V; }
  std::string GetURLPath() override { return Check("GetURLPath"), URLPath; }
  void SetURLPath(const std::string& V) override { Check("SetURLPath"), URLPath = V; }
  std::string GetDefaultSavePath() override { return Check("GetDefaultSavePath"), DefaultSavePath; }
  void SetDefaultSavePath(const std::string& V) override {
    Check("SetDefaultSavePath"), DefaultSavePath = V;
  }
  int GetDocType() override { return Check("GetDocType"), DocType; }
  void SetDocType(int V) override { Check("SetDocType"), DocType = V; }
  int GetLeftPanelWidth() override { return Check("GetLeftPanelWidth"), LeftPanelWidth; }
  void SetLeftPanelWidth(int V) override { Check("SetLeftPanelWidth"), LeftPanelWidth = V; }
  std::string GetCurPicName() override { return Check("GetCurPicName"), CurPicName; }
  void SetCurPicName(const std::string& V) override { Check("SetCurPicName"), CurPicName = V; }
};

class SettingsTest : public testing::Test {
 protected:
  qeltest::TTempDir Dir;
  TEnvOverride Site{"QELZARNIK_SITE", std::nullopt};
  TEnvOverride Home{"HOME", "/home/tester"};
  std::string FileName() const { return Dir / "defualt.ini"; }
};

TEST_F(SettingsTest, FirstRunTakesTheDefaultsAndCreatesTheFileAtExit) {
  TFakeWindow W;
  std::unique_ptr<TIniFile> Ini;
  EXPECT_TRUE(ReadSettingsInto(W, Ini, Dir.Folder()));
  ASSERT_NE(Ini, nullptr);
  EXPECT_EQ(Ini->FileName(), FileName());
  EXPECT_EQ(W.PicPath, Dir.Folder() + "web");
  EXPECT_EQ(W.URLPath, "http://www.example.com/");
  EXPECT_EQ(W.DefaultSavePath, "/home/tester");
  EXPECT_EQ(W.DocType, 0);
  EXPECT_EQ(W.LeftPanelWidth, 180);
  EXPECT_EQ(W.CurPicName, "");
  EXPECT_FALSE(std::filesystem::exists(FileName())) << "reading created the file";

  EXPECT_TRUE(WriteSettingsFrom(W, Ini.get()));
  EXPECT_EQ(ReadBytes(FileName()),
            "[default]\n"
            "PicPath=" +
                Dir.Folder() +
                "web\n"
                "URLPath=http://www.example.com/\n"
                "DefaultSavePath=/home/tester\n"
                "CurPicName=\n"
                "DocType=0\n"
                "LeftPanelWidth=180\n");
  EXPECT_EQ(FolderNames(Dir.Path()), std::set<std::string>{"defualt.ini"});
}

TEST_F(SettingsTest, SecondRunGetsTheValuesBackAndKeepsEverythingElse) {
  const std::string Before =
      "; written by hand\r\n"
      "[Default]\r\n"
      "PicPath=  /data/pics  \r\n"
      "autoSaveToPath=0\r\n"
      "URLPath=news.example.org\r\n"
      "Unknown=keep me\r\n"
      "DefaultSavePath=/data/saved\r\n"
      "DocType=3\r\n"
      "LeftPanelWidth=240\r\n"
      "CurPicName=a.jpg\r\n"
      "\r\n"
      "[other]\r\n"
      "PicPath=not ours\r\n";
  WriteBytes(FileName(), Before);
  TFakeWindow W;
  std::unique_ptr<TIniFile> Ini;
  ASSERT_TRUE(ReadSettingsInto(W, Ini, Dir.Folder()));
  EXPECT_EQ(W.PicPath, "/data/pics");
  EXPECT_EQ(W.URLPath, "news.example.org");
  EXPECT_EQ(W.DefaultSavePath, "/data/saved");
  EXPECT_EQ(W.DocType, 3);
  EXPECT_EQ(W.LeftPanelWidth, 240);
  EXPECT_EQ(W.CurPicName, "a.jpg");

  // During the run: the folder typed with blanks, another kind, a wider column, a new save folder.
  W.PicPath = " /data/new pics ";
  W.URLPath = "http://example.net/";
  W.DefaultSavePath = "/data/chosen";
  W.DocType = 5;
  W.LeftPanelWidth = 300;
  ASSERT_TRUE(WriteSettingsFrom(W, Ini.get()));
  EXPECT_EQ(ReadBytes(FileName()),
            "; written by hand\r\n"
            "[Default]\r\n"
            "PicPath=\" /data/new pics \"\r\n"
            "autoSaveToPath=0\r\n"
            "URLPath=http://example.net/\r\n"
            "Unknown=keep me\r\n"
            "DefaultSavePath=/data/chosen\r\n"
            "DocType=5\r\n"
            "LeftPanelWidth=300\r\n"
            "CurPicName=a.jpg\r\n"
            "\r\n"
            "[other]\r\n"
            "PicPath=not ours\r\n");
  // The blanks come back at the next start.
  TFakeWindow Next;
  ASSERT_TRUE(ReadSettingsInto(Next, Ini, Dir.Folder()));
  EXPECT_EQ(Next.PicPath, " /data/new pics ");
}

TEST_F(SettingsTest, AutoSaveToPathIsReadButChangesNothing) {
  for (const char* Value : {"0", "1", "abc", ""}) {
    SCOPED_TRACE(Value);
    WriteBytes(FileName(), std::string("[default]\nautoSaveToPath=") + Value + "\n");
    TFakeWindow W;
    std::unique_ptr<TIniFile> Ini;
    ASSERT_TRUE(ReadSettingsInto(W, Ini, Dir.Folder()));
    EXPECT_EQ(W.DocType, 0);
    EXPECT_EQ(W.LeftPanelWidth, 180);
    EXPECT_EQ(W.CurPicName, "");
    ASSERT_TRUE(WriteSettingsFrom(W, Ini.get()));
    EXPECT_EQ(TIniFile(FileName()).ReadString("default", "autoSaveToPath", "gone"), Value);
  }
}

struct TIntKeyCase {
  std::string Stored;
  int DocType, LeftPanelWidth;
};

void PrintTo(const TIntKeyCase& C, std::ostream* Os) {
  *Os << testing::PrintToString(C.Stored);
}

class SettingsIntegerTest : public testing::TestWithParam<TIntKeyCase> {
 protected:
  qeltest::TTempDir Dir;
};

TEST_P(SettingsIntegerTest, NotAWholeNumberGivesTheDefault) {
  const TIntKeyCase& C = GetParam();
  WriteBytes(Dir / "defualt.ini",
             "[default]\nDocType=" + C.Stored + "\nLeftPanelWidth=" + C.Stored + "\n");
  TFakeWindow W;
  std::unique_ptr<TIniFile> Ini;
  ASSERT_TRUE(ReadSettingsInto(W, Ini, Dir.Folder()));
  EXPECT_EQ(W.DocType, C.DocType);
  EXPECT_EQ(W.LeftPanelWidth, C.LeftPanelWidth);
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsIntegerTest,
                         testing::Values(TIntKeyCase{"abc", 0, 180}, TIntKeyCase{"1.5", 0, 180},
                                         TIntKeyCase{"", 0, 180}, TIntKeyCase{"2x", 0, 180},
                                         TIntKeyCase{" 4 ", 4, 4}, TIntKeyCase{"-1", -1, -1},
                                         TIntKeyCase{"9", 9, 9}));

TEST_F(SettingsTest, NoKindSelectedIsWrittenAsMinusOneAndReadBack) {
  WriteBytes(FileName(), "[default]\nDocType=17\n");
  TFakeWindow W;
  std::unique_ptr<TIniFile> Ini;
  ASSERT_TRUE(ReadSettingsInto(W, Ini, Dir.Folder()));
  EXPECT_EQ(W.DocType, 17);  // the window selects nothing for it
  W.DocType = -1;
  ASSERT_TRUE(WriteSettingsFrom(W, Ini.get()));
  EXPECT_NE(ReadBytes(FileName()).find("\nDocType=-1\n"), std::string::npos);
  TFakeWindow Next;
  ASSERT_TRUE(ReadSettingsInto(Next, Ini, Dir.Folder()));
  EXPECT_EQ(Next.DocType, -1);
}

TEST_F(SettingsTest, ChineseFolderNameRoundTripsInGb18030) {
  const std::string Folder = "/home/用户/图片", Name = "风景😀.jpg";
  TFakeWindow W;
  std::unique_ptr<TIniFile> Ini;
  ASSERT_TRUE(ReadSettingsInto(W, Ini, Dir.Folder()));
  W.PicPath = Folder;
  W.DefaultSavePath = Folder;
  ASSERT_TRUE(WriteSettingsFrom(W, Ini.get()));

  std::string Bytes = ReadBytes(FileName());
  EXPECT_NE(Bytes.find("PicPath=" + ToGb18030(Folder) + "\n"), std::string::npos);
  EXPECT_NE(Bytes.find("\xCD\xBC\xC6\xAC"), std::string::npos) << "图片 in GB18030";
  EXPECT_EQ(Bytes.find(Folder), std::string::npos) << "UTF-8 on disk";

  // A name written by another program (the kept file of the saved list), with a character outside
  // GBK.
  TIniFile(FileName()).WriteString("default", "CurPicName", Name);
  EXPECT_NE(ReadBytes(FileName()).find("CurPicName=" + ToGb18030(Name) + "\n"), std::string::npos);
  TFakeWindow Next;
  ASSERT_TRUE(ReadSettingsInto(Next, Ini, Dir.Folder()));
  EXPECT_EQ(Next.PicPath, Folder);
  EXPECT_EQ(Next.DefaultSavePath, Folder);
  EXPECT_EQ(Next.CurPicName, Name);
}

TEST_F(SettingsTest, InvalidBytesInTheFileNeitherCrashNorLoseLines) {
  const std::string Foreign = "Note=\x80\xFF\xFE broken\n";
  WriteBytes(FileName(), "[default]\n" + Foreign + "PicPath=/pics/\xFF\n" + "DocType=2\n");
  TFakeWindow W;
  std::unique_ptr<TIniFile> Ini;
  ASSERT_TRUE(ReadSettingsInto(W, Ini, Dir.Folder()));
  EXPECT_EQ(W.PicPath, "/pics/\uFFFD");
  EXPECT_EQ(W.DocType, 2);
  W.PicPath = "/pics/new";
  ASSERT_TRUE(WriteSettingsFrom(W, Ini.get()));
  std::string After = ReadBytes(FileName());
  EXPECT_EQ(After.rfind("[default]\n" + Foreign + "PicPath=/pics/new\nDocType=2\n", 0), 0u)
      << After;
}

TEST_F(SettingsTest, AFailedKeyKeepsItsValueAndTheLaterKeysAreWritten) {
  const std::string Before =
      "[default]\nPicPath=/old\nURLPath=old.org\nDefaultSavePath=/old/save\nCurPicName=old.jpg\n"
      "DocType=1\nLeftPanelWidth=200\n";
  WriteBytes(FileName(), Before);
  TFakeWindow W;
  std::unique_ptr<TIniFile> Ini;
  ASSERT_TRUE(ReadSettingsInto(W, Ini, Dir.Folder()));
  W.PicPath = "/new";
  W.URLPath = "new.org";
  W.DefaultSavePath = "/new/save";
  W.CurPicName = "bad\nDocType=4";  // refused: a line break would add a key
  W.DocType = 2;
  W.LeftPanelWidth = 222;
  EXPECT_FALSE(WriteSettingsFrom(W, Ini.get()));
  EXPECT_EQ(
      ReadBytes(FileName()),
      "[default]\nPicPath=/new\nURLPath=new.org\nDefaultSavePath=/new/save\nCurPicName=old.jpg\n"
      "DocType=2\nLeftPanelWidth=222\n");

  // A value the window fails to give keeps its key as well.
  W.CurPicName = "ok.jpg";
  W.URLPath = "other.org";
  W.LeftPanelWidth = 333;
  W.FailOn = "GetURLPath";
  EXPECT_FALSE(WriteSettingsFrom(W, Ini.get()));
  TIniFile After(FileName());
  EXPECT_EQ(After.ReadString("default", "URLPath", ""), "new.org");
  EXPECT_EQ(After.ReadString("default", "CurPicName", ""), "ok.jpg");
  EXPECT_EQ(After.ReadInteger("default", "LeftPanelWidth", 0), 333);
  EXPECT_FALSE(WriteSettingsFrom(W, nullptr));
}

// Each key's value with characters that a line cannot hold, and with control characters and
// blanks that it can: the first keep the key's value in the file and every other key is written;
// the others read back at the next start as written.
struct TValueCase {
  const char* Name;
  std::string Value;
  bool Storable;
};

void PrintTo(const TValueCase& C, std::ostream* Os) {
  *Os << C.Name;
}

enum TStringKey { kPicPath, kURLPath, kDefaultSavePath, kCurPicName };
const char* const KeyNames[] = {"PicPath", "URLPath", "DefaultSavePath", "CurPicName"};

class SettingsValueTest : public SettingsTest,
                          public testing::WithParamInterface<std::tuple<TStringKey, TValueCase>> {};

TEST_P(SettingsValueTest, ReadsBackAsWrittenOrKeepsTheKeyAndLosesNoOther) {
  const auto& [Key, C] = GetParam();
  WriteBytes(FileName(),
             "[default]\nPicPath=/old\nURLPath=old.org\nDefaultSavePath=/old/save\n"
             "CurPicName=old.jpg\nDocType=1\nLeftPanelWidth=200\n[after]\nx=y\n");
  TFakeWindow W;
  std::unique_ptr<TIniFile> Ini;
  ASSERT_TRUE(ReadSettingsInto(W, Ini, Dir.Folder()));
  W.PicPath = "/new";
  W.URLPath = "new.org";
  W.DefaultSavePath = "/new/save";
  W.CurPicName = "new.jpg";
  W.DocType = 3;
  W.LeftPanelWidth = 250;
  std::string* Fields[] = {&W.PicPath, &W.URLPath, &W.DefaultSavePath, &W.CurPicName};
  const std::string Old[] = {"/old", "old.org", "/old/save", "old.jpg"};
  const std::string New[] = {"/new", "new.org", "/new/save", "new.jpg"};
  *Fields[Key] = C.Value;
  EXPECT_EQ(WriteSettingsFrom(W, Ini.get()), C.Storable);

  TFakeWindow Next;
  ASSERT_TRUE(ReadSettingsInto(Next, Ini, Dir.Folder()));
  const std::string Got[] = {Next.PicPath, Next.URLPath, Next.DefaultSavePath, Next.CurPicName};
  for (int K = 0; K < 4; ++K) {
    SCOPED_TRACE(KeyNames[K]);
    if (K == Key)
      EXPECT_EQ(Got[K], C.Storable ? C.Value : Old[K]);
    else
      EXPECT_EQ(Got[K], New[K]);
  }
  EXPECT_EQ(Next.DocType, 3);
  EXPECT_EQ(Next.LeftPanelWidth, 250);
  const std::string Bytes = ReadBytes(FileName());
  EXPECT_NE(Bytes.find("\n[after]\nx=y\n"), std::string::npos) << Bytes;
  EXPECT_EQ(TIniFile(FileName()).ReadString("after", "x", ""), "y");
  EXPECT_EQ(FolderNames(Dir.Path()), std::set<std::string>{"defualt.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsValueTest,
    testing::Combine(
        testing::Values(kPicPath, kURLPath, kDefaultSavePath, kCurPicName),
        testing::Values(TValueCase{"CR", "/ev\ril", false}, TValueCase{"LF", "/ev\nil", false},
                        TValueCase{"CRLF", "/ev\r\nil", false},
                        TValueCase{"NUL", std::string("/ev\0il", 6), false},
                        TValueCase{"LFAtTheEnd", "/evil\n", false},
                        TValueCase{"LFAlone", "\n", false}, TValueCase{"Tab", "/ev\til", true},
                        TValueCase{"Escape", "/ev\x1Bil", true},
                        TValueCase{"Delete", "/ev\x7Fil", true},
                        TValueCase{"OtherControls", "/\x01\x02\x0B\x0C\x1F", true},
                        TValueCase{"LeadingTab", "\t/evil", true},
                        TValueCase{"TrailingEscape", "/evil\x1B", true},
                        TValueCase{"Blanks", "  /ev il  ", true}, TValueCase{"Empty", "", true},
                        TValueCase{"Quoted", "\"/evil\"", true},
                        TValueCase{"SingleQuoted", "'x'", true}, TValueCase{"OneQuote", "\"", true},
                        TValueCase{"TwoQuotes", "\"\"", true}, TValueCase{"Equals", "a=b=c", true},
                        TValueCase{"Chinese", "/图片\t文件夹", true})),
    [](const auto& Info) {
      return std::string(KeyNames[std::get<0>(Info.param)]) + "_" + std::get<1>(Info.param).Name;
    });

TEST_F(SettingsTest, AFailedReadEndsTheReadingAndLeavesTheRestLaidOut) {
  WriteBytes(FileName(),
             "[default]\nPicPath=/p\nURLPath=u\nDefaultSavePath=/s\nDocType=2\n"
             "LeftPanelWidth=190\nCurPicName=c.jpg\n");
  TFakeWindow W;
  W.FailOn = "SetDocType";
  std::unique_ptr<TIniFile> Ini;
  EXPECT_FALSE(ReadSettingsInto(W, Ini, Dir.Folder()));
  EXPECT_EQ(W.PicPath, "/p");
  EXPECT_EQ(W.URLPath, "u");
  EXPECT_EQ(W.DefaultSavePath, "/s");
  EXPECT_EQ(W.DocType, -7);
  EXPECT_EQ(W.LeftPanelWidth, -8);
  EXPECT_EQ(W.CurPicName, "");
  EXPECT_NE(Ini, nullptr) << "the file stays bound for the writing at exit";
}

TEST_F(SettingsTest, UnwritableFolderWritesNothingSilently) {
  const std::string Folder = Dir / "app";
  std::filesystem::create_directory(Folder);
  const std::string Before = "[default]\nPicPath=/old\n";
  WriteBytes(Folder + "/defualt.ini", Before);
  GiveToRunner(Folder);
  GiveToRunner(Folder + "/defualt.ini");
  chmod(Folder.c_str(), 0555);
  int Result = RunUnprivileged([&] {
    TFakeWindow W;
    std::unique_ptr<TIniFile> Ini;
    if (!ReadSettingsInto(W, Ini, Folder + "/")) return 2;
    if (W.PicPath != "/old") return 3;
    W.PicPath = "/new";
    return WriteSettingsFrom(W, Ini.get()) ? 1 : 0;
  });
  chmod(Folder.c_str(), 0755);
  EXPECT_EQ(Result, 0);
  EXPECT_EQ(ReadBytes(Folder + "/defualt.ini"), Before);
  EXPECT_EQ(FolderNames(Folder), std::set<std::string>{"defualt.ini"});
}

TEST_F(SettingsTest, TheProgramsFileIsBesideTheExecutable) {
  std::string Exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string Folder = Exe.substr(0, Exe.rfind('/') + 1);
  EXPECT_EQ(ExecutableFolder(), Folder);
  TFakeWindow W;
  std::unique_ptr<TIniFile> Ini;
  ReadSettingsInto(W, Ini);
  ASSERT_NE(Ini, nullptr);
  EXPECT_EQ(Ini->FileName(), Folder + "defualt.ini");
  if (!std::filesystem::exists(Ini->FileName())) {
    EXPECT_EQ(W.PicPath, Folder + "web");
  }
}

struct TSiteCase {
  std::optional<std::string> Env;
  std::string Site;
};

void PrintTo(const TSiteCase& C, std::ostream* Os) {
  *Os << testing::PrintToString(C.Env.value_or("<unset>"));
}

class MakerSiteTest : public testing::TestWithParam<TSiteCase> {};

TEST_P(MakerSiteTest, IsTheSettingWithoutTrailingSlash) {
  TEnvOverride Env("QELZARNIK_SITE", GetParam().Env);
  EXPECT_EQ(MakerSite(), GetParam().Site);
  qeltest::TTempDir Dir;
  TFakeWindow W;
  std::unique_ptr<TIniFile> Ini;
  ASSERT_TRUE(ReadSettingsInto(W, Ini, Dir.Folder()));
  EXPECT_EQ(W.URLPath, GetParam().Site + "/");  // the home page
}

INSTANTIATE_TEST_SUITE_P(Table, MakerSiteTest,
                         testing::Values(TSiteCase{std::nullopt, "http://www.example.com"},
                                         TSiteCase{"", "http://www.example.com"},
                                         TSiteCase{"http://qel.test", "http://qel.test"},
                                         TSiteCase{"http://qel.test/", "http://qel.test"},
                                         TSiteCase{"https://qel.test//", "https://qel.test"}));

TEST(HomeFolder, IsHomeWithoutTrailingSlashOrThePasswordEntry) {
  {
    TEnvOverride Home("HOME", "/home/tester/");
    EXPECT_EQ(HomeFolder(), "/home/tester");
  }
  {
    TEnvOverride Home("HOME", "relative");
    std::string H = HomeFolder();
    ASSERT_FALSE(H.empty());
    EXPECT_EQ(H[0], '/');
  }
  {
    TEnvOverride Home("HOME", std::nullopt);
    EXPECT_EQ(HomeFolder()[0], '/');
  }
}

}  // namespace
