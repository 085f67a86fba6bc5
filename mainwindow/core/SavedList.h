// The resource folder and the saved-resources list, apart from the window's widgets.
// GTK-free: the main window supplies its controls through TSavedListView and forwards to these.
#pragma once

#include <string>

#include "TStringList.h"

// Status line text for a folder name that cannot be used.
inline constexpr const char* SInvalidFolderName = "请选择一个合法的文件夹名称";
// Message box text when the folder field is left empty.
inline constexpr const char* SEnterPath = "请输入路径";

// Appends to List, without clearing it, Folder followed by the name of every file directly in
// Folder (hidden ones included, folders and the temporary files of downloads in progress left
// out) whose name matches Mask, in the order the file system returns them. Folder ends with "/". An
// empty or ".*" mask (after trimming) takes every file; any other mask takes the names holding it,
// A to Z without regard to case. An error ends the listing silently; what was appended stays.
void ListFiles(const std::string& Folder, const std::string& Mask, TStringList& List);

// The part of Path after its last "/".
std::string ExtractPicName(const std::string& Path);

// What the main window lends to the routines below.
class TSavedListView {
 public:
  virtual ~TSavedListView() = default;
  // The folder field EdtPicPath.
  virtual std::string PicPathText() = 0;
  virtual void SetPicPathText(const std::string& Text) = 0;
  // Moves the input focus to the folder field, where the window can take the focus.
  virtual void FocusPicPath() = 0;
  // The status line LblHint.
  virtual void ShowHint(const std::string& Text) = 0;
  // A modal message box.
  virtual void ShowMessage(const std::string& Text) = 0;
  // The saved list BitmapListBox.
  virtual void ClearSavedList() = 0;
  virtual void AddSavedItem(const std::string& Name) = 0;
  virtual int SavedItemCount() = 0;
  // Between the two, the list may show its new items only at the end, in one step.
  virtual void BeginSavedListUpdate() {}
  virtual void EndSavedListUpdate() {}
  // Moves the list's focus position to Index (0 <= Index < SavedItemCount()): no item becomes
  // selected and no click follows.
  virtual void SetSavedItemIndex(int Index) = 0;
  // The list has just been emptied for a refill from Folder ("" when the folder text was
  // unusable): the items that follow are the files of that folder.
  virtual void SavedListFolderChanged(const std::string& Folder) { (void)Folder; }
};

// The folder text, untrimmed, with the folder created first (parents included) when missing.
// An empty or relative text, or one holding a control character, is unusable: the status line shows
// SInvalidFolderName, the focus goes to the folder field and the result is "". A folder the file
// system refuses to create is no failure: the text is returned and listing it finds nothing.
std::string GetPicFolder(TSavedListView& View);

// Refills the saved list from the resource folder, one item per file name in listing order.
// An item equal byte for byte to the name part of the remembered file CurPicName sets CurPicIndex
// to its position; then the focus position moves to CurPicIndex when the list has such an item.
// The view learns the folder once the list is emptied. Any failure ends the refresh silently.
void RefreshSavedList(TSavedListView& View, const std::string& CurPicName, int& CurPicIndex);

// Leaving the folder field: trims the text and writes it back; an empty text shows SEnterPath
// and leaves the list as it is, any other refreshes the list.
void EdtPicPathExit(TSavedListView& View, const std::string& CurPicName, int& CurPicIndex);
