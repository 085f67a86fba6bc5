// The page in a browser control as the collectors read it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Collectors.h"
#include "TWebBrowser.h"

// What a listing of the frames gave: every address, or those listed before it failed.
using TFramesListed = std::function<void(const TStringList& Urls)>;

// Reads the page of Browser for one run of the collectors: its HTML and location at their first
// use, its frames at their first listing, each once; the links as they are asked for. Keeps a
// reference to Browser: it must outlive the source. OnFrames, when given, hears what each listing
// of the frames gave, also when it failed.
class TBrowserPageSource : public TPageSource {
 public:
  explicit TBrowserPageSource(TWebBrowser& Browser, TFramesListed OnFrames = {})
      : FBrowser(Browser), FOnFrames(std::move(OnFrames)) {}

  std::string DocumentHtml() override;
  std::string LocationUrl() override;
  TStringList FrameUrls() override;
  int LinkCount() override;
  std::string LinkTarget(int Index) override;

 private:
  TWebBrowser& FBrowser;
  const TFramesListed FOnFrames;
  std::optional<std::string> FHtml, FLocation;
  std::optional<TStringList> FFrames;
};
