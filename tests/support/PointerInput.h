// Real pointer input for window tests: a click made through the X server's test extension, so it
// reaches the widget as the user's own click would. The click lands on whatever window is on top
// at that point of the screen, so a test using it must run alone on its display (RUN_SERIAL).
#pragma once

#include <gtkmm/widget.h>

// Presses and releases Button (1 the first, 2 the middle, 3 the right button) at (X, Y) of Widget,
// in the widget's own coordinates. Throws std::runtime_error when the display is not an X11 display
// or the point cannot be mapped.
void ClickAt(Gtk::Widget& Widget, double X, double Y, unsigned Button = 1);
