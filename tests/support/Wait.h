// Waiting for an event in tests: the main loop runs until a condition holds, with a time limit so
// that a fault fails the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "MainLoop.h"

inline constexpr std::chrono::milliseconds kEventLimit = std::chrono::seconds(30);

inline testing::AssertionResult WaitFor(const std::function<bool()>& Done, const std::string& What,
                                        std::chrono::milliseconds Limit = kEventLimit) {
  if (RunMainLoopUntil(Done, Limit)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "timed out waiting for " << What;
}
