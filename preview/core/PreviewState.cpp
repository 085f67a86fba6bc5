/*
 * Starts with the Flash list selected and no folder set.
 */
#include "PreviewState.h"

bool SaveAllPictures = false;
std::string DefaultSavePath;
