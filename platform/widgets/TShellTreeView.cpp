/*
 * Shows folders in a Gtk::TreeStore that is filled lazily: an unread node holds a placeholder
 * child, and expanding the node or passing through it in SetPath makes LoadNode read the folder.
 * RefreshLevel merges a fresh listing into the existing rows, so branches already read survive. A
 * folder inside the home folder can appear twice, below the home node and below the root, so a
 * path may match several rows and monitors are counted per folder. Monitor events collect in
 * FPending until an idle handler refreshes those folders.
 */
#include "TShellTreeView.h"

#include <algorithm>
#include <stdexcept>

#include "Guard.h"
#include "Owned.h"

namespace {

// The root already ends in a slash: "/" and "srv" give "/srv", where the general form would give
// "//srv" and match no stored FullPath.
std::string JoinFolder(const std::string& Folder, const std::string& Name) {
  return Folder == "/" ? "/" + Name : Folder + "/" + Name;
}

// An absolute path with ".", ".." and repeated or trailing "/" taken out; empty for anything else.
std::string CanonicalFolder(const std::string& Path) {
  // The empty result is the refusal that SetPath and FindNode test for. The cleanup works on the
  // text alone and resolves no links: "/srv/../tmp//a/" becomes "/tmp/a".
  if (Path.empty() || Path[0] != '/') return {};
  std::string Result(TGText(g_canonicalize_filename(Path.c_str(), "/")).Get());
  // POSIX lets a path keep a leading "//"; our nodes know one root only.
  while (Result.size() > 1 && Result[1] == '/') Result.erase(0, 1);
  return Result;
}

// True only for folders strictly below Folder. The slash test after the prefix keeps
// "/srv/database" from counting as below "/srv/data"; the root needs its own case because its
// slash is already the whole prefix.
bool IsUnder(const std::string& Path, const std::string& Folder) {
  if (Folder == "/") return Path.size() > 1 && Path[0] == '/';
  return Path.size() > Folder.size() && Path.compare(0, Folder.size(), Folder) == 0 &&
         Path[Folder.size()] == '/';
}

}  // namespace

// One file monitor on one folder; its events go to the tree on the main loop.
class TShellTreeView::TFolderWatch {
 public:
  TFolderWatch(TShellTreeView* Tree, const std::string& Folder) : FTree(Tree), FFolder(Folder) {
    FMonitor.Reset(
        g_file_monitor_directory(TGObject<GFile>(g_file_new_for_path(Folder.c_str())).Get(),
                                 G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
    // A folder that cannot be monitored leaves FMonitor empty; the watch then stays counted in
    // FWatches but reports nothing.
    if (FMonitor) FHandler = g_signal_connect(FMonitor.Get(), "changed", G_CALLBACK(Changed), this);
  }
  ~TFolderWatch() {
    if (!FMonitor) return;
    // The handler holds a raw pointer to this object, so it has to be disconnected before the
    // object goes.
    g_signal_handler_disconnect(FMonitor.Get(), FHandler);
    g_file_monitor_cancel(FMonitor.Get());
  }
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;

 private:
  static void Changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent Event, gpointer Data) {
    switch (Event) {
      // With G_FILE_MONITOR_WATCH_MOVES, renames and moves arrive as the three move events.
      // Changes to file contents fall to the default, since they do not alter the list of folders.
      case G_FILE_MONITOR_EVENT_CREATED:
      case G_FILE_MONITOR_EVENT_DELETED:
      case G_FILE_MONITOR_EVENT_MOVED_IN:
      case G_FILE_MONITOR_EVENT_MOVED_OUT:
      case G_FILE_MONITOR_EVENT_RENAMED:
      case G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED: {
        auto* Self = static_cast<TFolderWatch*>(Data);
        Guarded([Self] { Self->FTree->FolderChanged(Self->FFolder); });
        break;
      }
      default:
        break;
    }
  }
  TShellTreeView* FTree;
  std::string FFolder;
  TGObject<GFileMonitor> FMonitor;
  gulong FHandler = 0;
};

// A column has no place in the store until it is added here, which must happen before Setup
// creates FStore from FColumns.
TShellTreeView::TColumns::TColumns() {
  add(Caption);
  add(Icon);
  add(FileName);
  add(FullPath);
  add(Loaded);
  add(Placeholder);
}

TShellTreeView::TShellTreeView() {
  Setup();
}

TShellTreeView::TShellTreeView(BaseObjectType* CObject, const Glib::RefPtr<Gtk::Builder>&)
    : Gtk::TreeView(CObject) {
  Setup();
}

// The idle handlers and the folder watches reach this object through raw pointers, so they are cut
// off before its members go.
TShellTreeView::~TShellTreeView() {
  FPendingIdle.disconnect();
  FScrollIdle.disconnect();
  FWatches.clear();
}

void TShellTreeView::Setup() {
  FStore = Gtk::TreeStore::create(FColumns);
  set_model(FStore);
  set_headers_visible(false);
  set_enable_tree_lines(false);
  set_tooltip_column(-1);
  get_selection()->set_mode(Gtk::SelectionMode::SINGLE);

  FColumn.pack_start(FIconCell, false);
  FColumn.pack_start(FTextCell, true);
  FColumn.add_attribute(FIconCell.property_icon_name(), FColumns.Icon);
  FColumn.add_attribute(FTextCell.property_text(), FColumns.Caption);
  append_column(FColumn);
  set_expander_column(FColumn);

  // Connected ahead of the default handler, so the folder is read while the row is still closed
  // and its children are there when it opens. A folder without subfolders loses its placeholder,
  // and returning true refuses the expansion.
  signal_test_expand_row().connect(
      [this](const Gtk::TreeModel::iterator& Row, const Gtk::TreeModel::Path&) {
        bool Refuse = false;
        Guarded([&] {
          LoadNode(Row);
          Refuse = Row->children().empty();
        });
        return Refuse;
      },
      false);

  auto Keys = Gtk::EventControllerKey::create();
  // The capture phase sees the key before the tree view acts on it, and returning false below lets
  // the key travel on.
  Keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  Keys->signal_key_pressed().connect(
      [this](guint Key, guint, Gdk::ModifierType) {
        KeyDown(Key);
        return false;
      },
      false);
  add_controller(Keys);

  auto Clicks = Gtk::GestureClick::create();
  Clicks->set_button(0);
  Clicks->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  Clicks->signal_pressed().connect([this, Gesture = Clicks.get()](int N, double X, double Y) {
    MouseDown(Gesture->get_current_button(), N, X, Y);
  });
  add_controller(Clicks);

  // A selection made while the tree was off screen is scrolled into view once it is laid out.
  signal_map().connect([this] {
    // Mapping again before the idle has run replaces it, so at most one scroll is waiting.
    FScrollIdle.disconnect();
    FScrollIdle = Glib::signal_idle().connect([this] {
      Guarded([this] {
        auto Rows = get_selection()->get_selected_rows();
        if (!Rows.empty()) scroll_to_row(Rows.front(), 0.5);
      });
      return false;
    });
  });

  const char* Home = g_get_home_dir();
  FHome = CanonicalFolder(Home ? Home : "");
  // A home of "/" would only repeat the root node. Home goes in first because SetPath and FindNode
  // take the first match, and its folders lie under "/" as well.
  if (!FHome.empty() && FHome != "/") AddTopNode(FHome, "user-home");
  AddTopNode("/", "drive-harddisk");
}

void TShellTreeView::AddTopNode(const std::string& Path, const std::string& Icon) {
  auto Row = FStore->append();
  (*Row)[FColumns.Caption] = Path;
  (*Row)[FColumns.Icon] = Icon;
  (*Row)[FColumns.FileName] = Path;
  (*Row)[FColumns.FullPath] = Path;
  (*Row)[FColumns.Loaded] = false;
  (*Row)[FColumns.Placeholder] = false;
  AddPlaceholder(Row);
}

// The dummy child makes GTK draw an expander on a node that has not been read. Its Loaded flag
// makes LoadNode leave it alone, and its Placeholder flag keeps it out of lookups and name lists.
void TShellTreeView::AddPlaceholder(const Gtk::TreeModel::iterator& Row) {
  auto Child = FStore->append(Row->children());
  (*Child)[FColumns.Placeholder] = true;
  (*Child)[FColumns.Loaded] = true;
}

// A revealed path also opens the way to itself: with "/srv/.a/b" in FReveal, "/srv/.a" is shown
// while "/srv/.c" stays hidden.
bool TShellTreeView::Revealed(const std::string& Path) const {
  for (const auto& R : FReveal)
    if (R == Path || IsUnder(R, Path)) return true;
  return false;
}

bool TShellTreeView::ReadFolders(const std::string& Folder,
                                 std::vector<TFolderEntry>& Entries) const {
  // Emptied first, so a folder that cannot be opened yields no entries; RefreshLevel does not look
  // at the result and then removes the node's children.
  Entries.clear();
  const TGObject<GFileEnumerator> List(g_file_enumerate_children(
      TGObject<GFile>(g_file_new_for_path(Folder.c_str())).Get(),
      G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME
                                     "," G_FILE_ATTRIBUTE_STANDARD_TYPE
                                     "," G_FILE_ATTRIBUTE_STANDARD_IS_HIDDEN,
      G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (!List) return false;
  while (
      const TGObject<GFileInfo> Next{g_file_enumerator_next_file(List.Get(), nullptr, nullptr)}) {
    GFileInfo* Info = Next.Get();
    // The query follows symbolic links, so a link to a folder counts as a folder.
    if (g_file_info_get_file_type(Info) == G_FILE_TYPE_DIRECTORY) {
      TFolderEntry E;
      E.FileName = g_file_info_get_name(Info);
      const char* Display = g_file_info_get_display_name(Info);
      E.Caption = Display ? Display : E.FileName;
      if (!g_file_info_get_is_hidden(Info) || Revealed(JoinFolder(Folder, E.FileName))) {
        // This key orders digits by value, so "part2" comes before "part10". FileName settles
        // equal keys, which keeps the order the same from one read to the next.
        E.Key = TGText(g_utf8_collate_key_for_filename(E.Caption.c_str(), -1)).Get();
        Entries.push_back(std::move(E));
      }
    }
  }
  std::sort(Entries.begin(), Entries.end(), [](const TFolderEntry& A, const TFolderEntry& B) {
    return A.Key != B.Key ? A.Key < B.Key : A.FileName < B.FileName;
  });
  return true;
}

void TShellTreeView::LoadNode(const Gtk::TreeModel::iterator& Row) {
  if ((*Row)[FColumns.Loaded]) return;
  (*Row)[FColumns.Loaded] = true;
  // Loaded has to be set before this call, which returns at once for an unread node.
  RefreshLevel(Row);
  Watch((*Row)[FColumns.FullPath]);
}

// Brings a read node's children in line with its folder: gone folders are removed, new ones put
// in order, the others kept with what lies below them.
void TShellTreeView::RefreshLevel(const Gtk::TreeModel::iterator& Row) {
  if (!(*Row)[FColumns.Loaded] || (*Row)[FColumns.Placeholder]) return;
  const std::string Folder = (*Row)[FColumns.FullPath];
  std::vector<TFolderEntry> Entries;
  ReadFolders(Folder, Entries);
  std::set<std::string> Names;
  for (const auto& E : Entries) Names.insert(E.FileName);

  // Rows and entries are walked side by side. Rows a, c, d against folders a, b, c: a is kept, b
  // is inserted before c, c is kept, and the last loop erases d.
  auto Children = Row->children();
  auto Child = Children.begin();
  for (const auto& E : Entries) {
    while (Child != Children.end() && (Child->get_value(FColumns.Placeholder) ||
                                       !Names.count(Child->get_value(FColumns.FileName))))
      Child = EraseRow(Child);
    if (Child != Children.end() && Child->get_value(FColumns.FileName) == E.FileName) {
      if (Child->get_value(FColumns.Caption) != Glib::ustring(E.Caption))
        (*Child)[FColumns.Caption] = E.Caption;
      ++Child;
      continue;
    }
    auto New = Child != Children.end() ? FStore->insert(Child) : FStore->append(Children);
    (*New)[FColumns.Caption] = E.Caption;
    (*New)[FColumns.Icon] = Glib::ustring("folder");
    (*New)[FColumns.FileName] = E.FileName;
    (*New)[FColumns.FullPath] = JoinFolder(Folder, E.FileName);
    (*New)[FColumns.Loaded] = false;
    (*New)[FColumns.Placeholder] = false;
    AddPlaceholder(New);
  }
  while (Child != Children.end()) Child = EraseRow(Child);
}

// Unread children return at once, so a refresh reads no folder below that was not read before.
void TShellTreeView::RefreshTree(const Gtk::TreeModel::iterator& Row) {
  if (!(*Row)[FColumns.Loaded] || (*Row)[FColumns.Placeholder]) return;
  RefreshLevel(Row);
  for (auto Child = Row->children().begin(); Child != Row->children().end(); ++Child)
    RefreshTree(Child);
}

Gtk::TreeModel::iterator TShellTreeView::EraseRow(const Gtk::TreeModel::iterator& Row) {
  // Folders read below the row are no longer watched.
  std::vector<Gtk::TreeModel::iterator> Stack{Row};
  while (!Stack.empty()) {
    auto R = Stack.back();
    Stack.pop_back();
    if ((*R)[FColumns.Placeholder]) continue;
    if ((*R)[FColumns.Loaded]) Unwatch((*R)[FColumns.FullPath]);
    for (auto C = R->children().begin(); C != R->children().end(); ++C) Stack.push_back(C);
  }
  return FStore->erase(Row);
}

Gtk::TreeModel::iterator TShellTreeView::FindChild(const Gtk::TreeModel::iterator& Row,
                                                   const std::string& Name) const {
  for (auto C = Row->children().begin(); C != Row->children().end(); ++C)
    if (!C->get_value(FColumns.Placeholder) && C->get_value(FColumns.FileName) == Name) return C;
  return {};
}

// Descends only into read nodes on the way to Path, so other branches are not searched. Matches
// come in tree order, the home node's before the root's.
void TShellTreeView::FindRows(Gtk::TreeModel::Children Rows, const std::string& Path,
                              std::vector<Gtk::TreeModel::iterator>& Found) const {
  for (auto R = Rows.begin(); R != Rows.end(); ++R) {
    if ((*R)[FColumns.Placeholder]) continue;
    const std::string Full = R->get_value(FColumns.FullPath);
    if (Full == Path) Found.push_back(R);
    if ((*R)[FColumns.Loaded] && (Full == Path || IsUnder(Path, Full)))
      FindRows(R->children(), Path, Found);
  }
}

std::string TShellTreeView::Path() const {
  auto Row = get_selection()->get_selected();
  if (!Row || Row->get_value(FColumns.Placeholder)) return {};
  return Row->get_value(FColumns.FullPath);
}

void TShellTreeView::SetPath(const std::string& Path) {
  const std::string Target = CanonicalFolder(Path);
  if (Target.empty() || !g_file_test(Target.c_str(), G_FILE_TEST_IS_DIR))
    throw std::runtime_error("no folder " + Path);
  // Recorded before any folder is read, so hidden folders on the way pass the filter in
  // ReadFolders. Where a node was read earlier without them, the RefreshLevel call below brings
  // them in.
  FReveal.insert(Target);

  // The home node when the folder lies in the home folder, the root node otherwise.
  Gtk::TreeModel::iterator Row;
  for (auto Top = FStore->children().begin(); Top != FStore->children().end(); ++Top) {
    const std::string Full = Top->get_value(FColumns.FullPath);
    if (Full == Target || IsUnder(Target, Full)) {
      Row = Top;
      break;
    }
  }
  if (!Row) throw std::runtime_error("no node for " + Path);
  std::string Current = (*Row)[FColumns.FullPath];
  while (Current != Target) {
    // Cuts out the next name. For "/srv/data" from "/", Start is 1 and End is 4, giving "srv";
    // from "/srv", Start is 5 and no slash follows, giving "data".
    const size_t Start = Current == "/" ? 1 : Current.size() + 1;
    const size_t End = Target.find('/', Start);
    const std::string Name = Target.substr(Start, End == std::string::npos ? End : End - Start);
    LoadNode(Row);
    auto Child = FindChild(Row, Name);
    if (!Child) {
      // Made since the node was read, and not reported yet.
      RefreshLevel(Row);
      Child = FindChild(Row, Name);
    }
    if (!Child) throw std::runtime_error("no node for " + Path);
    Row = Child;
    Current = (*Row)[FColumns.FullPath];
  }
  const auto Node = FStore->get_path(Row);
  // Opens the nodes above the target but not the target itself. A top node has a path of size 1
  // and nothing above it to open.
  if (Node.size() > 1) {
    auto Parent = Node;
    Parent.up();
    expand_to_path(Parent);
  }
  set_cursor(Node);
  get_selection()->select(Row);
  scroll_to_row(Node);
}

void TShellTreeView::Refresh(const Gtk::TreeModel::Path& Node) {
  auto Row = FStore->get_iter(Node);
  if (!Row) throw std::runtime_error("no such node");
  RefreshTree(Row);
}

Gtk::TreeModel::Path TShellTreeView::TopItem() const {
  Gtk::TreeModel::Path Start, End;
  if (get_realized() && get_visible_range(Start, End)) return Start;
  if (FStore->children().empty()) return {};
  return FStore->get_path(FStore->children().begin());
}

std::string TShellTreeView::NodePath(const Gtk::TreeModel::Path& Node) const {
  if (Node.empty()) return {};
  auto Row = FStore->get_iter(Node);
  if (!Row || (*Row)[FColumns.Placeholder]) return {};
  return (*Row)[FColumns.FullPath];
}

Gtk::TreeModel::Path TShellTreeView::FindNode(const std::string& Path) const {
  const std::string Target = CanonicalFolder(Path);
  std::vector<Gtk::TreeModel::iterator> Found;
  if (!Target.empty()) FindRows(FStore->children(), Target, Found);
  // The first found: through the home node when the folder lies in the home folder.
  if (Found.empty()) return {};
  return FStore->get_path(Found.front());
}

std::vector<std::string> TShellTreeView::ChildNames(const Gtk::TreeModel::Path& Node) const {
  std::vector<std::string> Names;
  auto Row = Node.empty() ? Gtk::TreeModel::iterator() : FStore->get_iter(Node);
  if (!Row || !(*Row)[FColumns.Loaded]) return Names;
  for (auto C = Row->children().begin(); C != Row->children().end(); ++C)
    if (!(*C)[FColumns.Placeholder]) Names.push_back((*C)[FColumns.FileName]);
  return Names;
}

void TShellTreeView::SetAutoRefresh(bool Value) {
  if (Value == FAutoRefresh) return;
  FAutoRefresh = Value;
  // WatchLoaded counts afresh from the loaded rows, so the old counts must go first. Switching on
  // reads no folder again; changes made meanwhile show at the next refresh.
  FWatches.clear();
  FPending.clear();
  if (Value) WatchLoaded(FStore->children());
}

void TShellTreeView::WatchLoaded(Gtk::TreeModel::Children Rows) {
  for (auto R = Rows.begin(); R != Rows.end(); ++R) {
    if ((*R)[FColumns.Placeholder] || !(*R)[FColumns.Loaded]) continue;
    Watch((*R)[FColumns.FullPath]);
    WatchLoaded(R->children());
  }
}

void TShellTreeView::Watch(const std::string& Folder) {
  if (!FAutoRefresh) return;
  auto& W = FWatches[Folder];
  // The first row for a folder creates the monitor, and a second row for it only raises the count.
  // Unwatch drops the monitor when the count is back at zero.
  if (W.Count++ == 0) W.Watch = std::make_unique<TFolderWatch>(this, Folder);
}

void TShellTreeView::Unwatch(const std::string& Folder) {
  auto It = FWatches.find(Folder);
  if (It == FWatches.end()) return;
  if (--It->second.Count <= 0) FWatches.erase(It);
}

// Waits for an idle run because a refresh may erase rows and, with them, the very watch whose
// signal is being handled. The set also folds a burst of events on one folder into one refresh.
void TShellTreeView::FolderChanged(const std::string& Folder) {
  FPending.insert(Folder);
  if (!FPendingIdle.connected())
    FPendingIdle = Glib::signal_idle().connect([this] { return RunPendingRefreshes(); });
}

bool TShellTreeView::RunPendingRefreshes() {
  Guarded([this] {
    const auto Pending = std::move(FPending);
    // A moved-from set has unspecified contents, so it is emptied explicitly.
    FPending.clear();
    for (const auto& Folder : Pending) {
      std::vector<Gtk::TreeModel::iterator> Rows;
      FindRows(FStore->children(), Folder, Rows);
      // Each refresh may remove rows found for another: look each one up again.
      for (size_t I = 0; I < Rows.size(); ++I) {
        std::vector<Gtk::TreeModel::iterator> Again;
        FindRows(FStore->children(), Folder, Again);
        if (I < Again.size()) RefreshLevel(Again[I]);
      }
    }
  });
  return false;
}

void TShellTreeView::KeyDown(guint Key) {
  if (OnKeyDown) Guarded([&] { OnKeyDown(Key); });
}

void TShellTreeView::MouseDown(guint Button, int Clicks, double X, double Y) {
  Guarded([&] {
    int BinX = 0, BinY = 0;
    // The gesture reports widget coordinates, while the position and cell lookups below work in
    // bin window coordinates.
    convert_widget_to_bin_window_coords(static_cast<int>(X), static_cast<int>(Y), BinX, BinY);
    Gtk::TreeModel::Path Node;
    Gtk::TreeViewColumn* Column = nullptr;
    int CellX = 0, CellY = 0;
    if (get_path_at_pos(BinX, BinY, Node, Column, CellX, CellY) && Column) {
      // Left of the cells lie the indent and the expander: a press there selects nothing.
      Gdk::Rectangle Cell;
      get_cell_area(Node, *Column, Cell);
      if (BinX >= Cell.get_x() && !NodePath(Node).empty()) {
        set_cursor(Node);
        get_selection()->select(Node);
      }
    }
  });
  if (OnMouseDown) Guarded([&] { OnMouseDown(); });
  // The click count runs on through a series, so a third quick press arrives as 3 and does not run
  // OnDblClick again.
  if (Button == GDK_BUTTON_PRIMARY && Clicks == 2 && OnDblClick) Guarded([&] { OnDblClick(); });
}
