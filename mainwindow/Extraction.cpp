// The extraction kinds: the click on the kind list, the pending extraction and the run.
#include <gdk/gdkkeysyms.h>

#include <optional>
#include <string>
#include <utility>

#include "Collectors.h"
#include "HttpFetcher.h"
#include "MessageBox.h"
#include "PageSource.h"
#include "PreviewState.h"
#include "ReportPages.h"
#include "TextResource.h"
#include "TextUtil.h"
#include "WebBrowserDefault.h"
#include "WebPageDoc.h"
#include "main.h"
#include "preview.h"

namespace {

// Runs the body of a handler: a failure stops there and is logged with What.
template <class F>
void Handled(const char* What, F&& Body) noexcept {
  try {
    std::forward<F>(Body)();
  } catch (const std::exception& E) {
    g_warning("%s failed: %s", What, E.what());
  } catch (...) {
    g_warning("%s failed", What);
  }
}

}  // namespace

void TFrmWebpageAnalysis::ConnectKindList() {
  // A user's click or keyboard move on the list runs the kind once; the program's own selection
  // (the settings) runs nothing.
  auto Schedule = [this] {
    if (FSelectingKind || FKindClickPending) return;
    FKindClickPending = true;
    Glib::signal_idle().connect_once(sigc::track_obj(
        [this] {
          FKindClickPending = false;
          LBDocTypeClick();
        },
        *this));
  };
  LBDocTypeWidget->signal_row_selected().connect([Schedule](Gtk::ListBoxRow*) { Schedule(); });
  // A click activates its row, also the row already selected; the keys that activate a row do
  // not run the kind.
  LBDocTypeWidget->signal_row_activated().connect([Schedule](Gtk::ListBoxRow*) { Schedule(); });
  auto KindKeys = Gtk::EventControllerKey::create();
  KindKeys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  KindKeys->signal_key_pressed().connect(
      [](guint KeyVal, guint, Gdk::ModifierType) {
        return KeyVal == GDK_KEY_Return || KeyVal == GDK_KEY_KP_Enter ||
               KeyVal == GDK_KEY_ISO_Enter || KeyVal == GDK_KEY_space || KeyVal == GDK_KEY_KP_Space;
      },
      false);
  LBDocTypeWidget->add_controller(KindKeys);
  WebBrowser1.OnDocumentComplete = [this](const std::string&, bool) {
    Handled("the pending extraction", [this] { WebBrowser1DocumentComplete(); });
  };
}

void TFrmWebpageAnalysis::LBDocTypeClick() {
  Handled("the click on the kind list", [this] {
    HideBrowserPages();
    if (WebBrowser1.LocationURL().empty()) {
      FExtractOnComplete = true;
      const std::string Typed = EdtURL->get_text();
      if (!TrimControl(Typed).empty())
        WebBrowser1.Navigate(Typed);
      else
        ::ShowMessage("请选择一个网页");
      return;
    }
    ExtractFormWebpage();
  });
}

void TFrmWebpageAnalysis::WebBrowser1DocumentComplete() {
  if (!FExtractOnComplete) return;
  FExtractOnComplete = false;
  ExtractFormWebpage();
}

void TFrmWebpageAnalysis::ExtractFormWebpage() {
  Handled("the extraction", [this] {
    SetMmMessageText("");
    const unsigned Generation = ++FRunGeneration;
    const auto Left = [this, Generation] { return Generation != FRunGeneration; };
    // The page is read once for the run (lbFrames shows the frames it listed), the fetches go
    // through one fetcher with the run's budget; only the progress steps and the saved list's
    // refresh come back to the windows.
    TBrowserPageSource Page(WebBrowser1, [this](const TStringList& Urls) { ShowFrameList(Urls); });
    THttpFetcher Fetcher(IdHTTP1,
                         {ExtractionFetchLimitMs, ExtractionBudgetBytes, ExtractionBudgetMs}, Left);
    const TStepProc Step = [] { StepReportProgress(); };
    // The one place the program's document is taken: the collectors, the report builders and the
    // report window (what its save-all takes) are handed it from here.
    TWebPageDOC& Doc = WebPageDoc;
    const TCollectorRun Run{
        Doc, Page, Fetcher, EdtPicPath->get_text(), Step, [this] { RefreshSavedList(); }};
    // After the steps that may wait (reads of the page, fetches): a run left meanwhile shows
    // nothing, so the kind list and what is shown agree.
    const auto Shows = [&Left](const char* Kind) {
      if (!Left()) return true;
      g_debug("the %s run was left by the user: nothing shown", Kind);
      return false;
    };
    switch (LBDocType.ItemIndex()) {
      case 0:
        ShowBrowserView(true);
        ProgressBar1.SetPosition(ProgressBar1.Min());
        break;
      case 1:
        Doc.CurrentPageText = GetPageText(WebBrowser1);
        if (!Shows("text")) return;
        SetMmMessageText(Doc.CurrentPageText);
        ShowBrowserView(false);
        ProgressBar1.SetPosition(ProgressBar1.Min());
        break;
      case 2:
        SaveAllPictures = true;
        ShowPreviewForm(Doc);
        ClearAway(*Doc.PictureList);
        ClearAway(*Doc.PictureAltList);
        CollectPicturesFromHtml(Doc, Page.DocumentHtml(), Page.LocationUrl(), Step);
        CollectPicturesFromCss(Run);
        CollectPicturesFromFrames(Run);
        if (!Shows("picture")) return;
        ShowBrowserView(true);
        ShowReport(BuildReportText(Doc, TReportKind::Picture, Left), Left);
        break;
      case 3:
        SaveAllPictures = false;
        ShowPreviewForm(Doc);
        ClearAway(*Doc.FlashList);
        CollectFlashFromHtml(Doc, Page.DocumentHtml(), Page.LocationUrl());
        CollectFlashFromCss(Run);
        CollectFlashFromFrames(Run);
        if (!Shows("Flash")) return;
        ShowReport(BuildReportText(Doc, TReportKind::Flash, Left), Left);
        ShowBrowserView(true);
        break;
      case 4: {
        const std::string Message = SaveCssFiles(Run);
        if (!Shows("style-sheet")) return;
        if (!Message.empty()) {
          ::ShowMessage(Message);
          if (!Shows("style-sheet")) return;
        }
        if (FrmPreview) ShowReport(std::nullopt);
        break;
      }
      case 5:
        ShowPreviewForm(Doc);
        CollectDocumentLinks(Run);
        if (!Shows("other-targets")) return;
        ShowBrowserView(true);
        ShowReport(BuildReportText(Doc, TReportKind::Other, Left), Left);
        break;
      default:
        SetMmMessageText("");
        ShowBrowserView(true);
    }
  });
}
