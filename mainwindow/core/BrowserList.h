// The rule of the open-window list under the address bar.
#pragma once

#include <string>
#include <vector>

// True when an open page's location is listed: it holds "http://" or "https://", in any letter
// case (an empty location holds neither).
bool IsListedBrowserLocation(const std::string& Location);

inline constexpr size_t MaxBrowserListEntries = 1000;

// The entries of BrowserList for the given locations: the first MaxBrowserListEntries listed
// ones, each without its control characters (as the address bar takes it), sorted as the list
// sorts (letters A to Z without regard to case, then by bytes); equal entries are all kept.
std::vector<std::string> BrowserListEntries(const std::vector<std::string>& Locations);

// The height of the drop-down for Count entries: 17 pixels an entry, at most 165.
int BrowserDropDownHeight(int Count);
