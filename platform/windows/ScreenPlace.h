// Windows placed where their layout puts them on the screen, and tooltips that keep to one line.
#pragma once

#include <gtkmm.h>

#include <memory>

#include <gdk/x11/gdkx.h>

// Moves Window's top left corner to (Left, Top) of the screen: before it is first shown and again
// each time it is mapped, so that a window manager's own placement does not win; a window that
// opens maximised is placed before it is shown and when it is first restored. Only X11 lets a
// program place its windows; elsewhere this does nothing.
inline void PlaceOnScreen(Gtk::Window& Window, int Left, int Top, bool OpensMaximised = false) {
  auto Move = [&Window, Left, Top] {
    auto Surface = Window.get_surface();
    if (!Surface || !GDK_IS_X11_SURFACE(Surface->gobj())) return;
    XMoveWindow(gdk_x11_display_get_xdisplay(Window.get_display()->gobj()),
                gdk_x11_surface_get_xid(Surface->gobj()), Left, Top);
  };
  Window.signal_realize().connect(Move);
  if (!OpensMaximised) Window.signal_map().connect(Move);
  auto Placed = std::make_shared<bool>(false);
  Window.property_maximized().signal_changed().connect([&Window, Move, Placed] {
    if (Window.is_maximized() || *Placed) return;
    *Placed = true;
    Move();
  });
}

// Shows W's tooltip text on one line: GTK's own tooltip label wraps Chinese text to a character
// or two a line.
inline void ShowTooltipOnOneLine(Gtk::Widget& W) {
  W.signal_query_tooltip().connect(
      [&W](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& Tooltip) {
        const Glib::ustring Text = W.get_tooltip_text();
        if (Text.empty()) return false;
        auto* Label = Gtk::make_managed<Gtk::Label>(Text);
        Label->set_wrap(false);
        Tooltip->set_custom(*Label);
        return true;
      },
      false);
}
