// The report window: the report pages in its own browser, a click on a picture or a link there
// saved into the resource folder, and the bottom band's save-all commands.
//
// Saves run on the GUI thread: each download waits in a nested main loop, so every window stays
// live meanwhile. Each save has a downloader of its own. A save started during another save's
// download (a click in the report, a save-all button) runs nested inside it, to its end, before
// the outer one goes on; FDownloader names the innermost running one. Closing the window during
// a save only hides it: the save, or the whole save-all, goes on to its end behind it. Ending the
// program (ProgramEnding) cancels the running downloads: the saves stop, say nothing and start
// no other. A file is either complete or not written at all (the downloader puts it in place
// only when complete).
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "PreviewHost.h"
#include "TDownLoadURL.h"
#include "TProgressBar.h"
#include "TWebBrowser.h"
#include "WebPageDoc.h"

// The status text of a successful save; "%s" takes the full file name.
inline constexpr const char* SSavedTo = "已保存到%s";
// The page of frequently asked questions, on the maker's web site.
inline constexpr const char* SOpenHelpPath = "/FAQ/FAQ5.asp";
// Save all as refuses a folder whose path holds a control character.
inline constexpr const char* SInvalidSaveFolder = "请选择一个合法的文件夹名称";

class TFrmPreview : public Gtk::Window {
 public:
  TFrmPreview(BaseObjectType* CObject, const Glib::RefPtr<Gtk::Builder>& Builder);
  ~TFrmPreview() override;
  // Builds FrmPreview from its layout unless it exists; answers FrmPreview.
  static TFrmPreview* Create();

  // Every parsed and every completed top document gets a new click sink calling DocumentClick.
  void WebBrowser1DocumentComplete();
  // A click in the hooked document: a picture's "src" or a link's "href" is saved into the
  // resource folder (the main window's EdtPicPath, as it stands), then the saved list is
  // refreshed; pages are passed over without either.
  void DocumentClick();
  // Downloads Url into FSavePath under its last segment. Pages, archives and programs are skipped;
  // a failure is silent. On success PnlHint shows SSavedTo, and with ShowMsg a message box too.
  void SaveResource(const std::string& Url, bool ShowMsg);
  bool HasPageExtension(const std::string& Url) const;
  // The progress of a running download on ProgressBar1. Nothing else: the download's wait
  // handles every event as it comes, so the report neither dispatches events nor pauses.
  void DownloadProgress(TDownLoadURL& Sender, uint64_t Progress, uint64_t ProgressMax,
                        TURLDownloadStatus StatusCode, const std::string& StatusText, bool& Cancel);

  // Saves every entry of the list SaveAllPictures names (as it was when the command began) into
  // FSavePath (as it was when the command began), then refreshes the main window's saved list.
  // Meanwhile PnlHint and ProgressBar1 show its progress at most every StatusInterval (and the
  // last file's when it ends): repainting the window for every small picture would cost more
  // than downloading it.
  void SaveAllResources();
  static constexpr std::chrono::milliseconds StatusInterval{100};
  void BtnSaveAllClick();
  void BtnSaveAllAsClick();
  void LblOpenHelpClick();
  void BtnCloseClick();
  // Never refuses: CanClose stays true, and the window hides.
  void FormCloseQuery(bool& CanClose);

  TWebBrowser WebBrowser1;
  Gtk::Box* PnlBrowser = nullptr;
  Gtk::Fixed* Panel1 = nullptr;
  Gtk::Button* BtnSaveAll = nullptr;
  Gtk::Button* BtnSaveAllAs = nullptr;
  Gtk::Label* LblOpenHelp = nullptr;
  Gtk::Box* Panel2 = nullptr;
  Gtk::Label* PnlHint = nullptr;
  Gtk::ProgressBar* ProgressBar1Widget = nullptr;
  Gtk::Button* BtnClose = nullptr;
  TProgressBar ProgressBar1;

  // The target folder of the save that runs or ran last.
  std::string FSavePath;
  // The downloader of the innermost running save; null when no save runs.
  TDownLoadURL* FDownloader = nullptr;

  // The limits each save's downloader gets.
  long ConnectTimeoutMs = 15000;
  long StallTimeoutSec = 30;

 private:
  void OpenNewWindow(const std::string& Url);
  // PnlHint's text and the bar's range, shown now, or kept for later while a save-all runs and
  // the last showing is recent.
  void ShowHint(const std::string& Text, bool Now);
  void ShowProgress(int Position, int Max);
  void ShowPending();

  int FSaveAllDepth = 0;
  std::chrono::steady_clock::time_point FHintShown, FBarShown;
  std::optional<std::string> FPendingHint;
  std::optional<std::pair<int, int>> FPendingBar;  // position, maximum
};

// The report window; null until the first ShowPreviewForm.
extern TFrmPreview* FrmPreview;
// The browser whose top document holds the current click sink; null until the first document
// has completed.
extern TWebBrowser* PreviewDocument;

// Creates FrmPreview on first use, shows it modeless and brings it to the front. Failures are
// swallowed. The form with Doc first hands the window the document whose lists its save-all
// commands take (kept for the rest of the run; the window saves nothing before one is handed).
void ShowPreviewForm();
void ShowPreviewForm(const TWebPageDOC& Doc);
// The report window's entry point for the extraction: Joined (none: the report as it stands),
// its lines already joined with CR LF, loaded into its browser as the report unless Left() holds
// once the blank page has come, then its progress bar back at its minimum. Without a report
// window (ShowPreviewForm failed) nothing is shown, and that is logged.
void ShowReport(std::optional<std::string> Joined, const std::function<bool()>& Left = {});
// One step of the report window's progress bar; nothing without a report window.
void StepReportProgress();
