// GTK for window tests: initialised once per test program, with the main loop pumped on demand
// until the event a test waits for.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <stdlib.h>

namespace qeltest {

// Set by a test program that gives the desktop a profile of its own (folders, applications).
inline bool& DesktopOfItsOwn() {
  static bool Own = false;
  return Own;
}

// Window tests open nothing on the user's desktop (the main window's exit opens a page): unless
// the test program has registered a stand-in of its own (the shell recorder) or a desktop of its
// own, addresses go to a default application that does nothing. Call before GIO reads the
// desktop's applications.
inline void KeepDesktopApplicationsOut() {
  if (std::getenv("QEL_RECORDER_OUT") || DesktopOfItsOwn()) return;
  namespace fs = std::filesystem;
  static const struct TFolder {
    fs::path Root;
    TFolder() {
      std::string Pattern = (fs::temp_directory_path() / "qel-desktop-XXXXXX").string();
      if (mkdtemp(Pattern.data())) Root = Pattern;
    }
    ~TFolder() {
      std::error_code Ec;
      if (!Root.empty()) fs::remove_all(Root, Ec);
    }
  } Folder;
  if (Folder.Root.empty()) return;
  fs::create_directories(Folder.Root / "data" / "applications");
  fs::create_directories(Folder.Root / "config");
  std::ofstream(Folder.Root / "data" / "applications" / "qel-test-nothing.desktop")
      << "[Desktop Entry]\nType=Application\nName=Nothing\nNoDisplay=true\nExec=true %u\n"
         "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  std::ofstream(Folder.Root / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=qel-test-nothing.desktop\n"
         "x-scheme-handler/https=qel-test-nothing.desktop\n";
  setenv("XDG_DATA_HOME", (Folder.Root / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (Folder.Root / "config").c_str(), 1);
}

// Initialises GTK and gtkmm; false without a display.
inline bool EnsureGtk() {
  static bool Ready = [] {
    KeepDesktopApplicationsOut();
    if (!gtk_init_check()) return false;
    static auto App = Gtk::Application::create("org.example.QELZarnik.tests",
                                               Gio::Application::Flags::NON_UNIQUE);
    return true;
  }();
  return Ready;
}

// Runs the main loop until Done() holds or the time limit passes; answers Done().
inline bool PumpUntil(const std::function<bool()>& Done,
                      std::chrono::milliseconds Limit = std::chrono::seconds(20)) {
  const auto End = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > End) return Done();
    // Nothing pending: wait briefly for the next source instead of spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// Runs pending events for a moment, so allocations and idle handlers settle.
inline void Settle(int Rounds = 50) {
  for (int I = 0; I < Rounds; ++I) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

}  // namespace qeltest

inline constexpr std::chrono::milliseconds kEventLimit = std::chrono::seconds(30);

// PumpUntil for an assertion: names what did not happen in time.
inline testing::AssertionResult WaitFor(const std::function<bool()>& Done, const std::string& What,
                                        std::chrono::milliseconds Limit = kEventLimit) {
  if (qeltest::PumpUntil(Done, Limit)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "timed out waiting for " << What;
}
