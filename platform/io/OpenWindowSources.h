// Where the pages open in the user's browsers come from: Firefox's session store and the
// DevTools endpoint of Chromium-family browsers started with remote debugging. Every function
// gives the locations as they are (UTF-8), in the sources' order, and never throws: a source that
// is absent, unreadable or corrupt gives nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

// ---- Firefox

// The profile folders that <MozillaFolder>/profiles.ini lists in its [Profile...] sections
// (Path, relative to MozillaFolder when IsRelative=1 or when the path is not absolute).
std::vector<std::string> FirefoxProfileFolders(const std::string& MozillaFolder);

// The text held by a "mozLz40" file: the 8 bytes "mozLz40\0", the size of the text as 32-bit
// little-endian, one raw LZ4 block. None when the file is missing, unreadable or corrupt, or
// declares a size beyond a sane limit.
std::optional<std::string> ReadMozLz4File(const std::string& FileName);

// JSON texts nested deeper than 512 levels give nothing, as corrupt ones do.

// The location of every tab of every window of a session store text: entries[index - 1].url
// (index counts from 1; a tab without index shows its last entry, as Firefox reads it). Tabs with
// a bad index or without a location are skipped.
std::vector<std::string> SessionStoreLocations(const std::string& Json);

// The tabs of the running sessions (sessionstore-backups/recovery.jsonlz4) of every profile
// listed under <HomeFolder>/.mozilla/firefox and <ConfigHome>/mozilla/firefox; a profile listed in
// both is read once. A session file is read again only when it changed (another file at its path,
// another size or modification time); until then its last reading is given again. Safe to call
// from any thread.
std::vector<std::string> FirefoxOpenLocations(const std::string& HomeFolder,
                                              const std::string& ConfigHome);
// The same for $HOME and $XDG_CONFIG_HOME (when it is unset, empty or relative: $HOME/.config).
std::vector<std::string> FirefoxOpenLocations();

// ---- Chromium DevTools

inline constexpr int DefaultDevToolsPort = 9222;
inline constexpr long DevToolsConnectTimeoutMs = 300;
inline constexpr long DevToolsTotalTimeoutMs = 2000;

// QELZARNIK_DEVTOOLS_PORT when it is a port number (1 to 65535), else 9222.
int DevToolsPort();

// The "url" of every entry of type "page" of a /json/list answer.
std::vector<std::string> DevToolsListLocations(const std::string& Json);

// GET http://127.0.0.1:Port/json/list; a refused connection, a time-out or an answer other than
// 200 gives nothing.
std::vector<std::string> DevToolsOpenLocations(int Port,
                                               long ConnectTimeoutMs = DevToolsConnectTimeoutMs,
                                               long TotalTimeoutMs = DevToolsTotalTimeoutMs);
std::vector<std::string> DevToolsOpenLocations();

// ---- both

// Where the sources are, as the environment names them when this is called.
struct TOpenWindowSources {
  std::string HomeFolder, ConfigHome;
  int DevToolsPort = DefaultDevToolsPort;
};
TOpenWindowSources CurrentOpenWindowSources();

// Firefox's locations followed by the DevTools endpoint's, unfiltered. The first form reads no
// environment, so it may run on any thread.
std::vector<std::string> OpenBrowserLocations(const TOpenWindowSources& Sources);
std::vector<std::string> OpenBrowserLocations();
