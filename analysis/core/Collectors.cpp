#include "Collectors.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "DownloadNames.h"
#include "EncodingLabels.h"
#include "Guard.h"
#include "PageScanners.h"
#include "QelHttpTool.h"
#include "TextCharset.h"
#include "TextUtil.h"
#include "WebPageDoc.h"

size_t SheetScanLimit = 64u << 20;

const char* const kHtmlPictureExtensions[11] = {".gif",  ".png", ".jpg", ".jpeg", ".ico", ".bmp",
                                                ".tiff", ".psd", ".svg", ".emf",  ".wmf"};

namespace {

template <class TList>
TList& Need(const std::unique_ptr<TList>& List) {
  if (!List) throw std::logic_error("resource lists not created");
  return *List;
}

void Step(const TStepProc& StepIt) {
  if (StepIt) StepIt();
}

// A picture goes into both picture lists, the same text in each.
void FilePicture(const std::string& Url) {
  if (IsInResourceList(rkPicture, Url)) return;
  TResourceList& Pictures = Need(WebPageDoc.PictureList);
  TStringList& Alts = Need(WebPageDoc.PictureAltList);
  Pictures.Add(Url);
  Alts.Add(Url);
}

void FileFlash(const std::string& Url) {
  if (IsInResourceList(rkFlash, Url)) return;
  Need(WebPageDoc.FlashList).Add(Url);
}

// Refills CssList from the document: every occurrence kept, in document order.
void FillCssList(TCollectorHost& Host) {
  TStringList Found = FindUrlsInDocument(".css", Host);
  Need(WebPageDoc.CssList) = std::move(Found);
}

// The entry at Index of CssList as it stands now; throws when the list has become shorter.
std::string CssEntry(int Index) {
  return Need(WebPageDoc.CssList)[Index];
}

bool Contains(std::string_view S, std::string_view Part) {
  return S.find(Part) != std::string_view::npos;
}

// Downloads Url into the resource folder under its saved-file name (the folder created when
// missing); false when anything fails.
bool DownloadSheet(TCollectorHost& Host, const std::string& Url, std::string& FileName,
                   std::string& ContentType) {
  try {
    namespace fs = std::filesystem;
    const std::string Folder = Host.PicPathText();
    if (!MakeSavedFileName(Folder, Url, FileName)) return false;
    // A relative folder would depend on the working folder, an empty one would mean "/".
    if (Folder.empty() || Folder[0] != '/') return false;
    if (!fs::is_directory(Folder)) fs::create_directories(Folder);
    ContentType = Host.DownloadFile(Url, FileName);
    return true;
  } catch (const std::exception& E) {
    g_debug("%s: the style sheet is not saved: %s", Url.c_str(), E.what());
    return false;
  } catch (...) {
    g_debug("%s: the style sheet is not saved", Url.c_str());
    return false;
  }
}

// Appends the lines of Text (split at CR, LF or CR LF) to Lines.
void AddLines(TStringList& Lines, std::string_view Text) {
  size_t Start = 0;
  while (Start < Text.size()) {
    const size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string_view::npos) {
      Lines.Add(std::string(Text.substr(Start)));
      break;
    }
    Lines.Add(std::string(Text.substr(Start, End - Start)));
    Start = End + ((Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n') ? 2 : 1);
  }
}

// Pieces of a sheet end at a line break, so a line never straddles two; a single longer line
// makes its piece longer.
constexpr size_t kSheetPiece = 256 * 1024;

// Reads the first SheetScanLimit bytes of the sheet FileName piece by piece, decodes each to
// UTF-8 in the sheet's encoding and hands its lines to OnLines; so the scan holds one piece at a
// time, never the whole sheet. False when the file cannot be read (pieces handed over before stay
// handed over). Exceptions from OnLines pass on.
bool ReadSheetLines(const std::string& FileName, const std::string& ContentType,
                    const std::function<void(TStringList&)>& OnLines) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return false;
  std::unique_ptr<TTextDecoder> Decoder;  // none: the bytes as they are
  std::string Buffer;                     // decoded and not handed over yet
  std::string Block(std::min(kSheetPiece, SheetScanLimit), '\0');
  size_t Left = SheetScanLimit;
  bool First = true;
  while (Left > 0) {
    const size_t Want = std::min(Block.size(), Left);
    In.read(Block.data(), static_cast<std::streamsize>(Want));
    if (In.bad()) return false;
    const size_t Got = static_cast<size_t>(In.gcount());
    Left -= Got;
    const bool Last = Got < Want || Left == 0;
    std::string_view Raw(Block.data(), Got);
    if (First) {
      size_t Bom = 0;
      if (const TEncoding* Encoding = SheetEncoding(Raw, ContentType, Bom))
        Decoder = std::make_unique<TTextDecoder>(*Encoding);
      Raw.remove_prefix(Bom);
      First = false;
    }
    // Before this block the buffer held no break but perhaps a CR at its end.
    const size_t From = Buffer.empty() ? 0 : Buffer.size() - 1;
    if (Decoder)
      Buffer += Decoder->Decode(Raw, Last);
    else
      Buffer.append(Raw);
    size_t Cut = Buffer.size();
    if (!Last) {
      if (Buffer.empty()) continue;
      auto IsBreak = [](char C) { return C == '\r' || C == '\n'; };
      size_t End = Buffer.size();
      // A CR at the end may be the first half of a CR LF: it stays for the next piece.
      if (Buffer.back() == '\r') --End;
      while (End > From && !IsBreak(Buffer[End - 1])) --End;
      if (End == From || !IsBreak(Buffer[End - 1])) continue;
      Cut = End;
      if (Buffer[Cut - 1] == '\r' && Cut < Buffer.size() && Buffer[Cut] == '\n') ++Cut;
    }
    TStringList Lines;
    AddLines(Lines, std::string_view(Buffer).substr(0, Cut));
    Buffer.erase(0, Cut);
    OnLines(Lines);
    if (Last) break;
  }
  return true;
}

using TLineScanner = TStringList (*)(const std::string&, TStringList*);
using TFiler = void (*)(const std::string&);

// A sheet read and scanned on a worker thread while the calling thread turns its main loop; the
// finds come back in the order of the scan, in batches. The worker touches no resource list: the
// calling thread files the finds.
class TSheetScan {
 public:
  TSheetScan(std::string FileName, std::string ContentType, std::string Sheet, TLineScanner Scan)
      : FFileName(std::move(FileName)),
        FContentType(std::move(ContentType)),
        FSheet(std::move(Sheet)),
        FScan(Scan),
        FContext(g_main_context_ref_thread_default()) {}
  ~TSheetScan() {
    Stop();
    g_main_context_unref(FContext);
  }
  TSheetScan(const TSheetScan&) = delete;
  TSheetScan& operator=(const TSheetScan&) = delete;

  // Throws std::system_error when no thread can start.
  void Start() {
    FThread = std::thread([this] { Work(); });
  }

  // The next batch of finds; waits for one while the main loop runs. False once the scan is over
  // and every find has been handed over.
  bool Next(TStringList& Batch) {
    for (;;) {
      {
        std::lock_guard<std::mutex> L(FLock);
        if (!FBatches.empty()) {
          Batch = std::move(FBatches.front());
          FBatches.pop_front();
          FQueued -= static_cast<size_t>(Batch.Count());
          FRoom.notify_one();
          return true;
        }
        if (FDone) return false;
      }
      // The worker's wake-up ends this wait (or makes it return at once when it came before).
      g_main_context_iteration(FContext, TRUE);
    }
  }

  // Handles what is pending in the main loop, a bounded number of events.
  void Turn() {
    for (int I = 0; I < 64 && g_main_context_pending(FContext); ++I)
      g_main_context_iteration(FContext, FALSE);
  }

  // Ends the worker (it stops at its next piece) and joins it.
  void Stop() {
    {
      std::lock_guard<std::mutex> L(FLock);
      FStop = true;
      FRoom.notify_one();
    }
    if (FThread.joinable()) FThread.join();
  }

 private:
  struct TStopped {};
  // Finds the worker may keep ahead of the filing.
  static constexpr size_t kQueueLimit = 1u << 16;

  void Work() {
    try {
      const bool Read = ReadSheetLines(FFileName, FContentType, [this](TStringList& Lines) {
        TStringList Found = FScan(FSheet, &Lines);
        std::unique_lock<std::mutex> L(FLock);
        FRoom.wait(L, [this] { return FStop || FQueued < kQueueLimit; });
        if (FStop) throw TStopped{};
        if (Found.Count() == 0) return;
        FQueued += static_cast<size_t>(Found.Count());
        FBatches.push_back(std::move(Found));
        L.unlock();
        g_main_context_wakeup(FContext);
      });
      if (!Read) g_debug("%s: the saved style sheet cannot be read", FFileName.c_str());
    } catch (const TStopped&) {
    } catch (const std::exception& E) {
      g_warning("%s: the scan of the style sheet failed: %s", FFileName.c_str(), E.what());
    } catch (...) {
      g_warning("%s: the scan of the style sheet failed", FFileName.c_str());
    }
    {
      std::lock_guard<std::mutex> L(FLock);
      FDone = true;
    }
    g_main_context_wakeup(FContext);
  }

  const std::string FFileName, FContentType, FSheet;
  const TLineScanner FScan;
  GMainContext* const FContext;
  std::mutex FLock;
  std::condition_variable FRoom;
  std::deque<TStringList> FBatches;
  size_t FQueued = 0;  // finds in FBatches
  bool FDone = false;
  bool FStop = false;
  std::thread FThread;
};

// Files the finds of one downloaded sheet, in the order of the scan. The sheet is read and scanned
// on a worker; the filing runs here in slices of at most kFilingSlice, between which the main loop
// handles its events, so the window stays live whatever the sheet holds.
void FileSheet(TCollectorHost& Host, const std::string& Sheet, const std::string& FileName,
               const std::string& ContentType, TLineScanner Scan, TFiler File) {
  using TClock = std::chrono::steady_clock;
  static constexpr auto kFilingSlice = std::chrono::milliseconds(10);
  TSheetScan Worker(FileName, ContentType, Sheet, Scan);
  try {
    Worker.Start();
  } catch (const std::system_error& E) {
    g_warning("%s: no thread to scan the style sheet, scanned here: %s", FileName.c_str(),
              E.what());
    ReadSheetLines(FileName, ContentType, [&](TStringList& Lines) {
      const TStringList Found = Scan(Sheet, &Lines);
      for (const std::string& Url : Found) Guarded([&] { File(Url); });
    });
    return;
  }
  auto SliceEnd = TClock::now() + kFilingSlice;
  TStringList Batch;
  while (!Host.Ending() && Worker.Next(Batch)) {
    for (int I = 0; I < Batch.Count(); ++I) {
      Guarded([&] { File(Batch[I]); });
      if ((I & 255) == 255 && TClock::now() >= SliceEnd) {
        Worker.Turn();
        if (Host.Ending()) break;
        SliceEnd = TClock::now() + kFilingSlice;
      }
    }
    if (TClock::now() >= SliceEnd) {
      Worker.Turn();
      SliceEnd = TClock::now() + kFilingSlice;
    }
  }
}

void CollectFromCss(TCollectorHost& Host, TLineScanner Scan, TFiler File) {
  Guarded([&] {
    FillCssList(Host);
    Host.StepProgress();
    const int N = Need(WebPageDoc.CssList).Count();
    for (int I = 0; I < N; ++I) {
      Host.StepProgress();
      const std::string Sheet = CssEntry(I);
      std::string FileName, ContentType;
      if (!DownloadSheet(Host, Sheet, FileName, ContentType)) continue;
      FileSheet(Host, Sheet, FileName, ContentType, Scan, File);
    }
    Host.StepProgress();
    Host.RefreshSavedList();
  });
}

template <class TCollect>
void CollectFromFrames(TCollectorHost& Host, TCollect&& Collect) {
  TStringList Frames;
  try {
    Frames = Host.FrameUrls();
  } catch (...) {
    return;
  }
  for (const std::string& Item : Frames) {
    Guarded([&] {
      const std::string Url(TrimControl(Item));
      // An empty address names no document; frames still loading show as about:blank.
      if (Url.empty() || Url.find("about:blank") != std::string::npos) return;
      const std::string Html = Host.FetchFrameHtml(Url);
      Collect(Html, Url);
    });
  }
}

}  // namespace

void CollectPicturesFromHtml(const std::string& Html, const std::string& BaseUrl,
                             const TStepProc& StepIt) {
  Guarded([&] {
    Step(StepIt);
    Step(StepIt);
    // The text is lowered and searched once for all eleven extensions.
    const std::string Lower = LowerAscii(Html);
    const TExtensionMatches Matches(
        Lower, {std::begin(kHtmlPictureExtensions), std::end(kHtmlPictureExtensions)});
    for (size_t I = 0; I < std::size(kHtmlPictureExtensions); ++I) {
      const TStringList Found = FindUrlsInHtml(Matches, I, Html, BaseUrl);
      for (const std::string& Url : Found) {
        Guarded([&] { FilePicture(Url); });
      }
      Step(StepIt);
    }
  });
}

void CollectFlashFromHtml(const std::string& Html, const std::string& BaseUrl) {
  Guarded([&] {
    static constexpr std::string_view kExt = ".swf";
    const std::string Lower = LowerAscii(Html);
    const std::string_view S = Lower;
    size_t Start = 0;  // where the remaining text begins
    ScanCount = 0;
    for (;;) {
      if (++ScanCount > kScanLimit) break;
      const size_t P = S.find(kExt, Start);
      if (P == std::string_view::npos) break;
      const size_t HeadEnd = P + kExt.size();
      const std::string_view Text =
          CutOutAddress(S.substr(Start, HeadEnd - Start), FlashDelimiters);
      Start = HeadEnd;
      std::string Url;
      ResolveUrl(BaseUrl, std::string(Text), Url);
      if (IsWebPageUrl(Url)) continue;
      FileFlash(Url);
    }
  });
}

TStringList FindUrlsInDocument(const std::string& Ext, TCollectorHost& Host) {
  try {
    const std::string Html = Host.DocumentHtml();
    const std::string Base = Host.LocationUrl();
    return FindUrlsInHtml(Ext, Html, Base);
  } catch (...) {
    return TStringList();
  }
}

bool MakeSavedFileName(const std::string& Folder, const std::string& Url, std::string& FileName) {
  const size_t Slash = Url.rfind('/');
  const std::string_view Name =
      Slash == std::string::npos ? std::string_view(Url) : std::string_view(Url).substr(Slash + 1);
  if (Name.empty() || Name == "." || Name == ".." || HoldsControlCharacter(Name)) return false;
  FileName = Folder;
  FileName += '/';
  FileName += Name;
  return true;
}

TStringList DownloadToPicFolder(TCollectorHost& Host, const std::string& Url) {
  TStringList Lines;
  try {
    std::string FileName, ContentType;
    if (!DownloadSheet(Host, Url, FileName, ContentType)) return Lines;
    TStringList All;
    const bool Read = ReadSheetLines(FileName, ContentType, [&All](TStringList& Piece) {
      for (const std::string& Line : Piece) All.Add(Line);
    });
    if (Read) Lines = std::move(All);
  } catch (...) {
    Lines.Clear();
  }
  return Lines;
}

std::string CssSavedMessage(const TStringList& Sheets) {
  return "已保存" + Sheets.Text() + ",你可以在『已保存资源列表』中找到。";
}

void SaveCssFiles(TCollectorHost& Host) {
  Guarded([&] {
    FillCssList(Host);
    const int N = Need(WebPageDoc.CssList).Count();
    // The lines of a sheet are not needed here: it is only saved.
    for (int I = 0; I < N; ++I) {
      std::string FileName, ContentType;
      DownloadSheet(Host, CssEntry(I), FileName, ContentType);
    }
    Host.RefreshSavedList();
    Host.ShowMessage(CssSavedMessage(Need(WebPageDoc.CssList)));
  });
}

void CollectPicturesFromCss(TCollectorHost& Host) {
  CollectFromCss(Host, ScanLinesForPictures, FilePicture);
}

void CollectFlashFromCss(TCollectorHost& Host) {
  CollectFromCss(Host, ScanLinesForFlash, FileFlash);
}

void CollectPicturesFromFrames(TCollectorHost& Host) {
  CollectFromFrames(Host, [&Host](const std::string& Html, const std::string& Url) {
    CollectPicturesFromHtml(Html, Url, [&Host] { Host.StepProgress(); });
  });
}

void CollectFlashFromFrames(TCollectorHost& Host) {
  CollectFromFrames(Host, [](const std::string& Html, const std::string& Url) {
    CollectFlashFromHtml(Html, Url);
  });
}

void CollectDocumentLinks(TCollectorHost& Host) {
  Guarded([&] {
    Need(WebPageDoc.OtherList).Clear();
    const int N = Host.LinkCount();
    for (int I = 0; I < N; ++I) {
      Guarded([&] {
        const std::string Url = Host.LinkTarget(I);
        const std::string Lower = LowerAscii(Url);
        if (Contains(Lower, "javascript:") || Contains(Lower, "#")) return;
        if (IsWebPageUrl(Lower)) return;
        if (Contains(Lower, ".swf")) {
          FileFlash(Url);
        } else if (!IsInResourceList(rkOther, Url)) {
          Need(WebPageDoc.OtherList).Add(Url);
        }
      });
    }
  });
}
