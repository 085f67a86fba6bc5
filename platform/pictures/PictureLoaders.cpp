#include "PictureLoaders.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "FileRead.h"
#include "Owned.h"

namespace {

// Owns a loader and closes it exactly once (an unclosed loader warns when freed).
class TPixbufLoader {
 public:
  explicit TPixbufLoader(const char* Type) {
    TGError Error;
    FLoader.Reset(Type ? gdk_pixbuf_loader_new_with_type(Type, Error.Out())
                       : gdk_pixbuf_loader_new());
    if (!FLoader) Throw("no picture loader", Error);
    g_signal_connect(FLoader.Get(), "size-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader* Loader, int W, int H, gpointer Self) {
                       auto* This = static_cast<TPixbufLoader*>(Self);
                       GdkPixbufFormat* Format = gdk_pixbuf_loader_get_format(Loader);
                       const std::uint64_t Limit = Format && gdk_pixbuf_format_is_scalable(Format)
                                                       ? MaxScalablePixels
                                                       : MaxPicturePixels;
                       if (W <= 0 || H <= 0 || std::uint64_t(W) * std::uint64_t(H) > Limit) {
                         This->FTooLarge = true;
                         // Zero asks the loader to stop without allocating the picture.
                         gdk_pixbuf_loader_set_size(Loader, 0, 0);
                       }
                     }),
                     this);
  }
  TPixbufLoader(const TPixbufLoader&) = delete;
  TPixbufLoader& operator=(const TPixbufLoader&) = delete;
  ~TPixbufLoader() {
    if (!FClosed) gdk_pixbuf_loader_close(FLoader.Get(), nullptr);
  }

  void Write(const guchar* Data, gsize Size) {
    TGError Error;
    const bool Ok = gdk_pixbuf_loader_write(FLoader.Get(), Data, Size, Error.Out());
    if (!Ok) FClosed = true;  // a failed write closes the loader
    if (FTooLarge) throw EInvalidGraphic("picture too large");
    if (!Ok) Throw("picture not readable", Error);
  }

  // A new reference to the picture.
  GdkPixbuf* Finish() {
    TGError Error;
    FClosed = true;
    const bool Ok = gdk_pixbuf_loader_close(FLoader.Get(), Error.Out());
    if (FTooLarge) throw EInvalidGraphic("picture too large");
    if (!Ok) Throw("picture not readable", Error);
    GdkPixbuf* Picture = gdk_pixbuf_loader_get_pixbuf(FLoader.Get());
    if (!Picture) throw EInvalidGraphic("picture not readable");
    return GDK_PIXBUF(g_object_ref(Picture));
  }

 private:
  [[noreturn]] static void Throw(const std::string& What, const TGError& Error) {
    std::string Text = What;
    if (Error) {
      Text += ": ";
      Text += Error.Get()->message;
    }
    throw EInvalidGraphic(Text);
  }

  TGObject<GdkPixbufLoader> FLoader;
  bool FTooLarge = false;
  bool FClosed = false;
};

// Feeds the file to the loader in pieces, so a huge file that is no picture fails at its head.
GdkPixbuf* LoadWith(const char* Type, const std::string& Path, const std::atomic<bool>* Stop) {
  const TFd File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat St;
  if (!File || ::fstat(File.Get(), &St) != 0 || !S_ISREG(St.st_mode))
    throw EInvalidGraphic("no such file: " + Path);
  TPixbufLoader Loader(Type);
  std::vector<guchar> Buffer(64 * 1024);
  for (;;) {
    if (Stop && Stop->load(std::memory_order_relaxed)) throw EInvalidGraphic("decoding stopped");
    const ssize_t Got = ReadRetrying(File.Get(), Buffer.data(), Buffer.size());
    if (Got < 0) throw EInvalidGraphic("cannot read " + Path);
    if (Got == 0) break;
    Loader.Write(Buffer.data(), gsize(Got));
  }
  return Loader.Finish();
}

}  // namespace

GdkPixbuf* DecodePicture(TPictureRoute Route, const std::string& Path,
                         const std::atomic<bool>* Stop) {
  switch (Route) {
    case TPictureRoute::Jpeg: {
      TJPEGImage Jpeg;
      Jpeg.LoadFromFile(Path, Stop);
      return Jpeg.NewPixbuf();
    }
    case TPictureRoute::Bitmap:
      return LoadWith("bmp", Path, Stop);
    case TPictureRoute::Graphic:
      break;
  }
  return LoadWith(nullptr, Path, Stop);
}
