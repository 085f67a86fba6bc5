// The main window as the report window's host.
#include <glib.h>

#include <stdexcept>

#include "AddressOpen.h"
#include "Guard.h"
#include "MakerSite.h"
#include "ModalRun.h"
#include "PreviewHost.h"
#include "PreviewState.h"
#include "advertise.h"
#include "dirselect.h"
#include "main.h"
#include "udiskmanage.h"

namespace {

// Throws instead of handing out a null reference, so a host method that needs the main window
// fails with logic_error when there is none.
TFrmWebpageAnalysis& MainForm() {
  if (!FrmWebpageAnalysis) throw std::logic_error("no main window");
  return *FrmWebpageAnalysis;
}

bool IsFolder(const std::string& Path) {
  return !Path.empty() && g_file_test(Path.c_str(), G_FILE_TEST_IS_DIR);
}

class TWindowPreviewHost : public TPreviewHost {
 public:
  std::string ResourceFolderText() override { return MainForm().EdtPicPath->get_text(); }
  void RefreshSavedList() override { MainForm().RefreshSavedList(); }
  std::string ChooseFolder(Gtk::Window& Owner) override {
    // The dialog is created on first use and kept in the global; DefaultSavePath is set as its
    // start folder only then, not on later calls.
    if (!FrmDirSelect) {
      TFrmDirSelect::Create(&Owner);
      Guarded([] {
        if (IsFolder(DefaultSavePath)) FrmDirSelect->ShellTreeView1->SetPath(DefaultSavePath);
      });
    }
    ShowModal(*FrmDirSelect, &Owner);
    // The pointer is tested again because the modal run can outlast the dialog; an empty result
    // then stands for no choice.
    if (!FrmDirSelect) return {};
    return FrmDirSelect->FSelectedPath;
  }
  void OpenPathOrUrl(const std::string& Path) override { ::OpenPathOrUrl(Path, false); }
  void OpenAddress(const std::string& Url) override {
    HandOnAddress(Url, [] { return !::ProgramEnding(); });
  }
  // Without the leading "::" this would call itself without end.
  std::string MakerSite() override { return ::MakerSite(); }
  bool ProgramEnding() override { return ::ProgramEnding(); }
};

}  // namespace

TPreviewHost& MainPreviewHost() {
  static TWindowPreviewHost Host;
  return Host;
}
