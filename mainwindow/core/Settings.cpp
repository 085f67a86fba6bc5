#include "Settings.h"

#include <glib.h>

#include <stdexcept>

#include "MakerSite.h"
#include "SystemFolders.h"

std::unique_ptr<TIniFile> SettingsIni;

bool ReadSettingsInto(TSettingsTarget& Target, std::unique_ptr<TIniFile>& Ini) {
  try {
    return ReadSettingsInto(Target, Ini, ExecutableFolder());
  } catch (const std::exception& E) {
    g_warning("settings not read: %s", E.what());
    return false;
  }
}

bool ReadSettingsInto(TSettingsTarget& Target, std::unique_ptr<TIniFile>& Ini,
                      const std::string& ExeFolder) {
  try {
    Ini = std::make_unique<TIniFile>(ExeFolder + SettingsFileName);
    const char* S = SettingsSection;
    // The file read once for all the keys.
    const TIniSnapshot File(*Ini);
    Target.SetPicPath(File.ReadString(S, "PicPath", ExeFolder + "web"));
    Target.SetURLPath(File.ReadString(S, "URLPath", MakerSite() + "/"));
    Target.SetDefaultSavePath(File.ReadString(S, "DefaultSavePath", HomeFolder()));
    Target.SetDocType(File.ReadInteger(S, "DocType", DefaultDocType));
    Target.SetLeftPanelWidth(File.ReadInteger(S, "LeftPanelWidth", DefaultLeftPanelWidth));
    File.ReadBool(S, "autoSaveToPath", true);
    Target.SetCurPicName(File.ReadString(S, "CurPicName", ""));
    return true;
  } catch (const std::exception& E) {
    g_warning("settings not read from %s: %s", ExeFolder.c_str(), E.what());
    return false;
  } catch (...) {
    g_warning("settings not read from %s", ExeFolder.c_str());
    return false;
  }
}

bool WriteSettingsFrom(TSettingsTarget& Target, TIniFile* Ini) {
  if (Ini == nullptr) return false;
  const char* S = SettingsSection;
  const char* File = Ini->FileName().c_str();
  try {
    // The file read once, the keys written into it, and the whole file replaced once.
    TIniUpdate Update(*Ini);
    bool All = true;
    // One key: a value the file cannot hold, or one the window cannot give, keeps the key's value
    // in the file and the writing goes on with the next key.
    auto Write = [&](const char* Key, auto&& Value) {
      try {
        Update.WriteString(S, Key, Value());
      } catch (const std::invalid_argument& E) {
        g_debug("%s keeps its %s: %s", File, Key, E.what());
        All = false;
      } catch (const std::exception& E) {
        g_warning("%s keeps its %s: %s", File, Key, E.what());
        All = false;
      }
    };
    Write("PicPath", [&] { return Target.GetPicPath(); });
    Write("URLPath", [&] { return Target.GetURLPath(); });
    Write("DefaultSavePath", [&] { return Target.GetDefaultSavePath(); });
    Write("CurPicName", [&] { return Target.GetCurPicName(); });
    Write("DocType", [&] { return std::to_string(Target.GetDocType()); });
    Write("LeftPanelWidth", [&] { return std::to_string(Target.GetLeftPanelWidth()); });
    Update.Commit();
    return All;
  } catch (const EIniFileError& E) {
    // An unwritable file or folder: the settings stay as they were, silently.
    g_debug("settings not written: %s", E.what());
    return false;
  } catch (const std::exception& E) {
    g_warning("settings not written to %s: %s", File, E.what());
    return false;
  }
}
