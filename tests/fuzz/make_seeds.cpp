// Writes the seeds that are not plain text: session files, pictures, and the inputs of the
// targets that read their data through FuzzedDataProvider. Usage: make_seeds <corpus folder>;
// the results are small and committed under tests/fuzz/corpus/.
#include <lz4.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

// After <cstdio>: the header uses FILE and size_t.
#include <jpeglib.h>

namespace {

// main sets this before it calls the seed functions. Write builds each path as Root/Harness/Name,
// so the order matters.
std::string Root;

// Puts one seed in its target's folder and replaces a file of the same name, so a rerun refreshes
// the corpus. Binary mode and the explicit length keep NUL bytes and line ends as they are.
void Write(const std::string& Harness, const std::string& Name, const std::string& Bytes) {
  const std::string Folder = Root + "/" + Harness;
  // The result is ignored because the folder is already there from a target's second seed on; a
  // folder that could not be made shows when the file fails to open. Only the last level is
  // created, so Root must exist.
  mkdir(Folder.c_str(), 0755);
  std::ofstream Out(Folder + "/" + Name, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!Out) {
    std::fprintf(stderr, "cannot write %s/%s\n", Folder.c_str(), Name.c_str());
    std::exit(1);
  }
}

// ---- session files

std::string MozLz4(const std::string& Text, uint32_t Declared) {
  // LZ4_compressBound is the worst case, so compression has room even for text that does not
  // shrink. Empty text still gives a block of one token byte.
  std::string Block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(Text.size()))), '\0');
  const int N = LZ4_compress_default(Text.data(), Block.data(), static_cast<int>(Text.size()),
                                     static_cast<int>(Block.size()));
  Block.resize(static_cast<size_t>(N));
  // The length is needed because the eighth byte of the magic is a NUL, which a string made from
  // the bare literal would drop.
  std::string R("mozLz40\0", 8);
  // Low byte first on any machine: a declared size of 0x7FFFFFFF is written as FF FF FF 7F.
  for (int I = 0; I < 4; ++I) R += static_cast<char>((Declared >> (8 * I)) & 0xFF);
  return R + Block;
}

std::string MozLz4(const std::string& Text) {
  return MozLz4(Text, static_cast<uint32_t>(Text.size()));
}

const std::string kSession =
    R"({"version":["sessionrestore",1],"windows":[{"tabs":[)"
    R"({"entries":[{"url":"http://a.example/1","title":"t"},{"url":"http://a.example/2"}],"index":1},)"
    R"({"entries":[{"url":"https://b.example/x?y=1#z"}]},)"
    R"({"entries":[{"url":"about:blank"}],"index":5},)"
    R"({"entries":[{"title":"no url"}],"index":1}],"selected":1},)"
    R"({"tabs":[{"entries":[{"url":"http://c.example/\u56fe"}],"index":-1}]}],)"
    R"("_closedWindows":[{"tabs":[{"entries":[{"url":"http://closed.example/"}]}]}]})";

void SessionSeeds() {
  // Raw files (first byte even).
  const std::string Raw(1, '\0');
  Write("mozlz4", "session", Raw + MozLz4(kSession));
  Write("mozlz4", "empty_text", Raw + MozLz4(""));
  // Seven bytes are replaced and the rest, from the NUL on, is kept, so only the magic is wrong.
  Write("mozlz4", "bad_magic", Raw + "mozLz41" + MozLz4(kSession).substr(7));
  // Here and in the next seed the block is intact and only the size field disagrees with it.
  Write("mozlz4", "declared_too_large", Raw + MozLz4(kSession, 0x7FFFFFFF));
  Write("mozlz4", "declared_too_small", Raw + MozLz4(kSession, 10));
  // 40 bytes are the 12 of the header and the first 28 of the block.
  Write("mozlz4", "truncated_block", Raw + MozLz4(kSession).substr(0, 40));
  Write("mozlz4", "header_only", Raw + std::string("mozLz40\0\0\0\0\0", 12));
  // Texts packed by the target (first byte odd, second the change of the declared size).
  Write("mozlz4", "packed_session", std::string("\x01\x00", 2) + kSession);
  // 0x10 declares 16 bytes more than the text has; the target still expects the whole text back.
  Write("mozlz4", "packed_room_to_spare", std::string("\x01\x10", 2) + kSession);
  // The target reads 0xFF as a signed -1, so the declared size is one byte short and the file must
  // be refused.
  Write("mozlz4", "packed_short_by_one", std::string("\x01\xFF", 2) + kSession);
}

// ---- pictures

struct TJpegSpec {
  const char* Name;
  // Components must fit Space (1 for gray, 3 for RGB, 4 for CMYK), since it also sets the length
  // of a pixel row.
  int Width, Height, Components;
  J_COLOR_SPACE Space;
  bool Progressive;
  int Restart;  // restart interval in rows, 0 for none
  int Quality;
};

std::string Jpeg(const TJpegSpec& S) {
  jpeg_compress_struct Info;
  jpeg_error_mgr Err;
  // The standard handler exits the process on a fatal error, so the calls below need no checks. It
  // must be in place before the compressor is created.
  Info.err = jpeg_std_error(&Err);
  jpeg_create_compress(&Info);
  unsigned char* Buf = nullptr;
  unsigned long Len = 0;
  // With a null Buf the library allocates the output itself and grows it as needed. Buf and Len
  // are final only after jpeg_finish_compress.
  jpeg_mem_dest(&Info, &Buf, &Len);
  Info.image_width = static_cast<JDIMENSION>(S.Width);
  Info.image_height = static_cast<JDIMENSION>(S.Height);
  Info.input_components = S.Components;
  Info.in_color_space = S.Space;
  // Picks its settings from in_color_space and resets quality and scan script, so the input fields
  // come before it and the adjustments after it.
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, S.Quality, TRUE);
  if (S.Progressive) jpeg_simple_progression(&Info);
  Info.restart_in_rows = S.Restart;
  jpeg_start_compress(&Info, TRUE);
  std::vector<unsigned char> Row(static_cast<size_t>(S.Width * S.Components));
  for (int Y = 0; Y < S.Height; ++Y) {
    // A repeatable pattern that wraps at 256: byte 7 of row 1 is 259 + 11 = 270, stored as 14.
    for (size_t X = 0; X < Row.size(); ++X)
      Row[X] = static_cast<unsigned char>((X * 37 + Y * 11) & 0xFF);
    JSAMPROW R = Row.data();
    jpeg_write_scanlines(&Info, &R, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  std::string Out(reinterpret_cast<char*>(Buf), Len);
  // The library leaves the buffer to the caller; it may go only after the copy into Out.
  std::free(Buf);
  return Out;
}

void PictureSeeds() {
  const TJpegSpec Specs[] = {
      {"rgb_8x8", 8, 8, 3, JCS_RGB, false, 0, 75},
      {"rgb_17x13_odd", 17, 13, 3, JCS_RGB, false, 0, 50},
      {"gray_4x4", 4, 4, 1, JCS_GRAYSCALE, false, 0, 90},
      {"progressive_16x8", 16, 8, 3, JCS_RGB, true, 0, 75},
      {"cmyk_4x4", 4, 4, 4, JCS_CMYK, false, 0, 75},
      {"restarts_16x16", 16, 16, 3, JCS_RGB, false, 1, 60},
  };
  for (const TJpegSpec& S : Specs) Write("jpeg", S.Name, Jpeg(S));
  const std::string Whole = Jpeg(Specs[0]);
  Write("jpeg", "truncated", Whole.substr(0, Whole.size() / 2));
}

// ---- inputs read through FuzzedDataProvider: strings from the front (a backslash followed by
// another character ends one, two backslashes stand for one), numbers from the back.

class TProviderInput {
 public:
  // Appends S in the provider's escaped form. The closing mark is a backslash and the letter n,
  // not a line feed; without it the next string would run on into this one.
  void String(const std::string& S) {
    for (char C : S) {
      FFront += C;
      if (C == '\\') FFront += '\\';
    }
    FFront += "\\n";
  }
  // A number in [Min, Max] for a range below 256: one byte.
  void Number(int Value, int Min) { FBack.push_back(static_cast<char>(Value - Min)); }
  // The provider takes numbers from the last byte backwards, so they are reversed here: the first
  // Number call ends up as the very last byte. Calls can therefore follow the order in which the
  // target reads.
  std::string Bytes() const { return FFront + std::string(FBack.rbegin(), FBack.rend()); }

 private:
  std::string FFront, FBack;
};

// A path that cannot be read gives an empty string, and the report seeds then carry an empty
// template.
std::string ReadTemplate(const char* Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The calls mirror the reads of the report target: template, kind, list present, count, entries.
// The template must stay under the 4000 characters the target takes, or its tail would be read as
// the next string.
void ReportSeeds(const std::string& Template) {
  const std::vector<std::string> Urls = {"http://a.example/1.gif",
                                         "https://b.example/p q.png",
                                         "x.gif onerror=alert(1)",
                                         "\"><script>alert(1)</script>",
                                         "",
                                         "http://c.example/a&b'c.jpg",
                                         "http://d.example/\t\r\n.ico"};
  for (int Kind = 0; Kind < 3; ++Kind) {
    TProviderInput In;
    In.String(Template);
    In.Number(Kind, 0);
    In.Number(1, 0);  // a list
    In.Number(static_cast<int>(Urls.size()), 0);
    for (const std::string& U : Urls) In.String(U);
    if (Kind == 0) {
      // Only kind 0 reads a second list. With 7 pictures and 5 texts the target expects min(7, 5)
      // = 5 cells.
      In.Number(1, 0);
      In.Number(5, 0);  // fewer alternative texts than pictures
      for (int I = 0; I < 5; ++I) In.String(I == 2 ? "<b>alt</b>" : "alt " + std::to_string(I));
    }
    Write("report_pages", "kind" + std::to_string(Kind), In.Bytes());
    TProviderInput Empty;
    Empty.String(Template);
    Empty.Number(Kind, 0);
    Empty.Number(1, 0);
    // A count of zero is a list without entries, which gets its own cell; a zero one call earlier
    // would mean no list.
    Empty.Number(0, 0);
    Write("report_pages", "empty_kind" + std::to_string(Kind), Empty.Bytes());
  }
}

// The no-repeat cases of the unit tests as steps: add the first form, query the second.
void ResourceListSeeds() {
  const std::pair<std::string, std::string> Cases[] = {
      {"http://a.example/x.gif", "HTTP://A.EXAMPLE/X.GIF"},
      {"  http://a.example/x.gif\t", "http://a.example/x.gif"},
      {"http://a.example/\xC3\x84.gif", "http://a.example/\xC3\xA4.gif"},
      {"http://a.example/x.gif\x01", "\x1Fhttp://a.example/x.gif"},
      {"", " "},
  };
  TProviderInput In;
  int Sizes[3] = {0, 0, 0};
  int Step = 0;
  for (const auto& [Added, Queried] : Cases) {
    // The five cases go to lists 0, 1, 2, 0 and 1; the query names the same list as its add.
    const int Kind = Step++ % 3;
    In.Number(Kind, 0);
    In.Number(0, -1);  // index, unused
    In.Number(0, 0);   // add
    In.Number(1, 0);   // a text of its own
    In.String(Added);
    ++Sizes[Kind];
    In.Number(Kind, 0);
    In.Number(0, -1);
    In.Number(5, 0);  // query
    In.Number(1, 0);
    In.String(Queried);
  }
  Write("resource_list", "no_repeat_cases", In.Bytes());
  // Put, delete and clear in between.
  TProviderInput Ops;
  for (const char* S : {"http://a/1.gif", "http://a/2.gif", "http://a/3.gif"}) {
    Ops.Number(0, 0);
    Ops.Number(0, -1);
    Ops.Number(0, 0);
    Ops.Number(1, 0);
    Ops.String(S);
  }
  // Put at index 1: the byte is 1 - (-1) = 2, and the target counts 2 up from -1.
  Ops.Number(0, 0), Ops.Number(1, -1), Ops.Number(1, 0), Ops.Number(1, 0),
      Ops.String("HTTP://A/9.GIF");
  // Deletes index 0. A delete reads no text, so nothing follows the operation number; the replaced
  // entry moves to the front.
  Ops.Number(0, 0), Ops.Number(0, -1), Ops.Number(2, 0);
  Ops.Number(0, 0), Ops.Number(0, -1), Ops.Number(5, 0), Ops.Number(1, 0),
      Ops.String("http://a/9.gif");
  // SetText reads its string directly, without the flag that chooses between a new text and a
  // variant, so one number fewer is written.
  Ops.Number(0, 0), Ops.Number(0, -1), Ops.Number(4, 0), Ops.String("x.gif\r\ny.gif\rz.gif\n");
  Ops.Number(0, 0), Ops.Number(0, -1), Ops.Number(3, 0);
  Write("resource_list", "put_delete_clear", Ops.Bytes());
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 3) {
    std::fprintf(stderr, "usage: make_seeds <corpus folder> <report template>\n");
    return 2;
  }
  Root = Argv[1];
  // Write creates one level only, so the corpus folder has to be there first.
  mkdir(Root.c_str(), 0755);
  SessionSeeds();
  PictureSeeds();
  ReportSeeds(ReadTemplate(Argv[2]));
  ResourceListSeeds();
  return 0;
}
