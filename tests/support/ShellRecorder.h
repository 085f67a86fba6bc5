// A stand-in default application for tests of what the program hands to the desktop: the recorder
// program (tests/shell/recorder.cpp) is registered as the default application for addresses,
// folders and files in XDG folders of the test process's own, and writes down the arguments it
// gets, one record per start.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace qeltest {

// The arguments of one start of the recorder.
using TShellRecord = std::vector<std::string>;

// Makes a new temporary folder holding XDG data and config homes in which Program, named
// "Recorder", is the default application for http, https, ftp, sftp, mailto, smb, davs, trash,
// ssh, steam and qel-test addresses, and for javascript, vbscript, data, view-source, blob, about
// and jar addresses, which nothing may hand on (given as they are), and for folders and common
// file types (given as local paths; a file: address reaches it through its file's type), and
// points the environment at them. Call once, in main, before GTK or GIO read the desktop's
// applications. Answers the folder.
std::filesystem::path RegisterShellRecorder(const std::string& Program);

// The records so far, in no particular order.
std::vector<TShellRecord> ReadShellRecords();
// Runs the main loop until there are at least Count records or Limit has passed; answers the
// records then.
std::vector<TShellRecord> WaitForShellRecords(
    std::size_t Count, std::chrono::milliseconds Limit = std::chrono::seconds(30));
void ClearShellRecords();
// Opens Marker (an address, or a local path of a file or folder) and waits until the recorder has
// it. Launches start in order, so whatever was opened before has arrived by then: answers all the
// records, the marker's among them.
std::vector<TShellRecord> ShellRecordsUpTo(const std::string& Marker);
// What was opened before Marker: the records of ShellRecordsUpTo without the marker's, taken out
// of the recorder's folder.
std::vector<TShellRecord> ShellOpenedBefore(const std::string& Marker);
// Removes the folder made by RegisterShellRecorder.
void RemoveShellRecorder();

}  // namespace qeltest
