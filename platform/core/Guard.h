// Handlers catch every failure and carry on; no exception may cross into a C callback. What they
// swallow goes to the failure log (FailureLog.h), under a context where one is given: what was
// being done and the file or address concerned, where the failure's own text does not name it.
#pragma once

#include <string_view>
#include <utility>

#include "FailureLog.h"

template <class F>
void Guarded(std::string_view What, std::string_view Name, F&& Body) noexcept {
  try {
    std::forward<F>(Body)();
  } catch (...) {
    LogCaught(What, Name);
  }
}

template <class F>
void Guarded(std::string_view What, F&& Body) noexcept {
  Guarded(What, std::string_view{}, std::forward<F>(Body));
}

template <class F>
void Guarded(F&& Body) noexcept {
  Guarded(std::string_view{}, std::string_view{}, std::forward<F>(Body));
}
