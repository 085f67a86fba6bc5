/*
 * Fills an optional from the browser readers on the first call and answers later calls from it, so
 * a page part read as empty is not read again; link calls go straight to the browser.
 */
#include "PageSource.h"

#include "WebBrowserDefault.h"

std::string TBrowserPageSource::DocumentHtml() {
  if (!FHtml) FHtml = GetDocumentHtml(FBrowser);
  return *FHtml;
}

std::string TBrowserPageSource::LocationUrl() {
  if (!FLocation) FLocation = GetLocationUrl(FBrowser);
  return *FLocation;
}

TStringList TBrowserPageSource::FrameUrls() {
  if (!FFrames) {
    TStringList Urls;
    try {
      ReadFrameUrls(FBrowser, Urls);
    } catch (...) {
      // FFrames stays unset on this path, so the next call lists the frames again.
      if (FOnFrames) FOnFrames(Urls);
      throw;
    }
    if (FOnFrames) FOnFrames(Urls);
    FFrames = std::move(Urls);
  }
  return *FFrames;
}

int TBrowserPageSource::LinkCount() {
  return FBrowser.LinkCount();
}

std::string TBrowserPageSource::LinkTarget(int Index) {
  return FBrowser.LinkHref(Index);
}
