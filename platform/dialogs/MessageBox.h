// The program's message box: a modal window with a text and an OK button.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

class TMessageBox : public Gtk::Window {
 public:
  explicit TMessageBox(const std::string& Text);
  std::string Text() const { return FText; }

  Gtk::Label LblText;
  Gtk::Button BtnOK;

 private:
  Gtk::Box FBox{Gtk::Orientation::VERTICAL, 12};
  // A text of many lines is shown in a scrolling view instead of the label.
  Gtk::ScrolledWindow FScroll;
  Gtk::TextView FView;
  std::string FText;
};

// The window a message box or question belongs to: the innermost modal window, else the active
// window, else the first window shown (message boxes left out).
Gtk::Window* MessageOwner();

// Shows Text in a modal message box (transient for the innermost modal window) and returns when
// the user has closed it.
void ShowMessage(const std::string& Text);

// Called with each message box once it shows, inside its modal loop: tests read the text and
// close the box. Null to stop observing.
using TMessageBoxHook = std::function<void(TMessageBox&)>;
void SetMessageBoxHook(TMessageBoxHook Hook);
