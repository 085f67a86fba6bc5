// Previews of hostile pictures in the real main window: a burst of twenty SVGs that take
// minutes or gigabytes to draw (nested uses, filter chains, deep groups with opacity, entity
// expansion, a huge blur), clicked one after another in the saved-files list, then a normal
// 64 by 64 PNG. Counters: the program's resident memory before and after the burst
// (rss_before_kib, rss_after_kib, growth_kib; the goal is a growth under 50 MB), the time
// from the PNG's click to its picture (png_ms; the goal is under 1 s), and the decode helpers
// still alive once it shows (helpers_left; the goal is 0).
// Needs a display (the window is real): scripts/bench starts one when none is set.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "main.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr const char* SvgHead =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" ";

std::string NestedUse() {
  std::string S = std::string(SvgHead) +
                  "width=\"1000\" height=\"1000\"><defs><rect id=\"a0\" width=\"1000\" "
                  "height=\"1000\" fill-opacity=\"0.5\"/>";
  for (int L = 1; L <= 7; ++L) {
    S += "<g id=\"a" + std::to_string(L) + "\">";
    for (int I = 0; I < 10; ++I) S += "<use xlink:href=\"#a" + std::to_string(L - 1) + "\"/>";
    S += "</g>";
  }
  return S + "</defs><use xlink:href=\"#a7\"/></svg>";
}

std::string FilterChain() {
  std::string S = std::string(SvgHead) +
                  "width=\"4096\" height=\"4096\"><filter id=\"f\" x=\"0\" y=\"0\" width=\"1\" "
                  "height=\"1\">";
  for (int I = 0; I < 40; ++I)
    S += "<feGaussianBlur stdDeviation=\"" + std::to_string(50 + I) + "\" result=\"r" +
         std::to_string(I) + "\"/>";
  S += "<feMerge>";
  for (int I = 0; I < 40; ++I) S += "<feMergeNode in=\"r" + std::to_string(I) + "\"/>";
  return S + "</feMerge></filter><rect width=\"4096\" height=\"4096\" filter=\"url(#f)\"/></svg>";
}

std::string DeepGroups() {
  std::string S = std::string(SvgHead) + "width=\"4096\" height=\"4096\">";
  for (int I = 0; I < 100; ++I) S += "<g opacity=\"0.99\">";
  S += "<rect width=\"4096\" height=\"4096\" fill=\"red\"/>";
  for (int I = 0; I < 100; ++I) S += "</g>";
  return S + "</svg>";
}

std::string EntityExpansion() {
  std::string S = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY e0 \"lollollollol\">";
  for (int I = 1; I < 10; ++I) {
    S += "<!ENTITY e" + std::to_string(I) + " \"";
    for (int J = 0; J < 10; ++J) S += "&e" + std::to_string(I - 1) + ";";
    S += "\">";
  }
  return S + "]>" + SvgHead + "width=\"1000\" height=\"1000\"><text y=\"20\">&e9;</text></svg>";
}

std::string HugeBlur() {
  return std::string(SvgHead) +
         "width=\"4096\" height=\"4096\"><filter id=\"f\"><feGaussianBlur stdDeviation=\"3000\"/>"
         "</filter><rect width=\"4096\" height=\"4096\" fill=\"red\" filter=\"url(#f)\"/></svg>";
}

std::string Png64() {
  GdkPixbuf* P = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 64);
  gdk_pixbuf_fill(P, 0x3080c0ff);
  gchar* Data = nullptr;
  gsize Size = 0;
  gdk_pixbuf_save_to_buffer(P, &Data, &Size, "png", nullptr, nullptr);
  std::string Png(Data ? Data : "", Size);
  g_free(Data);
  g_object_unref(P);
  return Png;
}

long ResidentKib() {
  std::ifstream In("/proc/self/status");
  std::string Line;
  while (std::getline(In, Line))
    if (Line.rfind("VmRSS:", 0) == 0) return std::stol(Line.substr(6));
  return 0;
}

int HelpersAlive() {
  return static_cast<int>(qeltest::DecodeHelperChildren().size());
}

bool PumpUntil(const std::function<bool()>& Done, milliseconds Limit) {
  const auto End = steady_clock::now() + Limit;
  while (!Done()) {
    if (steady_clock::now() > End) return Done();
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

struct THostileFolder {
  THostileFolder() {
    setenv("QELZARNIK_SITE", "http://127.0.0.1:9", 1);
    std::string Templ = (fs::temp_directory_path() / "qel-preview-bench-XXXXXX").string();
    if (!mkdtemp(Templ.data())) return;
    Root = Templ;
    Folder = (Root / "res").string();
    fs::create_directory(Folder);
    std::string (*const Kinds[])() = {NestedUse, FilterChain, DeepGroups, EntityExpansion,
                                      HugeBlur};
    for (int I = 0; I < 20; ++I) {
      const std::string Name = "hostile" + std::to_string(I) + ".svg";
      std::ofstream(Folder + "/" + Name, std::ios::binary) << Kinds[I % 5]();
      Hostile.push_back(Name);
    }
    std::ofstream(Folder + "/ok.png", std::ios::binary) << Png64();
    std::ofstream(Root / "defualt.ini")
        << "[default]\nPicPath=" << Folder << "\nURLPath=about:blank\n";
    if (!gtk_init_check()) return;
    Gtk::init_gtkmm_internals();
    TFrmWebpageAnalysis::SettingsFolder = Root.string() + "/";
    Main = TFrmWebpageAnalysis::Create();
    Main->present();
    PumpUntil([&] { return Main->get_mapped(); }, seconds(30));
  }
  ~THostileFolder() {
    // Without the exit sequence: it would open the exit page in a browser.
    Main.reset();
    std::error_code Ec;
    if (!Root.empty()) fs::remove_all(Root, Ec);
  }
  bool Ready() const { return Main && Main->get_mapped(); }

  // A click on the item named Name, as the list makes it.
  void Click(const std::string& Name) {
    const auto& Items = Main->BitmapListBox.Items();
    for (std::size_t I = 0; I < Items.size(); ++I)
      if (Items[I] == Name) Main->BitmapListBox.SetItemIndex(int(I));
    Main->BitmapListBoxClick();
  }
  // Clicks the PNG; the time until its picture shows, or -1.
  long PreviewPng() {
    const auto Begin = steady_clock::now();
    Click("ok.png");
    if (!PumpUntil([&] { return !Main->PreviewPending(); }, seconds(60))) return -1;
    if (!Main->ImgPreview->get_visible()) return -1;
    return long(duration_cast<milliseconds>(steady_clock::now() - Begin).count());
  }

  fs::path Root;
  std::string Folder;
  std::vector<std::string> Hostile;
  std::unique_ptr<TFrmWebpageAnalysis> Main;
};

void BM_HostilePreviewBurst(benchmark::State& State) {
  THostileFolder F;
  if (!F.Ready()) {
    State.SkipWithError("no display");
    return;
  }
  // The first preview's own costs (the loaders, the texture) belong to the baseline.
  if (F.PreviewPng() < 0) {
    State.SkipWithError("the PNG did not preview");
    return;
  }
  PumpUntil([] { return false; }, milliseconds(500));
  const long Before = ResidentKib();
  long PngMs = 0, Left = 0;
  for (auto _ : State) {
    // Each click supersedes the one before a quarter of a second later; the last one is left
    // to the time limit.
    for (const std::string& Name : F.Hostile) {
      F.Click(Name);
      PumpUntil([] { return false; }, milliseconds(250));
    }
    PumpUntil([&] { return !F.Main->PreviewPending(); }, seconds(60));
    PngMs = F.PreviewPng();
    PumpUntil([] { return HelpersAlive() == 0; }, seconds(10));
    Left = HelpersAlive();
  }
  PumpUntil([] { return false; }, milliseconds(500));
  const long After = ResidentKib();
  State.counters["rss_before_kib"] = double(Before);
  State.counters["rss_after_kib"] = double(After);
  State.counters["growth_kib"] = double(After - Before);
  State.counters["png_ms"] = double(PngMs);
  State.counters["helpers_left"] = double(Left);
  if (PngMs < 0) State.SkipWithError("the PNG did not preview after the burst");
}
BENCHMARK(BM_HostilePreviewBurst)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
