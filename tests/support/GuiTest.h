// Starting GTK and gtkmm in a window test.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <gtk/gtk.h>

// Opens the display and sets up gtkmm's wrappers; fails when there is no display.
inline testing::AssertionResult StartGtk() {
  if (!gtk_init_check()) return testing::AssertionFailure() << "no display";
  Gtk::init_gtkmm_internals();
  return testing::AssertionSuccess();
}
