/*
 * Both entry points end in the same two steps, a blank page and then the report text in its place.
 */
#include "ReportLoader.h"

#include <glib.h>

#include "Guard.h"
#include "MainLoop.h"
#include "ReportPages.h"
#include "TWebBrowser.h"

void LoadHtmlIntoBrowser(TWebBrowser& Browser, const std::string& Html) {
  Guarded("loading a report page",
          [&] { LoadJoinedHtmlIntoBrowser(Browser, JoinLinesWithCrLf(Html)); });
}

void LoadJoinedHtmlIntoBrowser(TWebBrowser& Browser, std::string&& Joined,
                               const std::function<bool()>& Left) {
  Guarded("loading a report page", [&] {
    Browser.Navigate("about:blank");
    if (!RunMainLoopUntil([&] { return Browser.ReadyState() >= 3; }, BlankPageLimit)) return;
    if (!Browser.HasDocument()) return;
    // The wait above runs the main loop, so the run may have been left meanwhile; testing before
    // it would miss that.
    if (Left && Left()) {
      g_debug("report not loaded: its run was left");
      return;
    }
    // Joined is captured by reference and moved from only here, so the early returns leave the
    // caller's text untouched.
    Browser.LoadHtml(std::move(Joined));
  });
}
