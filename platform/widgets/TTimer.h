// A main-loop timer in the manner of the classic timer component: switching on a timer that is
// already on does not restart it.
#pragma once

#include <glibmm/main.h>

#include <functional>

class TTimer {
 public:
  explicit TTimer(unsigned Interval = 1000, bool Enabled = false);
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  unsigned Interval() const { return FInterval; }
  // A new interval restarts a running timer.
  void SetInterval(unsigned Value);

  std::function<void()> OnTimer;

 private:
  void Start();
  void Stop();
  bool Tick(unsigned Generation);
  unsigned FInterval;
  bool FEnabled = false;
  unsigned FGeneration = 0;
  sigc::connection FConnection;
};
