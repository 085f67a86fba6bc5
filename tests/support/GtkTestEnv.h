// GTK for window tests: initialised once per test program, with the main loop pumped on demand.
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <functional>

namespace qeltest {

// Initialises GTK and gtkmm; false without a display.
inline bool EnsureGtk() {
  static bool Ready = [] {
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
