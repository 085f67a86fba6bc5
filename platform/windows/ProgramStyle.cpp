/*
 * Adds one style provider for the default display, at application priority so its rules override
 * the theme's.
 */
#include "ProgramStyle.h"

#include <gtkmm.h>

#include "Resources.h"
#include "WindowSurface.h"

void LoadProgramStyle() {
  EnsureResources();
  DetachWindowsFromTheirSurfaces();
  static bool Loaded = false;
  if (Loaded) return;
  auto Display = Gdk::Display::get_default();
  // Loaded stays false here, so a later call tries again.
  if (!Display) return;
  auto Css = Gtk::CssProvider::create();
  Css->load_from_resource("/org/example/QELZarnik/css/QELZarnik.css");
  Gtk::StyleContext::add_provider_for_display(Display, Css,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  Loaded = true;
}
