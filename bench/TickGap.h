// The longest gap between two ticks of a 10 ms timer on the default main context while it lives:
// how long the GUI thread went without turning its loop.
#pragma once

#include <glib.h>

#include <algorithm>
#include <chrono>

class TTickGap {
 public:
  TTickGap() : FTimer(g_timeout_add(10, Tick, this)) {}
  ~TTickGap() { g_source_remove(FTimer); }
  TTickGap(const TTickGap&) = delete;
  TTickGap& operator=(const TTickGap&) = delete;

  // The longest gap so far, the one still open included.
  std::chrono::duration<double> Longest() const {
    return std::max<std::chrono::duration<double>>(FLongest, TClock::now() - FLast);
  }

 private:
  using TClock = std::chrono::steady_clock;
  static gboolean Tick(gpointer P) {
    auto* T = static_cast<TTickGap*>(P);
    const auto Now = TClock::now();
    T->FLongest = std::max<std::chrono::duration<double>>(T->FLongest, Now - T->FLast);
    T->FLast = Now;
    return G_SOURCE_CONTINUE;
  }
  TClock::time_point FLast = TClock::now();
  std::chrono::duration<double> FLongest{0};
  guint FTimer;
};
