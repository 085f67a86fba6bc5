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

// Runs Body; a failure is logged, naming Subject, and passed over.
template <class F>
void PassOver(const char* What, const std::string& Subject, F&& Body) noexcept {
  try {
    std::forward<F>(Body)();
  } catch (const std::exception& E) {
    g_debug("%s: %s failed: %s", Subject.c_str(), What, E.what());
  } catch (...) {
    g_warning("%s: %s failed", Subject.c_str(), What);
  }
}

void Step(const TStepProc& StepIt) {
  if (StepIt) StepIt();
}

// A picture goes into both picture lists, the same text in each.
void FilePicture(TWebPageDOC& Doc, const std::string& Url) {
  if (IsInResourceList(Doc, rkPicture, Url)) return;
  TResourceList& Pictures = Need(Doc.PictureList);
  TStringList& Alts = Need(Doc.PictureAltList);
  Pictures.Add(Url);
  Alts.Add(Url);
}

void FileFlash(TWebPageDOC& Doc, const std::string& Url) {
  if (IsInResourceList(Doc, rkFlash, Url)) return;
  Need(Doc.FlashList).Add(Url);
}

// Refills CssList from the document: every occurrence kept, in document order.
void FillCssList(const TCollectorRun& Run) {
  TStringList Found = FindUrlsInDocument(".css", Run.Page);
  Need(Run.Doc.CssList) = std::move(Found);
}

// The entry at Index of CssList as it stands now; throws when the list has become shorter.
std::string CssEntry(const TWebPageDOC& Doc, int Index) {
  return Need(Doc.CssList)[Index];
}

bool Contains(std::string_view S, std::string_view Part) {
  return S.find(Part) != std::string_view::npos;
}

// Downloads Url into the resource folder under its saved-file name (the folder created when
// missing); false when anything fails.
bool DownloadSheet(TFetcher& Fetcher, const std::string& Folder, const std::string& Url,
                   std::string& FileName, std::string& ContentType) {
  try {
    namespace fs = std::filesystem;
    if (!MakeSavedFileName(Folder, Url, FileName)) {
      g_debug("%s: the style sheet has no name to be saved under", Url.c_str());
      return false;
    }
    // A relative folder would depend on the working folder, an empty one would mean "/".
    if (Folder.empty() || Folder[0] != '/') {
      g_debug("%s: the style sheet is not saved: the resource folder \"%s\" is not absolute",
              Url.c_str(), Folder.c_str());
      return false;
    }
    if (!fs::is_directory(Folder)) fs::create_directories(Folder);
    ContentType = Fetcher.DownloadFile(Url, FileName);
    return true;
  } catch (const std::exception& E) {
    g_debug("%s: the style sheet is not saved: %s", Url.c_str(), E.what());
    return false;
  } catch (...) {
    g_debug("%s: the style sheet is not saved", Url.c_str());
    return false;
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
    Lines.SetText(Buffer.substr(0, Cut));
    Buffer.erase(0, Cut);
    OnLines(Lines);
    if (Last) break;
  }
  return true;
}

using TLineScanner = TStringList (*)(const std::string&, TStringList*);
using TFiler = void (*)(TWebPageDOC&, const std::string&);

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
void FileSheet(TFetcher& Fetcher, TWebPageDOC& Doc, const std::string& Sheet,
               const std::string& FileName, const std::string& ContentType, TLineScanner Scan,
               TFiler File) {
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
      for (const std::string& Url : Found) PassOver("filing", Url, [&] { File(Doc, Url); });
    });
    return;
  }
  auto SliceEnd = TClock::now() + kFilingSlice;
  TStringList Batch;
  while (!Fetcher.Ending() && Worker.Next(Batch)) {
    for (int I = 0; I < Batch.Count(); ++I) {
      PassOver("filing", Batch[I], [&] { File(Doc, Batch[I]); });
      if ((I & 255) == 255 && TClock::now() >= SliceEnd) {
        Worker.Turn();
        if (Fetcher.Ending()) break;
        SliceEnd = TClock::now() + kFilingSlice;
      }
    }
    if (TClock::now() >= SliceEnd) {
      Worker.Turn();
      SliceEnd = TClock::now() + kFilingSlice;
    }
  }
}

void CollectFromCss(const TCollectorRun& Run, TLineScanner Scan, TFiler File) {
  PassOver("the style-sheet collector", Run.Page.LocationUrl(), [&] {
    FillCssList(Run);
    Step(Run.StepIt);
    const int N = Need(Run.Doc.CssList).Count();
    for (int I = 0; I < N; ++I) {
      Step(Run.StepIt);
      const std::string Sheet = CssEntry(Run.Doc, I);
      std::string FileName, ContentType;
      if (!DownloadSheet(Run.Fetcher, Run.Folder, Sheet, FileName, ContentType)) continue;
      FileSheet(Run.Fetcher, Run.Doc, Sheet, FileName, ContentType, Scan, File);
    }
    Step(Run.StepIt);
    if (Run.RefreshSavedList) Run.RefreshSavedList();
  });
}

template <class TCollect>
void CollectFromFrames(const TCollectorRun& Run, TCollect&& Collect) {
  TStringList Frames;
  try {
    Frames = Run.Page.FrameUrls();
  } catch (const std::exception& E) {
    g_debug("the frames of the page cannot be listed: %s", E.what());
    return;
  } catch (...) {
    g_warning("the frames of the page cannot be listed");
    return;
  }
  for (const std::string& Item : Frames) {
    const std::string Url(TrimControl(Item));
    PassOver("the frame's collector", Url, [&] {
      // An empty address names no document; frames still loading show as about:blank.
      if (Url.empty() || Url.find("about:blank") != std::string::npos) return;
      const std::string Html = Run.Fetcher.FetchFrameHtml(Url);
      Collect(Html, Url);
    });
  }
}

}  // namespace

void CollectPicturesFromHtml(TWebPageDOC& Doc, const std::string& Html, const std::string& BaseUrl,
                             const TStepProc& StepIt) {
  PassOver("the picture scan of the HTML", BaseUrl, [&] {
    Step(StepIt);
    Step(StepIt);
    // The text is lowered and searched once for all eleven extensions.
    const std::string Lower = LowerAscii(Html);
    const TExtensionMatches Matches(
        Lower, {std::begin(kHtmlPictureExtensions), std::end(kHtmlPictureExtensions)});
    for (size_t I = 0; I < std::size(kHtmlPictureExtensions); ++I) {
      const TStringList Found = FindUrlsInHtml(Matches, I, Html, BaseUrl);
      for (const std::string& Url : Found) {
        PassOver("filing", Url, [&] { FilePicture(Doc, Url); });
      }
      Step(StepIt);
    }
  });
}

void CollectFlashFromHtml(TWebPageDOC& Doc, const std::string& Html, const std::string& BaseUrl) {
  PassOver("the Flash scan of the HTML", BaseUrl, [&] {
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
      FileFlash(Doc, Url);
    }
  });
}

void CollectPicturesFromHtml(const std::string& Html, const std::string& BaseUrl,
                             const TStepProc& StepIt) {
  CollectPicturesFromHtml(WebPageDoc, Html, BaseUrl, StepIt);
}

void CollectFlashFromHtml(const std::string& Html, const std::string& BaseUrl) {
  CollectFlashFromHtml(WebPageDoc, Html, BaseUrl);
}

TStringList FindUrlsInDocument(const std::string& Ext, TPageSource& Page) {
  try {
    const std::string Html = Page.DocumentHtml();
    const std::string Base = Page.LocationUrl();
    return FindUrlsInHtml(Ext, Html, Base);
  } catch (const std::exception& E) {
    g_debug("the document cannot be searched for \"%s\": %s", Ext.c_str(), E.what());
    return TStringList();
  } catch (...) {
    g_warning("the document cannot be searched for \"%s\"", Ext.c_str());
    return TStringList();
  }
}

bool MakeSavedFileName(const std::string& Folder, const std::string& Url, std::string& FileName) {
  if (!IsSavableName(SavedNamePart(Url))) return false;
  FileName = SavedFileName(Folder, Url);
  return true;
}

TStringList DownloadToPicFolder(TFetcher& Fetcher, const std::string& Folder,
                                const std::string& Url) {
  TStringList Lines;
  try {
    std::string FileName, ContentType;
    if (!DownloadSheet(Fetcher, Folder, Url, FileName, ContentType)) return Lines;
    TStringList All;
    const bool Read = ReadSheetLines(FileName, ContentType, [&All](TStringList& Piece) {
      for (const std::string& Line : Piece) All.Add(Line);
    });
    if (Read)
      Lines = std::move(All);
    else
      g_debug("%s: the saved style sheet %s cannot be read", Url.c_str(), FileName.c_str());
  } catch (const std::exception& E) {
    g_warning("%s: the lines of the style sheet are lost: %s", Url.c_str(), E.what());
    Lines.Clear();
  } catch (...) {
    g_warning("%s: the lines of the style sheet are lost", Url.c_str());
    Lines.Clear();
  }
  return Lines;
}

std::string CssSavedMessage(const TStringList& Sheets) {
  return "已保存" + Sheets.Text() + ",你可以在『已保存资源列表』中找到。";
}

std::string SaveCssFiles(const TCollectorRun& Run) {
  std::string Message;
  PassOver("the style-sheet kind", Run.Page.LocationUrl(), [&] {
    FillCssList(Run);
    const int N = Need(Run.Doc.CssList).Count();
    // The lines of a sheet are not needed here: it is only saved.
    for (int I = 0; I < N; ++I) {
      std::string FileName, ContentType;
      DownloadSheet(Run.Fetcher, Run.Folder, CssEntry(Run.Doc, I), FileName, ContentType);
    }
    if (Run.RefreshSavedList) Run.RefreshSavedList();
    Message = CssSavedMessage(Need(Run.Doc.CssList));
  });
  return Message;
}

void CollectPicturesFromCss(const TCollectorRun& Run) {
  CollectFromCss(Run, ScanLinesForPictures, FilePicture);
}

void CollectFlashFromCss(const TCollectorRun& Run) {
  CollectFromCss(Run, ScanLinesForFlash, FileFlash);
}

void CollectPicturesFromFrames(const TCollectorRun& Run) {
  CollectFromFrames(Run, [&Run](const std::string& Html, const std::string& Url) {
    CollectPicturesFromHtml(Run.Doc, Html, Url, Run.StepIt);
  });
}

void CollectFlashFromFrames(const TCollectorRun& Run) {
  CollectFromFrames(Run, [&Run](const std::string& Html, const std::string& Url) {
    CollectFlashFromHtml(Run.Doc, Html, Url);
  });
}

void CollectDocumentLinks(const TCollectorRun& Run) {
  PassOver("the link collector", Run.Page.LocationUrl(), [&] {
    Need(Run.Doc.OtherList).Clear();
    const int N = Run.Page.LinkCount();
    for (int I = 0; I < N; ++I) {
      PassOver("the link", "link " + std::to_string(I), [&] {
        const std::string Url = Run.Page.LinkTarget(I);
        const std::string Lower = LowerAscii(Url);
        if (Contains(Lower, "javascript:") || Contains(Lower, "#")) return;
        if (IsWebPageUrl(Lower)) return;
        if (Contains(Lower, ".swf")) {
          FileFlash(Run.Doc, Url);
        } else if (!IsInResourceList(Run.Doc, rkOther, Url)) {
          Need(Run.Doc.OtherList).Add(Url);
        }
      });
    }
  });
}
