// The address bar, its drop-down of open browser windows and the navigation progress bar.
#include <gdk/gdkkeysyms.h>

#include <memory>
#include <thread>

#include "BrowserList.h"
#include "Guard.h"
#include "OpenWindowSources.h"
#include "SchemeRule.h"
#include "TextUtil.h"
#include "main.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

bool IsControl(unsigned char C) {
  return C < 32 || C == 127;
}

// The address bar takes no control character: whatever is typed, pasted or set has them removed.
void EdtURLInsertText(GtkEditable* Editable, const char* Text, int Length, int* Position,
                      gpointer) {
  const std::string_view In(Text, Length < 0 ? std::strlen(Text) : static_cast<size_t>(Length));
  if (std::none_of(In.begin(), In.end(),
                   [](char C) { return IsControl(static_cast<unsigned char>(C)); }))
    return;
  std::string Clean;
  for (char C : In)
    if (!IsControl(static_cast<unsigned char>(C))) Clean += C;
  g_signal_handlers_block_by_func(Editable, reinterpret_cast<gpointer>(EdtURLInsertText), nullptr);
  if (!Clean.empty())
    gtk_editable_insert_text(Editable, Clean.data(), static_cast<int>(Clean.size()), Position);
  g_signal_handlers_unblock_by_func(Editable, reinterpret_cast<gpointer>(EdtURLInsertText),
                                    nullptr);
  g_signal_stop_emission_by_name(Editable, "insert-text");
}

// A listing of the open windows, done on a worker thread; its result is handed to the GUI thread.
struct TListingResult {
  TFrmWebpageAnalysis* Form;
  std::weak_ptr<int> Alive;  // expires with the window
  unsigned Generation;
  std::vector<std::string> Entries;
};

}  // namespace

void TFrmWebpageAnalysis::ConnectAddressBar() {
  if (GtkEditable* Delegate = gtk_editable_get_delegate(GTK_EDITABLE(EdtURL->gobj())))
    g_signal_connect(Delegate, "insert-text", G_CALLBACK(EdtURLInsertText), nullptr);
  auto UrlKeys = Gtk::EventControllerKey::create();
  UrlKeys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  UrlKeys->signal_key_pressed().connect(
      [this](guint KeyVal, guint, Gdk::ModifierType) { return EdtURLKeyDown(KeyVal); }, false);
  EdtURL->add_controller(UrlKeys);

  EdtURL->signal_changed().connect([this] {
    if (!FSettingURL) Guarded([this] { EdtURLChange(); });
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
            // Back in the bar by then (a press on it shows the list again): the list stays.
            Gtk::Widget* Focus = get_focus();
            const bool InBar = Focus && (Focus == EdtURL || Focus->is_ancestor(*EdtURL));
            if (!InBar && BrowserList.IndexOfRow(Focus) < 0 && Focus != BrowserListWidget)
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
      [this](guint KeyVal, guint, Gdk::ModifierType) { return BrowserListKeyDown(KeyVal); }, false);
  BrowserListWidget->add_controller(ListKeys);

  BtnOpenWebpage->signal_clicked().connect([this] { Guarded([this] { NavigateToUrl(); }); });
}

void TFrmWebpageAnalysis::EdtURLChange() {
  if (!PnlBrowserPages->get_visible()) ListOpenBrowserWindows();
}

void TFrmWebpageAnalysis::SetEdtURLText(const std::string& Text) {
  // The program's own write is one change, and none when the text stays the same.
  if (Text == std::string(EdtURL->get_text())) return;
  FSettingURL = true;
  EdtURL->set_text(Text);
  FSettingURL = false;
  Guarded([this] { EdtURLChange(); });
}

bool TFrmWebpageAnalysis::EdtURLKeyDown(guint KeyVal) {
  bool Down = false;
  Guarded([&] {
    if (KeyVal == GDK_KEY_Return || KeyVal == GDK_KEY_KP_Enter) {
      NavigateToUrl();
    } else if (KeyVal == GDK_KEY_Down || KeyVal == GDK_KEY_KP_Down) {
      ListOpenBrowserWindows();
      FFocusListOnArrival = true;
      Down = true;
    }
  });
  // The key goes on to the address bar as well; there Down would move the focus on.
  return Down;
}

void TFrmWebpageAnalysis::FocusBrowserList() {
  if (BrowserList.Count() > 0) BrowserList.SetItemIndex(0);
  if (auto* Row = BrowserListWidget->get_selected_row())
    Row->grab_focus();
  else
    BrowserListWidget->grab_focus();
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
    // The sources answer from other processes and files of any size: they are read on a worker,
    // and the list shows when they have answered. Until then the drop-down counts as shown; one
    // already shown keeps its entries.
    const unsigned Generation = ++FListingGeneration;
    if (!PnlBrowserPages->get_visible()) {
      BrowserList.Clear();
      PlaceBrowserPages();
    }
    auto* Result = new TListingResult{this, FAlive, Generation, {}};
    std::thread([Result, Sources = CurrentOpenWindowSources()] {
      try {
        Result->Entries = BrowserListEntries(OpenBrowserLocations(Sources));
      } catch (...) {
        LogCaught("listing the open browser windows");
        Result->Entries.clear();
      }
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer Data) -> gboolean {
            auto* R = static_cast<TListingResult*>(Data);
            if (R->Alive.lock()) R->Form->BrowserListArrived(R->Generation, R->Entries);
            return G_SOURCE_REMOVE;
          },
          Result, [](gpointer Data) { delete static_cast<TListingResult*>(Data); });
    }).detach();
  });
}

void TFrmWebpageAnalysis::BrowserListArrived(unsigned Generation,
                                             const std::vector<std::string>& Entries) {
  Guarded([&] {
    if (Generation != FListingGeneration) return;
    FListedGeneration = Generation;
    if (!PnlBrowserPages->get_visible()) return;
    BrowserList.Clear();
    for (const auto& Entry : Entries) BrowserList.Add(Entry);
    PlaceBrowserPages();
    if (FFocusListOnArrival) {
      FFocusListOnArrival = false;
      FocusBrowserList();
    }
  });
}

void TFrmWebpageAnalysis::HideBrowserPages() {
  FFocusListOnArrival = false;
  PnlBrowserPages->set_visible(false);
}

void TFrmWebpageAnalysis::PlaceBrowserPages() {
  // The places the layout gives: the address bar's in the tool band, the band's in the main area,
  // the drop-down's in the window's client area.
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
}

void TFrmWebpageAnalysis::OpenBrowserListUrl() {
  Guarded([this] {
    if (!PnlBrowserPages->get_visible()) PnlBrowserPages->set_visible(true);
    const std::string Url = BrowserList.Item(BrowserList.ItemIndex());
    SetEdtURLText(Url);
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
  ++FRunGeneration;  // a run under way is left for the new page
  try {
    ShowBrowserView(true);
    ProgressBar1Widget->set_visible(true);
    HideBrowserPages();
    std::string Address(TrimControl(std::string(EdtURL->get_text())));
    // A local path (beginning with "/") and an address with a web scheme go as typed.
    const std::string Completed = WithHttpScheme(Address, TSchemeTest::WebSchemeText);
    if (Completed != Address) {
      Address = Completed;
      SetEdtURLText(Address);
    }
    HideBrowserPages();
    WebBrowser1.Navigate(Address);
  } catch (...) {
    LogCaught("opening the typed address");
    Guarded([this] { ShowMessage("此网页格式错误：" + std::string(EdtURL->get_text())); });
  }
}
