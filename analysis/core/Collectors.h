// The collectors: they file the pictures, Flash movies, style sheets and link targets of the page
// in the main browser into the lists of the document their run names. The page is read through
// TPageSource and the network reached through TFetcher, so the filing logic stays free of GTK,
// WebKit and curl; only the progress steps and the saved list's refresh go up to the window.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "TStringList.h"
#include "WebPageDoc.h"

// One step of the report window's progress bar. An empty procedure steps nothing.
using TStepProc = std::function<void()>;

// The page of the main browser as the collectors read it. Methods may pump the main loop (a
// synchronous browser read); the collectors keep no reference into the document's lists across such
// a call.
class TPageSource {
 public:
  virtual ~TPageSource() = default;

  // The HTML of the document (GetDocumentHtml); empty when it cannot be read.
  virtual std::string DocumentHtml() = 0;
  // The browser's location (LocationURL); empty before the first page.
  virtual std::string LocationUrl() = 0;
  // The addresses of the document's frames in walk order, nested frames included, the top
  // document left out. Throws when the listing fails: the frame collector then ends before any
  // request.
  virtual TStringList FrameUrls() = 0;
  // The number of links of the document (document.links.length).
  // Throws when there is no document or no links collection: the link walk then ends.
  virtual int LinkCount() = 0;
  // The absolute target of the link at Index (0-based). Throws when it cannot be read: that link
  // is passed over.
  virtual std::string LinkTarget(int Index) = 0;
};

// The network as the collectors reach it. Methods may pump the main loop.
class TFetcher {
 public:
  virtual ~TFetcher() = default;

  // One GET of Url, the body converted to UTF-8 from its declared character set.
  // Throws when the request fails: the frame is skipped.
  virtual std::string FetchFrameHtml(const std::string& Url) = 0;
  // Downloads Url into the file FileName, replacing a file of that name; returns when the file
  // is complete, with the answer's Content-Type header (empty when it had none). Throws when the
  // download fails.
  virtual std::string DownloadFile(const std::string& Url, const std::string& FileName) = 0;
  // True once the program is ending or the run is left: a sheet's scan, which waits in the main
  // loop, stops.
  virtual bool Ending() { return false; }
};

// One run of the collectors: the document they file into, the page, the fetcher, the resource
// folder (the text of EdtPicPath, unchanged, not trimmed) and what still goes up to the window.
struct TCollectorRun {
  TWebPageDOC& Doc;
  TPageSource& Page;
  TFetcher& Fetcher;
  std::string Folder;
  // One StepIt of the report window's progress bar.
  TStepProc StepIt;
  // Refills the saved-resources list from the resource folder.
  std::function<void()> RefreshSavedList;
};

// The eleven HTML picture extensions, in the order in which they are searched.
extern const char* const kHtmlPictureExtensions[11];

// Files every new picture address that Html names (resolved against BaseUrl) into PictureList
// and PictureAltList of Doc (WebPageDoc), extension by extension. Steps thirteen times: twice
// before the first search and once after each extension. Raises nothing.
void CollectPicturesFromHtml(TWebPageDOC& Doc, const std::string& Html, const std::string& BaseUrl,
                             const TStepProc& StepIt);
void CollectPicturesFromHtml(const std::string& Html, const std::string& BaseUrl,
                             const TStepProc& StepIt);
// Files every new ".swf" address that Html names into FlashList of Doc (WebPageDoc), in lower
// case, passing over page addresses. Steps nothing. Raises nothing.
void CollectFlashFromHtml(TWebPageDOC& Doc, const std::string& Html, const std::string& BaseUrl);
void CollectFlashFromHtml(const std::string& Html, const std::string& BaseUrl);

// Every occurrence of Ext in the main browser's document, resolved against its location;
// empty when the document cannot be read.
TStringList FindUrlsInDocument(const std::string& Ext, TPageSource& Page);

// The saved-file name of Url in Folder: the folder text, "/", and every character of Url after
// its last "/" as they stand. False (FileName untouched) when that name is empty, "." or "..",
// or holds a control character (NUL, any other of 0x01 to 0x1F, DEL).
bool MakeSavedFileName(const std::string& Folder, const std::string& Url, std::string& FileName);

// How much of a style sheet is scanned: its first bytes up to the bound of a frame document's
// body (TIdHTTP::MaxBodySize). The sheet is still saved whole. Tests may lower it.
extern size_t SheetScanLimit;

// Downloads Url into the resource folder Folder under its saved-file name, creating a missing
// folder with its parents, and returns the lines of the downloaded file (split at CR, LF or CR LF)
// as far as SheetScanLimit, in UTF-8 from the sheet's declared character set (the answer's
// Content-Type, else its @charset rule; none declared: the bytes as they are); empty when
// anything fails. The folder must be an absolute path. The file keeps the bytes as served.
TStringList DownloadToPicFolder(TFetcher& Fetcher, const std::string& Folder,
                                const std::string& Url);

// The message of the style-sheet kind, naming every entry of Sheets on a line of its own.
std::string CssSavedMessage(const TStringList& Sheets);

// The style-sheet kind: downloads every style sheet of the page, refreshes the saved list and
// returns CssSavedMessage of CssList, for the window to show; empty when the run failed before.
std::string SaveCssFiles(const TCollectorRun& Run);
// Download every style sheet of the page and file the pictures (Flash movies) that its lines
// name, resolved against the sheet. N sheets: N + 2 progress steps. Each sheet is read and
// scanned on a worker thread while this thread runs its main loop (as the downloads do), and
// its finds are filed here in short slices between the loop's turns.
void CollectPicturesFromCss(const TCollectorRun& Run);
void CollectFlashFromCss(const TCollectorRun& Run);
// Fetch every frame document of the page again and collect its pictures (Flash movies) with
// the frame's address as base.
void CollectPicturesFromFrames(const TCollectorRun& Run);
void CollectFlashFromFrames(const TCollectorRun& Run);

// The other-targets kind: clears OtherList and files the link targets of the document that are
// neither script links, fragments nor web pages: Flash movies into FlashList, the rest into
// OtherList.
void CollectDocumentLinks(const TCollectorRun& Run);
