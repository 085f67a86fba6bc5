// When an address gets "http://" in front of it. Callers differ in what counts as a scheme
// already there, so the test is named by the caller. GTK-free: GLib only.
#pragma once

#include <string>
#include <string_view>

enum class TSchemeTest {
  // "http://" or "https://" anywhere in the text, in any letter case; a local path (beginning
  // with "/") goes as typed. The address bar.
  WebSchemeText,
  // "://" anywhere in the text; everything else gets the scheme, a local path too. Addresses
  // handed to the desktop's browser.
  Separator,
  // A scheme by the URI rules at the start, where "host:port" counts as a host; a local path and
  // the empty text go as they are. The browser control.
  UriScheme,
};

// Address, or "http://" followed by Address when Test finds no scheme in it.
std::string WithHttpScheme(std::string_view Address, TSchemeTest Test);
