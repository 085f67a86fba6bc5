// Records the messages that the program logs under its domain, at every level, while it lives;
// they still go on to GLib's default writer. One capture at a time.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>
#include <vector>

namespace qeltest {

struct TLogLine {
  GLogLevelFlags Level;
  std::string Message;
};

class TLogCapture {
 public:
  TLogCapture();
  ~TLogCapture();
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;

  std::vector<TLogLine> Lines() const;
  // The lines at Level whose message holds Part.
  std::vector<std::string> At(GLogLevelFlags Level, std::string_view Part = {}) const;
  // Every line, one a line, with its level, for a failed assertion's message.
  std::string Text() const;
};

}  // namespace qeltest
