// Showing a report page: an HTML text made the document of a browser without a file.
#pragma once

#include <chrono>
#include <functional>
#include <string>

class TWebBrowser;

// How long the loader waits for the blank page it opens first.
inline constexpr std::chrono::milliseconds BlankPageLimit{10000};

// Opens the blank page, runs the main loop until it is at least parsed (ready state 3; tested
// first), then loads Html with its lines joined by CR LF, as UTF-8, in its place. When the blank
// page does not come within BlankPageLimit, or the browser then has no document, nothing is
// loaded. Failures are not reported. Another report loaded during the wait is shown first and
// then replaced by this one.
void LoadHtmlIntoBrowser(TWebBrowser& Browser, const std::string& Html);

// The same with Joined's lines already joined by CR LF, handed to the browser without a copy;
// nothing is loaded when Left() holds once the blank page has come.
void LoadJoinedHtmlIntoBrowser(TWebBrowser& Browser, std::string&& Joined,
                               const std::function<bool()>& Left = {});
