#include "MessageBox.h"

#include <algorithm>

#include "Guard.h"
#include "ModalRun.h"
#include "WindowSurface.h"

namespace {

TMessageBoxHook MessageBoxHook;

// Up to this many lines the text stands in the label; a label lays out many lines very slowly.
constexpr long kLabelLines = 40;
constexpr int kViewWidth = 480, kViewHeight = 600;

}  // namespace

TMessageBox::TMessageBox(const std::string& Text) : LblText(Text), BtnOK("OK"), FText(Text) {
  DetachWindowsFromTheirSurfaces();
  set_title("QELZarnik");
  set_resizable(false);
  set_hide_on_close(true);
  add_css_class("qel");
  LblText.set_wrap(true);
  LblText.set_max_width_chars(60);
  LblText.set_selectable(false);
  BtnOK.set_halign(Gtk::Align::CENTER);
  BtnOK.set_size_request(75, -1);
  BtnOK.signal_clicked().connect([this] { close(); });
  FBox.set_margin(16);
  if (std::count(Text.begin(), Text.end(), '\n') <= kLabelLines) {
    FBox.append(LblText);
  } else {
    FView.set_editable(false);
    FView.set_cursor_visible(false);
    FView.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    FView.get_buffer()->set_text(Text);
    FScroll.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    FScroll.set_size_request(kViewWidth, kViewHeight);
    FScroll.set_child(FView);
    FBox.append(FScroll);
  }
  FBox.append(BtnOK);
  set_child(FBox);
  set_default_widget(BtnOK);
  auto Keys = Gtk::ShortcutController::create();
  Keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                           Gtk::NamedAction::create("window.close")));
  add_controller(Keys);
  BtnOK.grab_focus();
}

void SetMessageBoxHook(TMessageBoxHook Hook) {
  MessageBoxHook = std::move(Hook);
}

Gtk::Window* MessageOwner() {
  if (Gtk::Window* Modal = ActiveModalWindow()) return Modal;
  Gtk::Window* Shown = nullptr;
  for (Gtk::Window* W : Gtk::Window::list_toplevels()) {
    if (!W->get_visible() || dynamic_cast<TMessageBox*>(W)) continue;
    if (W->is_active()) return W;
    if (!Shown) Shown = W;
  }
  return Shown;
}

void ShowMessage(const std::string& Text) {
  TMessageBox Box(Text);
  sigc::connection Hook;
  if (MessageBoxHook) {
    Hook = Glib::signal_idle().connect([&Box] {
      if (Box.get_visible() && MessageBoxHook) {
        auto Run = MessageBoxHook;
        Guarded([&] { Run(Box); });
      }
      return false;
    });
  }
  ShowModal(Box, MessageOwner());
  Hook.disconnect();
}
