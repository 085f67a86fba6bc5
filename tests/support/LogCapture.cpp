/*
 * A process-wide GLib log writer copies the program's own messages into a shared store while a
 * capture object lives, and hands each message on to the default writer. The writer stays
 * installed between captures, so a flag turns recording on and off. One mutex guards flag and
 * store, because GLib calls the writer on whichever thread logs.
 */
#include "LogCapture.h"

#include <mutex>
#include <stdexcept>

namespace qeltest {

namespace {

std::mutex Lock;
bool Capturing = false;

std::vector<TLogLine>& Store() {
  static std::vector<TLogLine> S;
  return S;
}

GLogWriterOutput Writer(GLogLevelFlags Level, const GLogField* Fields, gsize Count, gpointer Data) {
  std::string Domain;
  std::string Message;
  for (gsize I = 0; I < Count; ++I) {
    const std::string_view Key = Fields[I].key;
    if (Key != "GLIB_DOMAIN" && Key != "MESSAGE") continue;
    const char* Value = static_cast<const char*>(Fields[I].value);
    // A negative length marks a null-terminated string; otherwise the length counts and the value
    // need not end in a null byte.
    std::string Text = Fields[I].length < 0
                           ? std::string(Value != nullptr ? Value : "")
                           : std::string(Value, static_cast<size_t>(Fields[I].length));
    (Key == "MESSAGE" ? Message : Domain) = std::move(Text);
  }
  {
    std::lock_guard<std::mutex> G(Lock);
    // Masking drops the fatal and recursion flags, so that At can compare levels for equality.
    if (Capturing && Domain == G_LOG_DOMAIN)
      Store().push_back({static_cast<GLogLevelFlags>(Level & G_LOG_LEVEL_MASK), Message});
  }
  return g_log_writer_default(Level, Fields, Count, Data);
}

}  // namespace

TLogCapture::TLogCapture() {
  // GLib takes one writer for the life of the process.
  static std::once_flag Installed;
  std::call_once(Installed, [] { g_log_set_writer_func(Writer, nullptr, nullptr); });
  std::lock_guard<std::mutex> G(Lock);
  // Checked before the clearing, so a refused second capture leaves the first one's lines alone.
  if (Capturing) throw std::logic_error("one log capture at a time");
  Store().clear();
  Capturing = true;
}

TLogCapture::~TLogCapture() {
  std::lock_guard<std::mutex> G(Lock);
  Capturing = false;
  Store().clear();
}

std::vector<TLogLine> TLogCapture::Lines() const {
  std::lock_guard<std::mutex> G(Lock);
  return Store();
}

// Works on the copy that Lines makes under the lock; an empty Part is found in every message.
std::vector<std::string> TLogCapture::At(GLogLevelFlags Level, std::string_view Part) const {
  std::vector<std::string> R;
  for (const TLogLine& L : Lines())
    if (L.Level == Level && L.Message.find(Part) != std::string::npos) R.push_back(L.Message);
  return R;
}

std::string TLogCapture::Text() const {
  std::string R;
  for (const TLogLine& L : Lines()) {
    R += L.Level == G_LOG_LEVEL_WARNING ? "warning: "
         : L.Level == G_LOG_LEVEL_DEBUG ? "debug: "
                                        : "other: ";
    R += L.Message + "\n";
  }
  return R;
}

}  // namespace qeltest
