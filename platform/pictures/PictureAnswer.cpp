#include "PictureAnswer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr char Magic[8] = {'Q', 'E', 'L', 'P', 'I', 'X', '1', '\0'};

enum : std::uint32_t { KindPicture = 1, KindFailure = 2 };

// Fixed size, written as it lies in memory: writer and reader are the same build.
struct THead {
  char Magic[8];
  std::uint32_t Kind;
  std::uint32_t Width;
  std::uint32_t Height;
  std::uint32_t Stride;
  std::uint32_t Channels;
  // Pixel bytes, or the reason's bytes, after the head.
  std::uint32_t Length;
};
static_assert(sizeof(THead) == 32);

// A reason longer than this is cut.
constexpr std::size_t MaxReason = 4096;

bool WriteAll(int Fd, const void* Data, std::size_t Size) {
  const auto* P = static_cast<const char*>(Data);
  while (Size > 0) {
    const ssize_t Put = ::write(Fd, P, Size);
    if (Put < 0 && errno == EINTR) continue;
    if (Put <= 0) return false;
    P += Put;
    Size -= std::size_t(Put);
  }
  return true;
}

THead NewHead(std::uint32_t Kind) {
  THead Head{};
  std::memcpy(Head.Magic, Magic, sizeof Magic);
  Head.Kind = Kind;
  return Head;
}

// A shared read-only view of the answer, unmapped with the picture that shows it.
struct TMapping {
  void* Base;
  std::size_t Size;
};

void Unmap(guchar*, gpointer Data) {
  auto* Map = static_cast<TMapping*>(Data);
  ::munmap(Map->Base, Map->Size);
  delete Map;
}

}  // namespace

const char* PictureRouteName(TPictureRoute Route) {
  switch (Route) {
    case TPictureRoute::Jpeg:
      return "jpeg";
    case TPictureRoute::Bitmap:
      return "bitmap";
    case TPictureRoute::Graphic:
      break;
  }
  return "graphic";
}

bool PictureRouteFromName(const char* Name, TPictureRoute& Route) {
  for (TPictureRoute R : {TPictureRoute::Jpeg, TPictureRoute::Bitmap, TPictureRoute::Graphic})
    if (std::strcmp(Name, PictureRouteName(R)) == 0) {
      Route = R;
      return true;
    }
  return false;
}

bool WritePictureAnswer(int Fd, GdkPixbuf* Picture) {
  if (gdk_pixbuf_get_colorspace(Picture) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(Picture) != 8)
    return WriteFailureAnswer(Fd, "unsupported picture layout");
  THead Head = NewHead(KindPicture);
  Head.Width = std::uint32_t(gdk_pixbuf_get_width(Picture));
  Head.Height = std::uint32_t(gdk_pixbuf_get_height(Picture));
  Head.Stride = std::uint32_t(gdk_pixbuf_get_rowstride(Picture));
  Head.Channels = std::uint32_t(gdk_pixbuf_get_n_channels(Picture));
  const gsize Length = gdk_pixbuf_get_byte_length(Picture);
  if (Length > UINT32_MAX) return WriteFailureAnswer(Fd, "picture too large");
  Head.Length = std::uint32_t(Length);
  return WriteAll(Fd, &Head, sizeof Head) && WriteAll(Fd, gdk_pixbuf_read_pixels(Picture), Length);
}

bool WriteFailureAnswer(int Fd, const std::string& Reason) {
  THead Head = NewHead(KindFailure);
  const std::size_t Length = std::min(Reason.size(), MaxReason);
  Head.Length = std::uint32_t(Length);
  return WriteAll(Fd, &Head, sizeof Head) && WriteAll(Fd, Reason.data(), Length);
}

GdkPixbuf* ReadPictureAnswer(int Fd, std::string& Reason) {
  // Sealed, the file can no longer change or shrink under the mapping.
  if (::fcntl(Fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    Reason = std::string("answer not sealed: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat St;
  if (::fstat(Fd, &St) != 0 || St.st_size < 0) {
    Reason = "answer not readable";
    return nullptr;
  }
  const auto Size = std::uint64_t(St.st_size);
  THead Head;
  if (Size < sizeof Head || ::pread(Fd, &Head, sizeof Head, 0) != ssize_t(sizeof Head) ||
      std::memcmp(Head.Magic, Magic, sizeof Magic) != 0) {
    Reason = "no answer";
    return nullptr;
  }
  if (Size - sizeof Head < Head.Length) {
    Reason = "answer cut short";
    return nullptr;
  }
  if (Head.Kind == KindFailure) {
    Reason.assign(std::min<std::size_t>(Head.Length, MaxReason), '\0');
    if (::pread(Fd, Reason.data(), Reason.size(), sizeof Head) != ssize_t(Reason.size()))
      Reason = "failure answer not readable";
    return nullptr;
  }
  const std::uint64_t W = Head.Width, H = Head.Height, Ch = Head.Channels;
  if (Head.Kind != KindPicture || W == 0 || H == 0 || W > INT32_MAX || H > INT32_MAX ||
      W * H > MaxPicturePixels || (Ch != 3 && Ch != 4) || Head.Stride < W * Ch ||
      Head.Stride > INT32_MAX || Head.Length != (H - 1) * Head.Stride + W * Ch) {
    Reason = "answer of a picture that does not fit its layout";
    return nullptr;
  }
  const std::size_t MapSize = std::size_t(sizeof Head + Head.Length);
  // Private and writable, so that a caller drawing into the picture changes only its copy.
  void* Base = ::mmap(nullptr, MapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE, Fd, 0);
  if (Base == MAP_FAILED) {
    Reason = std::string("answer not mapped: ") + std::strerror(errno);
    return nullptr;
  }
  auto* Pixels = static_cast<guchar*>(Base) + sizeof Head;
  return gdk_pixbuf_new_from_data(Pixels, GDK_COLORSPACE_RGB, Ch == 4, 8, int(W), int(H),
                                  int(Head.Stride), Unmap, new TMapping{Base, MapSize});
}
