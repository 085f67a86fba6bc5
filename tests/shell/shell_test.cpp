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
#include <sstream>
#include <string>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "MessageBox.h"
#include "TextUtil.h"
#include "advertise.h"
#include "main.h"
#include "udiskmanage.h"

namespace fs = std::filesystem;

namespace {

fs::path Root;     // everything the test process makes
fs::path Records;  // the recorder's output, one file per start
fs::path Cwd;      // the current folder, where a shell would have made "pwned"
fs::path Files;    // the files and folders to open

using TRecord = std::vector<std::string>;

void WriteFile(const fs::path& File, const std::string& Content) {
  std::ofstream(File, std::ios::binary) << Content;
}

// A program name for a desktop file's Exec key: quoted for the Exec rules, then escaped for the
// key file's string rules.
std::string ExecQuoted(const std::string& Program) {
  std::string Quoted = "\"";
  for (char C : Program) {
    if (C == '"' || C == '`' || C == '$' || C == '\\') Quoted += '\\';
    Quoted += C;
  }
  Quoted += '"';
  return ReplaceAll(Quoted, "\\", "\\\\");
}

void RegisterRecorder() {
  std::string Pattern = (fs::temp_directory_path() / "qel-shell-XXXXXX").string();
  if (!mkdtemp(Pattern.data())) std::abort();
  Root = Pattern;
  Records = Root / "records";
  Cwd = Root / "cwd";
  Files = Root / "files";
  const fs::path Applications = Root / "data" / "applications";
  const fs::path Config = Root / "config";
  for (const fs::path& Dir : {Records, Cwd, Files, Applications, Config})
    fs::create_directories(Dir);

  const std::string Exec = ExecQuoted(QEL_SHELL_RECORDER);
  const char* UrlTypes[] = {"x-scheme-handler/http", "x-scheme-handler/https",
                            "x-scheme-handler/ftp", "x-scheme-handler/mailto"};
  const char* FileTypes[] = {"inode/directory", "text/plain", "image/gif", "image/png",
                             "application/octet-stream"};
  std::string Defaults = "[Default Applications]\n";
  auto Entry = [&](const char* Name, const char* Code, auto& Types) {
    std::string MimeTypes;
    for (const char* Type : Types) {
      MimeTypes += std::string(Type) + ";";
      Defaults += std::string(Type) + "=" + Name + "\n";
    }
    WriteFile(Applications / Name, std::string("[Desktop Entry]\nType=Application\n") +
                                       "Name=Recorder\nNoDisplay=true\nExec=" + Exec + " " + Code +
                                       "\nMimeType=" + MimeTypes + "\n");
  };
  // Addresses reach it as they are (%u), files and folders as local paths (%f).
  Entry("qel-recorder-url.desktop", "%u", UrlTypes);
  Entry("qel-recorder-file.desktop", "%f", FileTypes);
  WriteFile(Config / "mimeapps.list", Defaults);

  setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
  setenv("QEL_RECORDER_OUT", Records.c_str(), 1);
  fs::current_path(Cwd);
}

std::vector<TRecord> ReadRecords() {
  std::vector<TRecord> Got;
  std::error_code Ec;
  for (const auto& Entry : fs::directory_iterator(Records, Ec)) {
    if (Entry.path().extension() != ".rec") continue;
    std::ifstream In(Entry.path(), std::ios::binary);
    std::stringstream Buffer;
    Buffer << In.rdbuf();
    const std::string Data = Buffer.str();
    TRecord Args;
    for (size_t Pos = 0; Pos < Data.size();) {
      size_t End = Data.find('\0', Pos);
      if (End == std::string::npos) End = Data.size();
      Args.push_back(Data.substr(Pos, End - Pos));
      Pos = End + 1;
    }
    Got.push_back(Args);
  }
  return Got;
}

// Waits for the recorder's files, woken by changes to its folder, for at most 30 seconds.
std::vector<TRecord> WaitForRecords(size_t Count) {
  struct TWait {
    bool Changed = true;
    bool TimedOut = false;
  } Wait;
  GFile* Dir = g_file_new_for_path(Records.c_str());
  GFileMonitor* Monitor = g_file_monitor_directory(Dir, G_FILE_MONITOR_NONE, nullptr, nullptr);
  if (Monitor)
    g_signal_connect(Monitor, "changed",
                     G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer W) {
                       static_cast<TWait*>(W)->Changed = true;
                     }),
                     &Wait);
  // The limit, and a check now and then in case a change notice goes astray.
  guint Deadline = g_timeout_add_seconds(
      30, +[](gpointer W) -> gboolean { return static_cast<TWait*>(W)->TimedOut = true, FALSE; },
      &Wait);
  guint Tick = g_timeout_add(
      250, +[](gpointer W) -> gboolean { return static_cast<TWait*>(W)->Changed = true, TRUE; },
      &Wait);
  std::vector<TRecord> Got;
  while (!Wait.TimedOut) {
    if (Wait.Changed) {
      Wait.Changed = false;
      Got = ReadRecords();
      if (Got.size() >= Count) break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  if (!Wait.TimedOut) g_source_remove(Deadline);
  g_source_remove(Tick);
  if (Monitor) {
    g_file_monitor_cancel(Monitor);
    g_object_unref(Monitor);
  }
  g_object_unref(Dir);
  return Got;
}

void ClearRecords() {
  for (const auto& Entry : fs::directory_iterator(Records)) fs::remove(Entry.path());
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

int main(int argc, char** argv) {
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("TZ", "UTC", 1);
  std::setlocale(LC_ALL, "C.UTF-8");
  // Before anything reads the desktop's applications or types.
  RegisterRecorder();
  testing::InitGoogleTest(&argc, argv);
  // As the program's Gtk::Application does.
  if (gtk_init_check()) Gtk::init_gtkmm_internals();
  const int Result = RUN_ALL_TESTS();
  std::error_code Ec;
  fs::current_path("/", Ec);
  fs::remove_all(Root, Ec);
  return Result;
}
