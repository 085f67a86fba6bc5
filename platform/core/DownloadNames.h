// The names a download may write and the hidden name of a download in progress. GTK-free: the
// saved-file rules and the saved list use them as well as the downloader.
#pragma once

#include <string>
#include <string_view>

// True when Text holds a C0 control character (0x00 to 0x1F, NUL included) or DEL (0x7F). A file
// name holding one is never written: a NUL would cut the name short where the system reads it.
bool HoldsControlCharacter(std::string_view Text);

// The longest part of a target's name that its hidden temporary name repeats.
inline constexpr size_t kPartialNameMax = 100;

// The hidden name of a download into Name in progress, where the file system has no unnamed
// files: ".", Name (at most kPartialNameMax bytes of it), ".part-" and Suffix (six letters or
// digits).
std::string PartialDownloadName(std::string_view Name, std::string_view Suffix);
// True for exactly the names PartialDownloadName gives.
bool IsPartialDownloadName(std::string_view Name);
