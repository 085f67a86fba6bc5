// Which addresses the program may hand to another program, and how the question that asks the user
// first shows them. GTK-free: GLib only.
#pragma once

#include <string>
#include <string_view>

// The address as a URL parser reads it: blanks and control characters (codes 0 to 32) at both
// ends removed, tabs and line breaks inside removed.
std::string CleanAddress(std::string_view Address);

// The scheme of the cleaned address by the URI rules, in lower case; empty when it has none.
std::string AddressScheme(std::string_view Address);

enum class THandOn {
  Direct,  // http and https: the desktop's browser, without a question
  Ask,     // any other scheme: only after the user agrees
  Never,   // local files, scripts, inline data, browser-internal addresses, no scheme at all
};
THandOn HandOnRule(std::string_view Address);

// Text for the question: invalid UTF-8 made valid, control, format and separator characters
// written as their percent escapes (so nothing hidden or reordering is drawn), and a text longer
// than MaxChars characters cut in its middle with "…".
std::string ShownText(std::string_view Text, std::size_t MaxChars = 240);

// The question asked before Address goes to the application named AppName.
std::string HandOnQuestion(std::string_view Address, std::string_view AppName);
