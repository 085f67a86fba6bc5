// The loaders' pictures as the toolkit's objects, and the about picture of the bundle. Apart
// from the decoders, so that the decode helper links none of the toolkit.
#include "PictureLoaders.h"
#include "Resources.h"

const std::string AboutPictureResource = ResourcePath("pictures/about.jpg");

Glib::RefPtr<Gdk::Pixbuf> LoadJpegPicture(const std::string& Path) {
  return Glib::wrap(DecodePicture(TPictureRoute::Jpeg, Path));
}

Glib::RefPtr<Gdk::Pixbuf> LoadBitmapPicture(const std::string& Path) {
  return Glib::wrap(DecodePicture(TPictureRoute::Bitmap, Path));
}

Glib::RefPtr<Gdk::Pixbuf> LoadGraphicPicture(const std::string& Path) {
  return Glib::wrap(DecodePicture(TPictureRoute::Graphic, Path));
}

TJPEGImage LoadAboutPicture() {
  EnsureResources();
  TJPEGImage Picture;
  Picture.LoadFromResource(AboutPictureResource);
  return Picture;
}
