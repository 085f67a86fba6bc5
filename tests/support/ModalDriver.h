// Drives modal windows in tests: each showing runs the next queued action inside its nested loop;
// message boxes are recorded and dismissed with their OK button. A watchdog closes a modal window
// whose showing has lasted the time limit, so a fault fails the test instead of hanging it.
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "MessageBox.h"
#include "ModalRun.h"

namespace qeltest {

inline void Click(Gtk::Button& Button) {
  g_signal_emit_by_name(Button.gobj(), "clicked");
}

class TModalDriver {
 public:
  explicit TModalDriver(std::chrono::seconds Limit = std::chrono::seconds(30)) : FLimit(Limit) {
    SetModalHook([this](Gtk::Window& W) { Shown(W); });
    SetMessageBoxHook([this](TMessageBox& Box) {
      Messages.push_back(Box.Text());
      Click(Box.BtnOK);
    });
    FWatchdog = Glib::signal_timeout().connect(
        [this] {
          Gtk::Window* W = ActiveModalWindow();
          const auto Now = std::chrono::steady_clock::now();
          if (W != FWatched) {
            FWatched = W;
            FSince = Now;
          } else if (W && Now - FSince >= FLimit) {
            TimedOut = true;
            W->set_visible(false);
          }
          return true;
        },
        200);
  }
  ~TModalDriver() {
    FWatchdog.disconnect();
    FHidden.disconnect();
    SetModalHook(nullptr);
    SetMessageBoxHook(nullptr);
  }
  TModalDriver(const TModalDriver&) = delete;
  TModalDriver& operator=(const TModalDriver&) = delete;

  // The action for the next showing of a window other than a message box.
  void Then(std::function<void(Gtk::Window&)> Action) { FActions.push_back(std::move(Action)); }
  bool AllActionsRun() const { return FActions.empty(); }

  std::vector<std::string> Messages;
  // Showings for which no action was queued (closed at once).
  int Unexpected = 0;
  bool TimedOut = false;

 private:
  // Each showing, a message box's too, has the whole limit from its start; its end stops the
  // clock, so that the next showing of the same window starts afresh.
  void Shown(Gtk::Window& W) {
    FWatched = &W;
    FSince = std::chrono::steady_clock::now();
    FHidden.disconnect();
    FHidden = W.signal_hide().connect([this, &W] {
      if (FWatched == &W) FWatched = nullptr;
    });
    if (dynamic_cast<TMessageBox*>(&W)) return;
    if (FActions.empty()) {
      ++Unexpected;
      W.set_visible(false);
      return;
    }
    auto Action = std::move(FActions.front());
    FActions.pop_front();
    Action(W);
  }
  std::chrono::seconds FLimit;
  Gtk::Window* FWatched = nullptr;  // the modal window whose showing the clock times
  std::chrono::steady_clock::time_point FSince;
  sigc::connection FHidden;
  std::deque<std::function<void(Gtk::Window&)>> FActions;
  sigc::connection FWatchdog;
};

}  // namespace qeltest
