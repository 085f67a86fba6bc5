#include "FailureLog.h"

#include <glib.h>

#include "Failures.h"

namespace {

const char* KindName(THttpFailure Kind) {
  switch (Kind) {
    case THttpFailure::Transfer:
      return "transfer";
    case THttpFailure::Timeout:
      return "timeout";
    case THttpFailure::HttpStatus:
      return "HTTP status";
    case THttpFailure::Scheme:
      return "scheme";
    case THttpFailure::Redirects:
      return "redirects";
    case THttpFailure::TooLarge:
      return "too large";
    case THttpFailure::File:
      return "file";
    case THttpFailure::Cancelled:
      return "cancelled";
    case THttpFailure::Busy:
      return "busy";
  }
  return "HTTP";
}

}  // namespace

TFailureLevel FailureLevel(const std::exception_ptr& Failure) noexcept {
  if (!Failure) return TFailureLevel::Silent;
  try {
    std::rethrow_exception(Failure);
  } catch (const EHttpError& E) {
    switch (E.Kind()) {
      case THttpFailure::Cancelled:
        return TFailureLevel::Silent;
      case THttpFailure::File:
      case THttpFailure::Busy:
        return TFailureLevel::Warning;
      default:
        return TFailureLevel::Debug;
    }
  } catch (const EBrowserError&) {
    return TFailureLevel::Debug;
  } catch (...) {
    return TFailureLevel::Warning;
  }
}

std::string FailureText(std::string_view Context, const std::exception_ptr& Failure) {
  std::string Text(Context);
  if (!Text.empty()) Text += ": ";
  if (!Failure) return Text + "no failure";
  try {
    std::rethrow_exception(Failure);
  } catch (const EHttpError& E) {
    Text += std::string("HTTP failure (") + KindName(E.Kind());
    if (E.StatusCode() != 0) Text += " " + std::to_string(E.StatusCode());
    Text += std::string("): ") + E.what();
  } catch (const EBrowserError& E) {
    Text += std::string("browser: ") + E.what();
  } catch (const std::exception& E) {
    Text += E.what();
  } catch (...) {
    Text += "unknown exception";
  }
  return Text;
}

void LogFailure(std::string_view What, std::string_view Name,
                const std::exception_ptr& Failure) noexcept {
  const TFailureLevel Level = FailureLevel(Failure);
  if (Level == TFailureLevel::Silent) return;
  const GLogLevelFlags Flags =
      Level == TFailureLevel::Warning ? G_LOG_LEVEL_WARNING : G_LOG_LEVEL_DEBUG;
  try {
    std::string Context(What);
    if (!Context.empty() && !Name.empty()) Context += ' ';
    Context += Name;
    const std::string Text = FailureText(Context, Failure);
    g_log_structured(G_LOG_DOMAIN, Flags, "MESSAGE", "%s", Text.c_str());
  } catch (...) {
    // No memory for the text: the failure is still told, without it.
    g_log_structured(G_LOG_DOMAIN, Flags, "MESSAGE", "a failure (no memory to describe it)");
  }
}

void LogCaught(std::string_view What, std::string_view Name) noexcept {
  LogFailure(What, Name, std::current_exception());
}
