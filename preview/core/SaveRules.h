// Which addresses the report window saves, and the name of the file a save writes.
// GTK-free, so the rules are tested without a window.
#pragma once

#include <string>
#include <string_view>

// True when the address, lowered (A to Z), holds ".html", ".htm", ".asp", ".php" or ".jsp"
// anywhere, not only at its end: a web page, which is never saved.
bool HasPageExtension(std::string_view Url);
// True when the address, lowered, holds ".rar", ".exe", ".zip", ".dat" or ".tar" anywhere: an
// archive or a program, which is never saved.
bool HasArchiveExtension(std::string_view Url);

// Every character of Url after its last "/", exactly as they stand (query and fragment
// included, escapes not decoded); all of Url when it has no "/".
std::string SavedNamePart(std::string_view Url);
// The file a save of Url into Folder writes: the folder's text, "/", and the name part.
std::string SavedFileName(std::string_view Folder, std::string_view Url);
// False for a name part that names no file of the folder (empty, "." or "..") or that holds a
// control character (NUL, any other of 0x01 to 0x1F, DEL). A save with such a name fails.
bool IsSavableName(std::string_view Name);
