/*
 * Cleans an address, classes it by rule, and then drops it, passes it to the desktop's default
 * handler, or asks the user first. In the asking case the handler is looked up before the
 * question, so its name can be shown and an address with no handler raises no window. The question
 * blocks until it is answered, and its result is read from the window object afterwards.
 */
#include "AddressOpen.h"

#include <gdk/gdk.h>

#include <exception>

#include "AddressHandOn.h"
#include "MessageBox.h"
#include "ModalRun.h"

TOpenQuestion::TOpenQuestion(const std::string& Address, const std::string& AppName)
    : BtnOpen("打开"), BtnCancel("取消"), FText(HandOnQuestion(Address, AppName)) {
  set_title("QELZarnik");
  set_resizable(false);
  // Closing hides the window and does not destroy it; the object belongs to AskToOpen's stack
  // frame, which still reads FConfirmed from it.
  set_hide_on_close(true);
  add_css_class("qel");
  LblText.set_text(FText);
  LblText.set_wrap(true);
  LblText.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  LblText.set_max_width_chars(60);
  LblText.set_selectable(false);
  LblText.set_xalign(0);
  for (Gtk::Button* B : {&BtnOpen, &BtnCancel}) {
    B->set_size_request(75, -1);
    FButtons.append(*B);
  }
  FButtons.set_halign(Gtk::Align::CENTER);
  BtnOpen.signal_clicked().connect([this] {
    // Set before close(), so the answer is in place by the time the window goes away.
    FConfirmed = true;
    close();
  });
  BtnCancel.signal_clicked().connect([this] { close(); });
  FBox.set_margin(16);
  FBox.append(LblText);
  FBox.append(FButtons);
  set_child(FBox);
  set_default_widget(BtnCancel);
  auto Keys = Gtk::ShortcutController::create();
  Keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                           Gtk::NamedAction::create("window.close")));
  add_controller(Keys);
  set_focus(BtnCancel);
}

bool AskToOpen(const std::string& Address, const std::string& AppName) {
  TOpenQuestion Question(Address, AppName);
  ShowModal(Question, MessageOwner());
  return Question.FConfirmed;
}

TGObject<GAppLaunchContext> DesktopLaunchContext() {
  GdkDisplay* Display = gdk_display_get_default();
  if (!Display) return {};
  return TGObject<GAppLaunchContext>(
      G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(Display)));
}

namespace {

bool Launch(GAppInfo* App, const std::string& Uri) {
  // A one-element list on the stack, so there is nothing to free; it borrows Uri's characters, and
  // the cast is needed because GList holds non-const pointers.
  GList Uris{const_cast<char*>(Uri.c_str()), nullptr, nullptr};
  auto Context = DesktopLaunchContext();
  TGError Error;
  if (g_app_info_launch_uris(App, &Uris, Context.Get(), Error.Out())) return true;
  g_warning("could not open %s with %s: %s", Uri.c_str(), g_app_info_get_display_name(App),
            Error ? Error.Get()->message : "unknown error");
  return false;
}

}  // namespace

void HandOnAddress(const std::string& Url, const std::function<bool()>& StillWanted) {
  try {
    // The rule, the question and the launch all use this cleaned string, so what the user agrees
    // to is what is opened.
    const std::string Uri = CleanAddress(Url);
    switch (HandOnRule(Uri)) {
      case THandOn::Never:
        g_debug("refused to hand on %s", Uri.c_str());
        return;
      case THandOn::Direct: {
        auto Context = DesktopLaunchContext();
        TGError Error;
        if (!g_app_info_launch_default_for_uri(Uri.c_str(), Context.Get(), Error.Out()))
          g_debug("no browser took %s: %s", Uri.c_str(),
                  Error ? Error.Get()->message : "unknown error");
        return;
      }
      case THandOn::Ask:
        break;
    }
    const std::string Scheme = AddressScheme(Uri);
    // Held across the question, so the application named there is the one launched even if the
    // default changes meanwhile.
    const TGObject<GAppInfo> App(g_app_info_get_default_for_uri_scheme(Scheme.c_str()));
    if (!App) {
      g_debug("no application for %s", Uri.c_str());
      return;
    }
    const char* Name = g_app_info_get_display_name(App.Get());
    // A null name becomes empty, since a std::string must not be built from null.
    if (!AskToOpen(Uri, Name ? Name : "")) return;
    if (StillWanted && !StillWanted()) return;
    Launch(App.Get(), Uri);
  } catch (const std::exception& E) {
    g_warning("could not hand on %s: %s", Url.c_str(), E.what());
  } catch (...) {
    g_warning("could not hand on %s", Url.c_str());
  }
}
