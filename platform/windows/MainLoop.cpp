/*
 * Runs the default GLib main context from inside a call, either until a condition or a time limit
 * ends the wait or until nothing is pending.
 */
#include "MainLoop.h"

#include <glib.h>

namespace {

// A one-shot timer on the default main context that sets a flag; removed with its owner.
class TDeadline {
 public:
  explicit TDeadline(std::chrono::milliseconds Limit) {
    const auto Ms = Limit.count() < 0 ? 0 : Limit.count();
    FSource = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(Ms),
        [](gpointer Self) -> gboolean {
          auto* Deadline = static_cast<TDeadline*>(Self);
          Deadline->FPassed = true;
          // Returning G_SOURCE_REMOVE destroys the source, so its id is dropped to keep the
          // destructor from removing it again.
          Deadline->FSource = 0;
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  ~TDeadline() {
    if (FSource != 0) g_source_remove(FSource);
  }
  TDeadline(const TDeadline&) = delete;
  TDeadline& operator=(const TDeadline&) = delete;

  bool Passed() const { return FPassed; }

 private:
  guint FSource = 0;
  bool FPassed = false;
};

}  // namespace

bool RunMainLoopUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit) {
  if (Done()) return true;
  TDeadline Deadline(Limit);
  for (;;) {
    // Blocks until a source is ready; the deadline's own timer wakes it when nothing else happens.
    g_main_context_iteration(nullptr, TRUE);
    if (Done()) return true;
    if (Deadline.Passed()) return false;
  }
}

void ProcessMessages() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}
