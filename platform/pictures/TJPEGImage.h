// JPEG pictures decoded with libjpeg: full size, RGB, 8 bits a sample.
#pragma once

#include <gdkmm/pixbuf.h>
#include <gdkmm/texture.h>
#include <glibmm/bytes.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Graphics.h"

// A JPEG that libjpeg rejected, or that is truncated, corrupt or too large.
class EJPEG : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

// A JPEG with more scans than this is refused before it is decoded: every scan of a
// progressive picture passes over all of its coefficients again.
inline constexpr int MaxJpegScans = 100;

// The start-of-scan markers of a JPEG stream, counted without decoding it: segments are skipped
// by their lengths and entropy-coded data up to its next marker. Counting stops at the end of
// the picture (EOI).
class TJpegScanCounter {
 public:
  void Feed(const unsigned char* Data, std::size_t Size);
  int Scans() const { return FScans; }
  bool Ended() const { return FState == TState::Ended; }

 private:
  enum class TState { Marker, MarkerCode, Length1, Length2, Segment, Entropy, EntropyFF, Ended };
  void OnMarker(unsigned char Code);
  void OnSegmentEnd();
  TState FState = TState::Marker;
  unsigned char FCode = 0;
  std::size_t FLeft = 0;
  int FScans = 0;
};

class TJPEGImage {
 public:
  TJPEGImage() = default;

  // Each load decodes the whole picture or throws EJPEG and leaves the image as it was.
  // Grayscale and CMYK (also Adobe's inverted CMYK and YCCK) come out as RGB. A warning
  // from libjpeg (premature end, corrupt data) counts as failure, and so does a picture of
  // more than MaxJpegScans scans. When Stop becomes true (from any thread) the decode ends
  // soon with EJPEG.
  void LoadFromFile(const std::string& Path, const std::atomic<bool>* Stop = nullptr);
  void LoadFromBytes(const void* Data, std::size_t Size);
  void LoadFromBytes(const Glib::RefPtr<const Glib::Bytes>& Data);
  // A picture of the registered GResource bundle, e.g. AboutPictureResource.
  void LoadFromResource(const std::string& ResourcePath);

  bool Empty() const { return !FPixels; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Rows of Width() * 3 bytes (R, G, B), top row first, no padding; nullptr when empty.
  const std::uint8_t* Pixels() const;
  int RowStride() const { return FWidth * 3; }

  // Both share the decoded pixels (no copy); nullptr when empty. The GdkPixbuf is the caller's
  // and usable on any thread.
  GdkPixbuf* NewPixbuf() const;
  Glib::RefPtr<Gdk::Texture> ToTexture() const;

 private:
  Glib::RefPtr<Glib::Bytes> FPixels;
  int FWidth = 0;
  int FHeight = 0;
};
