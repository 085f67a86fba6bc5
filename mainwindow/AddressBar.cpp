// The address bar, its drop-down of open browser windows and the navigation progress bar.
#include <gdk/gdkkeysyms.h>

#include "BrowserList.h"
#include "Guard.h"
#include "OpenWindowSources.h"
#include "TextUtil.h"
#include "main.h"

void TFrmWebpageAnalysis::ConnectAddressBar() {
  auto UrlKeys = Gtk::EventControllerKey::create();
  UrlKeys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  UrlKeys->signal_key_pressed().connect(
      [this](guint KeyVal, guint, Gdk::ModifierType) { return EdtURLKeyDown(KeyVal); }, false);
  EdtURL->add_controller(UrlKeys);

  EdtURL->signal_changed().connect([this] {
    Guarded([this] {
      if (!PnlBrowserPages->get_visible()) ListOpenBrowserWindows();
    });
  });

  auto UrlPress = Gtk::GestureClick::create();
  UrlPress->set_button(0);
  UrlPress->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  UrlPress->signal_pressed().connect(
      [this](int, double, double) { Guarded([this] { ListOpenBrowserWindows(); }); });
  EdtURL->add_controller(UrlPress);

  auto UrlFocus = Gtk::EventControllerFocus::create();
  UrlFocus->signal_leave().connect([this] {
    // Where the focus went is known once the move has ended.
    Glib::signal_idle().connect_once(sigc::track_obj(
        [this] {
          Guarded([this] {
            if (BrowserList.IndexOfRow(get_focus()) < 0 && get_focus() != BrowserListWidget)
              HideBrowserPages();
          });
        },
        *this));
  });
  EdtURL->add_controller(UrlFocus);

  auto BandPress = Gtk::GestureClick::create();
  BandPress->signal_pressed().connect(
      [this](int, double, double) { Guarded([this] { HideBrowserPages(); }); });
  Image25->add_controller(BandPress);

  auto ListPress = Gtk::GestureClick::create();
  ListPress->set_button(0);
  ListPress->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  ListPress->signal_pressed().connect([this](int, double, double Y) {
    Guarded([this, Y] {
      if (auto* Row = BrowserListWidget->get_row_at_y(static_cast<int>(Y)))
        BrowserListWidget->select_row(*Row);
      OpenBrowserListUrl();
    });
  });
  BrowserListWidget->add_controller(ListPress);

  auto ListKeys = Gtk::EventControllerKey::create();
  ListKeys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  ListKeys->signal_key_pressed().connect(
      [this](guint KeyVal, guint, Gdk::ModifierType) { return BrowserListKeyDown(KeyVal); },
      false);
  BrowserListWidget->add_controller(ListKeys);

  BtnOpenWebpage->signal_clicked().connect([this] { Guarded([this] { NavigateToUrl(); }); });
}

bool TFrmWebpageAnalysis::EdtURLKeyDown(guint KeyVal) {
  Guarded([this, KeyVal] {
    if (KeyVal == GDK_KEY_Return || KeyVal == GDK_KEY_KP_Enter) {
      NavigateToUrl();
    } else if (KeyVal == GDK_KEY_Down || KeyVal == GDK_KEY_KP_Down) {
      ListOpenBrowserWindows();
      if (BrowserList.Count() > 0) BrowserList.SetItemIndex(0);
      if (auto* Row = BrowserListWidget->get_selected_row())
        Row->grab_focus();
      else
        BrowserListWidget->grab_focus();
    }
  });
  return false;  // the key goes on to the address bar as well
}

bool TFrmWebpageAnalysis::BrowserListKeyDown(guint KeyVal) {
  bool Handled = false;
  Guarded([&] {
    switch (KeyVal) {
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
        OpenBrowserListUrl();
        Handled = true;
        break;
      case GDK_KEY_Up:
      case GDK_KEY_KP_Up:
        if (BrowserList.ItemIndex() == 0) {
          HideBrowserPages();
          EdtURL->grab_focus();
          Handled = true;
        }
        break;
      case GDK_KEY_Down:
      case GDK_KEY_KP_Down:
        break;  // the list moves its selection itself
      default:
        OpenBrowserListUrl();
        Handled = true;
    }
  });
  return Handled;
}

void TFrmWebpageAnalysis::ListOpenBrowserWindows() {
  Guarded([this] {
    BrowserList.Clear();
    const std::vector<std::string> Entries = BrowserListEntries(OpenBrowserLocations());
    for (const auto& Entry : Entries) BrowserList.Add(Entry);
    // Places as the classic layout computes them: the address bar's place in the tool band, the
    // band's place in the main area, the drop-down's in the window's client area.
    const int UrlLeft = FEdtURLBounds.get_x(), UrlTop = FEdtURLBounds.get_y();
    const int UrlWidth = FEdtURLBounds.get_width(), UrlHeight = FEdtURLBounds.get_height();
    double AvertLeft = 0, AvertTop = 0;
    SbAvert->translate_coordinates(*SbMain, 0, 0, AvertLeft, AvertTop);
    int AvertWidth = 0, AvertHeight = 0;
    SbAvert->get_size_request(AvertWidth, AvertHeight);
    PnlBrowserPages->set_visible(true);
    PnlBrowserPages->set_margin_start(UrlLeft + 8);
    PnlBrowserPages->set_margin_top(static_cast<int>(AvertTop) + AvertHeight + UrlTop + UrlHeight +
                                    14);
    const int Height = BrowserDropDownHeight(BrowserList.Count());
    PnlBrowserPages->set_size_request(UrlWidth, Height);
    // Shown with no entries, it has no height: nothing of it may be seen or hit.
    PnlBrowserPages->set_opacity(Height > 0 ? 1.0 : 0.0);
    PnlBrowserPages->set_can_target(Height > 0);
  });
}

void TFrmWebpageAnalysis::OpenBrowserListUrl() {
  Guarded([this] {
    if (!PnlBrowserPages->get_visible()) PnlBrowserPages->set_visible(true);
    const std::string Url = BrowserList.Item(BrowserList.ItemIndex());
    EdtURL->set_text(Url);
    HideBrowserPages();
    NavigateToUrl();
    HideBrowserPages();
  });
}

void TFrmWebpageAnalysis::WebBrowser1ProgressChange(int Progress, int ProgressMax) {
  Guarded([&] {
    if (ProgressBar1.SetMax(ProgressMax)) ProgressBar1.SetPosition(Progress);
  });
}

void TFrmWebpageAnalysis::WebBrowser1NavigateComplete2() {
  Guarded([this] { ProgressBar1.SetPosition(ProgressBar1.Max()); });
}

void TFrmWebpageAnalysis::NavigateToUrl() {
  try {
    ShowBrowserView(true);
    ProgressBar1Widget->set_visible(true);
    HideBrowserPages();
    std::string Address(TrimControl(std::string(EdtURL->get_text())));
    // A local path (beginning with "/") and an address with a web scheme go as typed.
    const std::string Lower = LowerAscii(Address);
    if (Address.empty() || Address[0] != '/') {
      if (Lower.find("http://") == std::string::npos && Lower.find("https://") == std::string::npos) {
        Address = "http://" + Address;
        EdtURL->set_text(Address);
      }
    }
    HideBrowserPages();
    WebBrowser1.Navigate(Address);
  } catch (...) {
    Guarded([this] { ShowMessage("此网页格式错误：" + std::string(EdtURL->get_text())); });
  }
}
