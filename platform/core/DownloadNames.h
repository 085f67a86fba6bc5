// The names a download may write and the hidden name of a download in progress. GTK-free: the
// saved-file rules and the saved list use them as well as the downloader.
#pragma once

#include <string>
#include <string_view>

// True when Text holds a C0 control character (0x00 to 0x1F, NUL included) or DEL (0x7F). A file
// name holding one is never written: a NUL would cut the name short where the system reads it.
bool HoldsControlCharacter(std::string_view Text);

// Every character of Url after its last "/", exactly as they stand (query and fragment
// included, escapes not decoded); all of Url when it has no "/".
std::string SavedNamePart(std::string_view Url);
// The file a save of Url into Folder writes: the folder's text, "/", and the name part.
std::string SavedFileName(std::string_view Folder, std::string_view Url);
// False for a name part that names no file of the folder (empty, "." or "..") or that holds a
// control character (NUL, any other of 0x01 to 0x1F, DEL). A save with such a name fails.
bool IsSavableName(std::string_view Name);

// The longest part of a target's name that its hidden temporary name repeats.
inline constexpr size_t kPartialNameMax = 100;

// The hidden name of a download into Name in progress, where the file system has no unnamed
// files: ".", Name (at most kPartialNameMax bytes of it), ".part-" and Suffix (six letters or
// digits).
std::string PartialDownloadName(std::string_view Name, std::string_view Suffix);
// Six random letters or digits, a suffix for PartialDownloadName.
std::string RandomSuffix();
// True for exactly the names PartialDownloadName gives.
bool IsPartialDownloadName(std::string_view Name);
