/*
 * Keeps a GTK list box in step with a string list: each override changes the strings first, then
 * the row at the same index. Rows added or removed directly on the box would break that pairing.
 */
#include "TListBox.h"

#include <gtkmm/label.h>

namespace {

Gtk::Label* RowLabel(Gtk::ListBox& Box, int Index) {
  Gtk::ListBoxRow* Row = Box.get_row_at_index(Index);
  return Row ? dynamic_cast<Gtk::Label*>(Row->get_child()) : nullptr;
}

}  // namespace

TListBox::TListBox() : FItems(*this) {}

TListBox::~TListBox() = default;

int TListBox::TItems::Add(const std::string& S) {
  const int Index = TStringList::Add(S);
  auto* Label = Gtk::make_managed<Gtk::Label>(S);
  Label->set_xalign(0);
  FOwner.append(*Label);
  return Index;
}

void TListBox::TItems::Put(int Index, const std::string& S) {
  TStringList::Put(Index, S);
  if (Gtk::Label* Label = RowLabel(FOwner, Index)) Label->set_text(S);
}

void TListBox::TItems::Delete(int Index) {
  TStringList::Delete(Index);
  if (Gtk::ListBoxRow* Row = FOwner.get_row_at_index(Index)) FOwner.remove(*Row);
}

void TListBox::TItems::Clear() {
  // Removing a row moves the rest up, so row 0 is taken until none is left.
  TStringList::Clear();
  while (Gtk::ListBoxRow* Row = FOwner.get_row_at_index(0)) FOwner.remove(*Row);
}
