// Hands an address from a page to the desktop's handler for its scheme. Web addresses go to the
// browser at once; any other scheme only after the user has agreed in a question naming the
// address and the application; local files, scripts, inline data and browser-internal addresses
// never, and a scheme without a handler comes to nothing. Never through a command line.
#pragma once

#include <gio/gio.h>
#include <gtkmm.h>

#include <functional>
#include <string>

#include "Owned.h"

// The question: the address, the application, "打开" and "取消". "取消" is the default and has the
// focus, so Enter, Escape and the close box refuse; FConfirmed is true only after "打开".
class TOpenQuestion : public Gtk::Window {
 public:
  TOpenQuestion(const std::string& Address, const std::string& AppName);
  std::string Text() const { return FText; }

  Gtk::Label LblText;
  Gtk::Button BtnOpen;
  Gtk::Button BtnCancel;
  bool FConfirmed = false;

 private:
  Gtk::Box FBox{Gtk::Orientation::VERTICAL, 12};
  Gtk::Box FButtons{Gtk::Orientation::HORIZONTAL, 8};
  std::string FText;
};

// Shows the question modal over the innermost modal window (else the active window) and answers
// whether the user chose "打开".
bool AskToOpen(const std::string& Address, const std::string& AppName);

// The launch context of the default display (startup notification, activation token), or null.
TGObject<GAppLaunchContext> DesktopLaunchContext();

// Hands Url on by the rule above. StillWanted, when given, is asked once more after the question:
// false hands nothing on (the program is ending). Failures go to the log.
void HandOnAddress(const std::string& Url, const std::function<bool()>& StillWanted = {});
