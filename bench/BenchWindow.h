// The real main window of a benchmark, the server on 127.0.0.1 its pages come from and a settings
// folder of its own; torn down as the program does (report window, main window), then the server.
#pragma once

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "main.h"
#include "preview.h"

// A 1 x 1 GIF.
inline const std::string BenchGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
    "\x00\x02\x02\x44\x01\x00;",
    43);

// Runs the main loop until Done holds; false when it still does not after Limit.
inline bool PumpUntil(const std::function<bool()>& Done, std::chrono::seconds Limit) {
  const auto End = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > End) return Done();
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// Whether the report window shows a picture extraction's report with its click hook in time.
inline bool PictureReportShows() {
  if (!FrmPreview) return false;
  TWebBrowser& B = FrmPreview->WebBrowser1;
  return PumpUntil(
      [&] {
        if (B.ReadyState() != 4 || !B.HasDocumentClickSink()) return false;
        try {
          return B.BodyInnerText().find("图片提取") != std::string::npos;
        } catch (...) {
          return false;
        }
      },
      std::chrono::seconds(30));
}

struct TBenchWindow {
  TBenchWindow() = default;
  TBenchWindow(const TBenchWindow&) = delete;
  TBenchWindow& operator=(const TBenchWindow&) = delete;
  ~TBenchWindow() { Close(); }

  // Serves Server's routes (set before) on a free port of 127.0.0.1.
  void StartServer() {
    Port = Server.bind_to_any_port("127.0.0.1");
    Thread = std::thread([this] { Server.listen_after_bind(); });
  }

  std::string Url(const std::string& Path) const {
    return "http://127.0.0.1:" + std::to_string(Port) + Path;
  }

  // A new folder under the temporary folder, its name from Prefix, as Root.
  void MakeRoot(const std::string& Prefix) {
    std::string Templ = (std::filesystem::temp_directory_path() / (Prefix + "-XXXXXX")).string();
    if (mkdtemp(Templ.data())) Root = Templ;
  }

  // The main window with Root as its settings folder; false without a display.
  bool CreateMain() {
    if (!gtk_init_check()) return false;
    Gtk::init_gtkmm_internals();
    TFrmWebpageAnalysis::SettingsFolder = Root.string() + "/";
    Main = TFrmWebpageAnalysis::Create();
    return true;
  }

  // Starts the server, with the maker's site (the advertisement band) on it as well so that
  // nothing leaves the host, makes Root with its settings (pictures into Root/web), and opens Path
  // of the server in the shown main window. Opened tells whether it is shown and loaded within
  // Limit.
  void OpenSite(const std::string& Prefix, const std::string& Path,
                std::chrono::seconds Limit = std::chrono::seconds(30)) {
    StartServer();
    setenv("QELZARNIK_SITE", Url("").c_str(), 1);
    MakeRoot(Prefix);
    std::ofstream(Root / "defualt.ini")
        << "[default]\nPicPath=" << (Root / "web").string() << "\nURLPath=about:blank\n";
    if (!CreateMain()) return;
    Main->present();
    Opened = Navigate(Path, Limit);
  }

  // Opens Path of the server in the main window as a typed address does; whether it is shown and
  // loaded within Limit.
  bool Navigate(const std::string& Path, std::chrono::seconds Limit) {
    Main->EdtURL->set_text(Url(Path));
    Main->NavigateToUrl();
    return PumpUntil(
        [&] {
          return Main->get_mapped() && Main->WebBrowser1.ReadyState() == 4 &&
                 Main->WebBrowser1.LocationURL() == Url(Path);
        },
        Limit);
  }

  // The windows, then the server, then Root; once.
  void Close() {
    delete FrmPreview;  // the window clears FrmPreview as it goes
    if (Main) Main->FormDestroy();
    Main.reset();
    if (Thread.joinable()) {
      while (!Server.is_running()) std::this_thread::yield();
      Server.stop();
      Thread.join();
    }
    std::error_code Ec;
    if (!Root.empty()) std::filesystem::remove_all(Root, Ec);
    Root.clear();
  }

  httplib::Server Server;
  std::thread Thread;
  int Port = 0;
  std::filesystem::path Root;
  std::unique_ptr<TFrmWebpageAnalysis> Main;
  bool Opened = false;
};
