// The JPEG decoder on any bytes. A load decodes the whole picture or fails and leaves the image
// as it was (here: a small picture loaded before).

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "TJPEGImage.h"

#include <gdkmm/wrap_init.h>
#include <giomm/init.h>

// After <cstdio>: the header uses FILE and size_t.
#include <jpeglib.h>

namespace {

// A 3 x 2 baseline JPEG made with libjpeg.
std::vector<unsigned char> SmallJpeg() {
  jpeg_compress_struct Info;
  jpeg_error_mgr Err;
  Info.err = jpeg_std_error(&Err);
  jpeg_create_compress(&Info);
  unsigned char* Buf = nullptr;
  unsigned long Len = 0;
  jpeg_mem_dest(&Info, &Buf, &Len);
  Info.image_width = 3;
  Info.image_height = 2;
  Info.input_components = 3;
  Info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&Info);
  jpeg_start_compress(&Info, TRUE);
  unsigned char Row[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  JSAMPROW Rows[1] = {Row};
  for (int Y = 0; Y < 2; ++Y) jpeg_write_scanlines(&Info, Rows, 1);
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  std::vector<unsigned char> R(Buf, Buf + Len);
  std::free(Buf);
  return R;
}

}  // namespace

// gdkmm's wrappers (for the pixbuf) without a display.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Gio::init();
  Gdk::wrap_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const std::vector<unsigned char> Small = SmallJpeg();
  TJPEGImage Image;
  Image.LoadFromBytes(Small.data(), Small.size());
  FUZZ_CHECK(Image.Width() == 3 && Image.Height() == 2);
  const std::uint8_t* Before = Image.Pixels();

  try {
    Image.LoadFromBytes(Data, Size);
  } catch (const EJPEG&) {
    FUZZ_CHECK(Image.Width() == 3 && Image.Height() == 2 && Image.Pixels() == Before);
    return 0;
  }
  FUZZ_CHECK(Image.Width() > 0 && Image.Height() > 0);
  FUZZ_CHECK(static_cast<std::uint64_t>(Image.Width()) * Image.Height() <= MaxPicturePixels);
  const std::uint8_t* P = Image.Pixels();
  FUZZ_CHECK(P != nullptr);
  // Every row is there: the sanitizer checks the last byte.
  volatile std::uint8_t Last = P[static_cast<size_t>(Image.RowStride()) * Image.Height() - 1];
  (void)Last;
  const auto Pixbuf = Glib::wrap(Image.NewPixbuf());
  FUZZ_CHECK(Pixbuf && Pixbuf->get_width() == Image.Width() &&
             Pixbuf->get_height() == Image.Height());
  return 0;
}
