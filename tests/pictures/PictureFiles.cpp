/*
 * Builds small picture files in memory, mostly with a known colour in each quarter, so that a test
 * can decode one and check a few points. The quadrant functions share one split of the picture:
 * the encoders paint by it, and QuadrantCentre with QuadrantColour or QuadrantGrey gives the place
 * and value to expect. Other builders make files that are cheap to hold but costly to decode,
 * through many scans, nested references or huge declared sizes. DecodeHelperChildren stands apart:
 * it looks in /proc for helper processes started by this one.
 */
#include "PictureFiles.h"

#include <glib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace qeltest {

namespace {

// Indexed by QuadrantOf: 0 top left, 1 top right, 2 bottom left, 3 bottom right. Greys uses the
// same order.
const TRgb Quadrants[4] = {{220, 30, 40}, {30, 190, 70}, {40, 60, 210}, {250, 235, 120}};
const int Greys[4] = {30, 100, 170, 240};

// With an odd size the middle column or row belongs to the right or lower half: for Width 5 the
// right half starts at X = 2.
int QuadrantOf(int X, int Y, int Width, int Height) {
  return (X >= Width / 2 ? 1 : 0) + (Y >= Height / 2 ? 2 : 0);
}

// Ink values for an RGB colour: K takes the common part, C, M and Y the rest.
void RgbToCmyk(const TRgb& C, unsigned char Out[4]) {
  // For {220, 30, 40} K is 35, and the inks are C = 0, M = 190 * 255 / 220 = 220 and Y = 180 * 255
  // / 220 = 208.
  const int K = 255 - std::max({C.R, C.G, C.B});
  // Pure black gives K = 255, where the division would be by zero; the other inks are then 0.
  auto Ink = [K](int V) { return K == 255 ? 0 : (255 - V - K) * 255 / (255 - K); };
  Out[0] = static_cast<unsigned char>(Ink(C.R));
  Out[1] = static_cast<unsigned char>(Ink(C.G));
  Out[2] = static_cast<unsigned char>(Ink(C.B));
  Out[3] = static_cast<unsigned char>(K);
}

// Least significant byte first, as BMP wants it; PutBE32 is the opposite order for PNG.
void Put32(std::string& S, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) S += char((V >> (8 * I)) & 0xFF);
}
void Put16(std::string& S, std::uint16_t V) {
  S += char(V & 0xFF);
  S += char(V >> 8);
}
void PutBE32(std::string& S, std::uint32_t V) {
  for (int I = 3; I >= 0; --I) S += char((V >> (8 * I)) & 0xFF);
}

// The length counts Data alone, while the CRC covers type and data. Type must have at least four
// characters, since exactly four are read.
void PngChunk(std::string& Png, const char* Type, const std::string& Data) {
  PutBE32(Png, std::uint32_t(Data.size()));
  std::string Body = std::string(Type, 4) + Data;
  Png += Body;
  PutBE32(Png,
          std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Body.data()), uInt(Body.size()))));
}

}  // namespace

TRgb QuadrantColour(int X, int Y, int Width, int Height) {
  return Quadrants[QuadrantOf(X, Y, Width, Height)];
}

// Splits at Width / 2 and Height / 2 like QuadrantOf, so the point lies in the quadrant asked for.
// For Width 10 the columns are 2 and 7.
void QuadrantCentre(int Index, int Width, int Height, int& X, int& Y) {
  X = (Index % 2 == 0) ? Width / 4 : Width / 2 + (Width - Width / 2) / 2;
  Y = (Index / 2 == 0) ? Height / 4 : Height / 2 + (Height - Height / 2) / 2;
}

// Index must be 0 to 3; it is not checked.
int QuadrantGrey(int Index) {
  return Greys[Index];
}

// Sets up libjpeg in the order it needs: input format, defaults, then the changes to them, and at
// last the rows. Each row is painted from the quadrant table in the layout asked for.
std::string EncodeJpeg(const TJpegSpec& Spec) {
  jpeg_compress_struct Info;
  jpeg_error_mgr Err;
  Info.err = jpeg_std_error(&Err);
  jpeg_create_compress(&Info);
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  // Starting from a null buffer, libjpeg allocates the memory itself and grows it; the caller
  // frees it with free.
  jpeg_mem_dest(&Info, &Buffer, &Size);
  Info.image_width = JDIMENSION(Spec.Width);
  Info.image_height = JDIMENSION(Spec.Height);
  const bool Cmyk = Spec.Layout == TJpegLayout::CmykAdobe ||
                    Spec.Layout == TJpegLayout::YcckAdobe || Spec.Layout == TJpegLayout::CmykPlain;
  const bool Grey = Spec.Layout == TJpegLayout::Grayscale;
  Info.input_components = Grey ? 1 : Cmyk ? 4 : 3;
  Info.in_color_space = Grey ? JCS_GRAYSCALE : Cmyk ? JCS_CMYK : JCS_RGB;
  // Derives its settings from in_color_space, so that must be set first, and overwrites earlier
  // choices, so colour space, quality and scans come after it.
  jpeg_set_defaults(&Info);
  switch (Spec.Layout) {
    case TJpegLayout::StoredRgb:
      // Without this, RGB input would be stored as YCbCr, the default.
      jpeg_set_colorspace(&Info, JCS_RGB);
      break;
    case TJpegLayout::CmykAdobe:
      jpeg_set_colorspace(&Info, JCS_CMYK);
      break;
    case TJpegLayout::YcckAdobe:
      jpeg_set_colorspace(&Info, JCS_YCCK);
      break;
    case TJpegLayout::CmykPlain:
      jpeg_set_colorspace(&Info, JCS_CMYK);
      // Must follow jpeg_set_colorspace, which turns the Adobe marker on for CMYK.
      Info.write_Adobe_marker = FALSE;
      break;
    default:
      break;
  }
  jpeg_set_quality(&Info, Spec.Quality, TRUE);
  if (Spec.Progressive) jpeg_simple_progression(&Info);
  std::vector<jpeg_scan_info> Script;
  if (Spec.Scans > 0) {
    // The DC coefficients, then each AC coefficient in a band of its own, each sent at a
    // reduced precision and refined bit by bit (libjpeg allows ten refinements).
    if (!Grey || Spec.Scans < 2 || Spec.Scans > 64 * 11)
      throw std::invalid_argument("no scan script for that");
    // One scan of coefficients Ss to Se. Ah is the bit position already sent, 0 for a first scan,
    // and Al the one this scan brings it down to.
    auto Scan = [&Script](int Ss, int Se, int Ah, int Al) {
      jpeg_scan_info S{};
      S.comps_in_scan = 1;
      S.component_index[0] = 0;
      S.Ss = Ss;
      S.Se = Se;
      S.Ah = Ah;
      S.Al = Al;
      Script.push_back(S);
    };
    // One scan goes to DC and up to 63 to AC bands; what is left over becomes refinements. The
    // most is 64 bands with one first scan and ten refinements each, hence the limit of 64 * 11.
    const int Bands = std::min(63, Spec.Scans - 1);
    const int Extra = Spec.Scans - 1 - Bands;
    // Band 0 is DC; the refinements go to the first bands.
    for (int B = 0; B <= Bands; ++B) {
      // The bands cover 1 to 63 without gap or overlap: 4 bands give 1-15, 16-31, 32-47 and 48-63.
      const int Ss = B == 0 ? 0 : 1 + (B - 1) * 63 / Bands;
      const int Se = B == 0 ? 0 : B * 63 / Bands;
      // For 70 scans there are 64 bands and Extra is 6, so bands 0 to 5 get one refinement each.
      const int Refine = Extra / (Bands + 1) + (B < Extra % (Bands + 1) ? 1 : 0);
      // The first scan leaves out the lowest Refine bits, and each following scan adds one, down
      // to full precision.
      Scan(Ss, Se, 0, Refine);
      for (int R = Refine; R > 0; --R) Scan(Ss, Se, R, R - 1);
    }
    // libjpeg keeps this pointer, so it is taken after the last push_back, and Script must live
    // until compression is finished.
    Info.scan_info = Script.data();
    Info.num_scans = int(Script.size());
  }
  if (Spec.Arithmetic) Info.arith_code = TRUE;
  jpeg_start_compress(&Info, TRUE);

  std::vector<unsigned char> Row(std::size_t(Spec.Width) * Info.input_components);
  // Files with an Adobe marker hold CMYK inverted, 255 meaning no ink; the plain layout stores the
  // ink values as they are.
  const bool Inverted = Spec.Layout != TJpegLayout::CmykPlain;
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (Info.next_scanline < Info.image_height) {
    const int Y = int(Info.next_scanline);
    for (int X = 0; X < Spec.Width; ++X) {
      unsigned char* P = &Row[std::size_t(X) * Info.input_components];
      if (Grey) {
        P[0] = static_cast<unsigned char>(Greys[QuadrantOf(X, Y, Spec.Width, Spec.Height)]);
      } else if (Cmyk) {
        RgbToCmyk(QuadrantColour(X, Y, Spec.Width, Spec.Height), P);
        if (Inverted)
          for (int I = 0; I < 4; ++I) P[I] = static_cast<unsigned char>(255 - P[I]);
      } else {
        const TRgb C = QuadrantColour(X, Y, Spec.Width, Spec.Height);
        P[0] = static_cast<unsigned char>(C.R);
        P[1] = static_cast<unsigned char>(C.G);
        P[2] = static_cast<unsigned char>(C.B);
      }
    }
    JSAMPROW Rows[1] = {Row.data()};
    jpeg_write_scanlines(&Info, Rows, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  // Buffer and Size are final only after jpeg_finish_compress, so the copy is made here.
  std::string Out(reinterpret_cast<const char*>(Buffer), Size);
  std::free(Buffer);
  return Out;
}

std::string SvgOf(int Width, int Height) {
  const std::string W = std::to_string(Width), H = std::to_string(Height);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + W + "\" height=\"" + H +
         "\"><rect width=\"" + W + "\" height=\"" + H + "\" fill=\"red\"/></svg>";
}

// Each level refers Fanout times to the one below, so the text grows with Levels * Fanout but the
// drawing with Fanout to the power of Levels: 3 levels of 10 draw 1000 rectangles. With Levels 0
// the rectangle is used once.
std::string NestedUseSvg(int Width, int Height, int Levels, int Fanout) {
  const std::string W = std::to_string(Width), H = std::to_string(Height);
  std::string S =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
      W + "\" height=\"" + H + "\"><defs><rect id=\"a0\" width=\"" + W + "\" height=\"" + H +
      "\" fill-opacity=\"0.5\"/>";
  for (int L = 1; L <= Levels; ++L) {
    S += "<g id=\"a" + std::to_string(L) + "\">";
    for (int I = 0; I < Fanout; ++I) S += "<use xlink:href=\"#a" + std::to_string(L - 1) + "\"/>";
    S += "</g>";
  }
  return S + "</defs><use xlink:href=\"#a" + std::to_string(Levels) + "\"/></svg>";
}

// The flat counterpart of NestedUseSvg: the cost lies in the number of elements, without any
// references.
std::string ManyElementsSvg(int Count) {
  std::string S = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
  for (int I = 0; I < Count; ++I) S += "<rect width=\"1\" height=\"1\"/>";
  return S + "</svg>";
}

std::vector<int> DecodeHelperChildren() {
  std::vector<int> Found;
  const std::string Self = std::to_string(::getpid());
  std::error_code Error;
  // If /proc can't be opened, Error takes the failure, the loop has no rounds and the result is
  // empty.
  for (const auto& Entry : std::filesystem::directory_iterator("/proc", Error)) {
    const std::string Name = Entry.path().filename().string();
    // Only directories named by digits are processes.
    if (Name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream In(Entry.path() / "stat");
    // A process that ends meanwhile fails the read (ESRCH), which the stream buffer throws.
    std::string Stat;
    try {
      Stat.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;
    }
    // pid (comm) state ppid ...: the name is cut to 15 characters, and may hold blanks.
    const std::size_t Open = Stat.find('('), Close = Stat.rfind(')');
    if (Open == std::string::npos || Close == std::string::npos || Close < Open) continue;
    const std::string Comm = Stat.substr(Open + 1, Close - Open - 1);
    std::istringstream Rest(Stat.substr(Close + 1));
    std::string State, Parent;
    // State is read just to get to the parent's id, so a child that has ended but was not waited
    // for is counted too.
    Rest >> State >> Parent;
    if (Parent == Self && Comm == std::string("qelzarnik-decode").substr(0, 15))
      Found.push_back(std::stoi(Name));
  }
  return Found;
}

// Changes the declared size only; the compressed data stays as it was, so the two no longer agree.
// Throws when no matching frame header is found.
void SetJpegDimensions(std::string& Jpeg, int Width, int Height) {
  // Starts behind the two-byte start marker. The bound keeps the furthest write, at I + 8, inside
  // the string.
  for (std::size_t I = 2; I + 9 < Jpeg.size(); ++I) {
    const unsigned char M = static_cast<unsigned char>(Jpeg[I + 1]);
    if (static_cast<unsigned char>(Jpeg[I]) == 0xFF && (M == 0xC0 || M == 0xC1 || M == 0xC2)) {
      // After the marker come two bytes of length and one of precision, then height before width,
      // high byte first: 300 is written as 0x01 0x2C.
      Jpeg[I + 5] = char(Height >> 8);
      Jpeg[I + 6] = char(Height & 0xFF);
      Jpeg[I + 7] = char(Width >> 8);
      Jpeg[I + 8] = char(Width & 0xFF);
      return;
    }
  }
  throw std::runtime_error("no frame header");
}

// The caller owns the result and releases it with g_object_unref.
GdkPixbuf* QuadrantPixbuf(int Width, int Height) {
  GdkPixbuf* P = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, Width, Height);
  const int Stride = gdk_pixbuf_get_rowstride(P);
  guchar* Pixels = gdk_pixbuf_get_pixels(P);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const TRgb C = QuadrantColour(X, Y, Width, Height);
      // Rows may be padded, so the step between them is the stride and not Width * 3.
      guchar* Dest = Pixels + Y * Stride + X * 3;
      Dest[0] = guchar(C.R);
      Dest[1] = guchar(C.G);
      Dest[2] = guchar(C.B);
    }
  return P;
}

// Returns an empty string when the picture can't be saved as Type. Picture stays with the caller.
std::string SavePixbuf(GdkPixbuf* Picture, const char* Type) {
  gchar* Buffer = nullptr;
  gsize Size = 0;
  GError* Error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(Picture, &Buffer, &Size, Type, &Error, nullptr)) {
    g_clear_error(&Error);
    return {};
  }
  std::string Out(Buffer, Size);
  g_free(Buffer);
  return Out;
}

std::string RedPixelGif() {
  static const unsigned char Gif[] = {
      'G',  'I', 'F',  '8',  '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen, two-colour table
      0xFF, 0,   0,    0,    0,   0,                            // red, black
      0x2C, 0,   0,    0,    0,   1,   0, 1, 0, 0,              // image descriptor
      2,    2,   0x44, 0x01, 0,                                 // LZW: clear, 0, end
      0x3B};
  // The length comes from sizeof because the data contains zero bytes.
  return std::string(reinterpret_cast<const char*>(Gif), sizeof Gif);
}

// Declares Width by Height pixels but carries none, just EmptyLines line ends of two bytes each.
// The count is independent of Height, so it may go past the picture's last line.
std::string RleBmpBomb(int Width, int Height, int EmptyLines) {
  // File header, info header and 256 palette entries of four bytes: 1078. With 3 empty lines the
  // data is 8 bytes and the file 1086.
  const std::uint32_t Offset = 14 + 40 + 256 * 4;
  std::string Data;
  for (int I = 0; I < EmptyLines; ++I) Data += std::string("\x00\x00", 2);  // end of line
  Data += std::string("\x00\x01", 2);                                       // end of bitmap
  std::string Bmp = "BM";
  Put32(Bmp, Offset + std::uint32_t(Data.size()));
  Put32(Bmp, 0);
  Put32(Bmp, Offset);
  Put32(Bmp, 40);
  Put32(Bmp, std::uint32_t(Width));
  Put32(Bmp, std::uint32_t(Height));
  Put16(Bmp, 1);
  Put16(Bmp, 8);
  Put32(Bmp, 1);  // BI_RLE8
  Put32(Bmp, std::uint32_t(Data.size()));
  Put32(Bmp, 2835);
  Put32(Bmp, 2835);
  Put32(Bmp, 0);
  Put32(Bmp, 0);
  // A grey ramp: entry 2 becomes the bytes 2, 2, 2, 0.
  for (int I = 0; I < 256; ++I) Put32(Bmp, std::uint32_t(I * 0x010101));
  return Bmp + Data;
}

// A valid PNG with all pixels zero, which deflate shrinks to roughly a thousandth, so a small file
// unpacks to a very large picture.
std::string PngBomb(int Width, int Height) {
  std::string Png("\x89PNG\r\n\x1a\n", 8);
  std::string Header;
  PutBE32(Header, std::uint32_t(Width));
  PutBE32(Header, std::uint32_t(Height));
  Header +=
      std::string("\x01\x00\x00\x00\x00", 5);  // one bit grey, deflate, no filter, no interlace
  PngChunk(Png, "IHDR", Header);

  z_stream Z{};
  deflateInit(&Z, 9);
  // Eight pixels to a byte, rounded up: Width 10 needs 2 bytes, and 3 with the filter byte. The
  // same row is fed for each line, so the raw picture is never held in memory.
  const std::vector<unsigned char> Row(std::size_t(Width + 7) / 8 + 1,
                                       0);  // filter byte, then pixels
  std::string Compressed;
  std::vector<unsigned char> Out(1 << 16);
  // Runs once more than there are rows; the extra round has no input and just finishes the stream.
  for (int Y = 0; Y <= Height; ++Y) {
    const bool Last = Y == Height;
    Z.next_in = const_cast<Bytef*>(Row.data());
    Z.avail_in = Last ? 0 : uInt(Row.size());
    do {
      Z.next_out = Out.data();
      Z.avail_out = uInt(Out.size());
      deflate(&Z, Last ? Z_FINISH : Z_NO_FLUSH);
      Compressed.append(reinterpret_cast<const char*>(Out.data()), Out.size() - Z.avail_out);
    } while (Z.avail_out == 0);
  }
  deflateEnd(&Z);
  PngChunk(Png, "IDAT", Compressed);
  PngChunk(Png, "IEND", "");
  return Png;
}

}  // namespace qeltest
