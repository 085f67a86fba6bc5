#include "WindowSurface.h"

#include <gtk/gtk.h>

namespace {

guint ComputeSizeSignal = 0;

// Runs before the window's own unrealizing, while it still has its surface.
gboolean OnUnrealize(GSignalInvocationHint*, guint, const GValue* Params, gpointer) {
  GObject* Object = static_cast<GObject*>(g_value_get_object(&Params[0]));
  if (!GTK_IS_WINDOW(Object)) return TRUE;
  if (GdkSurface* Surface = gtk_native_get_surface(GTK_NATIVE(Object)))
    g_signal_handlers_disconnect_matched(
        Surface, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
        ComputeSizeSignal, 0, nullptr, nullptr, Object);
  return TRUE;  // stays for every later unrealizing
}

}  // namespace

void DetachWindowsFromTheirSurfaces() {
  static const bool Installed = [] {
    // Signals are looked up once their types are initialised; the references are kept.
    g_type_default_interface_ref(GDK_TYPE_TOPLEVEL);
    g_type_class_ref(GTK_TYPE_WIDGET);
    ComputeSizeSignal = g_signal_lookup("compute-size", GDK_TYPE_TOPLEVEL);
    const guint Unrealize = g_signal_lookup("unrealize", GTK_TYPE_WIDGET);
    if (!ComputeSizeSignal || !Unrealize) {
      g_warning("no compute-size or unrealize signal to guard window surfaces with");
      return false;
    }
    g_signal_add_emission_hook(Unrealize, 0, OnUnrealize, nullptr, nullptr);
    return true;
  }();
  (void)Installed;
}
