// The saved-file preview's loaders and the about picture. Each answers a full-size picture
// or throws EInvalidGraphic (EJPEG for the JPEG route); none shows anything.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdkmm/pixbuf.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "Graphics.h"
#include "TJPEGImage.h"

// The about window's picture in the GResource bundle (a JPEG of 358 by 218).
extern const std::string AboutPictureResource;

// Largest picture the general loader renders from a scalable format (SVG): its work grows
// with the area it draws, which the file declares at no cost.
inline constexpr std::uint64_t MaxScalablePixels = 4096 * 4096;

// The preview's routes: ".JPG" through libjpeg, ".BMP" through the bitmap loader alone, every
// other file through the general loader.
enum class TPictureRoute { Jpeg, Bitmap, Graphic };

// Decodes Path by Route into a GdkPixbuf that the caller owns, or throws EInvalidGraphic. Safe
// on any thread: no C++ wrapper is made. When Stop becomes true the decode ends as soon as its
// loader lets it (a JPEG at once, the others between pieces of the file).
GdkPixbuf* DecodePicture(TPictureRoute Route, const std::string& Path,
                         const std::atomic<bool>* Stop = nullptr);

// ".JPG": decoded with libjpeg (TJPEGImage); throws EJPEG.
Glib::RefPtr<Gdk::Pixbuf> LoadJpegPicture(const std::string& Path);
// ".BMP": a Windows bitmap through GdkPixbuf's bmp loader only; anything else throws.
Glib::RefPtr<Gdk::Pixbuf> LoadBitmapPicture(const std::string& Path);
// Every other file: any format the GdkPixbuf loaders recognise by content (png, gif, jpeg,
// ico, tiff, bmp, ...); the first frame of an animation.
Glib::RefPtr<Gdk::Pixbuf> LoadGraphicPicture(const std::string& Path);

// The about picture decoded from the bundle (registers the bundle first).
TJPEGImage LoadAboutPicture();
