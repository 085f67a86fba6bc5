// What the decode helper hands back to the program: one answer written into a memory file, a
// picture (its size, layout and pixels) or the reason it is none.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "PictureLoaders.h"

// The route's name on the helper's command line ("jpeg", "bitmap", "graphic"), and back.
const char* PictureRouteName(TPictureRoute Route);
bool PictureRouteFromName(const char* Name, TPictureRoute& Route);

// Writes Picture (8-bit RGB or RGBA) at Fd's current end. False when a write fails.
bool WritePictureAnswer(int Fd, GdkPixbuf* Picture);
// Writes the reason a file gave no picture.
bool WriteFailureAnswer(int Fd, const std::string& Reason);

// Reads the answer in the memory file Fd (made with sealing allowed), once its writer has ended.
// The file is sealed against any change first, then mapped: the picture shares the mapping, no
// pixel is copied. Nothing of the answer is trusted: a size beyond MaxPicturePixels, a layout
// that does not fit the file or a cut answer gives nullptr and Reason says why; so does a
// failure answer, with the helper's reason. The caller owns the picture.
GdkPixbuf* ReadPictureAnswer(int Fd, std::string& Reason);
