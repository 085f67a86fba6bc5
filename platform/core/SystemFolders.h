// Folders of the running program and of its user.
#pragma once

#include <string>

// The folder of the running executable (/proc/self/exe) with its trailing "/". Throws
// std::runtime_error when the link cannot be read.
std::string ExecutableFolder();

// The user's home folder, without a trailing "/": $HOME when it is an absolute path, else the
// password database's entry, else "/".
std::string HomeFolder();
