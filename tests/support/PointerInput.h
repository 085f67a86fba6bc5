// Real pointer input for window tests: a click made through the X server's test extension, so it
// reaches the widget as the user's own click would. The click lands on whatever window is on top
// at that point of the screen, so a test using it must run alone on its display (RUN_SERIAL).
#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <initializer_list>

// Presses and releases the first button at (X, Y) of Widget, in the widget's own coordinates.
// Throws std::runtime_error when the display is not an X11 display or the point cannot be mapped.
void ClickAt(Gtk::Widget& Widget, double X, double Y);
// Clicks Button (1 left, 3 right) Clicks times in a row at (X, Y) of Widget, quickly enough for
// a double click.
void ClickAt(Gtk::Widget& Widget, double X, double Y, unsigned Button, int Clicks = 1);
// Moves the pointer to (X, Y) of Widget, pressing nothing.
void MoveTo(Gtk::Widget& Widget, double X, double Y);
// Presses the keys (X key symbols, e.g. XK_Shift_L then XK_Delete) in order and releases them in
// the opposite order; they go to the window that has the keyboard focus.
void PressKeys(Gtk::Widget& Widget, std::initializer_list<unsigned long> KeySyms);
// Clicks the first button at (X, Y) of Widget while the keys (e.g. XK_Control_L) are held down.
void ClickWithKeysHeld(Gtk::Widget& Widget, double X, double Y,
                       std::initializer_list<unsigned long> KeySyms);
// True when the window that holds InWindow (a tooltip, a pop-up) lies over the point (X, Y) of
// Widget on the screen, whether or not it takes input there.
bool WindowCovers(Gtk::Widget& InWindow, Gtk::Widget& Widget, double X, double Y);
// Sends Window what a window manager sends when the user clicks the window's close box.
void SendCloseBox(Gtk::Window& Window);
