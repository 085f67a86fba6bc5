// Pictures for the loader tests, made on the spot: JPEGs from libjpeg's encoder in every colour
// layout, other formats from GdkPixbuf's savers, and hand-made files the savers cannot make.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TempDir.h"

namespace qeltest {

struct TRgb {
  int R, G, B;
};

// The test pattern: four flat quadrants, so chroma subsampling blurs only their borders.
TRgb QuadrantColour(int X, int Y, int Width, int Height);
// The centre of quadrant Index (0 top left, 1 top right, 2 bottom left, 3 bottom right).
void QuadrantCentre(int Index, int Width, int Height, int& X, int& Y);
// The grey of quadrant Index in the grayscale pattern.
int QuadrantGrey(int Index);

enum class TJpegLayout { YCbCr, StoredRgb, Grayscale, CmykAdobe, YcckAdobe, CmykPlain };

struct TJpegSpec {
  int Width = 70;
  int Height = 45;
  TJpegLayout Layout = TJpegLayout::YCbCr;
  bool Progressive = false;
  bool Arithmetic = false;
  int Quality = 95;
  // Above 0: a progressive Grayscale picture of exactly this many scans (2 to 704).
  int Scans = 0;
};

// A JPEG of the quadrant pattern (grey quadrants for Grayscale).
std::string EncodeJpeg(const TJpegSpec& Spec);
// Overwrites the frame header's height and width (SOF0, SOF1 or SOF2).
void SetJpegDimensions(std::string& Jpeg, int Width, int Height);

// The quadrant pattern as a GdkPixbuf (RGB, no alpha); the caller unrefs it.
GdkPixbuf* QuadrantPixbuf(int Width, int Height);
// Saves through GdkPixbuf ("png", "bmp", "jpeg", "ico", "tiff"); empty when it fails.
std::string SavePixbuf(GdkPixbuf* Picture, const char* Type);

// An SVG of Width by Height holding one red rectangle.
std::string SvgOf(int Width, int Height);
// A small SVG whose drawing takes minutes: Levels groups of Fanout uses of the group below,
// over a rectangle of its full size.
std::string NestedUseSvg(int Width = 1000, int Height = 1000, int Levels = 7, int Fanout = 10);

// An SVG of Count plain rectangles: a few bytes each in the file, a kilobyte and more each in the
// loader's memory (100,000 of them outgrow 128 MiB of address space).
std::string ManyElementsSvg(int Count);

// The decode helpers (qelzarnik-decode) that are children of this process, running or not yet
// reaped.
std::vector<int> DecodeHelperChildren();

// A 1 by 1 GIF of a red pixel.
std::string RedPixelGif();
// A run-length BMP that declares Width by Height and holds EmptyLines line ends and its end
// marker (beyond some 3000 line ends the loader sees the header while data is still written).
std::string RleBmpBomb(int Width, int Height, int EmptyLines = 0);
// A valid grey PNG of Width by Height in one bit a pixel, all black: a few kilobytes that
// unpack to Width * Height pixels.
std::string PngBomb(int Width, int Height);

}  // namespace qeltest
