// The log of failures that the program swallows: GLib's structured log under the program's
// domain, a warning for the unexpected, a debug message for what pages and the network cause
// (G_MESSAGES_DEBUG=all shows those), nothing for a cancellation.
#pragma once

#include <exception>
#include <string>
#include <string_view>

enum class TFailureLevel { Silent, Debug, Warning };

// Silent for a cancelled transfer; Debug for any other HTTP failure but a file that cannot be
// written or a busy client, and for a browser error; Warning for the rest.
TFailureLevel FailureLevel(const std::exception_ptr& Failure) noexcept;

// "Context: " and the failure's own text (its kind for an HTTP failure); without the context when
// that is empty.
std::string FailureText(std::string_view Context, const std::exception_ptr& Failure);

// Logs Failure at its level, under the context What and Name (a file or an address) joined by a
// space; the text is made only when a line is logged.
void LogFailure(std::string_view What, std::string_view Name,
                const std::exception_ptr& Failure) noexcept;

// Logs the exception being handled; call it inside a catch block.
void LogCaught(std::string_view What = {}, std::string_view Name = {}) noexcept;
