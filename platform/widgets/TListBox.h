// A list of text items over a Gtk::ListBox, with the item index of the classic list box: for a
// single-select list the selected item, for a multi-select list the item with the focus, which
// need not be selected. -1 when there is none.
#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "TStringList.h"

class TListBox {
 public:
  TListBox() = default;
  TListBox(const TListBox&) = delete;
  TListBox& operator=(const TListBox&) = delete;

  void Attach(Gtk::ListBox* List);
  Gtk::ListBox* Widget() const { return FList; }

  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Item(int Index) const;
  const std::vector<std::string>& Items() const { return FItems; }
  void Add(const std::string& S);
  void Delete(int Index);
  void Clear();
  void Assign(const TStringList& Lines);

  int ItemIndex() const;
  // Sets the item index without selecting or activating anything (a multi-select list moves its
  // focus position only); no click handler runs.
  void SetItemIndex(int Index);
  bool Selected(int Index) const;
  void SetSelected(int Index, bool Value);
  int SelCount() const;
  // Index of a row of this list, -1 for anything else.
  int IndexOfRow(const Gtk::Widget* Row) const;
  // Sorted lists keep their items in byte order, repeats included.
  void SetSorted(bool Value) { FSorted = Value; }

 private:
  void Rebuild();
  Gtk::ListBoxRow* Row(int Index) const;
  Gtk::ListBox* FList = nullptr;
  std::vector<std::string> FItems;
  int FFocusIndex = -1;
  bool FSorted = false;

 public:
  // Called by the window when the keyboard focus moves onto a widget.
  void FocusMoved(const Gtk::Widget* Focus);
};
