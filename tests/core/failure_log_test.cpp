#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "FailureLog.h"
#include "Failures.h"
#include "Guard.h"
#include "LogCapture.h"

namespace {

using qeltest::TLogCapture;

const std::string Address = "http://127.0.0.1:1/pictures/a.png";

struct TFailureCase {
  const char* Name;
  std::function<void()> Throw;
  TFailureLevel Level;
  const char* Says;  // a part of the logged text
};

void PrintTo(const TFailureCase& C, std::ostream* Os) {
  *Os << C.Name;
}

std::exception_ptr Caught(const std::function<void()>& Throw) {
  try {
    Throw();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

GLogLevelFlags Flags(TFailureLevel Level) {
  return Level == TFailureLevel::Warning ? G_LOG_LEVEL_WARNING : G_LOG_LEVEL_DEBUG;
}

class FailureLogTest : public testing::TestWithParam<TFailureCase> {};

TEST_P(FailureLogTest, LevelAndText) {
  const TFailureCase& C = GetParam();
  const std::exception_ptr Failure = Caught(C.Throw);
  ASSERT_TRUE(Failure);
  EXPECT_EQ(FailureLevel(Failure), C.Level);
  const std::string Text = FailureText("saving " + Address, Failure);
  EXPECT_EQ(Text.rfind("saving " + Address + ": ", 0), 0u) << Text;
  EXPECT_NE(Text.find(C.Says), std::string::npos) << Text;
}

// What Guarded swallows reaches the log at the failure's level, naming the context, once; a
// cancellation leaves no line.
TEST_P(FailureLogTest, GuardedLogs) {
  const TFailureCase& C = GetParam();
  TLogCapture Log;
  bool After = false;
  Guarded("saving", Address, [&] {
    C.Throw();
    After = true;
  });
  EXPECT_FALSE(After);
  if (C.Level == TFailureLevel::Silent) {
    EXPECT_TRUE(Log.Lines().empty()) << Log.Text();
    return;
  }
  ASSERT_EQ(Log.Lines().size(), 1u) << Log.Text();
  EXPECT_EQ(Log.At(Flags(C.Level), "saving " + Address).size(), 1u) << Log.Text();
  EXPECT_EQ(Log.At(Flags(C.Level), C.Says).size(), 1u) << Log.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureLogTest,
    testing::Values(
        TFailureCase{"Cancelled",
                     [] { throw EHttpError(THttpFailure::Cancelled, Address + ": cancelled"); },
                     TFailureLevel::Silent, "cancelled"},
        TFailureCase{"NotFound",
                     [] {
                       throw EHttpError(THttpFailure::HttpStatus,
                                        Address + ": The requested URL returned error: 404", 404);
                     },
                     TFailureLevel::Debug, "HTTP status 404"},
        TFailureCase{"RefusedName",
                     [] {
                       throw EHttpError(THttpFailure::Transfer,
                                        Address + ": Could not resolve host: nowhere.invalid");
                     },
                     TFailureLevel::Debug, "nowhere.invalid"},
        TFailureCase{"CutAnswer",
                     [] {
                       throw EHttpError(THttpFailure::Transfer,
                                        Address + ": Transferred a partial file");
                     },
                     TFailureLevel::Debug, "partial file"},
        TFailureCase{"Timeout",
                     [] { throw EHttpError(THttpFailure::Timeout, Address + ": timed out"); },
                     TFailureLevel::Debug, "(timeout)"},
        TFailureCase{"TooLarge",
                     [] { throw EHttpError(THttpFailure::TooLarge, Address + ": too large"); },
                     TFailureLevel::Debug, "(too large)"},
        TFailureCase{"Scheme",
                     [] { throw EHttpError(THttpFailure::Scheme, "ftp://x/: only http"); },
                     TFailureLevel::Debug, "ftp://x/"},
        TFailureCase{"Redirects",
                     [] { throw EHttpError(THttpFailure::Redirects, Address + ": redirects"); },
                     TFailureLevel::Debug, "(redirects)"},
        TFailureCase{"RefusedAddress",
                     [] { throw EBrowserError("refused address: javascript:alert(1)"); },
                     TFailureLevel::Debug, "javascript:alert(1)"},
        TFailureCase{"FileNotWritten",
                     [] {
                       throw EHttpError(THttpFailure::File,
                                        "cannot create a file in /nowhere: Permission denied");
                     },
                     TFailureLevel::Warning, "/nowhere: Permission denied"},
        TFailureCase{"Busy",
                     [] { throw EHttpError(THttpFailure::Busy, Address + ": already running"); },
                     TFailureLevel::Warning, "(busy)"},
        TFailureCase{"StdException", [] { throw std::out_of_range("index 7 past 3"); },
                     TFailureLevel::Warning, "index 7 past 3"},
        TFailureCase{"Unknown", [] { throw 42; }, TFailureLevel::Warning, "unknown exception"}),
    [](const testing::TestParamInfo<TFailureCase>& I) { return std::string(I.param.Name); });

TEST(FailureLog, WithoutContextTheFailureAlone) {
  TLogCapture Log;
  Guarded([] { throw std::runtime_error("cannot read /tmp/none.ini"); });
  ASSERT_EQ(Log.At(G_LOG_LEVEL_WARNING).size(), 1u) << Log.Text();
  EXPECT_EQ(Log.At(G_LOG_LEVEL_WARNING)[0], "cannot read /tmp/none.ini");
}

TEST(FailureLog, NothingFailsNothingLogged) {
  TLogCapture Log;
  int Runs = 0;
  Guarded("reading", Address, [&] { ++Runs; });
  Guarded("reading", [&] { ++Runs; });
  Guarded([&] { ++Runs; });
  EXPECT_EQ(Runs, 3);
  EXPECT_TRUE(Log.Lines().empty()) << Log.Text();
}

TEST(FailureLog, ContextWithoutAName) {
  TLogCapture Log;
  Guarded("the listing", [] { throw std::runtime_error("no such folder /tmp/gone"); });
  EXPECT_EQ(Log.At(G_LOG_LEVEL_WARNING, "the listing: no such folder /tmp/gone").size(), 1u)
      << Log.Text();
}

TEST(FailureLog, LogCaughtInACatchBlock) {
  TLogCapture Log;
  try {
    throw EHttpError(THttpFailure::HttpStatus, Address + ": error 500", 500);
  } catch (...) {
    LogCaught("the list");
  }
  LogFailure("no failure", "", nullptr);
  ASSERT_EQ(Log.Lines().size(), 1u) << Log.Text();
  EXPECT_EQ(
      Log.At(G_LOG_LEVEL_DEBUG, "the list: HTTP failure (HTTP status 500): " + Address).size(), 1u)
      << Log.Text();
}

}  // namespace
