// Which addresses the report window saves; the name of the file a save writes is in
// DownloadNames.h.
// GTK-free, so the rules are tested without a window.
#pragma once

#include <string>
#include <string_view>

#include "DownloadNames.h"

// True when the address, lowered (A to Z), holds ".html", ".htm", ".asp", ".php" or ".jsp"
// anywhere, not only at its end: a web page, which is never saved.
bool HasPageExtension(std::string_view Url);
// True when the address, lowered, holds ".rar", ".exe", ".zip", ".dat" or ".tar" anywhere: an
// archive or a program, which is never saved.
bool HasArchiveExtension(std::string_view Url);
