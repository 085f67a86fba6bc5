// JPEG pictures decoded with libjpeg: full size, RGB, 8 bits a sample.
#pragma once

#include <gdkmm/pixbuf.h>
#include <gdkmm/texture.h>
#include <glibmm/bytes.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Graphics.h"

// A JPEG that libjpeg rejected, or that is truncated, corrupt or too large.
class EJPEG : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

class TJPEGImage {
 public:
  TJPEGImage() = default;

  // Each load decodes the whole picture or throws EJPEG and leaves the image as it was.
  // Grayscale and CMYK (also Adobe's inverted CMYK and YCCK) come out as RGB. A warning
  // from libjpeg (premature end, corrupt data) counts as failure.
  void LoadFromFile(const std::string& Path);
  void LoadFromBytes(const void* Data, std::size_t Size);
  void LoadFromBytes(const Glib::RefPtr<const Glib::Bytes>& Data);
  // A picture of the registered GResource bundle, e.g. "/org/example/QELZarnik/pictures/about.jpg".
  void LoadFromResource(const std::string& ResourcePath);

  bool Empty() const { return !FPixels; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Rows of Width() * 3 bytes (R, G, B), top row first, no padding; nullptr when empty.
  const std::uint8_t* Pixels() const;
  int RowStride() const { return FWidth * 3; }

  // Both share the decoded pixels (no copy); nullptr when empty.
  Glib::RefPtr<Gdk::Pixbuf> ToPixbuf() const;
  Glib::RefPtr<Gdk::Texture> ToTexture() const;

 private:
  Glib::RefPtr<Glib::Bytes> FPixels;
  int FWidth = 0;
  int FHeight = 0;
};
