#include "TTimer.h"

#include "Guard.h"

TTimer::TTimer(unsigned Interval, bool Enabled) : FInterval(Interval) {
  SetEnabled(Enabled);
}

TTimer::~TTimer() {
  Stop();
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (Value)
    Start();
  else
    Stop();
}

void TTimer::SetInterval(unsigned Value) {
  FInterval = Value;
  if (FEnabled) {
    Stop();
    Start();
  }
}

void TTimer::Start() {
  ++FGeneration;
  if (FInterval == 0) return;
  const unsigned Generation = FGeneration;
  FConnection =
      Glib::signal_timeout().connect([this, Generation] { return Tick(Generation); }, FInterval);
}

void TTimer::Stop() {
  FConnection.disconnect();
}

bool TTimer::Tick(unsigned Generation) {
  if (OnTimer) Guarded([&] { OnTimer(); });
  // The handler may have switched the timer off, or off and on again (a new source runs then).
  return FEnabled && Generation == FGeneration;
}
