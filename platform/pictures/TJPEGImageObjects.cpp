// A decoded JPEG as the toolkit's objects, and JPEGs of the resource bundle. Apart from the
// decoder, so that the decode helper links none of the toolkit.
#include <gdk/gdk.h>
#include <giomm/resource.h>

#include "TJPEGImage.h"

void TJPEGImage::LoadFromResource(const std::string& ResourcePath) {
  Glib::RefPtr<const Glib::Bytes> Data;
  try {
    Data = Gio::Resource::lookup_data_global(ResourcePath);
  } catch (const Glib::Error& E) {
    throw EJPEG("no resource " + ResourcePath + ": " + E.what());
  }
  LoadFromBytes(Data);
}

Glib::RefPtr<Gdk::Texture> TJPEGImage::ToTexture() const {
  if (!FPixels) return {};
  return Glib::wrap(gdk_memory_texture_new(FWidth, FHeight, GDK_MEMORY_R8G8B8, FPixels->gobj(),
                                           gsize(RowStride())));
}
