// What the report window reaches of the main window and the desktop; the main window implements
// it and hands it over with SetPreviewHost.
#pragma once

#include <gtkmm.h>

#include <string>

class TPreviewHost {
 public:
  virtual ~TPreviewHost() = default;

  // The text of the main window's resource folder field, unchanged. Throws without a main window.
  virtual std::string ResourceFolderText() = 0;
  // Refills the main window's saved-resources list from the resource folder.
  virtual void RefreshSavedList() = 0;
  // Shows the folder chooser modal over Owner: made on first use, owned by Owner and then opened
  // at DefaultSavePath when that names a folder. Answers the folder confirmed in this showing,
  // empty without a confirmation.
  virtual std::string ChooseFolder(Gtk::Window& Owner) = 0;
  // Opens a folder, a file or an address with the desktop's default application; no message.
  virtual void OpenPathOrUrl(const std::string& Path) = 0;
  // Hands Url to the desktop's handler for its scheme: an http or https address at once, any other
  // scheme only after the user has agreed in a question; local files, scripts, inline data and
  // browser-internal addresses never.
  virtual void OpenAddress(const std::string& Url) = 0;
  // The maker's web site without a trailing "/".
  virtual std::string MakerSite() = 0;
  // True once the user has asked the program to end: no download, message box or further save
  // may follow.
  virtual bool ProgramEnding() = 0;
};

// The host of the report window; null until the main window hands itself over.
void SetPreviewHost(TPreviewHost* Host);
// The host set last; throws std::logic_error when there is none.
TPreviewHost& PreviewHost();
