#include "ReportLoader.h"

#include "Guard.h"
#include "MainLoop.h"
#include "ReportPages.h"
#include "TWebBrowser.h"

void LoadHtmlIntoBrowser(TWebBrowser& Browser, const std::string& Html) {
  Guarded("loading a report page", [&] {
    Browser.Navigate("about:blank");
    if (!RunMainLoopUntil([&] { return Browser.ReadyState() >= 3; }, BlankPageLimit)) return;
    if (!Browser.HasDocument()) return;
    Browser.LoadHtml(JoinLinesWithCrLf(Html));
  });
}
