#include "SavedList.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "DownloadNames.h"
#include "Guard.h"
#include "TOwned.h"
#include "TextUtil.h"

namespace {

bool DirectoryExists(const std::string& Dir) {
  struct stat St;
  return stat(Dir.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

// Only an absolute name can be created; a relative one would depend on the current folder. A
// name holding a control character is no folder of ours: no file would be saved into it and it
// could not stand in the settings file.
bool IsUsableFolderName(const std::string& Dir) {
  return !Dir.empty() && Dir[0] == '/' && !HoldsControlCharacter(Dir);
}

// Creates Dir and every missing parent, outermost first. A refusal of the file system is
// not reported.
void ForceDirectories(const std::string& Dir) {
  std::error_code Ec;
  std::filesystem::create_directories(std::filesystem::path(Dir), Ec);
}

}  // namespace

void ListFiles(const std::string& Folder, const std::string& Mask, TStringList& List) {
  const TDir Dir(opendir(Folder.c_str()));
  if (!Dir) {
    g_debug("folder %s not listed: %s", Folder.c_str(), std::strerror(errno));
    return;
  }
  Guarded([&] {
    std::string_view Trimmed = TrimControl(Mask);
    const bool All = Trimmed.empty() || Trimmed == ".*";
    const std::string LowerMask = LowerAscii(Mask);
    while (dirent* Entry = readdir(Dir.Get())) {
      const char* Name = Entry->d_name;
      if (std::strcmp(Name, ".") == 0 || std::strcmp(Name, "..") == 0) continue;
      // A download still running (or cut short) where the file system has no unnamed files.
      if (IsPartialDownloadName(Name)) continue;
      // Folders, and links to folders, are left out; everything else counts as a file. Only an
      // entry whose kind the listing leaves open needs a look of its own.
      if (Entry->d_type == DT_DIR) continue;
      struct stat St;
      if ((Entry->d_type == DT_LNK || Entry->d_type == DT_UNKNOWN) &&
          fstatat(dirfd(Dir.Get()), Name, &St, 0) == 0 && S_ISDIR(St.st_mode))
        continue;
      if (!All && LowerAscii(Name).find(LowerMask) == std::string::npos) continue;
      List.Add(Folder + Name);
    }
  });
}

std::string ExtractPicName(const std::string& Path) {
  size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string GetPicFolder(TSavedListView& View) {
  std::string Text = View.PicPathText();
  if (!IsUsableFolderName(Text)) {
    View.ShowHint(SInvalidFolderName);
    View.FocusPicPath();
    return "";
  }
  if (!DirectoryExists(Text)) ForceDirectories(Text);
  return Text;
}

void RefreshSavedList(TSavedListView& View, const std::string& CurPicName, int& CurPicIndex) {
  // Ends the list's update also when filling fails: what was added until then shows.
  struct TUpdate {
    TSavedListView* View = nullptr;
    void Begin(TSavedListView& V) {
      V.BeginSavedListUpdate();
      View = &V;
    }
    void End() {
      if (TSavedListView* V = std::exchange(View, nullptr)) V->EndSavedListUpdate();
    }
    ~TUpdate() {
      Guarded([&] { End(); });
    }
  } Update;
  Guarded([&] {
    TStringList Files;
    std::string Folder = GetPicFolder(View);
    if (!Folder.empty()) ListFiles(Folder + "/", "", Files);
    Update.Begin(View);
    View.ClearSavedList();
    View.SavedListFolderChanged(Folder);
    const std::string CurName = ExtractPicName(CurPicName);
    for (int I = 0; I < Files.Count(); ++I) {
      std::string Name = ExtractPicName(Files[I]);
      View.AddSavedItem(Name);
      if (Name == CurName) CurPicIndex = I;
    }
    Update.End();
    if (CurPicIndex >= 0 && CurPicIndex < View.SavedItemCount())
      View.SetSavedItemIndex(CurPicIndex);
  });
}

void EdtPicPathExit(TSavedListView& View, const std::string& CurPicName, int& CurPicIndex) {
  std::string Text(TrimControl(View.PicPathText()));
  View.SetPicPathText(Text);
  if (Text.empty())
    View.ShowMessage(SEnterPath);
  else
    RefreshSavedList(View, CurPicName, CurPicIndex);
}
