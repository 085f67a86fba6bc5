// Windows placed where their layout puts them on the screen, and tooltips that keep to one line.
#pragma once

#include <gtkmm.h>

#include <memory>

#include <gdk/x11/gdkx.h>

// Moves Target's top left corner to (Left, Top) of the screen: before it is first shown and again
// each time it is mapped, so that a window manager's own placement does not win; a window that
// opens maximised is placed before it is shown and when it is first restored. Only X11 lets a
// program place its windows; elsewhere this does nothing.
inline void PlaceOnScreen(Gtk::Window& Target, int Left, int Top, bool OpensMaximised = false) {
  auto Move = [&Target, Left, Top] {
    auto Surface = Target.get_surface();
    if (!Surface || !GDK_IS_X11_SURFACE(Surface->gobj())) return;
    XMoveWindow(gdk_x11_display_get_xdisplay(Target.get_display()->gobj()),
                gdk_x11_surface_get_xid(Surface->gobj()), Left, Top);
  };
  Target.signal_realize().connect(Move);
  if (!OpensMaximised) Target.signal_map().connect(Move);
  auto Placed = std::make_shared<bool>(false);
  Target.property_maximized().signal_changed().connect([&Target, Move, Placed] {
    if (Target.is_maximized() || *Placed) return;
    *Placed = true;
    Move();
  });
}

// Shows W's tooltip text on one line: GTK's own tooltip label wraps Chinese text to a character
// or two a line. The tooltip takes no pointer input: it shows just below the pointer, over the
// widget's own lower part, and a click there goes to what lies beneath it.
inline void ShowTooltipOnOneLine(Gtk::Widget& W) {
  W.signal_query_tooltip().connect(
      [&W](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& Tooltip) {
        const Glib::ustring Text = W.get_tooltip_text();
        if (Text.empty()) return false;
        auto* Label = Gtk::make_managed<Gtk::Label>(Text);
        Label->set_wrap(false);
        Label->signal_map().connect([Label] {
          // The tooltip's window is GTK's own: only the C interface reaches it.
          GtkNative* Tip = gtk_widget_get_native(GTK_WIDGET(Label->gobj()));
          GdkSurface* Surface = Tip ? gtk_native_get_surface(Tip) : nullptr;
          if (Surface)
            gdk_surface_set_input_region(Surface, Cairo::Region::create()->cobj());
          else
            g_warning("tooltip shown without a surface: it may take clicks");
        });
        Tooltip->set_custom(*Label);
        return true;
      },
      false);
}
