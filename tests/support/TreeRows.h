// Where a tree view shows a row: waits until the row is laid out on screen, then answers a point
// in widget coordinates inside its text, which the tree maps back to that row.
#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "GtkTestEnv.h"

namespace qeltest {

inline bool RowPoint(Gtk::TreeView& Tree, const Gtk::TreeModel::Path& Node, double& X, double& Y) {
  Tree.scroll_to_row(Node);
  return PumpUntil([&] {
    Gdk::Rectangle Cell, Visible;
    Tree.get_cell_area(Node, *Tree.get_column(0), Cell);
    Tree.get_visible_rect(Visible);
    const int BinX = Cell.get_x() + Cell.get_width() - 4;
    const int BinY = Cell.get_y() + Cell.get_height() / 2;
    Gtk::TreeModel::Path Hit;
    if (Cell.get_height() <= 0 || !Tree.get_path_at_pos(BinX, BinY, Hit) || Hit != Node)
      return false;
    int TreeX = 0, TreeY = 0;
    Tree.convert_bin_window_to_tree_coords(BinX, BinY, TreeX, TreeY);
    if (TreeY < Visible.get_y() || TreeY >= Visible.get_y() + Visible.get_height()) return false;
    int WX = 0, WY = 0;
    Tree.convert_bin_window_to_widget_coords(BinX, BinY, WX, WY);
    X = WX;
    Y = WY;
    return true;
  });
}

// The captions that the tree shows under Node (its first column), in order; none while Node has
// not been read (its one row is the empty stand-in that gives it an expander).
inline std::vector<std::string> ChildCaptions(const Gtk::TreeView& Tree,
                                              const Gtk::TreeModel::Path& Node) {
  std::vector<std::string> Names;
  if (Node.empty()) return Names;
  auto Row = Tree.get_model()->get_iter(Node);
  if (!Row) return Names;
  for (const auto& Child : Row->children()) {
    Glib::ustring Caption;
    Child.get_value(0, Caption);
    if (!Caption.empty()) Names.push_back(Caption);
  }
  return Names;
}

}  // namespace qeltest
