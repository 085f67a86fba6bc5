#include "Settings.h"

#include "MakerSite.h"
#include "SystemFolders.h"

std::unique_ptr<TIniFile> SettingsIni;

bool ReadSettingsInto(TSettingsTarget& Target, std::unique_ptr<TIniFile>& Ini) {
  try {
    return ReadSettingsInto(Target, Ini, ExecutableFolder());
  } catch (...) {
    return false;
  }
}

bool ReadSettingsInto(TSettingsTarget& Target, std::unique_ptr<TIniFile>& Ini,
                      const std::string& ExeFolder) {
  try {
    Ini = std::make_unique<TIniFile>(ExeFolder + SettingsFileName);
    const char* S = SettingsSection;
    Target.SetPicPath(Ini->ReadString(S, "PicPath", ExeFolder + "web"));
    Target.SetURLPath(Ini->ReadString(S, "URLPath", MakerSite() + "/"));
    Target.SetDefaultSavePath(Ini->ReadString(S, "DefaultSavePath", HomeFolder()));
    Target.SetDocType(Ini->ReadInteger(S, "DocType", DefaultDocType));
    Target.SetLeftPanelWidth(Ini->ReadInteger(S, "LeftPanelWidth", DefaultLeftPanelWidth));
    Ini->ReadBool(S, "autoSaveToPath", true);
    Target.SetCurPicName(Ini->ReadString(S, "CurPicName", ""));
    return true;
  } catch (...) {
    return false;
  }
}

bool WriteSettingsFrom(TSettingsTarget& Target, TIniFile* Ini) {
  if (Ini == nullptr) return false;
  try {
    const char* S = SettingsSection;
    Ini->WriteString(S, "PicPath", Target.GetPicPath());
    Ini->WriteString(S, "URLPath", Target.GetURLPath());
    Ini->WriteString(S, "DefaultSavePath", Target.GetDefaultSavePath());
    Ini->WriteString(S, "CurPicName", Target.GetCurPicName());
    Ini->WriteInteger(S, "DocType", Target.GetDocType());
    Ini->WriteInteger(S, "LeftPanelWidth", Target.GetLeftPanelWidth());
    return true;
  } catch (...) {
    return false;
  }
}
