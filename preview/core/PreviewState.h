// State of the report window's save-all commands that other modules set or keep.
#pragma once

#include <string>

// Which list save all takes: true the picture list, false the Flash list.
extern bool SaveAllPictures;
// The folder save all as offers when it creates the folder chooser; kept in the settings file.
extern std::string DefaultSavePath;
