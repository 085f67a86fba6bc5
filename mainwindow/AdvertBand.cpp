// The main window's advertisement band: its timers, the advertisement browser's check and the
// banner's click.
#include <webkit/webkit.h>

#include "Guard.h"
#include "MainLoop.h"
#include "MakerSite.h"
#include "advertise.h"
#include "main.h"
#include "udiskmanage.h"

void TFrmWebpageAnalysis::ConnectAdvertBand() {
  TimerFirstRun.OnTimer = [this] { TimerFirstRunTimer(); };
  TimerCheckTopBrowser.OnTimer = [this] { TimerCheckTopBrowserTimer(); };
  TimerRunAvert.OnTimer = [this] { TimerRunAvertTimer(); };
  WebBrowserTop.OnNavigateComplete2 = [this](const std::string&, bool) {
    WebBrowserTopNavigateComplete2();
  };
  // A failed load leaves the band as it was: an error page of the browser's own holds none of the
  // error texts and would cover the banner.
  g_signal_connect(WebBrowserTop.View(), "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  auto Click = Gtk::GestureClick::create();
  Click->signal_released().connect(
      [this](int, double, double) { Guarded([this] { Image48Click(); }); });
  Image48->add_controller(Click);
}

void TFrmWebpageAnalysis::TimerFirstRunTimer() {
  TimerFirstRun.SetEnabled(false);
  // The window finishes drawing before the request starts.
  ProcessMessages();
  Guarded([&] { WebBrowserTop.Navigate(MakerSite() + AdvertFirstPath); });
}

void TFrmWebpageAnalysis::WebBrowserTopNavigateComplete2() {
  TimerCheckTopBrowser.SetEnabled(true);
}

void TFrmWebpageAnalysis::TimerCheckTopBrowserTimer() {
  TimerCheckTopBrowser.SetEnabled(false);
  FitWebBrowser(WebBrowserTop, SbAvert->get_width(), SbAvert->get_height());
}

void TFrmWebpageAnalysis::TimerRunAvertTimer() {
  RotateAdvert(WebBrowserTop);
}

void TFrmWebpageAnalysis::Image48Click() {
  OpenUrl(MakerSite() + ProductPagePath);
}
