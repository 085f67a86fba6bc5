/*
 * Builds a private XDG data and config home in which one program is the default application, then
 * reads back the files that its starts leave in the records folder. RegisterShellRecorder sets the
 * folder paths and the environment that everything else relies on, so it comes first. Reading goes
 * from ShellOpenedBefore through ShellRecordsUpTo and WaitForShellRecords down to
 * ReadShellRecords. The order of launches is made certain by waiting for running recorders to end
 * before a marker is launched. The paths are plain globals without a lock, and waiting runs the
 * default main context.
 */
#include "ShellRecorder.h"

#include <gio/gio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace qeltest {

namespace {

// Empty until registration and again after removal, which is how RemoveShellRecorder knows that
// there is nothing to delete.
fs::path Root;
fs::path Records;
fs::path RecorderProgram;

// True while a recorder started for these records runs: it has been handed its arguments (the
// launch returns once it has started) and has not written them yet.
bool RecorderRunning() {
  std::error_code Ec;
  // The records folder is unique to this registration, so recorders started by another test
  // process at the same time do not match.
  const std::string Mark = "QEL_RECORDER_OUT=" + Records.string();
  for (const auto& Entry : fs::directory_iterator("/proc", Ec)) {
    const std::string Pid = Entry.path().filename();
    if (Pid.empty() ||
        !std::all_of(Pid.begin(), Pid.end(), [](char C) { return C >= '0' && C <= '9'; }))
      continue;
    // Links of processes that have ended or belong to other users may be unreadable; the error
    // code keeps that from throwing and ending the scan.
    std::error_code LinkEc;
    if (fs::read_symlink(Entry.path() / "exe", LinkEc) != RecorderProgram) continue;
    std::ifstream In(Entry.path() / "environ", std::ios::binary);
    std::string Var;
    // The entries of environ are separated by NUL bytes, not line ends, and the whole entry has to
    // match.
    while (std::getline(In, Var, '\0'))
      if (Var == Mark) return true;
  }
  return false;
}

void WriteFile(const fs::path& File, const std::string& Content) {
  std::ofstream(File, std::ios::binary) << Content;
}

// A program name for a desktop file's Exec key: quoted for the Exec rules, then escaped for the
// key file's string rules.
std::string ExecQuoted(const std::string& Program) {
  // Two passes, in this order: a$b becomes "a\$b" with its quotes, then "a\\$b", which the key
  // file reader turns back into the first form. A backslash in the name ends up as four.
  std::string Quoted = "\"";
  for (char C : Program) {
    if (C == '"' || C == '`' || C == '$' || C == '\\') Quoted += '\\';
    Quoted += C;
  }
  Quoted += '"';
  std::string Escaped;
  for (char C : Quoted) {
    if (C == '\\') Escaped += '\\';
    Escaped += C;
  }
  return Escaped;
}

}  // namespace

fs::path RegisterShellRecorder(const std::string& Program) {
  // mkdtemp writes the final name over the X characters in place, so it needs this writable
  // string, from which Root is then taken.
  std::string Pattern = (fs::temp_directory_path() / "qel-shell-XXXXXX").string();
  if (!mkdtemp(Pattern.data())) std::abort();
  Root = Pattern;
  Records = Root / "records";
  std::error_code Ec;
  RecorderProgram = fs::canonical(Program, Ec);
  const fs::path Applications = Root / "data" / "applications";
  const fs::path Config = Root / "config";
  for (const fs::path& Dir : {Records, Applications, Config}) fs::create_directories(Dir);

  const std::string Exec = ExecQuoted(Program);
  // Schemes handed on only after a question, and schemes that nothing may hand on (scripts, data,
  // browser-internal addresses), so that a fault shows up as a record.
  const char* UrlTypes[] = {
      "x-scheme-handler/http",     "x-scheme-handler/https", "x-scheme-handler/ftp",
      "x-scheme-handler/mailto",   "x-scheme-handler/sftp",  "x-scheme-handler/qel-test",
      "x-scheme-handler/smb",      "x-scheme-handler/davs",  "x-scheme-handler/trash",
      "x-scheme-handler/ssh",      "x-scheme-handler/steam", "x-scheme-handler/javascript",
      "x-scheme-handler/vbscript", "x-scheme-handler/data",  "x-scheme-handler/view-source",
      "x-scheme-handler/blob",     "x-scheme-handler/about", "x-scheme-handler/jar"};
  const char* FileTypes[] = {"inode/directory",
                             "text/plain",
                             "text/html",
                             "text/css",
                             "image/gif",
                             "image/png",
                             "image/jpeg",
                             "image/bmp",
                             "image/x-bmp",
                             "image/x-ms-bmp",
                             "application/octet-stream",
                             "application/x-shockwave-flash",
                             "application/x-zerosize"};
  std::string Defaults = "[Default Applications]\n";
  // Writes one desktop file and adds its types to Defaults as well, with lines such as
  // text/plain=qel-recorder-file.desktop. Defaults is therefore complete only after both calls,
  // and mimeapps.list is written last.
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

  // GLib remembers these folders once it has looked them up, so later changes would go unnoticed.
  // QEL_RECORDER_OUT is inherited by the recorders and is also the mark that RecorderRunning looks
  // for.
  setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
  setenv("QEL_RECORDER_OUT", Records.c_str(), 1);
  return Root;
}

std::vector<TShellRecord> ReadShellRecords() {
  std::vector<TShellRecord> Got;
  std::error_code Ec;
  for (const auto& Entry : fs::directory_iterator(Records, Ec)) {
    if (Entry.path().extension() != ".rec") continue;
    std::ifstream In(Entry.path(), std::ios::binary);
    std::stringstream Buffer;
    Buffer << In.rdbuf();
    const std::string Data = Buffer.str();
    TShellRecord Args;
    // Each NUL ends an argument: "a", NUL, NUL gives "a" and an empty argument, while a single NUL
    // after "a" adds nothing. A last argument without a NUL is kept, and an empty file still
    // counts as a record, with no arguments.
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

// Woken by changes to the records' folder, and now and then in case a change notice goes astray.
std::vector<TShellRecord> WaitForShellRecords(std::size_t Count, std::chrono::milliseconds Limit) {
  struct TWait {
    // Starts true so that records already present are read before the loop first blocks; if there
    // are enough of them, the main loop does not run at all.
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
  // Returning FALSE makes GLib drop this timer once it has fired, so it may be removed by hand
  // only if it has not.
  guint Deadline = g_timeout_add(
      static_cast<guint>(Limit.count()),
      +[](gpointer W) -> gboolean { return static_cast<TWait*>(W)->TimedOut = true, FALSE; },
      &Wait);
  guint Tick = g_timeout_add(
      250, +[](gpointer W) -> gboolean { return static_cast<TWait*>(W)->Changed = true, TRUE; },
      &Wait);
  std::vector<TShellRecord> Got;
  while (!Wait.TimedOut) {
    if (Wait.Changed) {
      Wait.Changed = false;
      Got = ReadShellRecords();
      if (Got.size() >= Count) break;
    }
    // Blocks until some source is ready, and runs the program's own sources too, so launches still
    // pending there can go ahead.
    g_main_context_iteration(nullptr, TRUE);
  }
  // The callbacks point at Wait on this stack frame, so the timers and the monitor must be gone
  // before the function returns.
  if (!Wait.TimedOut) g_source_remove(Deadline);
  g_source_remove(Tick);
  if (Monitor) {
    g_file_monitor_cancel(Monitor);
    g_object_unref(Monitor);
  }
  g_object_unref(Dir);
  // After a timeout this is the last reading, which may hold fewer than Count records.
  return Got;
}

void ClearShellRecords() {
  std::error_code Ec;
  for (const auto& Entry : fs::directory_iterator(Records, Ec)) fs::remove(Entry.path(), Ec);
}

std::vector<TShellRecord> ShellRecordsUpTo(const std::string& Marker) {
  std::string Uri = Marker;
  if (Marker.starts_with("/")) {
    char* FileUri = g_filename_to_uri(Marker.c_str(), nullptr, nullptr);
    Uri = FileUri ? FileUri : "";
    g_free(FileUri);
  }
  GError* Error = nullptr;
  // What was handed on before the marker is written before it is looked for: records appear in
  // no particular order.
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (RecorderRunning() && std::chrono::steady_clock::now() < Until) g_usleep(5000);
  // A failed launch is not reported here; the marker then does not arrive and the loop below ends
  // through the time limit.
  g_app_info_launch_default_for_uri(Uri.c_str(), nullptr, &Error);
  g_clear_error(&Error);
  const TShellRecord MarkerRecord{Marker};
  std::vector<TShellRecord> Got;
  // Raises Count until the marker is seen. With three records and no marker, counts 1 to 3 return
  // at once and 4 waits for a new one; fewer than Count records means that the wait timed out,
  // which ends the loop.
  for (std::size_t Count = 1;; ++Count) {
    Got = WaitForShellRecords(Count);
    const bool Seen = std::find(Got.begin(), Got.end(), MarkerRecord) != Got.end();
    if (Seen || Got.size() < Count) break;
  }
  return Got;
}

std::vector<TShellRecord> ShellOpenedBefore(const std::string& Marker) {
  std::vector<TShellRecord> Got = ShellRecordsUpTo(Marker);
  // Removes every record equal to the marker, so a test needs a marker that the program does not
  // open itself, or that opening would be lost.
  std::erase(Got, TShellRecord{Marker});
  ClearShellRecords();
  return Got;
}

void RemoveShellRecorder() {
  std::error_code Ec;
  if (!Root.empty()) fs::remove_all(Root, Ec);
  Root.clear();
}

}  // namespace qeltest
