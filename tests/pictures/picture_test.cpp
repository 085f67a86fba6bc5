// The picture loaders against real files in a temporary folder: JPEGs through libjpeg in every
// colour layout, the GdkPixbuf routes, broken and hostile files, and the about picture.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/picture.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "PictureAnswer.h"
#include "PictureDecoder.h"
#include "PictureFiles.h"
#include "PictureLoaders.h"
#include "TJPEGImage.h"

using namespace qeltest;

namespace {

// Largest absolute difference per colour channel, out of 255, that still counts as the expected
// colour. Lossy JPEG steps and colour conversion shift flat areas a little, so comparisons against
// the pattern use it, while comparisons of two copies of the same pixels are exact.
constexpr int Tolerance = 12;

class PictureTest : public testing::Test {
 protected:
  // Sets up gtkmm's type wrapping so that Glib::wrap and the Gdk classes work. It does not open a
  // display, so most of these tests can run without one.
  static void SetUpTestSuite() { Gtk::init_gtkmm_internals(); }
  // GoogleTest builds a new fixture object for each test and each parameter, so names such as
  // "picture.jpg" can be used again without meeting another test's files.
  TTempDir Dir;
};

// Expects three bytes a pixel and rows that start RowStride() bytes apart: pixel (2, 1) lies at
// RowStride() + 6. Coordinates are not checked, so callers must stay inside the picture. The casts
// make the offset arithmetic std::size_t from its first multiplication.
TRgb JpegPixel(const TJPEGImage& Image, int X, int Y) {
  const std::uint8_t* P = Image.Pixels() + std::size_t(Y) * Image.RowStride() + std::size_t(X) * 3;
  return {P[0], P[1], P[2]};
}

// The step between pixels comes from the picture itself, so the same function reads RGB and RGBA.
// Pixel (2, 1) with four channels lies at the row stride + 8, and its alpha byte is left out of
// the result.
TRgb PixbufPixel(const Glib::RefPtr<Gdk::Pixbuf>& Picture, int X, int Y) {
  const guint8* P = Picture->get_pixels() + std::size_t(Y) * Picture->get_rowstride() +
                    std::size_t(X) * Picture->get_n_channels();
  return {P[0], P[1], P[2]};
}

// Uses non-fatal checks, so one bad channel does not hide the others, and Where tells which point
// failed.
void ExpectNear(const TRgb& Got, const TRgb& Want, const std::string& Where) {
  EXPECT_NEAR(Got.R, Want.R, Tolerance) << Where;
  EXPECT_NEAR(Got.G, Want.G, Tolerance) << Where;
  EXPECT_NEAR(Got.B, Want.B, Tolerance) << Where;
}

// Every quadrant centre of a decoded quadrant pattern has its quadrant's colour.
void ExpectQuadrants(const std::function<TRgb(int, int)>& Pixel, int W, int H, bool Grey) {
  // Only the centres are sampled, since the quadrant borders may be blurred by chroma subsampling.
  for (int I = 0; I < 4; ++I) {
    int X = 0, Y = 0;
    QuadrantCentre(I, W, H, X, Y);
    // The expected colour is worked out from the same W and H that the picture was encoded with;
    // passing other sizes would move the quadrant borders and compare the wrong colours.
    TRgb Want = QuadrantColour(X, Y, W, H);
    if (Grey) {
      // Rebuilds the quadrant index from the position: the right half adds 1 and the lower half
      // adds 2. At 70 by 45 the halves begin at X 35 and Y 22, so a point in the bottom right
      // gives 1 + 2 = 3.
      const int G = QuadrantGrey((X >= W / 2 ? 1 : 0) + (Y >= H / 2 ? 2 : 0));
      Want = {G, G, G};
    }
    ExpectNear(Pixel(X, Y), Want, "at (" + std::to_string(X) + ", " + std::to_string(Y) + ")");
  }
}

// --- JPEG decoding: every layout at full size with its colours ---

struct TJpegCase {
  const char* Name;
  TJpegSpec Spec;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TJpegCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const TJpegCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// Takes the temporary folder from PictureTest and adds GetParam(), which a TEST_P needs.
class JpegDecodeTest : public PictureTest, public testing::WithParamInterface<TJpegCase> {};

TEST_P(JpegDecodeTest, DecodesAtFullSizeWithItsColours) {
  const TJpegSpec& Spec = GetParam().Spec;
  const std::string Data = EncodeJpeg(Spec);
  const std::string Path = Dir.Write("picture.jpg", Data);

  TJPEGImage Image;
  // A fatal check, because the code below reads pixels that exist only after a successful load.
  ASSERT_NO_THROW(Image.LoadFromFile(Path));
  ASSERT_FALSE(Image.Empty());
  EXPECT_EQ(Image.Width(), Spec.Width);
  EXPECT_EQ(Image.Height(), Spec.Height);
  const bool Grey = Spec.Layout == TJpegLayout::Grayscale;
  // The lambda hides where pixels come from, so one checker serves both TJPEGImage and GdkPixbuf
  // pictures.
  ExpectQuadrants([&](int X, int Y) { return JpegPixel(Image, X, Y); }, Spec.Width, Spec.Height,
                  Grey);

  // The same bytes from memory give the same pixels.
  TJPEGImage FromBytes;
  ASSERT_NO_THROW(FromBytes.LoadFromBytes(Data.data(), Data.size()));
  // The sizes must match before the memcmp below: its length comes from Image alone, and a smaller
  // FromBytes would be read past its end.
  ASSERT_EQ(FromBytes.Width(), Image.Width());
  ASSERT_EQ(FromBytes.Height(), Image.Height());
  EXPECT_EQ(0, std::memcmp(FromBytes.Pixels(), Image.Pixels(),
                           std::size_t(Image.RowStride()) * Image.Height()));
}

// Shorthand for the cases below; Quality and Scans keep their defaults. The default 70 by 45 is no
// multiple of the 8 by 8 JPEG block (70 = 8 * 8 + 6, 45 = 5 * 8 + 5), so the last blocks of rows
// and columns are only partly used.
TJpegSpec Spec(TJpegLayout Layout, bool Progressive = false, bool Arithmetic = false, int W = 70,
               int H = 45) {
  TJpegSpec S;
  S.Layout = Layout;
  S.Progressive = Progressive;
  S.Arithmetic = Arithmetic;
  S.Width = W;
  S.Height = H;
  return S;
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores. OnePixel has a single pixel in a block, and WideStrip's 17 rows are two
// full blocks and one row more, which leaves a nearly empty last block row.
INSTANTIATE_TEST_SUITE_P(
    Layouts, JpegDecodeTest,
    testing::Values(TJpegCase{"Baseline", Spec(TJpegLayout::YCbCr)},
                    TJpegCase{"Progressive", Spec(TJpegLayout::YCbCr, true)},
                    TJpegCase{"Arithmetic", Spec(TJpegLayout::YCbCr, false, true)},
                    TJpegCase{"ProgressiveArithmetic", Spec(TJpegLayout::YCbCr, true, true)},
                    TJpegCase{"StoredRgb", Spec(TJpegLayout::StoredRgb)},
                    TJpegCase{"Grayscale", Spec(TJpegLayout::Grayscale)},
                    TJpegCase{"GrayscaleProgressive", Spec(TJpegLayout::Grayscale, true)},
                    TJpegCase{"CmykAdobeInverted", Spec(TJpegLayout::CmykAdobe)},
                    TJpegCase{"YcckAdobeInverted", Spec(TJpegLayout::YcckAdobe)},
                    TJpegCase{"CmykPlain", Spec(TJpegLayout::CmykPlain)},
                    TJpegCase{"OnePixel", Spec(TJpegLayout::YCbCr, false, false, 1, 1)},
                    TJpegCase{"WideStrip", Spec(TJpegLayout::YCbCr, true, false, 333, 17)}),
    [](const testing::TestParamInfo<TJpegCase>& I) { return std::string(I.param.Name); });

TEST_F(PictureTest, JpegOfAnotherEncoderDecodes) {
  GdkPixbuf* Source = QuadrantPixbuf(64, 40);
  const std::string Data = SavePixbuf(Source, "jpeg");
  // The saved bytes are a copy of their own, so the source can be released before they are
  // checked.
  g_object_unref(Source);
  // SavePixbuf reports failure by an empty string; stopping here keeps a saver failure from
  // looking like a decoder failure.
  ASSERT_FALSE(Data.empty());

  const auto Picture = LoadJpegPicture(Dir.Write("saved.jpg", Data));
  ASSERT_TRUE(Picture);
  EXPECT_EQ(Picture->get_width(), 64);
  EXPECT_EQ(Picture->get_height(), 40);
  EXPECT_FALSE(Picture->get_has_alpha());
  ExpectQuadrants([&](int X, int Y) { return PixbufPixel(Picture, X, Y); }, 64, 40, false);
}

// The pixbuf and the texture that the picture controls show carry the decoded pixels unchanged.
TEST_F(PictureTest, PixbufAndTextureShowTheDecodedPixels) {
  TJPEGImage Image;
  // Both temporaries live until the end of the full statement, so the pointer stays valid during
  // the load. The size comes from a second encoding, which relies on the encoder giving the same
  // bytes for the same spec.
  Image.LoadFromBytes(EncodeJpeg(Spec(TJpegLayout::YCbCr)).data(),
                      EncodeJpeg(Spec(TJpegLayout::YCbCr)).size());
  // Glib::wrap takes over the reference that NewPixbuf returns, so no unref follows.
  const auto Picture = Glib::wrap(Image.NewPixbuf());
  ASSERT_TRUE(Picture);
  EXPECT_EQ(Picture->get_width(), 70);
  EXPECT_EQ(Picture->get_height(), 45);
  EXPECT_EQ(Picture->get_n_channels(), 3);
  // First, middle and last row and column: 44 and 69 are the last valid indices of a 45 by 70
  // grid. A wrong row stride shows most clearly away from row 0.
  for (int Y : {0, 22, 44})
    for (int X : {0, 35, 69}) {
      const TRgb A = PixbufPixel(Picture, X, Y), B = JpegPixel(Image, X, Y);
      // Exact equality, because both sides hold the result of the same decode with no lossy step
      // between them.
      EXPECT_EQ(A.R, B.R);
      EXPECT_EQ(A.G, B.G);
      EXPECT_EQ(A.B, B.B);
    }

  const auto Texture = Image.ToTexture();
  ASSERT_TRUE(Texture);
  EXPECT_EQ(Texture->get_width(), 70);
  EXPECT_EQ(Texture->get_height(), 45);
  std::vector<guint32> Argb(70 * 45);
  // GDK writes 32-bit ARGB values in the machine's byte order, so the buffer is made of guint32
  // and read by shifts instead of by byte position. The last argument is the row stride in bytes,
  // 70 * 4 = 280.
  gdk_texture_download(Texture->gobj(), reinterpret_cast<guchar*>(Argb.data()), 70 * 4);
  for (int I = 0; I < 4; ++I) {
    int X = 0, Y = 0;
    QuadrantCentre(I, 70, 45, X, Y);
    const guint32 P = Argb[std::size_t(Y) * 70 + X];
    // Takes the channels from the bits: 0xFFFF0000 gives red 255, green 0, blue 0. The format is
    // premultiplied, but at alpha 255, checked below, that leaves the colours unchanged.
    const TRgb Shown{int((P >> 16) & 0xFF), int((P >> 8) & 0xFF), int(P & 0xFF)};
    ExpectNear(Shown, QuadrantColour(X, Y, 70, 45), "texture quadrant " + std::to_string(I));
    EXPECT_EQ(P >> 24, 0xFFu);
  }
}

// A default-constructed image answers each query with zero, null or an empty pointer instead of
// throwing, so callers may ask before a load.
TEST_F(PictureTest, EmptyImageGivesNoPicture) {
  TJPEGImage Image;
  EXPECT_TRUE(Image.Empty());
  EXPECT_EQ(Image.Width(), 0);
  EXPECT_EQ(Image.Pixels(), nullptr);
  EXPECT_EQ(Image.NewPixbuf(), nullptr);
  EXPECT_FALSE(Image.ToTexture());
}

// --- JPEG failures: exceptions, never a crash or an exit ---

struct TBadJpeg {
  const char* Name;
  // A plain function pointer, to which lambdas without captures convert. The bytes are thus made
  // while the test runs, not while the cases are being registered.
  std::string (*Make)();
};

// Head counts towards Size: a head of 4 bytes and a Size of 4096 give 4092 random bytes. The
// standard fixes the sequence of mt19937, so a seed gives the same file on every run. A Head
// longer than Size comes back unchanged.
std::string RandomBytes(std::size_t Size, unsigned Seed, const std::string& Head = "") {
  std::mt19937 Gen(Seed);
  std::string S = Head;
  while (S.size() < Size) S += char(Gen() & 0xFF);
  return S;
}

// A Keep beyond the end returns the whole string, as substr limits the length itself.
std::string Truncated(const std::string& Data, std::size_t Keep) {
  return Data.substr(0, Keep);
}

// Encodes anew on each call. Cases that cut at a share of the size call it twice and rely on both
// results being equally long.
std::string BigJpeg(bool Progressive) {
  TJpegSpec S = Spec(TJpegLayout::YCbCr, Progressive, false, 240, 160);
  S.Quality = 90;
  return EncodeJpeg(S);
}

void PrintTo(const TBadJpeg& C, std::ostream* Os) {
  *Os << C.Name;
}

class BadJpegTest : public PictureTest, public testing::WithParamInterface<TBadJpeg> {};

TEST_P(BadJpegTest, FailsWithAnException) {
  const std::string Data = GetParam().Make();
  const std::string Path = Dir.Write("broken.jpg", Data);
  TJPEGImage Image;
  // Both loads run on the same object, so the second also shows that a failed load leaves it
  // usable for another attempt.
  EXPECT_THROW(Image.LoadFromFile(Path), EJPEG);
  // For the Empty case this is a valid pointer with size 0; the null pointer is tried in
  // MissingFileAndFolderFail.
  EXPECT_THROW(Image.LoadFromBytes(Data.data(), Data.size()), EJPEG);
  EXPECT_TRUE(Image.Empty());
  // The picture-level loader reports the same file with its own exception type, the one its
  // callers catch.
  EXPECT_THROW(LoadJpegPicture(Path), EInvalidGraphic);
}

// The cuts move through the file: after the two-byte start marker, inside the header, halfway, and
// just before the two-byte end marker. libjpeg itself treats a premature end of data as a warning
// and fills in the rest, so these cases demand that the loader turn that into an exception.
INSTANTIATE_TEST_SUITE_P(
    Files, BadJpegTest,
    testing::Values(
        TBadJpeg{"Empty", [] { return std::string(); }},
        TBadJpeg{"HtmlPage",
                 [] {
                   return std::string(
                       "<!DOCTYPE html>\r\n<html><head><title>404 Not Found</title></head>"
                       "<body><h1>Not Found</h1></body></html>\r\n");
                 }},
        TBadJpeg{"RandomBytes", [] { return RandomBytes(4096, 7); }},
        TBadJpeg{"StartMarkerThenRandomBytes",
                 [] { return RandomBytes(4096, 11, std::string("\xFF\xD8\xFF\xE0", 4)); }},
        TBadJpeg{"Gif", [] { return RedPixelGif(); }},
        TBadJpeg{"StartMarkerOnly", [] { return Truncated(BigJpeg(false), 2); }},
        TBadJpeg{"CutInHeader", [] { return Truncated(BigJpeg(false), 40); }},
        TBadJpeg{"CutInData", [] { return Truncated(BigJpeg(false), BigJpeg(false).size() / 2); }},
        TBadJpeg{"CutBeforeEndMarker",
                 [] { return Truncated(BigJpeg(false), BigJpeg(false).size() - 2); }},
        TBadJpeg{"ProgressiveCutInData",
                 [] { return Truncated(BigJpeg(true), BigJpeg(true).size() / 2); }},
        TBadJpeg{"DataOverwritten",
                 [] {
                   // A named copy is needed, as size and contents must belong to one string.
                   // Replacing as many bytes as Noise holds keeps the file length, so this case is
                   // about damaged data and not about a missing end.
                   std::string J = BigJpeg(false);
                   const std::string Noise = RandomBytes(400, 3);
                   J.replace(J.size() / 2, Noise.size(), Noise);
                   return J;
                 }}),
    [](const testing::TestParamInfo<TBadJpeg>& I) { return std::string(I.param.Name); });

TEST_F(PictureTest, MissingFileAndFolderFail) {
  TJPEGImage Image;
  EXPECT_THROW(Image.LoadFromFile(Dir.Path() + "/absent.jpg"), EJPEG);
  // On Linux a folder can be opened for reading and fails only when read, so a check of the open
  // call alone would not catch this.
  EXPECT_THROW(Image.LoadFromFile(Dir.Path()), EJPEG);
  // Null with size 0 must be turned down with an exception before the pointer is used.
  EXPECT_THROW(Image.LoadFromBytes(nullptr, 0), EJPEG);
  EXPECT_THROW(Image.LoadFromResource("/org/example/QELZarnik/pictures/absent.jpg"), EJPEG);
  EXPECT_TRUE(Image.Empty());
}

// A load replaces the picture only when it succeeds: after the exception the old size and pixels
// are still there.
TEST_F(PictureTest, FailedLoadKeepsThePicture) {
  TJPEGImage Image;
  const std::string Good = EncodeJpeg(Spec(TJpegLayout::YCbCr));
  Image.LoadFromBytes(Good.data(), Good.size());
  const TRgb Before = JpegPixel(Image, 10, 10);
  const std::string Bad = Truncated(Good, Good.size() / 2);
  EXPECT_THROW(Image.LoadFromBytes(Bad.data(), Bad.size()), EJPEG);
  EXPECT_EQ(Image.Width(), 70);
  EXPECT_EQ(Image.Height(), 45);
  EXPECT_EQ(JpegPixel(Image, 10, 10).R, Before.R);
}

// A small file that declares a huge picture is refused before its pixels are allocated.
struct TDeclaredSize {
  int Width, Height;
  // Whether the message must speak of the size. False does not mean that the file loads: it passes
  // the size check and then fails because its data covers only 16 by 16 pixels.
  bool TooLarge;
};

void PrintTo(const TDeclaredSize& C, std::ostream* Os) {
  *Os << C.Width << " by " << C.Height;
}

class DeclaredSizeTest : public PictureTest, public testing::WithParamInterface<TDeclaredSize> {};

TEST_P(DeclaredSizeTest, HugeSizesAreRefused) {
  // Only the frame header is changed afterwards, so the file stays tiny while it claims the size
  // of the case.
  std::string Data = EncodeJpeg(Spec(TJpegLayout::YCbCr, false, false, 16, 16));
  SetJpegDimensions(Data, GetParam().Width, GetParam().Height);
  TJPEGImage Image;
  try {
    Image.LoadFromFile(Dir.Write("huge.jpg", Data));
    // FAIL returns from the test and throws nothing, so the handler below sees only what the
    // loader threw. An exception of another type, such as std::bad_alloc, is not caught here and
    // fails the test.
    FAIL() << "a 16 by 16 file decoded as a larger picture";
  } catch (const EJPEG& E) {
    // Compares two booleans, so the wording is checked both ways: it must be there for a refused
    // size and must be absent when the data ran out.
    EXPECT_EQ(std::string(E.what()).find("too large") != std::string::npos, GetParam().TooLarge)
        << E.what();
  }
}

// 65000 * 65000 is 4,225,000,000 pixels, beyond a signed 32-bit integer, and 12000 * 9000 is
// 108,000,000; both are refused. 65500 * 1526 = 99,953,000 and 10000 * 10000 = 100,000,000 must
// still pass the size check.
INSTANTIATE_TEST_SUITE_P(Sizes, DeclaredSizeTest,
                         testing::Values(TDeclaredSize{65000, 65000, true},
                                         TDeclaredSize{12000, 9000, true},
                                         TDeclaredSize{65500, 1526, false},  // just under the limit
                                         TDeclaredSize{10000, 10000, false}),
                         [](const testing::TestParamInfo<TDeclaredSize>& I) {
                           return std::to_string(I.param.Width) + "x" +
                                  std::to_string(I.param.Height);
                         });

// --- Progressive pictures of many scans ---

std::string Saved(const char* Type, int W, int H);

// Progressive stays false here, since a Scans value above 0 asks for a progressive picture by
// itself. Scans must lie between 2 and 704.
std::string JpegOfScans(int Scans, int Width = 64, int Height = 48) {
  TJpegSpec S = Spec(TJpegLayout::Grayscale, false, false, Width, Height);
  S.Scans = Scans;
  return EncodeJpeg(S);
}

// Feeds the data in pieces to one counter, which has to carry its state from call to call. Ten
// bytes with a Piece of 7 arrive as 7 and then 3. Piece must be above 0, or the loop would never
// advance.
int CountScans(const std::string& Data, std::size_t Piece) {
  TJpegScanCounter Counter;
  for (std::size_t At = 0; At < Data.size(); At += Piece)
    Counter.Feed(reinterpret_cast<const unsigned char*>(Data.data()) + At,
                 std::min(Piece, Data.size() - At));
  return Counter.Scans();
}

class JpegScansTest : public PictureTest, public testing::WithParamInterface<int> {};

// Up to MaxJpegScans scans decode; beyond, the picture is refused before its decoding starts.
TEST_P(JpegScansTest, PicturesOfMoreThanAHundredScansAreRefused) {
  const int Scans = GetParam();
  const std::string Data = JpegOfScans(Scans);
  // Counted alike in one piece and byte by byte.
  EXPECT_EQ(CountScans(Data, Data.size()), Scans);
  // With single bytes each two-byte marker is split over two calls, so the counter must remember a
  // marker's first byte.
  EXPECT_EQ(CountScans(Data, 1), Scans);
  const std::string Path = Dir.Write("scans.jpg", Data);
  TJPEGImage FromFile, FromBytes;
  // Uses the loader's own constant, so the expectation follows if the limit is changed; only the
  // test's name speaks of a hundred.
  if (Scans <= MaxJpegScans) {
    ASSERT_NO_THROW(FromFile.LoadFromFile(Path));
    ASSERT_NO_THROW(FromBytes.LoadFromBytes(Data.data(), Data.size()));
    EXPECT_EQ(FromFile.Width(), 64);
    ExpectQuadrants([&](int X, int Y) { return JpegPixel(FromFile, X, Y); }, 64, 48, true);
    return;
  }
  // The two ways in have separate reading code to go through, and both must refuse for the scans
  // and leave their image empty.
  for (TJPEGImage* Image : {&FromFile, &FromBytes}) {
    try {
      if (Image == &FromFile)
        Image->LoadFromFile(Path);
      else
        Image->LoadFromBytes(Data.data(), Data.size());
      ADD_FAILURE() << "decoded";
    } catch (const EJPEG& E) {
      EXPECT_NE(std::string(E.what()).find("scans"), std::string::npos) << E.what();
    }
    EXPECT_TRUE(Image->Empty());
  }
  EXPECT_THROW(LoadJpegPicture(Path), EInvalidGraphic);
}

// 100 and 101 lie on the two sides of the hundred in the test's name; 704 is the largest count
// that the encoder helper takes.
INSTANTIATE_TEST_SUITE_P(Scans, JpegScansTest, testing::Values(2, 10, 64, 100, 101, 128, 704),
                         [](const testing::TestParamInfo<int>& I) {
                           return std::to_string(I.param);
                         });

// Scan markers inside a segment (a thumbnail in an APP1 block) and a second picture after the
// end marker are not scans of the picture.
TEST_F(PictureTest, OnlyTheScansOfThePictureItselfCount) {
  const std::string Many = JpegOfScans(704);
  std::string Segment = "\xFF\xE1";
  // Leaves out the start marker of the inner picture and stays below the 65533 bytes that one
  // segment can carry.
  const std::string Payload = Many.substr(2, 60000);
  // A segment's length is big-endian and counts its own two bytes: a payload of 60000 gives 60002,
  // or 0xEA62, written as 0xEA and then 0x62. A wrong length would make a reader look for the next
  // marker inside the payload.
  Segment += char((Payload.size() + 2) >> 8);
  Segment += char((Payload.size() + 2) & 0xFF);
  Segment += Payload;
  const std::string One = EncodeJpeg(Spec(TJpegLayout::YCbCr));
  // The order matters: start marker, the extra segment, the rest of the one-scan picture with its
  // end marker, and then a whole second picture.
  const std::string Data = One.substr(0, 2) + Segment + One.substr(2) + Many;
  // Pieces of 7 bytes do not line up with the segment, so skipping it must also work across many
  // calls.
  EXPECT_EQ(CountScans(Data, 7), 1);
  TJPEGImage Image;
  ASSERT_NO_THROW(Image.LoadFromBytes(Data.data(), Data.size()));
  EXPECT_EQ(Image.Width(), 70);
  ASSERT_NO_THROW(Image.LoadFromFile(Dir.Write("thumb.jpg", Data)));
  EXPECT_EQ(Image.Height(), 45);
}

TEST_F(PictureTest, ARaisedStopEndsEveryRoute) {
  // Raised before any load begins, so each route must notice it without another thread. The
  // loaders get its address, so it has to outlive the calls.
  const std::atomic<bool> Stop{true};
  TJPEGImage Image;
  // The file itself is a valid picture of few scans, so the exception comes from the flag and not
  // from the data.
  EXPECT_THROW(Image.LoadFromFile(Dir.Write("a.jpg", JpegOfScans(10)), &Stop), EJPEG);
  EXPECT_TRUE(Image.Empty());
  EXPECT_THROW(DecodePicture(TPictureRoute::Jpeg, Dir.Write("b.jpg", BigJpeg(true)), &Stop),
               EInvalidGraphic);
  EXPECT_THROW(DecodePicture(TPictureRoute::Bitmap, Dir.Write("c.bmp", Saved("bmp", 8, 8)), &Stop),
               EInvalidGraphic);
  EXPECT_THROW(DecodePicture(TPictureRoute::Graphic, Dir.Write("d.png", Saved("png", 8, 8)), &Stop),
               EInvalidGraphic);
  const std::atomic<bool> Go{false};
  // Uses the d.png that the refused call above had written: its argument was evaluated before the
  // decode threw. A flag that is present but not raised must not change the result.
  GdkPixbuf* Picture = DecodePicture(TPictureRoute::Graphic, Dir.Path() + "/d.png", &Go);
  ASSERT_NE(Picture, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(Picture), 8);
  g_object_unref(Picture);
}

// --- The bitmap and general routes ---

enum class TRoute { Bitmap, Graphic };

struct TGoodPicture {
  const char* Name;
  TRoute Route;
  std::string (*Make)();
  int Width, Height;
};

// Returns an empty string when GdkPixbuf has no saver for Type, which LoadsAtFullSize checks
// before it loads.
std::string Saved(const char* Type, int W, int H) {
  GdkPixbuf* Source = QuadrantPixbuf(W, H);
  std::string Data = SavePixbuf(Source, Type);
  g_object_unref(Source);
  return Data;
}

// Covers the two GdkPixbuf routes only; JPEG pictures through libjpeg have their own tests above.
Glib::RefPtr<Gdk::Pixbuf> Load(TRoute Route, const std::string& Path) {
  return Route == TRoute::Bitmap ? LoadBitmapPicture(Path) : LoadGraphicPicture(Path);
}

void PrintTo(const TGoodPicture& C, std::ostream* Os) {
  *Os << C.Name;
}

class GoodPictureTest : public PictureTest, public testing::WithParamInterface<TGoodPicture> {};

TEST_P(GoodPictureTest, LoadsAtFullSize) {
  const std::string Data = GetParam().Make();
  ASSERT_FALSE(Data.empty()) << "the saver made nothing";
  // The name has no extension, so the loader has to recognise the format from the contents.
  const auto Picture = Load(GetParam().Route, Dir.Write("picture", Data));
  ASSERT_TRUE(Picture);
  const int W = GetParam().Width, H = GetParam().Height;
  EXPECT_EQ(Picture->get_width(), W);
  EXPECT_EQ(Picture->get_height(), H);
  // Width 1 stands for the GIF, which holds a red pixel and not the quadrant pattern. Another case
  // of width 1 would be compared with red too.
  if (W == 1)
    ExpectNear(PixbufPixel(Picture, 0, 0), {255, 0, 0}, "the red pixel");
  else
    ExpectQuadrants([&](int X, int Y) { return PixbufPixel(Picture, X, Y); }, W, H, false);
}

// A width of 61 makes the 24-bit BMP rows 183 bytes long, padded to 184 in the file, so a reader
// that ignores the padding would shift each row.
INSTANTIATE_TEST_SUITE_P(
    Formats, GoodPictureTest,
    testing::Values(
        TGoodPicture{"BitmapBmp", TRoute::Bitmap, [] { return Saved("bmp", 61, 37); }, 61, 37},
        TGoodPicture{"GraphicBmp", TRoute::Graphic, [] { return Saved("bmp", 61, 37); }, 61, 37},
        TGoodPicture{"GraphicPng", TRoute::Graphic, [] { return Saved("png", 300, 200); }, 300,
                     200},
        TGoodPicture{"GraphicJpeg", TRoute::Graphic, [] { return Saved("jpeg", 64, 48); }, 64, 48},
        TGoodPicture{"GraphicGif", TRoute::Graphic, [] { return RedPixelGif(); }, 1, 1},
        TGoodPicture{"GraphicIco", TRoute::Graphic, [] { return Saved("ico", 32, 32); }, 32, 32},
        TGoodPicture{"GraphicTiff", TRoute::Graphic, [] { return Saved("tiff", 40, 30); }, 40, 30}),
    [](const testing::TestParamInfo<TGoodPicture>& I) { return std::string(I.param.Name); });

struct TBadPicture {
  const char* Name;
  TRoute Route;
  std::string (*Make)();
  // Checked only when true. Cases with false accept any message, as long as the type is
  // EInvalidGraphic.
  bool TooLarge;
};

void PrintTo(const TBadPicture& C, std::ostream* Os) {
  *Os << C.Name;
}

class BadPictureTest : public PictureTest, public testing::WithParamInterface<TBadPicture> {};

TEST_P(BadPictureTest, FailsWithAnException) {
  const std::string Path = Dir.Write("file", GetParam().Make());
  try {
    Load(GetParam().Route, Path);
    FAIL() << "loaded";
  } catch (const EInvalidGraphic& E) {
    if (GetParam().TooLarge) {
      EXPECT_NE(std::string(E.what()).find("too large"), std::string::npos) << E.what();
    }
  }
}

std::string StyleSheet() {
  return "body { background: url(\"back.gif\"); color: #333; }\r\n";
}
std::string Html() {
  return "<html><body><img src=\"a.png\"></body></html>";
}
std::string Flash() {
  return RandomBytes(2048, 5, "FWS\x09");
}

// Some bitmap cases are good PNG and JPEG files: that route must refuse them although the general
// one takes such formats. Cutting a PNG to 20 bytes leaves its signature, the chunk head and the
// width, but no height. The huge cases declare 30000 * 30000 = 900,000,000 pixels as BMP,
// 120,000,000 as PNG and 25,000,000 as SVG, so the SVG falls under a lower bound than the
// 100,000,000 pixels that a JPEG may declare.
INSTANTIATE_TEST_SUITE_P(
    Files, BadPictureTest,
    testing::Values(
        TBadPicture{"BitmapEmpty", TRoute::Bitmap, [] { return std::string(); }, false},
        TBadPicture{"BitmapPng", TRoute::Bitmap, [] { return Saved("png", 20, 20); }, false},
        TBadPicture{"BitmapJpeg", TRoute::Bitmap, [] { return Saved("jpeg", 20, 20); }, false},
        TBadPicture{"BitmapHtml", TRoute::Bitmap, Html, false},
        TBadPicture{"BitmapRandom", TRoute::Bitmap, [] { return RandomBytes(3000, 1, "BM"); },
                    false},
        TBadPicture{"BitmapCutInHeader", TRoute::Bitmap,
                    [] { return Truncated(Saved("bmp", 100, 100), 30); }, false},
        TBadPicture{"BitmapHugeRle", TRoute::Bitmap, [] { return RleBmpBomb(30000, 30000); }, true},
        TBadPicture{"BitmapHugeLongRle", TRoute::Bitmap,
                    [] { return RleBmpBomb(30000, 30000, 20000); }, true},
        TBadPicture{"GraphicEmpty", TRoute::Graphic, [] { return std::string(); }, false},
        TBadPicture{"GraphicStyleSheet", TRoute::Graphic, StyleSheet, false},
        TBadPicture{"GraphicHtml", TRoute::Graphic, Html, false},
        TBadPicture{"GraphicFlash", TRoute::Graphic, Flash, false},
        TBadPicture{"GraphicRandom", TRoute::Graphic, [] { return RandomBytes(8192, 2); }, false},
        TBadPicture{"GraphicPngCutInHeader", TRoute::Graphic,
                    [] { return Truncated(Saved("png", 300, 200), 20); }, false},
        TBadPicture{"GraphicHugeRle", TRoute::Graphic, [] { return RleBmpBomb(30000, 30000); },
                    true},
        TBadPicture{"GraphicHugeLongRle", TRoute::Graphic,
                    [] { return RleBmpBomb(30000, 30000, 20000); }, true},
        TBadPicture{"GraphicHugePng", TRoute::Graphic, [] { return PngBomb(12000, 10000); }, true},
        // A few bytes that would have the loader draw 25 million pixels.
        TBadPicture{"GraphicHugeSvg", TRoute::Graphic, [] { return SvgOf(5000, 5000); }, true}),
    [](const testing::TestParamInfo<TBadPicture>& I) { return std::string(I.param.Name); });

TEST_F(PictureTest, AnSvgWithinTheBoundIsDrawnAtItsDeclaredSize) {
  // 4096 by 4096 is 16,777,216 pixels, the largest square tried here that must still be drawn.
  for (auto [W, H] : {std::pair{120, 80}, std::pair{4096, 4096}}) {
    const auto Picture = LoadGraphicPicture(Dir.Write("pic.svg", SvgOf(W, H)));
    ASSERT_TRUE(Picture);
    EXPECT_EQ(Picture->get_width(), W);
    EXPECT_EQ(Picture->get_height(), H);
    ExpectNear(PixbufPixel(Picture, W / 2, H / 2), {255, 0, 0}, "the middle");
  }
  // One column more makes 16,781,312 pixels, which must be refused.
  EXPECT_THROW(LoadGraphicPicture(Dir.Write("pic.svg", SvgOf(4097, 4096))), EInvalidGraphic);
}

TEST_F(PictureTest, LoadersRefuseMissingFilesAndFolders) {
  for (TRoute Route : {TRoute::Bitmap, TRoute::Graphic}) {
    EXPECT_THROW(Load(Route, Dir.Path() + "/absent.png"), EInvalidGraphic);
    EXPECT_THROW(Load(Route, Dir.Path()), EInvalidGraphic);
  }
}

// --- Decoding in helper processes ---

// Records the answers of a decoder and how long the main loop went without turning.
class DecoderTest : public PictureTest {
 protected:
  struct TAnswer {
    bool Picture;
    int Width, Height;
    bool OnMainThread;
  };
  void SetUp() override {
    // The timer runs on the main loop, so anything that blocks the loop delays the next tick and
    // shows up as a longer gap. Returning true keeps the timer alive.
    Beat = Glib::signal_timeout().connect(
        [this] {
          Mark();
          return true;
        },
        10);
    Mark();
  }
  // The timer's lambda holds this, so it must be disconnected before the fixture is destroyed.
  void TearDown() override { Beat.disconnect(); }
  void Mark() {
    const auto Now = std::chrono::steady_clock::now();
    // A zero LastBeat means that nothing has been marked yet, so the first call only stores its
    // time. Marks at 100, 110 and 400 ms leave a LongestGap of 290 ms.
    if (LastBeat.time_since_epoch().count() != 0) LongestGap = std::max(LongestGap, Now - LastBeat);
    LastBeat = Now;
  }
  TPictureDecoder::TDone Record() {
    // Main is the thread that calls Record(), so Record() must be called on the test's own thread.
    // The callback writes into the fixture, which therefore has to outlive each decoder that may
    // still answer. A null picture is recorded with size 0 by 0.
    return [this, Main = std::this_thread::get_id()](const Glib::RefPtr<Gdk::Pixbuf>& P) {
      Answers.push_back({static_cast<bool>(P), P ? P->get_width() : 0, P ? P->get_height() : 0,
                         std::this_thread::get_id() == Main});
    };
  }
  // Waits for the answer to the pending request.
  bool Answered(TPictureDecoder& Decoder) {
    // Tests only that nothing is pending, which is also true after Cancel() or before any Start().
    // Tests therefore look at Answers as well.
    return PumpUntil([&] { return !Decoder.Pending(); }, std::chrono::seconds(120));
  }
  long LongestGapMs() const {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(LongestGap).count());
  }

  sigc::connection Beat;
  std::chrono::steady_clock::time_point LastBeat{};
  std::chrono::steady_clock::duration LongestGap{};
  std::vector<TAnswer> Answers;
};

TEST_F(DecoderTest, EachRouteAnswersOnTheMainThreadOnce) {
  // One decoder serves all the cases, so a failed request must not spoil the one after it.
  TPictureDecoder Decoder;
  const struct {
    TPictureRoute Route;
    std::string Data;
    bool Picture;
    int Width, Height;
  } Cases[] = {
      {TPictureRoute::Jpeg, EncodeJpeg(Spec(TJpegLayout::YCbCr)), true, 70, 45},
      {TPictureRoute::Jpeg, RedPixelGif(), false, 0, 0},
      {TPictureRoute::Jpeg, JpegOfScans(704), false, 0, 0},
      {TPictureRoute::Bitmap, Saved("bmp", 21, 13), true, 21, 13},
      {TPictureRoute::Bitmap, Saved("png", 21, 13), false, 0, 0},
      {TPictureRoute::Graphic, Saved("png", 33, 21), true, 33, 21},
      {TPictureRoute::Graphic, SvgOf(40, 30), true, 40, 30},
      {TPictureRoute::Graphic, "p{}", false, 0, 0},
  };
  int N = 0;
  for (const auto& C : Cases) {
    // N is raised while the name is built, so below it equals the number of requests made so far,
    // and the messages count the cases from 1.
    Decoder.Start(C.Route, Dir.Write("file" + std::to_string(N++), C.Data), Record());
    // Even a file that fails at once must not be answered from inside Start().
    EXPECT_TRUE(Decoder.Pending());
    ASSERT_TRUE(Answered(Decoder));
    ASSERT_EQ(Answers.size(), std::size_t(N));
    EXPECT_EQ(Answers.back().Picture, C.Picture) << N;
    EXPECT_EQ(Answers.back().Width, C.Width) << N;
    EXPECT_EQ(Answers.back().Height, C.Height) << N;
    EXPECT_TRUE(Answers.back().OnMainThread) << N;
  }
  // Gives a second answer to the last request time to arrive before the total is checked.
  Settle(20);
  EXPECT_EQ(Answers.size(), std::size(Cases));
}

// A picture whose drawing takes minutes is given up at the time limit while the loop runs on;
// the next request is answered as usual.
TEST_F(DecoderTest, ADecodeBeyondTheTimeLimitIsGivenUpWithoutStoppingTheLoop) {
  TPictureDecoder Decoder;
  Decoder.TimeLimitMs = 1000;
  // Seven levels of ten uses each come to 10^7 = 10,000,000 drawings of a 1000 by 1000 rectangle,
  // from a file of less than 3000 bytes.
  const std::string Evil = Dir.Write("nested.svg", NestedUseSvg());
  ASSERT_LT(NestedUseSvg().size(), 3000u);
  const std::string Scans = Dir.Write("scans.jpg", JpegOfScans(704, 1000, 1000));
  const std::string Png = Dir.Write("ok.png", Saved("png", 33, 21));
  Settle(2);
  // Making the files above blocked the loop. This mark closes that gap, and only then is
  // LongestGap cleared, so the measurement covers the decodes alone.
  Mark();
  LongestGap = {};
  Decoder.Start(TPictureRoute::Graphic, Evil, Record());
  ASSERT_TRUE(Answered(Decoder));
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_FALSE(Answers[0].Picture);
  // A huge progressive JPEG of many scans fails without being decoded.
  Decoder.Start(TPictureRoute::Jpeg, Scans, Record());
  ASSERT_TRUE(Answered(Decoder));
  Decoder.Start(TPictureRoute::Graphic, Png, Record());
  ASSERT_TRUE(Answered(Decoder));
  ASSERT_EQ(Answers.size(), 3u);
  EXPECT_FALSE(Answers[1].Picture);
  EXPECT_TRUE(Answers[2].Picture);
  EXPECT_EQ(Answers[2].Width, 33);
  // Half of the 1000 ms time limit: waiting for the first decode on the main loop would leave a
  // gap of at least the whole limit.
  EXPECT_LT(LongestGapMs(), 500);
}

TEST_F(DecoderTest, OnlyTheLatestRequestIsAnswered) {
  TPictureDecoder Decoder;
  Decoder.TimeLimitMs = 300;
  const std::string Evil = Dir.Write("nested.svg", NestedUseSvg());
  const std::string Png = Dir.Write("ok.png", Saved("png", 33, 21));
  Decoder.Start(TPictureRoute::Graphic, Evil, Record());
  // Starts while the first request is still pending, so it takes that one's place, and the first
  // callback must never run.
  Decoder.Start(TPictureRoute::Graphic, Png, Record());
  ASSERT_TRUE(Answered(Decoder));
  // Past the first request's time limit, still the one answer.
  Settle(300);
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_EQ(Answers[0].Width, 33);

  // A cancelled request and one of a decoder that is gone are never answered.
  Decoder.Start(TPictureRoute::Graphic, Png, Record());
  // Pending() must turn false at once, without the loop running, and the callback is dropped.
  Decoder.Cancel();
  EXPECT_FALSE(Decoder.Pending());
  {
    // Leaves its scope with the request still pending. The recorder is still alive then, so a late
    // callback would show as an extra answer.
    TPictureDecoder Gone;
    Gone.Start(TPictureRoute::Graphic, Png, Record());
  }
  Settle(100);
  EXPECT_EQ(Answers.size(), 1u);
}

// Decodes given up at the time limit or superseded at once kill their helpers: any number of
// them leave no process behind, and the next request previews at once.
TEST_F(DecoderTest, AbandonedDecodesLeaveNoHelperAndTheNextIsAnswered) {
  TPictureDecoder Decoder;
  Decoder.TimeLimitMs = 300;
  const std::string Evil = Dir.Write("nested.svg", NestedUseSvg());
  // The six even rounds, 0 to 10, each wait for their empty answer. The odd ones are superseded by
  // the next Start(), the last of them by the PNG below, so 6 + 1 = 7 answers are expected.
  for (int I = 0; I < 12; ++I) {
    Decoder.Start(TPictureRoute::Graphic, Evil, Record());
    // Every other one runs into the time limit; the rest are superseded by the next.
    if (I % 2 == 0) {
      ASSERT_TRUE(Answered(Decoder));
    }
  }
  const std::string Png = Dir.Write("ok.png", Saved("png", 64, 64));
  Decoder.TimeLimitMs = 5000;
  const auto Begin = std::chrono::steady_clock::now();
  Decoder.Start(TPictureRoute::Graphic, Png, Record());
  ASSERT_TRUE(Answered(Decoder));
  const auto Took = std::chrono::steady_clock::now() - Begin;
  ASSERT_EQ(Answers.size(), 7u);
  // Written as I + 1 < size so that an empty list does not wrap around, as size() - 1 would.
  for (std::size_t I = 0; I + 1 < Answers.size(); ++I) EXPECT_FALSE(Answers[I].Picture) << I;
  EXPECT_TRUE(Answers.back().Picture);
  EXPECT_EQ(Answers.back().Width, 64);
  // Not a time test: the answer comes long before the time limit that a hostile one would use.
  EXPECT_LT(Took, std::chrono::milliseconds(Decoder.TimeLimitMs));
  // The list also holds helpers that have ended but are not yet reaped, so the check waits for it
  // to become empty instead of looking once.
  EXPECT_TRUE(PumpUntil([] { return DecodeHelperChildren().empty(); }, std::chrono::seconds(30)))
      << DecodeHelperChildren().size() << " helpers left";
}

// A helper ended by its address-space limit (the SVG loader aborts when an allocation fails),
// or killed from outside, answers no picture; the next request is answered as usual.
TEST_F(DecoderTest, AHelperThatDiesGivesNoPictureAndTheNextIsAnswered) {
  TPictureDecoder Decoder;
  // 128 << 20 is 134,217,728 bytes. It is set before the first Start(), and all three requests run
  // under it.
  Decoder.MemoryLimitBytes = std::uint64_t(128) << 20;
  Decoder.Start(TPictureRoute::Graphic, Dir.Write("many.svg", ManyElementsSvg(100000)), Record());
  ASSERT_TRUE(Answered(Decoder));
  Decoder.Start(TPictureRoute::Graphic, Dir.Write("nested.svg", NestedUseSvg()), Record());
  const std::vector<int> Helpers = DecodeHelperChildren();
  // Exactly one child shows that the first helper is already reaped and that Start() has created
  // the second before returning. The fatal check also keeps Helpers[0] from being read in an empty
  // list.
  ASSERT_EQ(Helpers.size(), 1u);
  ::kill(Helpers[0], SIGSEGV);
  ASSERT_TRUE(Answered(Decoder));
  // Still within the lowered limit.
  Decoder.Start(TPictureRoute::Graphic, Dir.Write("ok.png", Saved("png", 33, 21)), Record());
  ASSERT_TRUE(Answered(Decoder));
  ASSERT_EQ(Answers.size(), 3u);
  EXPECT_FALSE(Answers[0].Picture);
  EXPECT_FALSE(Answers[1].Picture);
  EXPECT_TRUE(Answers[2].Picture);
  EXPECT_EQ(Answers[2].Width, 33);
  EXPECT_TRUE(Answers[2].OnMainThread);
}

// The path goes to the helper as one argument: no shell reads it, a leading dash is no option.
TEST_F(DecoderTest, APathWithShellCharactersAndALeadingDashIsDecodedAsItIs) {
  // A shell would run both touch commands and split the name at the separators; the checks below
  // look for those traces.
  const std::string Name = "-x $(touch pwned) `touch pwned2`;|&.png";
  const std::string Path = Dir.Write(Name, Saved("png", 21, 13));
  TPictureDecoder Decoder;
  Decoder.Start(TPictureRoute::Graphic, Path, Record());
  ASSERT_TRUE(Answered(Decoder));
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_TRUE(Answers[0].Picture);
  EXPECT_EQ(Answers[0].Width, 21);
  EXPECT_EQ(Dir.Entries(), std::set<std::string>{Name});
  // The names are relative, so a touch that ran would have left its file in the working directory
  // and not in the temporary folder.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned2"));
}

// --- The helper's answer ---

int AnswerFile(const std::string& Bytes) {
  // Without MFD_ALLOW_SEALING a memfd accepts no seals later. The caller closes the descriptor,
  // which is returned with its offset behind the written bytes, so a reader cannot count on
  // starting at 0.
  const int Fd = ::memfd_create("answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  EXPECT_GE(Fd, 0);
  EXPECT_EQ(::write(Fd, Bytes.data(), Bytes.size()), ssize_t(Bytes.size()));
  return Fd;
}

// The head as the helper writes it: magic, kind, width, height, stride, channels, length.
std::string Head(std::uint32_t Kind, std::uint32_t W, std::uint32_t H, std::uint32_t Stride,
                 std::uint32_t Channels, std::uint32_t Length) {
  // The explicit length keeps the closing zero byte, which a plain C string would drop: the magic
  // is 7 characters and that zero.
  std::string Bytes("QELPIX1\0", 8);
  // Six 32-bit fields in the machine's own byte order, 24 bytes, make a head of 32 bytes with the
  // magic.
  for (std::uint32_t V : {Kind, W, H, Stride, Channels, Length})
    Bytes.append(reinterpret_cast<const char*>(&V), sizeof V);
  return Bytes;
}

TEST_F(PictureTest, AnswersReadBackAsWrittenWithoutCopyingThePixels) {
  for (bool Alpha : {false, true}) {
    GdkPixbuf* Source = QuadrantPixbuf(61, 37);
    // With alpha this is a new object with a fourth channel, otherwise just another name for
    // Source. That is why it is released below only when the two differ.
    GdkPixbuf* Written = Alpha ? gdk_pixbuf_add_alpha(Source, FALSE, 0, 0, 0) : Source;
    const int Fd = ::memfd_create("answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_TRUE(WritePictureAnswer(Fd, Written));
    std::string Reason;
    // The descriptor is closed right after this, before any pixel is looked at, so the returned
    // picture must not need it to stay open.
    const auto Picture = Glib::wrap(ReadPictureAnswer(Fd, Reason));
    ::close(Fd);
    ASSERT_TRUE(Picture) << Reason;
    EXPECT_EQ(Picture->get_width(), 61);
    EXPECT_EQ(Picture->get_height(), 37);
    EXPECT_EQ(Picture->get_has_alpha(), Alpha);
    ExpectQuadrants([&](int X, int Y) { return PixbufPixel(Picture, X, Y); }, 61, 37, false);
    if (Written != Source) g_object_unref(Written);
    g_object_unref(Source);
  }
  // The same channel carries failures: the text comes back in Reason, word for word, with a null
  // picture.
  const int Fd = ::memfd_create("answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  ASSERT_TRUE(WriteFailureAnswer(Fd, "picture not readable: no loader"));
  std::string Reason;
  EXPECT_EQ(ReadPictureAnswer(Fd, Reason), nullptr);
  EXPECT_EQ(Reason, "picture not readable: no loader");
  ::close(Fd);
}

struct TForgedAnswer {
  const char* Name;
  std::string Bytes;
};

void PrintTo(const TForgedAnswer& C, std::ostream* Os) {
  *Os << C.Name;
}

class ForgedAnswerTest : public PictureTest, public testing::WithParamInterface<TForgedAnswer> {};

// Nothing the helper writes is trusted: a forged or cut answer gives no picture, and never a
// picture that reads past the file.
TEST_P(ForgedAnswerTest, GivesNoPicture) {
  const int Fd = AnswerFile(GetParam().Bytes);
  std::string Reason;
  GdkPixbuf* Picture = ReadPictureAnswer(Fd, Reason);
  EXPECT_EQ(Picture, nullptr);
  // Only reached when the check above has failed; it keeps that failure from adding a leak.
  if (Picture) g_object_unref(Picture);
  EXPECT_FALSE(Reason.empty());
  ::close(Fd);
}

std::string Pixels(std::size_t Size) {
  return std::string(Size, '\x7f');
}

// Head(1, 2, 2, 6, 3, 12) is the well-formed base: two rows of 2 * 3 = 6 bytes make 12. Most cases
// change one thing. In StrideBelowARow a row needs 4 * 3 = 12 bytes but the stride is 6.
// BeyondThePixelBound declares 100,100,000 pixels. RowsOverflowingTheLength has 0x40000000 rows of
// 4 bytes, which is 2^32 and wraps to 0 in 32-bit arithmetic. FailureCutShort announces 40 bytes
// of text and holds 3.
INSTANTIATE_TEST_SUITE_P(
    Table, ForgedAnswerTest,
    testing::Values(TForgedAnswer{"Empty", ""},
                    TForgedAnswer{"CutHead", Head(1, 2, 2, 6, 3, 12).substr(0, 20)},
                    TForgedAnswer{"WrongMagic",
                                  "QELPIX2" + Head(1, 2, 2, 6, 3, 12).substr(7) + Pixels(12)},
                    TForgedAnswer{"UnknownKind", Head(7, 2, 2, 6, 3, 12) + Pixels(12)},
                    TForgedAnswer{"NoWidth", Head(1, 0, 2, 6, 3, 6) + Pixels(6)},
                    TForgedAnswer{"NoHeight", Head(1, 2, 0, 6, 3, 0)},
                    TForgedAnswer{"PixelsCutShort", Head(1, 2, 2, 6, 3, 12) + Pixels(11)},
                    TForgedAnswer{"LengthBelowTheLayout", Head(1, 2, 2, 6, 3, 11) + Pixels(11)},
                    TForgedAnswer{"StrideBelowARow", Head(1, 4, 2, 6, 3, 18) + Pixels(18)},
                    TForgedAnswer{"TwoChannels", Head(1, 2, 2, 4, 2, 8) + Pixels(8)},
                    TForgedAnswer{"BeyondThePixelBound",
                                  Head(1, 100000, 1001, 300000, 3, 300000) + Pixels(300000)},
                    TForgedAnswer{"RowsOverflowingTheLength",
                                  Head(1, 1, 0x40000000u, 4, 3, 0xFFFFFFFFu) + Pixels(64)},
                    TForgedAnswer{"FailureCutShort", Head(2, 0, 0, 0, 0, 40) + "cut"}),
    [](const testing::TestParamInfo<TForgedAnswer>& I) { return std::string(I.param.Name); });

// --- The about picture ---

TEST_F(PictureTest, AboutPictureDecodesFromTheBundle) {
  TJPEGImage About;
  ASSERT_NO_THROW(About = LoadAboutPicture());
  EXPECT_EQ(About.Width(), 358);
  EXPECT_EQ(About.Height(), 218);
  // The lower right, where the window lays its close button, is the plain light ground.
  for (int Y : {190, 205, 216})
    for (int X : {245, 280, 330, 355}) {
      // Twelve points, reaching close to the last row 217 and the last column 357. The checks are
      // lower bounds, so lossy decoding may vary the light ground a little.
      const TRgb P = JpegPixel(About, X, Y);
      EXPECT_GE(P.R, 235) << X << "," << Y;
      EXPECT_GE(P.G, 240) << X << "," << Y;
      EXPECT_GE(P.B, 240) << X << "," << Y;
    }
  TJPEGImage Again;
  ASSERT_NO_THROW(Again.LoadFromResource(AboutPictureResource));
  EXPECT_EQ(Again.Width(), 358);
  EXPECT_EQ(Again.Height(), 218);
}

// A picture control given the decoded picture asks for its full size (the preview scrolls it).
TEST_F(PictureTest, PictureControlShowsItAtFullSize) {
#ifdef __SANITIZE_ADDRESS__
  // GTEST_SKIP returns from the test, so nothing below it runs under AddressSanitizer.
  GTEST_SKIP() << "a display's fonts and drivers keep allocations that the leak check reports";
#endif
  if (!EnsureGtk()) GTEST_SKIP() << "no display";
  Gtk::Picture Control;
  // A Gtk::Picture that may shrink has a minimum size near zero; without this line the checks of
  // Min would not see the picture's size.
  Control.set_can_shrink(false);
  Control.set_paintable(LoadAboutPicture().ToTexture());
  int Min = 0, Natural = 0, Ignored = 0;
  // The -1 means that the other dimension is not constrained. The two baseline results are not
  // needed and share one variable.
  Control.measure(Gtk::Orientation::HORIZONTAL, -1, Min, Natural, Ignored, Ignored);
  EXPECT_EQ(Min, 358);
  EXPECT_EQ(Natural, 358);
  Control.measure(Gtk::Orientation::VERTICAL, -1, Min, Natural, Ignored, Ignored);
  EXPECT_EQ(Min, 218);
  EXPECT_EQ(Natural, 218);

  // Wider than the about picture and much wider than high, so the control must take the new
  // picture's size and keep nothing of the one before.
  const std::string Path =
      Dir.Write("wide.jpg", EncodeJpeg(Spec(TJpegLayout::YCbCr, false, false, 1500, 40)));
  Control.set_paintable(Gdk::Texture::create_for_pixbuf(LoadJpegPicture(Path)));
  Control.measure(Gtk::Orientation::HORIZONTAL, -1, Min, Natural, Ignored, Ignored);
  EXPECT_EQ(Min, 1500);
  EXPECT_EQ(Natural, 1500);
}

}  // namespace
