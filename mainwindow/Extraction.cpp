// The extraction kinds: the click on the kind list, the pending extraction and the run.
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "Collectors.h"
#include "Guard.h"
#include "HttpError.h"
#include "MessageBox.h"
#include "PreviewState.h"
#include "TDownLoadURL.h"
#include "TextCharset.h"
#include "TextUtil.h"
#include "WebPageDoc.h"
#include "main.h"
#include "preview.h"

namespace {

using TClock = std::chrono::steady_clock;

// What the collectors reach of the window, its browser and the network. One host serves one run,
// and holds that run's budget for the fetches it makes by itself: the bytes written into the
// resource folder and the time spent fetching, over all its sheets and frames.
class TWindowCollectorHost : public TCollectorHost {
 public:
  TWindowCollectorHost(TFrmWebpageAnalysis& Form, std::function<bool()> Left)
      : F(Form),
        FLeft(std::move(Left)),
        FBytesLeft(Form.ExtractionBudgetBytes),
        FTimeLeft(std::chrono::milliseconds(std::max(0L, Form.ExtractionBudgetMs))) {}

  std::string DocumentHtml() override { return GetDocumentHtml(F.WebBrowser1); }
  std::string LocationUrl() override { return GetLocationUrl(F.WebBrowser1); }
  TStringList FrameUrls() override {
    ListFrameUrls(F.WebBrowser1);
    TStringList Frames;
    for (const auto& Url : F.lbFrames.Items()) Frames.Add(Url);
    return Frames;
  }
  std::string FetchFrameHtml(const std::string& Url) override {
    RefuseWhenLeft(Url);
    std::string ContentType;
    F.IdHTTP1.TotalTimeoutMs = TimeFor(Url);
    const auto Start = TClock::now();
    std::string Body;
    try {
      Body = F.IdHTTP1.Get(Url, ContentType);
    } catch (...) {
      FTimeLeft -= TClock::now() - Start;
      throw;
    }
    FTimeLeft -= TClock::now() - Start;
    return ToUtf8FromDeclaredCharset(Body, ContentType);
  }
  std::string DownloadFile(const std::string& Url, const std::string& FileName) override {
    RefuseWhenLeft(Url);
    TDownLoadURL Downloader;
    Downloader.URL = Url;
    Downloader.Filename = FileName;
    Downloader.TotalTimeoutMs = TimeFor(Url);
    if (FBytesOver || FBytesLeft == 0) {
      g_debug("%s: not fetched, the extraction has written its %llu bytes", Url.c_str(),
              static_cast<unsigned long long>(F.ExtractionBudgetBytes));
      throw EHttpError(THttpFailure::TooLarge, Url + ": the extraction's bytes are spent");
    }
    // Limited by what is left when that is less than the limit of one file.
    const bool ByBudget = FBytesLeft < Downloader.MaxFileSize;
    if (ByBudget) Downloader.MaxFileSize = FBytesLeft;
    const auto Start = TClock::now();
    try {
      Downloader.ExecuteTarget();
    } catch (const EHttpError& E) {
      Spend(Downloader.Received, TClock::now() - Start);
      // A sheet that does not fit into what is left: the budget is over, whatever follows.
      if (ByBudget && E.Kind() == THttpFailure::TooLarge) FBytesOver = true;
      throw;
    } catch (...) {
      Spend(Downloader.Received, TClock::now() - Start);
      throw;
    }
    Spend(Downloader.Received, TClock::now() - Start);
    return Downloader.ContentType;
  }
  std::string PicPathText() override { return F.EdtPicPath->get_text(); }
  void StepProgress() override {
    if (FrmPreview) FrmPreview->ProgressBar1.StepIt();
  }
  void RefreshSavedList() override { F.RefreshSavedList(); }
  void ShowMessage(const std::string& Text) override {
    if (FLeft()) {
      g_debug("a run left by the user says nothing: %s", Text.c_str());
      return;
    }
    ::ShowMessage(Text);
  }
  int LinkCount() override { return F.WebBrowser1.LinkCount(); }
  std::string LinkTarget(int Index) override { return F.WebBrowser1.LinkHref(Index); }
  bool Ending() override { return TransfersEnded() || FLeft(); }

 private:
  // A run that the user has left fetches nothing more.
  void RefuseWhenLeft(const std::string& Url) const {
    if (!FLeft()) return;
    g_debug("%s: not fetched, the run was left", Url.c_str());
    throw EHttpError(THttpFailure::Cancelled, Url + ": the run was left");
  }

  // The whole-time limit of the next fetch: the limit of one fetch, or what is left of the
  // budget when that is less. Throws when nothing is left: the fetch fails without a request.
  long TimeFor(const std::string& Url) const {
    if (FTimeLeft <= TClock::duration::zero()) {
      g_debug("%s: not fetched, the extraction has spent its %ld ms of fetching", Url.c_str(),
              F.ExtractionBudgetMs);
      throw EHttpError(THttpFailure::Timeout, Url + ": the extraction's fetching time is spent");
    }
    // Rounded up, so that a fetch cut at this limit spends all that was left.
    long Ms = static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(FTimeLeft).count());
    if (F.ExtractionFetchLimitMs > 0) Ms = std::min(Ms, F.ExtractionFetchLimitMs);
    return Ms;
  }
  void Spend(uint64_t Bytes, TClock::duration Took) {
    FBytesLeft -= std::min(Bytes, FBytesLeft);
    FTimeLeft -= Took;
  }

  TFrmWebpageAnalysis& F;
  const std::function<bool()> FLeft;
  uint64_t FBytesLeft;
  bool FBytesOver = false;
  TClock::duration FTimeLeft;
};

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
    Guarded([this] { WebBrowser1DocumentComplete(); });
  };
}

void TFrmWebpageAnalysis::LBDocTypeClick() {
  Guarded([this] {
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
  Guarded([this] {
    SetMmMessageText("");
    const unsigned Run = ++FRunGeneration;
    const auto Left = [this, Run] { return Run != FRunGeneration; };
    TWindowCollectorHost Host(*this, Left);
    const TStepProc Step = [&Host] { Host.StepProgress(); };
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
        WebPageDoc.CurrentPageText = GetPageText(WebBrowser1);
        if (!Shows("text")) return;
        SetMmMessageText(WebPageDoc.CurrentPageText);
        ShowBrowserView(false);
        ProgressBar1.SetPosition(ProgressBar1.Min());
        break;
      case 2:
        SaveAllPictures = true;
        ShowPreviewForm();
        ClearAway(*WebPageDoc.PictureList);
        ClearAway(*WebPageDoc.PictureAltList);
        CollectPicturesFromHtml(GetDocumentHtml(WebBrowser1), GetLocationUrl(WebBrowser1), Step);
        CollectPicturesFromCss(Host);
        CollectPicturesFromFrames(Host);
        if (!Shows("picture")) return;
        ShowBrowserView(true);
        BuildPicturePage(FrmPreview->WebBrowser1, Left);
        FrmPreview->ProgressBar1.SetPosition(FrmPreview->ProgressBar1.Min());
        break;
      case 3:
        SaveAllPictures = false;
        ShowPreviewForm();
        ClearAway(*WebPageDoc.FlashList);
        CollectFlashFromHtml(GetDocumentHtml(WebBrowser1), GetLocationUrl(WebBrowser1));
        CollectFlashFromCss(Host);
        CollectFlashFromFrames(Host);
        if (!Shows("Flash")) return;
        BuildFlashPage(FrmPreview->WebBrowser1, Left);
        ShowBrowserView(true);
        FrmPreview->ProgressBar1.SetPosition(FrmPreview->ProgressBar1.Min());
        break;
      case 4:
        SaveCssFiles(Host);
        if (!Shows("style-sheet")) return;
        if (FrmPreview) FrmPreview->ProgressBar1.SetPosition(FrmPreview->ProgressBar1.Min());
        break;
      case 5:
        ShowPreviewForm();
        CollectDocumentLinks(Host);
        if (!Shows("other-targets")) return;
        ShowBrowserView(true);
        BuildOtherPage(FrmPreview->WebBrowser1, Left);
        FrmPreview->ProgressBar1.SetPosition(FrmPreview->ProgressBar1.Min());
        break;
      default:
        SetMmMessageText("");
        ShowBrowserView(true);
    }
  });
}
