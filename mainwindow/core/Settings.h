// The settings file "defualt.ini" beside the executable: read once at start, written once at exit.
#pragma once

#include <memory>
#include <string>

#include "SystemFolders.h"
#include "TIniFile.h"

inline constexpr const char* SettingsFileName = "defualt.ini";
inline constexpr const char* SettingsSection = "default";
inline constexpr int DefaultDocType = 0;
inline constexpr int DefaultLeftPanelWidth = 180;

// What the main window supplies: the controls and fields that the settings fill and save.
class TSettingsTarget {
 public:
  virtual ~TSettingsTarget() = default;
  virtual std::string GetPicPath() = 0;  // the text of EdtPicPath
  virtual void SetPicPath(const std::string& Value) = 0;
  virtual std::string GetURLPath() = 0;  // the text of EdtURL
  virtual void SetURLPath(const std::string& Value) = 0;
  virtual std::string GetDefaultSavePath() = 0;  // the global DefaultSavePath
  virtual void SetDefaultSavePath(const std::string& Value) = 0;
  // The selected index of LBDocType, -1 when none; set without a range check (an index outside
  // the list selects nothing) and without running the kind.
  virtual int GetDocType() = 0;
  virtual void SetDocType(int Value) = 0;
  virtual int GetLeftPanelWidth() = 0;  // the width of SbLeft, set without a range check
  virtual void SetLeftPanelWidth(int Value) = 0;
  virtual std::string GetCurPicName() = 0;  // FCurPicName
  virtual void SetCurPicName(const std::string& Value) = 0;
};

// The file bound by ReadSettings until FormDestroy frees it.
extern std::unique_ptr<TIniFile> SettingsIni;

// The body of the window's ReadSettings: binds Ini to ExeFolder + "defualt.ini" and reads
// PicPath, URLPath, DefaultSavePath, DocType, LeftPanelWidth, autoSaveToPath (ignored) and
// CurPicName into Target, in that order, with their defaults, from one reading of the file. One
// guard: the first failure ends the reading silently and leaves the rest as they were. Returns
// whether every step ran. Without ExeFolder, the executable's folder.
bool ReadSettingsInto(TSettingsTarget& Target, std::unique_ptr<TIniFile>& Ini);
bool ReadSettingsInto(TSettingsTarget& Target, std::unique_ptr<TIniFile>& Ini,
                      const std::string& ExeFolder);

// The body of the window's WriteSettings: writes PicPath, URLPath, DefaultSavePath, CurPicName,
// DocType and LeftPanelWidth from Target, in that order, into one reading of the file, which is
// then replaced once. A value the file cannot hold (a line break or NUL in it) or that Target
// fails to give keeps that key's value in the file, and the writing goes on with the next key; a
// file that cannot be read or replaced stays as it was, silently. A null Ini writes nothing.
// Returns whether every key was written.
bool WriteSettingsFrom(TSettingsTarget& Target, TIniFile* Ini);
