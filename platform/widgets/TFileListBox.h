// A multi-select list of file names over a Gtk::ListView with a Gtk::MultiSelection, as quick with
// a hundred thousand names as with ten: rows exist only for what is on screen. Items are the
// names' own bytes; each shows through GLib's display-name conversion, so a name that is not
// UTF-8 shows readably while the item keeps its bytes. Selection is the list view's extended one:
// a click selects that item alone, Ctrl+click toggles one, Shift+click extends from the anchor,
// the arrow keys select the item moved to (Shift extends, Ctrl moves the focus only).
// The item index is the item with the focus rectangle, which need not be selected; -1 for none.
// A press anywhere in the view, below its last row too, gives it the keyboard focus. The focus
// leaves the widget that held it before the view or a row takes it; when what that sets off
// replaces the items (a refill), the press goes to no row.
#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

class TFileListBox : public sigc::trackable {
 public:
  TFileListBox();
  TFileListBox(const TFileListBox&) = delete;
  TFileListBox& operator=(const TFileListBox&) = delete;
  ~TFileListBox();

  void Attach(Gtk::ListView* View);
  Gtk::ListView* Widget() const { return FView; }

  int Count() const;
  const std::string& Item(int Index) const;
  const std::vector<std::string>& Items() const;
  void Add(const std::string& Name);
  void Clear();
  // Between the two, Add and Clear change the items only; EndUpdate shows them in one step.
  // Updates nest.
  void BeginUpdate();
  void EndUpdate();

  int ItemIndex() const;
  // Moves the focus rectangle to Index and scrolls it into view without selecting anything; no
  // click handler runs. The keyboard focus moves along only while it is in the list.
  void SetItemIndex(int Index);
  bool Selected(int Index) const;
  void SetSelected(int Index, bool Value);
  int SelCount() const;
  // The selected items' indexes, top to bottom.
  std::vector<int> SelectedIndexes() const;
  // Index of the item that a row widget of this list (or a widget inside one) shows; -1 for
  // anything else.
  int IndexOfRow(const Gtk::Widget* W) const;
  // The row widget that shows Index, null while it has none (a row exists for what is on screen
  // and for the item index).
  Gtk::Widget* RowWidget(int Index) const;
  // True while the keyboard focus is on the list or one of its rows.
  bool HoldsFocus() const;
  // Called by the window when the keyboard focus moves onto a widget. The keyboard's way into
  // the list leads to the item index; a press leads to the row pressed.
  void FocusMoved(const Gtk::Widget* Focus);
  // True from a press that went to no row because a refill it set off (the focus leaving
  // another widget) replaced the row under it, until a press that is not part of its series (a
  // double click's second press is) comes: the clicks of that series take no item.
  bool PressDropped() const { return FPressDropped; }

 private:
  class TNameModel;
  void Publish();
  bool InDroppedSeries(Gtk::GestureClick& Press, double X, double Y) const;
  void Drop(Gtk::GestureClick& Press, double X, double Y);
  Glib::RefPtr<TNameModel> FModel;
  Glib::RefPtr<Gtk::MultiSelection> FSelection;
  Gtk::ListView* FView = nullptr;
  int FUpdating = 0;
  bool FChanged = false;                // items changed during the update
  bool FPublishing = false;             // the view takes in new items
  std::vector<std::string> FPublished;  // the items the view was last given
  bool FPressed = false;                // a button went down on the list
  bool FPressDropped = false;           // the present series of presses went to no row
  struct {
    guint32 Time = 0;
    guint Button = 0;
    double X = 0, Y = 0;
  } FDropped;               // the last press dropped
  unsigned FReplaced = 0;   // counts the replacements of the view's items
  bool FHeldFocus = false;  // the focus was in the list at its last move
  int FFocusIndex = -1;
};
