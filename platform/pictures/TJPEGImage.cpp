#include "TJPEGImage.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "TOwned.h"

namespace {

// libjpeg's working memory for one picture (progressive coefficient buffers above all);
// beyond it libjpeg would need a backing store, which it has not, and fails.
constexpr long MaxJpegMemory = 1024L * 1024 * 1024;

struct TJpegError {
  jpeg_error_mgr Pub;  // first: libjpeg hands back a pointer to it
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

// Everything that the decoder changes after setjmp lives here, outside the function that
// calls setjmp, so nothing of it is indeterminate after the longjmp.
struct TDecodeJob {
  TJpegError Err;
  jpeg_decompress_struct Info;
  jpeg_progress_mgr Progress;
  const std::atomic<bool>* Stop;
  guint8* Pixels;
  int Width;
  int Height;
};

[[noreturn]] void Fail(j_common_ptr Info, const char* Text) {
  auto* Err = reinterpret_cast<TJpegError*>(Info->err);
  std::snprintf(Err->Message, sizeof Err->Message, "%s", Text);
  std::longjmp(Err->Jump, 1);
}

// libjpeg's fatal errors come here; the default would print and exit the process.
void ErrorExit(j_common_ptr Info) {
  auto* Err = reinterpret_cast<TJpegError*>(Info->err);
  (*Info->err->format_message)(Info, Err->Message);
  std::longjmp(Err->Jump, 1);
}

// Warnings (level -1: premature end of data, corrupt data) fail the picture instead of
// letting libjpeg fill the rest with grey; trace messages are dropped.
void EmitMessage(j_common_ptr Info, int Level) {
  if (Level < 0) ErrorExit(Info);
}

void OutputMessage(j_common_ptr) {}

// libjpeg calls this between pieces of its work, also while it reads the scans of a
// progressive picture.
void Monitor(j_common_ptr Info) {
  const auto* Job = static_cast<const TDecodeJob*>(Info->client_data);
  if (Job->Stop && Job->Stop->load(std::memory_order_relaxed)) Fail(Info, "JPEG decoding stopped");
}

inline guint8 Mul255(unsigned A, unsigned B) {
  return static_cast<guint8>((A * B + 127) / 255);
}

// Decodes from File, or from Data when File is null. Only C data and libjpeg calls come
// between setjmp and longjmp, so the jump skips no destructor. False with Job->Err.Message
// on failure; on success Job->Pixels holds Width * Height RGB triples (g_malloc'd).
bool Decode(TDecodeJob* Job, std::FILE* File, const unsigned char* Data, unsigned long Size) {
  j_decompress_ptr Info = &Job->Info;
  Info->err = jpeg_std_error(&Job->Err.Pub);
  Job->Err.Pub.error_exit = ErrorExit;
  Job->Err.Pub.emit_message = EmitMessage;
  Job->Err.Pub.output_message = OutputMessage;
  Job->Err.Message[0] = '\0';
  Job->Pixels = nullptr;
  Job->Progress = {};
  Job->Progress.progress_monitor = Monitor;
  if (setjmp(Job->Err.Jump)) {
    jpeg_destroy_decompress(Info);
    g_free(Job->Pixels);
    Job->Pixels = nullptr;
    return false;
  }

  jpeg_create_decompress(Info);
  Info->client_data = Job;
  Info->progress = &Job->Progress;
  Info->mem->max_memory_to_use = MaxJpegMemory;
  if (File)
    jpeg_stdio_src(Info, File);
  else
    jpeg_mem_src(Info, Data, Size);
  jpeg_read_header(Info, TRUE);
  if (std::uint64_t(Info->image_width) * Info->image_height > MaxPicturePixels)
    Fail(reinterpret_cast<j_common_ptr>(Info), "JPEG picture too large");

  switch (Info->jpeg_color_space) {
    case JCS_GRAYSCALE:
      Info->out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_RGB:
    case JCS_YCbCr:
      Info->out_color_space = JCS_RGB;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      Info->out_color_space = JCS_CMYK;
      break;
    default:
      Fail(reinterpret_cast<j_common_ptr>(Info), "unsupported JPEG colour space");
  }
  jpeg_start_decompress(Info);

  const JDIMENSION W = Info->output_width;
  const JDIMENSION H = Info->output_height;
  const int Components = Info->output_components;
  if (std::uint64_t(W) * H > MaxPicturePixels ||
      (Components != 1 && Components != 3 && Components != 4))
    Fail(reinterpret_cast<j_common_ptr>(Info), "unsupported JPEG output");
  Job->Pixels = static_cast<guint8*>(g_try_malloc(gsize(W) * H * 3));
  if (!Job->Pixels)
    Fail(reinterpret_cast<j_common_ptr>(Info), "not enough memory for the JPEG picture");
  JSAMPARRAY Row = nullptr;
  if (Components != 3)
    Row = (*Info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(Info), JPOOL_IMAGE,
                                     W * JDIMENSION(Components), 1);
  // Adobe's encoders store CMYK inverted (0 is full ink); others store it plainly.
  const bool Inverted = Info->saw_Adobe_marker;

  while (Info->output_scanline < H) {
    guint8* Dest = Job->Pixels + gsize(Info->output_scanline) * W * 3;
    if (Components == 3) {
      JSAMPROW Target = Dest;
      if (jpeg_read_scanlines(Info, &Target, 1) != 1)
        Fail(reinterpret_cast<j_common_ptr>(Info), "JPEG data ended early");
      continue;
    }
    if (jpeg_read_scanlines(Info, Row, 1) != 1)
      Fail(reinterpret_cast<j_common_ptr>(Info), "JPEG data ended early");
    const JSAMPLE* Src = Row[0];
    if (Components == 1) {
      for (JDIMENSION X = 0; X < W; ++X, Dest += 3) Dest[0] = Dest[1] = Dest[2] = Src[X];
    } else {
      for (JDIMENSION X = 0; X < W; ++X, Src += 4, Dest += 3) {
        const unsigned C = Inverted ? Src[0] : 255u - Src[0];
        const unsigned M = Inverted ? Src[1] : 255u - Src[1];
        const unsigned Y = Inverted ? Src[2] : 255u - Src[2];
        const unsigned K = Inverted ? Src[3] : 255u - Src[3];
        Dest[0] = Mul255(C, K);
        Dest[1] = Mul255(M, K);
        Dest[2] = Mul255(Y, K);
      }
    }
  }
  jpeg_finish_decompress(Info);
  jpeg_destroy_decompress(Info);
  Job->Width = int(W);
  Job->Height = int(H);
  return true;
}

// Counts the scans of File from its start and rewinds it; false when it cannot be read.
bool CountFileScans(std::FILE* File, const std::atomic<bool>* Stop, TJpegScanCounter& Counter) {
  unsigned char Buffer[64 * 1024];
  while (!Counter.Ended() && Counter.Scans() <= MaxJpegScans) {
    if (Stop && Stop->load(std::memory_order_relaxed)) return false;
    const std::size_t Got = std::fread(Buffer, 1, sizeof Buffer, File);
    Counter.Feed(Buffer, Got);
    if (Got < sizeof Buffer) {
      if (std::ferror(File)) return false;
      break;
    }
  }
  return std::fseek(File, 0, SEEK_SET) == 0;
}

std::string TooManyScans(int Scans) {
  return "JPEG picture of more than " + std::to_string(MaxJpegScans) + " scans (" +
         std::to_string(Scans) + " seen)";
}

}  // namespace

void TJpegScanCounter::OnMarker(unsigned char Code) {
  // Markers without a length: SOI, TEM and the restart markers.
  if (Code == 0xD8 || Code == 0x01 || (Code >= 0xD0 && Code <= 0xD7)) {
    FState = TState::Marker;
  } else if (Code == 0xD9) {
    FState = TState::Ended;
  } else {
    FCode = Code;
    FState = TState::Length1;
  }
}

void TJpegScanCounter::OnSegmentEnd() {
  if (FCode == 0xDA) {
    ++FScans;
    FState = TState::Entropy;
  } else {
    FState = TState::Marker;
  }
}

void TJpegScanCounter::Feed(const unsigned char* Data, std::size_t Size) {
  const unsigned char* P = Data;
  const unsigned char* const End = Data + Size;
  while (P < End) {
    switch (FState) {
      case TState::Ended:
        return;
      case TState::Marker:
        // Anything up to the next 0xFF is junk that libjpeg passes over (with a warning).
        if (*P++ == 0xFF) FState = TState::MarkerCode;
        break;
      case TState::MarkerCode: {
        const unsigned char C = *P++;
        if (C == 0xFF) break;  // fill byte
        if (C == 0x00)
          FState = TState::Marker;
        else
          OnMarker(C);
        break;
      }
      case TState::Length1:
        FLeft = std::size_t(*P++) << 8;
        FState = TState::Length2;
        break;
      case TState::Length2:
        FLeft |= *P++;
        if (FLeft < 2) {
          FState = TState::Ended;  // libjpeg rejects it
          break;
        }
        FLeft -= 2;
        FState = TState::Segment;
        if (FLeft == 0) OnSegmentEnd();
        break;
      case TState::Segment: {
        const std::size_t Skip = std::min<std::size_t>(FLeft, std::size_t(End - P));
        P += Skip;
        FLeft -= Skip;
        if (FLeft == 0) OnSegmentEnd();
        break;
      }
      case TState::Entropy: {
        const void* FF = std::memchr(P, 0xFF, std::size_t(End - P));
        if (!FF) return;
        P = static_cast<const unsigned char*>(FF) + 1;
        FState = TState::EntropyFF;
        break;
      }
      case TState::EntropyFF: {
        const unsigned char C = *P++;
        // A stuffed zero or a restart marker belongs to the scan; 0xFF is a fill byte.
        if (C == 0x00 || (C >= 0xD0 && C <= 0xD7))
          FState = TState::Entropy;
        else if (C != 0xFF)
          OnMarker(C);
        break;
      }
    }
  }
}

void TJPEGImage::LoadFromFile(const std::string& Path, const std::atomic<bool>* Stop) {
  struct stat St;
  if (::stat(Path.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) throw EJPEG("no such file: " + Path);
  const TCFile File(std::fopen(Path.c_str(), "rbe"));
  if (!File) throw EJPEG("cannot open " + Path);
  TJpegScanCounter Counter;
  if (!CountFileScans(File.Get(), Stop, Counter)) throw EJPEG("cannot read " + Path);
  if (Counter.Scans() > MaxJpegScans) throw EJPEG(TooManyScans(Counter.Scans()) + ": " + Path);
  TDecodeJob Job{};
  Job.Stop = Stop;
  const bool Ok = Decode(&Job, File.Get(), nullptr, 0);
  if (!Ok) throw EJPEG(std::string(Job.Err.Message) + ": " + Path);
  FPixels = Glib::wrap(g_bytes_new_take(Job.Pixels, gsize(Job.Width) * gsize(Job.Height) * 3));
  FWidth = Job.Width;
  FHeight = Job.Height;
}

void TJPEGImage::LoadFromBytes(const void* Data, std::size_t Size) {
  TDecodeJob Job{};
  static const unsigned char Nothing = 0;
  const auto* Bytes = Data ? static_cast<const unsigned char*>(Data) : &Nothing;
  TJpegScanCounter Counter;
  if (Data) Counter.Feed(Bytes, Size);
  if (Counter.Scans() > MaxJpegScans) throw EJPEG(TooManyScans(Counter.Scans()));
  if (!Decode(&Job, nullptr, Bytes, Data ? static_cast<unsigned long>(Size) : 0))
    throw EJPEG(Job.Err.Message);
  FPixels = Glib::wrap(g_bytes_new_take(Job.Pixels, gsize(Job.Width) * gsize(Job.Height) * 3));
  FWidth = Job.Width;
  FHeight = Job.Height;
}

void TJPEGImage::LoadFromBytes(const Glib::RefPtr<const Glib::Bytes>& Data) {
  if (!Data) throw EJPEG("no JPEG data");
  gsize Size = 0;
  const void* Bytes = Data->get_data(Size);
  LoadFromBytes(Bytes, Size);
}

const std::uint8_t* TJPEGImage::Pixels() const {
  if (!FPixels) return nullptr;
  gsize Size = 0;
  return static_cast<const std::uint8_t*>(FPixels->get_data(Size));
}

GdkPixbuf* TJPEGImage::NewPixbuf() const {
  if (!FPixels) return nullptr;
  return gdk_pixbuf_new_from_bytes(FPixels->gobj(), GDK_COLORSPACE_RGB, FALSE, 8, FWidth, FHeight,
                                   RowStride());
}
