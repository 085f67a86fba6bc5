/*
 * Each showing runs a main loop nested in the caller's stack frame and lists its window in
 * ModalStack, innermost last. Hiding or destroying the window quits that showing's own loop, and
 * ShowModal then undoes its registrations. The callbacks point into that frame's TModalState, so
 * none may stay connected after ShowModal returns.
 */
#include "ModalRun.h"

#include <algorithm>
#include <vector>

#include "Guard.h"
#include "Owned.h"

namespace {

std::vector<Gtk::Window*> ModalStack;
TModalHook ModalHook;

struct TModalState {
  TOwned<GMainLoop, g_main_loop_unref> Loop;
  bool Gone = false;
};

void OnVisibleChanged(GObject* Object, GParamSpec*, gpointer Data) {
  if (!gtk_widget_get_visible(GTK_WIDGET(Object)))
    g_main_loop_quit(static_cast<TModalState*>(Data)->Loop.Get());
}

void OnWindowGone(gpointer Data, GObject*) {
  auto* State = static_cast<TModalState*>(Data);
  State->Gone = true;
  g_main_loop_quit(State->Loop.Get());
}

}  // namespace

Gtk::Window* ActiveModalWindow() {
  return ModalStack.empty() ? nullptr : ModalStack.back();
}

void SetModalHook(TModalHook Hook) {
  ModalHook = std::move(Hook);
}

void ShowModal(Gtk::Window& Window, Gtk::Window* Owner) {
  if (std::find(ModalStack.begin(), ModalStack.end(), &Window) != ModalStack.end()) {
    Window.present();
    return;
  }
  // With A already modal, showing B without an owner makes B transient for A.
  if (!Owner) Owner = ActiveModalWindow();
  if (Owner == &Window) Owner = nullptr;

  TModalState State;
  State.Loop.Reset(g_main_loop_new(nullptr, FALSE));
  GObject* Object = G_OBJECT(Window.gobj());
  g_object_weak_ref(Object, OnWindowGone, &State);
  const gulong Handler =
      g_signal_connect(Object, "notify::visible", G_CALLBACK(OnVisibleChanged), &State);

  Window.set_modal(true);
  if (Owner) Window.set_transient_for(*Owner);
  ModalStack.push_back(&Window);
  Window.present();

  sigc::connection Hook;
  if (ModalHook) {
    Hook = Glib::signal_idle().connect([&Window, &State] {
      if (!State.Gone && Window.get_visible() && ModalHook) {
        auto Run = ModalHook;  // the hook may replace itself
        Guarded([&] { Run(Window); });
      }
      return false;
    });
  }
  // A window hidden during present has already quit the loop; a quit before the run is lost, so
  // running now would hang.
  if (Window.get_visible()) g_main_loop_run(State.Loop.Get());
  Hook.disconnect();

  ModalStack.erase(std::find(ModalStack.begin(), ModalStack.end(), &Window));
  // A destroyed window has already dropped its handler and spent its weak reference, so Object
  // must not be touched.
  if (!State.Gone) {
    g_signal_handler_disconnect(Object, Handler);
    g_object_weak_unref(Object, OnWindowGone, &State);
    // The owner may go before this window, which is kept for the next showing.
    if (Owner) Window.unset_transient_for();
  }
}
