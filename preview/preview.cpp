#include "preview.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <vector>

#include "DownloadNames.h"
#include "EventObject.h"
#include "Guard.h"
#include "MessageBox.h"
#include "PreviewHost.h"
#include "PreviewState.h"
#include "ProgramStyle.h"
#include "ReportLoader.h"
#include "SaveRules.h"
#include "ScreenPlace.h"
#include "TextUtil.h"
#include "WebPageDoc.h"
#include "WindowFactory.h"

TFrmPreview* FrmPreview = nullptr;
TWebBrowser* PreviewDocument = nullptr;

namespace {

TPreviewHost* Host = nullptr;

}  // namespace

void SetPreviewHost(TPreviewHost* NewHost) {
  Host = NewHost;
}

TPreviewHost& PreviewHost() {
  if (!Host) throw std::logic_error("no main window");
  return *Host;
}

TFrmPreview::TFrmPreview(BaseObjectType* CObject, const Glib::RefPtr<Gtk::Builder>& B)
    : Gtk::Window(CObject) {
  PnlBrowser = FindWidget<Gtk::Box>(B, "PnlBrowser");
  Panel1 = FindWidget<Gtk::Fixed>(B, "Panel1");
  BtnSaveAll = FindWidget<Gtk::Button>(B, "BtnSaveAll");
  BtnSaveAllAs = FindWidget<Gtk::Button>(B, "BtnSaveAllAs");
  LblOpenHelp = FindWidget<Gtk::Label>(B, "LblOpenHelp");
  Panel2 = FindWidget<Gtk::Box>(B, "Panel2");
  PnlHint = FindWidget<Gtk::Label>(B, "PnlHint");
  ProgressBar1Widget = FindWidget<Gtk::ProgressBar>(B, "ProgressBar1");
  BtnClose = FindWidget<Gtk::Button>(B, "BtnClose");

  WebBrowser1.set_hexpand(true);
  WebBrowser1.set_vexpand(true);
  PnlBrowser->append(WebBrowser1);
  ProgressBar1.Attach(ProgressBar1Widget);
  PlaceOnScreen(*this, 151, 179);
  ShowTooltipOnOneLine(*BtnSaveAllAs);

  PlaceWidgets(*Panel1, {
                            {BtnSaveAll, 4, 3, 82, 25},
                            {BtnSaveAllAs, 92, 4, 97, 25},
                            {BtnClose, 195, 6, 59, 24},
                            {LblOpenHelp, 292, 15, -1, -1},
                        });
  LblOpenHelp->set_cursor("pointer");

  // A report takes clicks once it is parsed, while its pictures still load; its completion hooks
  // it again (the new sink replaces the first).
  WebBrowser1.OnDocumentInteractive = [this](const std::string&) { WebBrowser1DocumentComplete(); };
  WebBrowser1.OnDocumentComplete = [this](const std::string&, bool TopLevel) {
    if (TopLevel) WebBrowser1DocumentComplete();
  };
  WebBrowser1.OnNewWindow = [this](const std::string& Url) { OpenNewWindow(Url); };
  // A report has no pop-up menu; its movies take no clicks.
  WebBrowser1.SetContextMenuShown(false);
  WebBrowser1.AddDocumentScript("report.js");

  BtnSaveAll->signal_clicked().connect([this] { BtnSaveAllClick(); });
  BtnSaveAllAs->signal_clicked().connect([this] { BtnSaveAllAsClick(); });
  BtnClose->signal_clicked().connect([this] { BtnCloseClick(); });
  auto HelpClick = Gtk::GestureClick::create();
  HelpClick->set_button(GDK_BUTTON_PRIMARY);
  HelpClick->signal_released().connect([this](int, double, double) { LblOpenHelpClick(); });
  LblOpenHelp->add_controller(HelpClick);
  signal_close_request().connect(
      [this] {
        bool CanClose = true;
        FormCloseQuery(CanClose);
        return !CanClose;  // false: go on and hide
      },
      false);
}

TFrmPreview::~TFrmPreview() {
  if (FrmPreview == this) FrmPreview = nullptr;
  if (PreviewDocument == &WebBrowser1) PreviewDocument = nullptr;
  // The browser is a member: take it out of its container before that goes.
  if (WebBrowser1.get_parent()) PnlBrowser->remove(WebBrowser1);
}

TFrmPreview* TFrmPreview::Create() {
  return CreateWindowOnce(FrmPreview, "preview", "FrmPreview");
}

namespace {
// The document whose lists the save-all commands take; none until the extraction hands it.
const TWebPageDOC* ReportDoc = nullptr;
}  // namespace

void ShowPreviewForm() {
  Guarded("showing the report window", [] {
    if (!FrmPreview) TFrmPreview::Create();
    FrmPreview->present();
  });
}

void ShowPreviewForm(const TWebPageDOC& Doc) {
  ReportDoc = &Doc;
  ShowPreviewForm();
}

void ShowReport(std::optional<std::string> Joined, const std::function<bool()>& Left) {
  if (!FrmPreview) {
    g_warning("there is no report window: the report is not shown");
    return;
  }
  if (Joined) LoadJoinedHtmlIntoBrowser(FrmPreview->WebBrowser1, std::move(*Joined), Left);
  // The load waits in the main loop: the window may be gone after it.
  if (FrmPreview) FrmPreview->ProgressBar1.SetPosition(FrmPreview->ProgressBar1.Min());
}

void StepReportProgress() {
  if (FrmPreview) FrmPreview->ProgressBar1.StepIt();
}

void TFrmPreview::WebBrowser1DocumentComplete() {
  Guarded([this] {
    if (!WebBrowser1.HasDocument()) return;
    PreviewDocument = &WebBrowser1;
    // The document's sink holds the only reference: the sink goes when the document drops it.
    TInterfacePtr<IDispatch> Sink(TEventObject::CreateWithHandler([this] { DocumentClick(); }));
    WebBrowser1.SetDocumentClickSink(
        [Sink](const TDocumentClick&) { Guarded([&] { Sink->Invoke(0); }); });
  });
}

void TFrmPreview::DocumentClick() {
  Guarded("the report page's click", [this] {
    if (!PreviewDocument) return;
    const TDocumentClick* Click = PreviewDocument->ActiveClick();
    if (!Click) return;
    const std::string Tag = LowerAscii(Click->TagName);
    std::string Url;
    if (Tag == "a")
      Url = Click->GetAttribute("href");
    else if (Tag == "img")
      Url = Click->GetAttribute("src");
    if (TrimControl(Url).empty() || HasPageExtension(Url)) return;
    FSavePath = PreviewHost().ResourceFolderText();
    SaveResource(Url, true);
    if (PreviewHost().ProgramEnding()) return;
    PreviewHost().RefreshSavedList();
  });
}

bool TFrmPreview::HasPageExtension(const std::string& Url) const {
  return ::HasPageExtension(Url);
}

void TFrmPreview::SaveResource(const std::string& Url, bool ShowMsg) {
  // Hands FDownloader back to the save this one runs inside, if any, when it returns.
  struct TRestore {
    TDownLoadURL*& Field;
    TDownLoadURL* Outer;
    ~TRestore() { Field = Outer; }
  } Restore{FDownloader, FDownloader};
  Guarded("saving", Url, [&] {
    TDownLoadURL Downloader;
    FDownloader = &Downloader;
    Downloader.Filename = SavedFileName(FSavePath, Url);
    Downloader.URL = Url;
    Downloader.ConnectTimeoutMs = ConnectTimeoutMs;
    Downloader.StallTimeoutSec = StallTimeoutSec;
    Downloader.OnDownloadProgress = [this](TDownLoadURL& Sender, uint64_t Progress,
                                           uint64_t ProgressMax, TURLDownloadStatus StatusCode,
                                           const std::string& StatusText, bool& Cancel) {
      DownloadProgress(Sender, Progress, ProgressMax, StatusCode, StatusText, Cancel);
    };
    if (HasPageExtension(Url) || HasArchiveExtension(Url)) return;
    if (!IsSavableName(SavedNamePart(Url))) {
      g_debug("%s: not saved, its name part names no file", Url.c_str());
      return;
    }
    Downloader.ExecuteTarget();
    // A download that ended just as the program was asked to end says nothing.
    if (PreviewHost().ProgramEnding()) return;
    ShowHint(ReplaceAll(SSavedTo, "%s", Downloader.Filename), ShowMsg);
    if (ShowMsg) ShowMessage(PnlHint->get_text());
  });
}

void TFrmPreview::DownloadProgress(TDownLoadURL&, uint64_t Progress, uint64_t ProgressMax,
                                   TURLDownloadStatus, const std::string&, bool&) {
  Guarded([&] {
    // Byte counts scaled down together until both fit the bar's range.
    const uint64_t Largest = std::max(Progress, ProgressMax);
    int Shift = 0;
    while ((Largest >> Shift) > static_cast<uint64_t>(INT_MAX)) ++Shift;
    ShowProgress(static_cast<int>(Progress >> Shift), static_cast<int>(ProgressMax >> Shift));
  });
}

void TFrmPreview::SaveAllResources() {
  Guarded("saving the whole list", [this] {
    if (!ReportDoc) throw std::logic_error("no document handed to the report window");
    const TStringList* List =
        SaveAllPictures ? ReportDoc->PictureList.get() : ReportDoc->FlashList.get();
    if (!List) throw std::logic_error("no resource list");
    // Copies: an extraction during the downloads refills the lists, and a click-save in between
    // points FSavePath at the resource folder.
    std::vector<std::string> Entries;
    const int Count = List->Count();
    Entries.reserve(static_cast<size_t>(Count));
    for (int I = 0; I < Count; ++I) Entries.push_back((*List)[I]);
    const std::string Folder = FSavePath;
    // The last file's message and progress are shown when the outermost save-all ends.
    struct TDepth {
      TFrmPreview& Form;
      explicit TDepth(TFrmPreview& F) : Form(F) { ++Form.FSaveAllDepth; }
      ~TDepth() {
        if (--Form.FSaveAllDepth == 0) Form.ShowPending();
      }
    } SaveAllDepth(*this);
    for (const std::string& Url : Entries) {
      if (PreviewHost().ProgramEnding()) return;
      FSavePath = Folder;
      SaveResource(Url, false);
    }
    if (PreviewHost().ProgramEnding()) return;
    PreviewHost().RefreshSavedList();
  });
}

void TFrmPreview::ShowHint(const std::string& Text, bool Now) {
  const auto At = std::chrono::steady_clock::now();
  if (!Now && FSaveAllDepth > 0 && At - FHintShown < StatusInterval) {
    FPendingHint = Text;
    return;
  }
  FPendingHint.reset();
  FHintShown = At;
  PnlHint->set_text(Text);
}

void TFrmPreview::ShowProgress(int Position, int Max) {
  const auto At = std::chrono::steady_clock::now();
  if (FSaveAllDepth > 0 && At - FBarShown < StatusInterval) {
    FPendingBar = {Position, Max};
    return;
  }
  FPendingBar.reset();
  FBarShown = At;
  ProgressBar1.SetMax(Max);
  ProgressBar1.SetPosition(Position);
}

void TFrmPreview::ShowPending() {
  if (FPendingHint) {
    PnlHint->set_text(*FPendingHint);
    FPendingHint.reset();
  }
  if (FPendingBar) {
    ProgressBar1.SetMax(FPendingBar->second);
    ProgressBar1.SetPosition(FPendingBar->first);
    FPendingBar.reset();
  }
}

void TFrmPreview::BtnSaveAllClick() {
  Guarded([this] {
    FSavePath = PreviewHost().ResourceFolderText();
    SaveAllResources();
  });
}

void TFrmPreview::BtnSaveAllAsClick() {
  Guarded([this] {
    const std::string Folder = PreviewHost().ChooseFolder(*this);
    if (Folder.empty()) return;
    if (HoldsControlCharacter(Folder)) {
      ShowMessage(SInvalidSaveFolder);
      return;
    }
    FSavePath = Folder;
    DefaultSavePath = Folder;
    SaveAllResources();
    if (PreviewHost().ProgramEnding()) return;
    PreviewHost().OpenPathOrUrl(Folder);
  });
}

void TFrmPreview::LblOpenHelpClick() {
  Guarded([] { PreviewHost().OpenPathOrUrl(PreviewHost().MakerSite() + SOpenHelpPath); });
}

void TFrmPreview::BtnCloseClick() {
  Guarded([this] { close(); });
}

void TFrmPreview::FormCloseQuery(bool& CanClose) {
  CanClose = true;
}

void TFrmPreview::OpenNewWindow(const std::string& Url) {
  // No window of our own opens: the host hands the address to the desktop (web addresses to the
  // user's browser, other schemes only after the user agrees, local files, scripts and data never).
  try {
    if (PreviewHost().ProgramEnding()) return;
    PreviewHost().OpenAddress(Url);
  } catch (const std::exception& E) {
    g_warning("could not hand on %s: %s", Url.c_str(), E.what());
  }
}
