// The shell helpers against a stand-in default application. The test process registers the
// recorder as the default handler for addresses, folders and files in its own XDG folders before
// GIO reads them, so every open lands in the recorder, which writes down the arguments it got.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "../support/ShellRecorder.h"
#include "MessageBox.h"
#include "TestMain.h"
#include "TextUtil.h"
#include "advertise.h"
#include "main.h"
#include "udiskmanage.h"

namespace fs = std::filesystem;

namespace {

fs::path Root;   // everything the test process makes
fs::path Cwd;    // the current folder, where a shell would have made "pwned"
fs::path Files;  // the files and folders to open

using TRecord = qeltest::TShellRecord;

void WriteFile(const fs::path& File, const std::string& Content) {
  std::ofstream(File, std::ios::binary) << Content;
}

void RegisterRecorder() {
  Root = qeltest::RegisterShellRecorder(QEL_SHELL_RECORDER);
  Cwd = Root / "cwd";
  Files = Root / "files";
  for (const fs::path& Dir : {Cwd, Files}) fs::create_directories(Dir);
  fs::current_path(Cwd);
}

std::vector<TRecord> WaitForRecords(size_t Count) {
  return qeltest::WaitForShellRecords(Count);
}

void ClearRecords() {
  qeltest::ClearShellRecords();
}

// "@" at the start of a text stands for the folder of the files to open.
std::string Expand(const std::string& Text) {
  return Text.starts_with("@") ? Files.string() + Text.substr(1) : Text;
}

std::vector<std::string> Messages;
void RecordMessage(const std::string& Text) {
  Messages.push_back(Text);
}

enum TRoutine { rOpenUrl, rShellOpen, rOpenPathOrUrl };

struct TOpenCase {
  const char* Label;
  TRoutine Routine;
  std::string Arg;
  bool ShowError;
  std::string Opened;       // what the application must get as its one argument; "" for nothing
  std::string MissingPath;  // the path the message box names; "" for no message
};

void PrintTo(const TOpenCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class ShellOpenTest : public testing::TestWithParam<TOpenCase> {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(Files / "图片 文件夹");
    WriteFile(Files / "说明 readme.txt", "plain text\n");
    const std::string Gif = "GIF89a\x01\x00\x01\x00\x00\x00\x00;";
    const std::string Png = "\x89PNG\r\n\x1a\n";
    WriteFile(Files / "-rf.gif", Gif);
    WriteFile(Files / "$(touch pwned).gif", Gif);
    WriteFile(Files / "a;b|c`d`.png", Png);
    WriteFile(Files / "it's \"quoted\" & spaced.gif", Gif);
  }
  void SetUp() override {
    ClearRecords();
    Messages.clear();
    SavedMessageBox = OpenPathMessageBox;
    OpenPathMessageBox = RecordMessage;
  }
  void TearDown() override {
    OpenPathMessageBox = SavedMessageBox;
    for (const auto& Entry : fs::recursive_directory_iterator(Root))
      EXPECT_NE(Entry.path().filename(), "pwned") << Entry.path();
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "pwned"));
  }
  void (*SavedMessageBox)(const std::string&) = nullptr;
};

TEST_P(ShellOpenTest, HandsTheDefaultApplicationExactlyOneText) {
  const TOpenCase& C = GetParam();
  const std::string Arg = Expand(C.Arg);
  switch (C.Routine) {
    case rOpenUrl:
      OpenUrl(Arg);
      break;
    case rShellOpen:
      ShellOpen(Arg);
      break;
    case rOpenPathOrUrl:
      OpenPathOrUrl(Arg, C.ShowError);
      break;
  }
  if (C.Opened.empty()) {
    // Nothing may open: a marker opened afterwards must be all the recorder ever gets.
    const std::string Marker = "http://marker.invalid/after";
    OpenUrl(Marker);
    EXPECT_EQ(WaitForRecords(1), std::vector<TRecord>{{Marker}});
  } else {
    EXPECT_EQ(WaitForRecords(1), std::vector<TRecord>{{Expand(C.Opened)}});
  }
  std::vector<std::string> Expected;
  if (!C.MissingPath.empty()) Expected.push_back("此路径不存在：" + Expand(C.MissingPath));
  EXPECT_EQ(Messages, Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellOpenTest,
    testing::Values(
        // OpenUrl: "http://" in front of a text without "://", whatever it holds.
        TOpenCase{"OpenUrl_host_and_path", rOpenUrl, "www.example.com/page?q=1&r=2", false,
                  "http://www.example.com/page?q=1&r=2", ""},
        TOpenCase{"OpenUrl_http", rOpenUrl, "http://example.com/a", false, "http://example.com/a",
                  ""},
        TOpenCase{"OpenUrl_https", rOpenUrl, "https://example.com/secure?a=1", false,
                  "https://example.com/secure?a=1", ""},
        TOpenCase{"OpenUrl_scheme_in_capitals", rOpenUrl, "HTTPS://Example.COM/Path", false,
                  "HTTPS://Example.COM/Path", ""},
        TOpenCase{"OpenUrl_other_scheme", rOpenUrl, "ftp://files.example.com/x.zip", false,
                  "ftp://files.example.com/x.zip", ""},
        TOpenCase{"OpenUrl_colon_without_slashes", rOpenUrl, "mailto:someone@example.com", false,
                  "http://mailto:someone@example.com", ""},
        TOpenCase{"OpenUrl_shell_characters", rOpenUrl, "a;b|c`d`$(touch pwned) & x", false,
                  "http://a;b|c`d`$(touch pwned) & x", ""},
        TOpenCase{"OpenUrl_shell_characters_after_scheme", rOpenUrl,
                  "https://example.com/$(touch pwned);`touch pwned`|x", false,
                  "https://example.com/$(touch pwned);`touch pwned`|x", ""},
        // ShellOpen: the text unchanged, a local path as a file or folder.
        TOpenCase{"ShellOpen_folder", rShellOpen, "@/图片 文件夹", false, "@/图片 文件夹", ""},
        TOpenCase{"ShellOpen_text_file", rShellOpen, "@/说明 readme.txt", false,
                  "@/说明 readme.txt", ""},
        TOpenCase{"ShellOpen_dash_name", rShellOpen, "@/-rf.gif", false, "@/-rf.gif", ""},
        TOpenCase{"ShellOpen_command_substitution_name", rShellOpen, "@/$(touch pwned).gif", false,
                  "@/$(touch pwned).gif", ""},
        TOpenCase{"ShellOpen_separator_name", rShellOpen, "@/a;b|c`d`.png", false, "@/a;b|c`d`.png",
                  ""},
        TOpenCase{"ShellOpen_quote_name", rShellOpen, "@/it's \"quoted\" & spaced.gif", false,
                  "@/it's \"quoted\" & spaced.gif", ""},
        TOpenCase{"ShellOpen_address", rShellOpen, "https://example.com/exit.html", false,
                  "https://example.com/exit.html", ""},
        TOpenCase{"ShellOpen_missing_file", rShellOpen, "@/missing.gif", false, "", ""},
        // OpenPathOrUrl: the tests in order, then the missing-path case.
        TOpenCase{"OpenPathOrUrl_http", rOpenPathOrUrl, "http://example.com/faq.html", true,
                  "http://example.com/faq.html", ""},
        TOpenCase{"OpenPathOrUrl_https", rOpenPathOrUrl, "https://example.com/faq.html", true,
                  "https://example.com/faq.html", ""},
        TOpenCase{"OpenPathOrUrl_https_in_capitals", rOpenPathOrUrl, "HTTPS://Example.com/FAQ",
                  true, "HTTPS://Example.com/FAQ", ""},
        TOpenCase{"OpenPathOrUrl_no_colon", rOpenPathOrUrl, "example.com/faq.html", true,
                  "http://example.com/faq.html", ""},
        TOpenCase{"OpenPathOrUrl_no_colon_shell_characters", rOpenPathOrUrl,
                  "a;b|c`d`$(touch pwned)", true, "http://a;b|c`d`$(touch pwned)", ""},
        TOpenCase{"OpenPathOrUrl_folder", rOpenPathOrUrl, "@/图片 文件夹", false, "@/图片 文件夹",
                  ""},
        TOpenCase{"OpenPathOrUrl_folder_doubled_slashes", rOpenPathOrUrl, "@//图片 文件夹//", true,
                  "@/图片 文件夹", ""},
        TOpenCase{"OpenPathOrUrl_file", rOpenPathOrUrl, "@/说明 readme.txt", true,
                  "@/说明 readme.txt", ""},
        TOpenCase{"OpenPathOrUrl_command_substitution_name", rOpenPathOrUrl, "@/$(touch pwned).gif",
                  true, "@/$(touch pwned).gif", ""},
        TOpenCase{"OpenPathOrUrl_separator_name", rOpenPathOrUrl, "@/a;b|c`d`.png", false,
                  "@/a;b|c`d`.png", ""},
        TOpenCase{"OpenPathOrUrl_dash_name", rOpenPathOrUrl, "@/-rf.gif", false, "@/-rf.gif", ""},
        TOpenCase{"OpenPathOrUrl_missing_with_message", rOpenPathOrUrl,
                  "@/不存在/$(touch pwned).gif", true, "", "@/不存在/$(touch pwned).gif"},
        TOpenCase{"OpenPathOrUrl_missing_quietly", rOpenPathOrUrl, "@/不存在", false, "", ""},
        TOpenCase{"OpenPathOrUrl_other_scheme_is_missing", rOpenPathOrUrl,
                  "mailto:someone@example.com", true, "", "mailto:someone@example.com"},
        TOpenCase{"OpenPathOrUrl_other_scheme_quietly", rOpenPathOrUrl,
                  "ftp://files.example.com/x.zip", false, "", ""},
        TOpenCase{"OpenPathOrUrl_percent_in_message", rOpenPathOrUrl, "x:%s%d%n", true, "",
                  "x:%s%d%n"}),
    [](const testing::TestParamInfo<TOpenCase>& Info) { return std::string(Info.param.Label); });

// The message box the user sees for a missing path: modal over the main window, with the text,
// closed by its button.
TEST(ShellMessageBox, ShowsMissingPathUntilClosed) {
  ASSERT_NE(gdk_display_get_default(), nullptr) << "no display";
  ASSERT_NE(OpenPathMessageBox, nullptr);
  auto Form = TFrmWebpageAnalysis::Create();
  TFrmWebpageAnalysis& MainForm = *Form;
  MainForm.present();
  struct TSeen {
    std::string Text;
    bool Modal = false;
    Gtk::Window* Owner = nullptr;
    int Dialogs = 0;
  } Seen;
  // Read and pressed once the box is up, as the user would.
  SetMessageBoxHook([&Seen](TMessageBox& Box) {
    Seen.Text = Box.Text();
    Seen.Modal = Box.get_modal();
    Seen.Owner = Box.get_transient_for();
    ++Seen.Dialogs;
    Box.BtnOK.activate();
  });
  ASSERT_TRUE(qeltest::PumpUntil([&] { return MainForm.get_mapped(); }));
  const std::string Path = (Files / "没有 $(touch pwned)").string();
  OpenPathOrUrl(Path, true);
  SetMessageBoxHook(nullptr);
  EXPECT_EQ(Seen.Dialogs, 1);
  EXPECT_EQ(Seen.Text, "此路径不存在：" + Path);
  EXPECT_TRUE(Seen.Modal);
  EXPECT_EQ(Seen.Owner, &MainForm);
}

}  // namespace

const qeltest::TTestProgramSetup ShellSetup(
    [](int, char**) {
      // Before anything reads the desktop's applications or types.
      RegisterRecorder();
      // As the program's Gtk::Application does.
      if (gtk_init_check()) Gtk::init_gtkmm_internals();
      return -1;
    },
    [] {
      std::error_code Ec;
      fs::current_path("/", Ec);
      qeltest::RemoveShellRecorder();
    });
