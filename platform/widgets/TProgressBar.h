// Minimum, maximum, position and step over a Gtk::ProgressBar, in the manner of the classic
// progress bar: a maximum below the minimum is refused, the position is kept inside the range.
#pragma once

#include <gtkmm/progressbar.h>

#include <algorithm>

class TProgressBar {
 public:
  void Attach(Gtk::ProgressBar* Bar) {
    FBar = Bar;
    Show();
  }
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  int Step() const { return FStep; }
  // False when the value is refused.
  bool SetMax(int Value) {
    if (Value < FMin) return false;
    FMax = Value;
    SetPosition(FPosition);
    return true;
  }
  void SetPosition(int Value) {
    FPosition = std::clamp(Value, FMin, FMax);
    Show();
  }
  void SetStep(int Value) { FStep = Value; }
  // Advances by the step; past the maximum the position wraps to the minimum as the classic bar
  // does.
  void StepIt() {
    int Next = FPosition + FStep;
    if (Next > FMax) Next = FMin + (Next - FMax);
    SetPosition(Next);
  }

 private:
  void Show() {
    if (FBar) FBar->set_fraction(FMax > FMin ? double(FPosition - FMin) / (FMax - FMin) : 0.0);
  }
  Gtk::ProgressBar* FBar = nullptr;
  int FMin = 0, FMax = 100, FPosition = 0, FStep = 10;
};
