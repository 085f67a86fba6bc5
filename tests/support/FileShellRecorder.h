// A stand-in default application for window tests that open files and folders: a test program
// registers tests/shell/recorder.cpp as the desktop's default handler in XDG folders of its own,
// in its main before GIO reads them, and every open lands in the recorder, which writes down the
// arguments it got.
#pragma once

#include <gio/gio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qeltest {

// The arguments of one start of the recorder.
using TShellRecord = std::vector<std::string>;

class TShellRecorder {
 public:
  // Makes the XDG folders and points the environment at them. Program is the recorder's path.
  static void Register(const std::string& Program) {
    namespace fs = std::filesystem;
    std::string Pattern = (fs::temp_directory_path() / "qel-recorder-XXXXXX").string();
    if (!mkdtemp(Pattern.data())) std::abort();
    Root() = Pattern;
    const fs::path Applications = Root() / "data" / "applications";
    const fs::path Config = Root() / "config";
    for (const fs::path& Dir : {Records(), Applications, Config}) fs::create_directories(Dir);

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
    std::string Types, Defaults = "[Default Applications]\n";
    for (const char* Type : FileTypes) {
      Types += std::string(Type) + ";";
      Defaults += std::string(Type) + "=qel-recorder.desktop\n";
    }
    // Files and folders reach it as local paths (%f).
    Write(Applications / "qel-recorder.desktop",
          "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" +
              ExecQuoted(Program) + " %f\nMimeType=" + Types + "\n");
    Write(Config / "mimeapps.list", Defaults);
    setenv("XDG_DATA_HOME", (Root() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
    setenv("QEL_RECORDER_OUT", Records().c_str(), 1);
  }

  static void RemoveAll() {
    std::error_code Ec;
    if (!Root().empty()) std::filesystem::remove_all(Root(), Ec);
  }

  static void Clear() {
    std::error_code Ec;
    for (const auto& Entry : std::filesystem::directory_iterator(Records(), Ec))
      std::filesystem::remove(Entry.path(), Ec);
  }

  static std::vector<TShellRecord> Read() {
    std::vector<TShellRecord> Got;
    std::error_code Ec;
    for (const auto& Entry : std::filesystem::directory_iterator(Records(), Ec)) {
      if (Entry.path().extension() != ".rec") continue;
      std::ifstream In(Entry.path(), std::ios::binary);
      std::stringstream Buffer;
      Buffer << In.rdbuf();
      const std::string Data = Buffer.str();
      TShellRecord Args;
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

  // Waits until the recorder has written Count records, woken by changes to its folder, for at
  // most 30 seconds; answers what it found.
  static std::vector<TShellRecord> WaitFor(size_t Count) {
    struct TWait {
      bool Changed = true;
      bool TimedOut = false;
    } Wait;
    GFile* Dir = g_file_new_for_path(Records().c_str());
    GFileMonitor* Monitor = g_file_monitor_directory(Dir, G_FILE_MONITOR_NONE, nullptr, nullptr);
    if (Monitor)
      g_signal_connect(Monitor, "changed",
                       G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent,
                                      gpointer W) { static_cast<TWait*>(W)->Changed = true; }),
                       &Wait);
    // The limit, and a look now and then in case a change notice goes astray.
    guint Deadline = g_timeout_add_seconds(
        30, +[](gpointer W) -> gboolean { return static_cast<TWait*>(W)->TimedOut = true, FALSE; },
        &Wait);
    guint Tick = g_timeout_add(
        250, +[](gpointer W) -> gboolean { return static_cast<TWait*>(W)->Changed = true, TRUE; },
        &Wait);
    std::vector<TShellRecord> Got;
    while (!Wait.TimedOut) {
      if (Wait.Changed) {
        Wait.Changed = false;
        Got = Read();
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

  // What was opened up to now, proven complete by opening Marker (a folder) last: the records
  // without the marker's once it has arrived, taken out of the recorder's folder. Launches start
  // in order, so an open made before the marker would have reached the recorder too.
  static std::vector<TShellRecord> OpenedBefore(const std::string& Marker) {
    GFile* File = g_file_new_for_path(Marker.c_str());
    char* Uri = g_file_get_uri(File);
    g_app_info_launch_default_for_uri(Uri, nullptr, nullptr);
    g_free(Uri);
    g_object_unref(File);
    std::vector<TShellRecord> Got;
    for (size_t Count = 1;; ++Count) {
      Got = WaitFor(Count);
      bool Seen = false;
      for (const auto& R : Got) Seen = Seen || R == TShellRecord{Marker};
      if (Seen || Got.size() < Count) break;
    }
    std::erase(Got, TShellRecord{Marker});
    Clear();
    return Got;
  }

 private:
  static std::filesystem::path& Root() {
    static std::filesystem::path Path;
    return Path;
  }
  static std::filesystem::path Records() { return Root() / "records"; }

  static void Write(const std::filesystem::path& File, const std::string& Content) {
    std::ofstream(File, std::ios::binary) << Content;
  }

  // A program name for a desktop file's Exec key: quoted for the Exec rules, then escaped for
  // the key file's string rules.
  static std::string ExecQuoted(const std::string& Program) {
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
};

}  // namespace qeltest
