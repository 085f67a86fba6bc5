// Handlers catch every failure and carry on silently; no exception may cross into a C callback.
#pragma once

#include <utility>

template <class F>
void Guarded(F&& Body) noexcept {
  try {
    std::forward<F>(Body)();
  } catch (...) {
  }
}
