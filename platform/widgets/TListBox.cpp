/*
 * Keeps the item texts in FItems and mirrors them, one label per row, in a GTK list that may be
 * attached late or not at all. Add and Delete change the vector and the widget at the same index,
 * while Attach, Clear and Assign go through Rebuild, which remakes the rows from the vector. In an
 * attached list that is not multi-select the item index comes from the widget's selection;
 * otherwise it is FFocusIndex, set by FocusMoved and SetItemIndex.
 */
#include "TListBox.h"

#include <algorithm>
#include <stdexcept>

void TListBox::Attach(Gtk::ListBox* List) {
  FList = List;
  Rebuild();
}

const std::string& TListBox::Item(int Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("list index out of bounds");
  return FItems[static_cast<size_t>(Index)];
}

void TListBox::Add(const std::string& S) {
  auto Pos = FItems.end();
  if (FSorted) Pos = std::upper_bound(FItems.begin(), FItems.end(), S);
  // Taken before the insert, which invalidates Pos. In a sorted list of a, b, c, adding another b
  // gives index 2, after its equal.
  const int Index = static_cast<int>(Pos - FItems.begin());
  FItems.insert(Pos, S);
  if (FList) {
    auto* Label = Gtk::make_managed<Gtk::Label>(S);
    Label->set_xalign(0);
    Label->set_ellipsize(Pango::EllipsizeMode::END);
    FList->insert(*Label, Index);
  }
}

void TListBox::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("list index out of bounds");
  FItems.erase(FItems.begin() + Index);
  // The row still sits at Index, since only the vector has shrunk so far.
  if (FList)
    if (auto* R = Row(Index)) FList->remove(*R);
  if (FFocusIndex >= Count()) FFocusIndex = Count() - 1;
}

void TListBox::Clear() {
  FItems.clear();
  FFocusIndex = -1;
  Rebuild();
}

void TListBox::Assign(const TStringList& Lines) {
  FItems.assign(Lines.begin(), Lines.end());
  if (FSorted) std::stable_sort(FItems.begin(), FItems.end());
  FFocusIndex = -1;
  Rebuild();
}

void TListBox::Rebuild() {
  if (!FList) return;
  while (auto* Child = FList->get_first_child()) FList->remove(*Child);
  for (const auto& S : FItems) {
    auto* Label = Gtk::make_managed<Gtk::Label>(S);
    Label->set_xalign(0);
    Label->set_ellipsize(Pango::EllipsizeMode::END);
    FList->append(*Label);
  }
}

Gtk::ListBoxRow* TListBox::Row(int Index) const {
  return FList ? FList->get_row_at_index(Index) : nullptr;
}

int TListBox::ItemIndex() const {
  if (FList && FList->get_selection_mode() != Gtk::SelectionMode::MULTIPLE) {
    auto* R = FList->get_selected_row();
    return R ? R->get_index() : -1;
  }
  return FFocusIndex < Count() ? FFocusIndex : -1;
}

void TListBox::SetItemIndex(int Index) {
  if (Index < -1 || Index >= Count()) Index = -1;
  if (FList && FList->get_selection_mode() != Gtk::SelectionMode::MULTIPLE) {
    if (Index < 0)
      FList->unselect_all();
    else if (auto* R = Row(Index))
      FList->select_row(*R);
    return;
  }
  FFocusIndex = Index;
  if (Index >= 0)
    if (auto* R = Row(Index)) {
      if (FList->get_root() && FList->has_focus()) R->grab_focus();
    }
}

bool TListBox::Selected(int Index) const {
  auto* R = Row(Index);
  return R && R->is_selected();
}

void TListBox::SetSelected(int Index, bool Value) {
  auto* R = Row(Index);
  if (!R) return;
  if (Value)
    FList->select_row(*R);
  else
    FList->unselect_row(R);
}

int TListBox::SelCount() const {
  return FList ? static_cast<int>(FList->get_selected_rows().size()) : 0;
}

// Climbs from the widget to a row whose parent is this list, so a label inside a row counts as
// that row. Reaching the list itself or the top of the window gives -1.
int TListBox::IndexOfRow(const Gtk::Widget* W) const {
  for (; W; W = W->get_parent()) {
    if (W == FList) return -1;
    if (auto* R = dynamic_cast<const Gtk::ListBoxRow*>(W); R && R->get_parent() == FList)
      return R->get_index();
  }
  return -1;
}

void TListBox::FocusMoved(const Gtk::Widget* Focus) {
  const int Index = IndexOfRow(Focus);
  // Focus that leaves the rows keeps the last index instead of clearing it.
  if (Index >= 0) FFocusIndex = Index;
}
