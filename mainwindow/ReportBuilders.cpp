// The main window's report builders: the lists of WebPageDoc as report pages in a browser.
#include <glib.h>

#include <chrono>

#include "Guard.h"
#include "MainLoop.h"
#include "ReportLoader.h"
#include "ReportPages.h"
#include "TextResource.h"
#include "WebPageDoc.h"
#include "main.h"

namespace {

// The entries a builder's step takes on, and how long the GUI thread builds before its loop turns.
constexpr int StepEntries = 1024;
constexpr std::chrono::milliseconds SliceTime{10};

// Builds the report of Kind in slices, the main loop turning between them, then loads it; nothing
// once Left() holds.
void BuildAndLoad(TWebBrowser& Browser, TReportKind Kind, std::function<TReportLists()> Lists,
                  const std::function<bool()>& Left) {
  TReportPageBuilder Builder(Kind, LoadTextResource(ReportTemplateName), std::move(Lists), true);
  auto SliceEnd = std::chrono::steady_clock::now() + SliceTime;
  while (!Builder.Step(StepEntries)) {
    if (std::chrono::steady_clock::now() < SliceEnd) continue;
    ProcessMessages();
    if (Left && Left()) {
      g_debug("report build stopped: its run was left");
      return;
    }
    SliceEnd = std::chrono::steady_clock::now() + SliceTime;
  }
  LoadJoinedHtmlIntoBrowser(Browser, Builder.Take(), Left);
}

}  // namespace

void TFrmWebpageAnalysis::BuildPicturePage(TWebBrowser& Browser,
                                           const std::function<bool()>& Left) {
  Guarded([&] {
    BuildAndLoad(
        Browser, TReportKind::Picture,
        [] {
          return TReportLists{WebPageDoc.PictureList.get(), WebPageDoc.PictureAltList.get()};
        },
        Left);
  });
}

void TFrmWebpageAnalysis::BuildFlashPage(TWebBrowser& Browser, const std::function<bool()>& Left) {
  Guarded([&] {
    BuildAndLoad(
        Browser, TReportKind::Flash, [] { return TReportLists{WebPageDoc.FlashList.get()}; }, Left);
  });
}

void TFrmWebpageAnalysis::BuildOtherPage(TWebBrowser& Browser, const std::function<bool()>& Left) {
  Guarded([&] {
    BuildAndLoad(
        Browser, TReportKind::Other, [] { return TReportLists{WebPageDoc.OtherList.get()}; }, Left);
  });
}
