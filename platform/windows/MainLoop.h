// Waiting on the GUI thread while the GLib main loop keeps running.
#pragma once

#include <chrono>
#include <functional>

// Dispatches the default main context until Done() holds or Limit has passed.
// Returns true when Done() held, false on the time limit. Done() is tested first.
bool RunMainLoopUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit);

// Dispatches the default main context until nothing is pending.
void ProcessMessages();
