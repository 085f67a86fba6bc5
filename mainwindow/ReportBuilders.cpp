// The main window's report builders: the lists of WebPageDoc as report pages in a browser.
#include "Guard.h"
#include "ReportLoader.h"
#include "ReportPages.h"
#include "TextResource.h"
#include "main.h"

void TFrmWebpageAnalysis::BuildPicturePage(TWebBrowser& Browser) {
  Guarded([&] {
    LoadHtmlIntoBrowser(Browser, BuildPicturePageText(LoadTextResource(ReportTemplateName)));
  });
}

void TFrmWebpageAnalysis::BuildFlashPage(TWebBrowser& Browser) {
  Guarded([&] {
    LoadHtmlIntoBrowser(Browser, BuildFlashPageText(LoadTextResource(ReportTemplateName)));
  });
}

void TFrmWebpageAnalysis::BuildOtherPage(TWebBrowser& Browser) {
  Guarded([&] {
    LoadHtmlIntoBrowser(Browser, BuildOtherPageText(LoadTextResource(ReportTemplateName)));
  });
}
