// The main window's report builders: the lists of a document as report pages in a browser.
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
// Looked at only between steps, so a slice can overrun by the length of one step.
constexpr std::chrono::milliseconds SliceTime{10};

// The pointers are borrowed from Doc, which must outlive their use. Only Picture has a second
// list, the alt texts.
TReportLists ListsOf(const TWebPageDOC& Doc, TReportKind Kind) {
  switch (Kind) {
    case TReportKind::Picture:
      return {Doc.PictureList.get(), Doc.PictureAltList.get()};
    case TReportKind::Flash:
      return {Doc.FlashList.get()};
    case TReportKind::Other:
      break;
  }
  return {Doc.OtherList.get()};
}

}  // namespace

// Builds the page piecewise on the calling thread and answers nothing when the run was left or an
// exception was caught; the caller cannot tell the two apart.
std::optional<std::string> TFrmWebpageAnalysis::BuildReportText(const TWebPageDOC& Doc,
                                                                TReportKind Kind,
                                                                const std::function<bool()>& Left) {
  try {
    TReportPageBuilder Builder(
        Kind, LoadTextResource(ReportTemplateName), [&Doc, Kind] { return ListsOf(Doc, Kind); },
        true);
    auto SliceEnd = std::chrono::steady_clock::now() + SliceTime;
    // Step answers true once the page is complete. If three steps take 4 ms each, the loop turns
    // after the third, at 12 ms; a page finished sooner never turns it.
    while (!Builder.Step(StepEntries)) {
      if (std::chrono::steady_clock::now() < SliceEnd) continue;
      ProcessMessages();
      // Handlers run during the turn may have begun another run, so this is asked before building
      // goes on. An empty Left means the build cannot be left.
      if (Left && Left()) {
        g_debug("report build stopped: its run was left");
        return std::nullopt;
      }
      // Counted from after the turn, so time spent in handlers does not shorten the next slice.
      SliceEnd = std::chrono::steady_clock::now() + SliceTime;
    }
    return Builder.Take();
  } catch (const std::exception& E) {
    g_warning("the report page cannot be made: %s", E.what());
  } catch (...) {
    g_warning("the report page cannot be made");
  }
  return std::nullopt;
}

// Without a text, Browser is not touched. Left goes on to the loader too.
void TFrmWebpageAnalysis::BuildPicturePage(TWebBrowser& Browser,
                                           const std::function<bool()>& Left) {
  if (auto Text = BuildReportText(WebPageDoc, TReportKind::Picture, Left))
    LoadJoinedHtmlIntoBrowser(Browser, std::move(*Text), Left);
}

void TFrmWebpageAnalysis::BuildFlashPage(TWebBrowser& Browser, const std::function<bool()>& Left) {
  if (auto Text = BuildReportText(WebPageDoc, TReportKind::Flash, Left))
    LoadJoinedHtmlIntoBrowser(Browser, std::move(*Text), Left);
}

void TFrmWebpageAnalysis::BuildOtherPage(TWebBrowser& Browser, const std::function<bool()>& Left) {
  if (auto Text = BuildReportText(WebPageDoc, TReportKind::Other, Left))
    LoadJoinedHtmlIntoBrowser(Browser, std::move(*Text), Left);
}
