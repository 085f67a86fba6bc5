// Whether a transfer raises the HTTP failure of the kind a test expects.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "HttpError.h"

inline testing::AssertionResult RaisesHttpFailure(THttpFailure Kind,
                                                  const std::function<void()>& Transfer) {
  try {
    Transfer();
  } catch (const EHttpError& E) {
    if (E.Kind() == Kind) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "failure kind " << static_cast<int>(E.Kind()) << ", not "
                                       << static_cast<int>(Kind) << ": " << E.what();
  }
  return testing::AssertionFailure() << "no error raised";
}
