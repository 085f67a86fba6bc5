// Modal showing: the window is presented modal and a nested main loop runs until it is hidden.
#pragma once

#include <gtkmm.h>

#include <functional>

// Presents Window modal, transient for Owner while it shows (for the innermost modal window when
// Owner is null), and runs a nested main loop until the window is hidden or destroyed. The caller
// then reads the window's result fields. A window already in its modal showing is only presented.
// The window must not be deleted by the caller's own code during the showing.
void ShowModal(Gtk::Window& Window, Gtk::Window* Owner = nullptr);

// The innermost window in a modal showing, null when there is none.
Gtk::Window* ActiveModalWindow();

// Called with each modal window once its nested loop runs (tests drive dialogs through it).
using TModalHook = std::function<void(Gtk::Window&)>;
void SetModalHook(TModalHook Hook);
