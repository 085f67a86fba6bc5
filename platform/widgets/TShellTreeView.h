// A folder tree over GIO in place of the shell's folder tree. The top nodes are the home folder
// and the file system root "/". Only folders are shown; hidden folders (dot names and those the
// system marks hidden) are left out unless a path selected through SetPath leads through them.
// A folder is read when its node is first expanded and, with AutoRefresh on, watched from then on,
// so folders made, removed or renamed on disk appear and disappear by themselves.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TShellTreeView : public Gtk::TreeView {
 public:
  TShellTreeView();
  TShellTreeView(BaseObjectType* CObject, const Glib::RefPtr<Gtk::Builder>& Builder);
  ~TShellTreeView() override;
  TShellTreeView(const TShellTreeView&) = delete;
  TShellTreeView& operator=(const TShellTreeView&) = delete;

  // The selected folder's path, empty when nothing is selected.
  std::string Path() const;
  // Selects the folder at an absolute path, expanding the nodes down to it; throws
  // std::runtime_error when the path names no folder that the tree can reach.
  void SetPath(const std::string& Path);
  // Reads the node's folder again, and every folder below it that has been read.
  void Refresh(const Gtk::TreeModel::Path& Node);
  // The topmost visible node; the first node while the tree is not on screen.
  Gtk::TreeModel::Path TopItem() const;

  bool AutoRefresh() const { return FAutoRefresh; }
  void SetAutoRefresh(bool Value);

  // The folder path of a node, empty for no node.
  std::string NodePath(const Gtk::TreeModel::Path& Node) const;
  // The node of a shown folder, empty when the folder is not in the tree as read so far.
  Gtk::TreeModel::Path FindNode(const std::string& Path) const;
  // The names shown under a node that has been read, in order.
  std::vector<std::string> ChildNames(const Gtk::TreeModel::Path& Node) const;

  // Events. OnKeyDown runs before the key moves the selection; OnMouseDown after a press has
  // selected the node under the mouse (any button; a press on an expander selects nothing);
  // OnDblClick on a double click of the first button.
  std::function<void(guint Key)> OnKeyDown;
  std::function<void()> OnMouseDown;
  std::function<void()> OnDblClick;

  // The tree's handling of a key going down and of a mouse button going down at widget
  // coordinates (X, Y); the event controllers call these.
  void KeyDown(guint Key);
  void MouseDown(guint Button, int Clicks, double X, double Y);

 private:
  struct TColumns : Gtk::TreeModel::ColumnRecord {
    TColumns();
    Gtk::TreeModelColumn<Glib::ustring> Caption;
    Gtk::TreeModelColumn<Glib::ustring> Icon;
    Gtk::TreeModelColumn<std::string> FileName;
    Gtk::TreeModelColumn<std::string> FullPath;
    Gtk::TreeModelColumn<bool> Loaded;
    Gtk::TreeModelColumn<bool> Placeholder;
  };
  struct TFolderEntry {
    std::string FileName, Caption, Key;
  };
  class TFolderWatch;

  void Setup();
  void AddTopNode(const std::string& Path, const std::string& Icon);
  void AddPlaceholder(const Gtk::TreeModel::iterator& Row);
  bool ReadFolders(const std::string& Folder, std::vector<TFolderEntry>& Entries) const;
  bool Revealed(const std::string& Path) const;
  void LoadNode(const Gtk::TreeModel::iterator& Row);
  void RefreshLevel(const Gtk::TreeModel::iterator& Row);
  void RefreshTree(const Gtk::TreeModel::iterator& Row);
  Gtk::TreeModel::iterator EraseRow(const Gtk::TreeModel::iterator& Row);
  Gtk::TreeModel::iterator FindChild(const Gtk::TreeModel::iterator& Row,
                                     const std::string& Name) const;
  void FindRows(Gtk::TreeModel::Children Rows, const std::string& Path,
                std::vector<Gtk::TreeModel::iterator>& Found) const;
  void Watch(const std::string& Folder);
  void Unwatch(const std::string& Folder);
  void WatchLoaded(Gtk::TreeModel::Children Rows);
  void FolderChanged(const std::string& Folder);
  bool RunPendingRefreshes();

  TColumns FColumns;
  Glib::RefPtr<Gtk::TreeStore> FStore;
  Gtk::TreeViewColumn FColumn;
  Gtk::CellRendererPixbuf FIconCell;
  Gtk::CellRendererText FTextCell;
  std::string FHome;
  bool FAutoRefresh = true;
  std::set<std::string> FReveal;
  struct TWatchCount {
    std::unique_ptr<TFolderWatch> Watch;
    int Count = 0;
  };
  std::map<std::string, TWatchCount> FWatches;
  std::set<std::string> FPending;
  sigc::connection FPendingIdle;
  sigc::connection FScrollIdle;
};
