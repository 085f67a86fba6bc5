// A stand-in default application for window tests: the test program registers the recorder
// (tests/shell/recorder.cpp) as the default handler for web addresses, folders and files in XDG
// folders of its own, before GIO first reads them (call RegisterDefaultAppRecorder first thing in
// main). Every open then lands in the recorder, which writes the arguments it got into a file.
#pragma once

#include <gio/gio.h>
#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qeltest {

using TRecord = std::vector<std::string>;

struct TRecorderFolders {
  std::filesystem::path Root;     // everything the registration makes
  std::filesystem::path Records;  // the recorder's output, one file per start
};

inline TRecorderFolders& RecorderFolders() {
  static TRecorderFolders F;
  return F;
}

// Registers Recorder (a program path) for http and https addresses (as %u) and for folders and
// common file types (as %f).
inline void RegisterDefaultAppRecorder(const std::string& Recorder) {
  namespace fs = std::filesystem;
  std::string Pattern = (fs::temp_directory_path() / "qel-recorder-XXXXXX").string();
  if (!mkdtemp(Pattern.data())) abort();
  TRecorderFolders& F = RecorderFolders();
  F.Root = Pattern;
  F.Records = F.Root / "records";
  const fs::path Applications = F.Root / "data" / "applications";
  const fs::path Config = F.Root / "config";
  for (const fs::path& Dir : {F.Records, Applications, Config}) fs::create_directories(Dir);

  // The program quoted for the Exec key, then escaped for the key file's string rules.
  std::string Exec = "\"";
  for (char C : Recorder) {
    if (C == '"' || C == '`' || C == '$' || C == '\\') Exec += '\\';
    Exec += C;
  }
  Exec += '"';
  std::string Escaped;
  for (char C : Exec) Escaped += C == '\\' ? std::string("\\\\") : std::string(1, C);

  std::string Defaults = "[Default Applications]\n";
  const auto Entry = [&](const char* Name, const char* Code,
                         std::initializer_list<const char*> Types) {
    std::string MimeTypes;
    for (const char* Type : Types) {
      MimeTypes += std::string(Type) + ";";
      Defaults += std::string(Type) + "=" + Name + "\n";
    }
    std::ofstream(Applications / Name)
        << "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" << Escaped
        << " " << Code << "\nMimeType=" << MimeTypes << "\n";
  };
  Entry("qel-recorder-url.desktop", "%u", {"x-scheme-handler/http", "x-scheme-handler/https"});
  Entry("qel-recorder-file.desktop", "%f",
        {"inode/directory", "text/plain", "image/gif", "image/png", "application/octet-stream"});
  std::ofstream(Config / "mimeapps.list") << Defaults;

  setenv("XDG_DATA_HOME", (F.Root / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
  setenv("QEL_RECORDER_OUT", F.Records.c_str(), 1);
}

inline void RemoveDefaultAppRecorder() {
  std::error_code Ec;
  std::filesystem::remove_all(RecorderFolders().Root, Ec);
}

// What the recorder got so far, one record per start, in no particular order.
inline std::vector<TRecord> ReadRecords() {
  std::vector<TRecord> Got;
  std::error_code Ec;
  for (const auto& Entry : std::filesystem::directory_iterator(RecorderFolders().Records, Ec)) {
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

inline void ClearRecords() {
  std::error_code Ec;
  for (const auto& Entry : std::filesystem::directory_iterator(RecorderFolders().Records, Ec))
    std::filesystem::remove(Entry.path(), Ec);
}

// Runs the main loop until the recorder has written Count records, woken by changes to its
// folder (and a look now and then), for at most 30 seconds; answers what it got.
inline std::vector<TRecord> WaitForRecords(size_t Count) {
  struct TWait {
    bool Changed = true;
    bool TimedOut = false;
  } Wait;
  GFile* Dir = g_file_new_for_path(RecorderFolders().Records.c_str());
  GFileMonitor* Monitor = g_file_monitor_directory(Dir, G_FILE_MONITOR_NONE, nullptr, nullptr);
  if (Monitor)
    g_signal_connect(Monitor, "changed",
                     G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer W) {
                       static_cast<TWait*>(W)->Changed = true;
                     }),
                     &Wait);
  const guint Deadline = g_timeout_add_seconds(
      30, +[](gpointer W) -> gboolean { return static_cast<TWait*>(W)->TimedOut = true, FALSE; },
      &Wait);
  const guint Tick = g_timeout_add(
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

// Opens a marker address and waits for it: when the marker is the only record, nothing else was
// opened before it.
inline std::vector<TRecord> RecordsUpToMarker() {
  const std::string Marker = "http://marker.invalid/after";
  GError* Error = nullptr;
  g_app_info_launch_default_for_uri(Marker.c_str(), nullptr, &Error);
  g_clear_error(&Error);
  std::vector<TRecord> Got;
  for (size_t Want = 1; Want < 20; ++Want) {
    Got = WaitForRecords(Want);
    bool SawMarker = false;
    for (const TRecord& R : Got) SawMarker = SawMarker || (R.size() == 1 && R[0] == Marker);
    if (SawMarker || Got.size() < Want) break;
  }
  return Got;
}

}  // namespace qeltest
