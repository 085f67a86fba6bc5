// The page in a browser control as the collectors read it.
#pragma once

#include <optional>
#include <string>

#include "Collectors.h"
#include "TWebBrowser.h"

// Reads the page of Browser for one run of the collectors: its HTML and location at their first
// use, its frames at their first listing, each once; the links as they are asked for. Keeps a
// reference to Browser: it must outlive the source.
class TBrowserPageSource : public TPageSource {
 public:
  explicit TBrowserPageSource(TWebBrowser& Browser) : FBrowser(Browser) {}

  std::string DocumentHtml() override;
  std::string LocationUrl() override;
  TStringList FrameUrls() override;
  int LinkCount() override;
  std::string LinkTarget(int Index) override;

 private:
  TWebBrowser& FBrowser;
  std::optional<std::string> FHtml, FLocation;
  std::optional<TStringList> FFrames;
};
