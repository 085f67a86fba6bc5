// The saved-files list of the real main window over a resource folder of 100,000 files: a refresh
// (listing the folder and refilling the list, then the window's layout and drawing of it) against
// the listing alone, a jump across the list with a selection, and a selection of every item
// followed by the collection of their names.
// Needs a display (the window is real): scripts/bench starts one when none is set.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "SavedList.h"
#include "main.h"

namespace {

namespace fs = std::filesystem;

constexpr int Files = 100000;

void Pump() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// A folder of empty files named as saved resources are, and the main window listing it.
struct TBigFolder {
  TBigFolder() {
    // The maker's site goes nowhere: nothing leaves the host.
    setenv("QELZARNIK_SITE", "http://127.0.0.1:9", 1);
    std::string Templ = (fs::temp_directory_path() / "qel-savedlist-bench-XXXXXX").string();
    if (!mkdtemp(Templ.data())) return;
    Root = Templ;
    Folder = (Root / "res").string();
    fs::create_directory(Folder);
    for (int I = 0; I < Files; ++I) {
      const std::string Name = Folder + "/picture_" + std::to_string(I) + (I % 3 ? ".jpg" : ".gif");
      const int Fd = ::open(Name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      if (Fd >= 0) ::close(Fd);
    }
    std::ofstream(Root / "defualt.ini")
        << "[default]\nPicPath=" << Folder << "\nURLPath=about:blank\n";
    if (!gtk_init_check()) return;
    Gtk::init_gtkmm_internals();
    TFrmWebpageAnalysis::SettingsFolder = Root.string() + "/";
    Main = TFrmWebpageAnalysis::Create();
    Main->present();
    const gint64 End = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!Main->get_mapped() && g_get_monotonic_time() < End) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    Pump();
  }
  ~TBigFolder() {
    // Without the exit sequence: it would open the exit page in a browser.
    Main.reset();
    std::error_code Ec;
    if (!Root.empty()) fs::remove_all(Root, Ec);
  }
  bool Ready() const { return Main && Main->get_mapped(); }

  fs::path Root;
  std::string Folder;
  std::unique_ptr<TFrmWebpageAnalysis> Main;
};

TBigFolder& Big() {
  static TBigFolder Folder;
  return Folder;
}

void BM_RefreshSavedList100k(benchmark::State& State) {
  TBigFolder& B = Big();
  if (!B.Ready()) {
    State.SkipWithError("no display");
    return;
  }
  for (auto _ : State) {
    B.Main->RefreshSavedList();
    // The layout and drawing that follow, as the user waits for them.
    B.Main->BitmapListBoxWidget->queue_draw();
    Pump();
  }
  if (B.Main->BitmapListBox.Count() != Files) State.SkipWithError("not every file listed");
  State.counters["items"] = B.Main->BitmapListBox.Count();
}
BENCHMARK(BM_RefreshSavedList100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The folder's listing alone: what any refresh has to pay.
void BM_ListFiles100k(benchmark::State& State) {
  TBigFolder& B = Big();
  if (B.Folder.empty()) {
    State.SkipWithError("no folder");
    return;
  }
  for (auto _ : State) {
    TStringList List;
    ListFiles(B.Folder + "/", "", List);
    benchmark::DoNotOptimize(List.Count());
  }
}
BENCHMARK(BM_ListFiles100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The folder listed in the saved-files list, drawn; null (the benchmark skipped) without a display.
TBigFolder* ListedBigFolder(benchmark::State& State) {
  TBigFolder& B = Big();
  if (!B.Ready()) {
    State.SkipWithError("no display");
    return nullptr;
  }
  B.Main->RefreshSavedList();
  Pump();
  return &B;
}

// The focus rectangle sent across the list, each item reached scrolled into view and selected
// alone, and the window drawn.
void BM_ScrollAndSelect100k(benchmark::State& State) {
  TBigFolder* Listed = ListedBigFolder(State);
  if (!Listed) return;
  TBigFolder& B = *Listed;
  int Index = 0;
  for (auto _ : State) {
    Index = (Index + 37717) % Files;
    B.Main->BitmapListBox.SetItemIndex(Index);
    B.Main->BitmapListBoxWidget->activate_action(
        "list.select-item", Glib::Variant<std::tuple<guint32, bool, bool>>::create(
                                {static_cast<guint32>(Index), false, false}));
    Pump();
  }
  if (B.Main->BitmapListBox.SelCount() != 1) State.SkipWithError("not one item selected");
}
BENCHMARK(BM_ScrollAndSelect100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every item selected, then the names collected as a deletion does.
void BM_SelectAllAndCollect100k(benchmark::State& State) {
  TBigFolder* Listed = ListedBigFolder(State);
  if (!Listed) return;
  TBigFolder& B = *Listed;
  for (auto _ : State) {
    B.Main->BitmapListBoxWidget->activate_action("list.select-all");
    TStringList Names;
    B.Main->GetSelectedFileNames(Names);
    if (Names.Count() != Files) State.SkipWithError("not every item selected");
    B.Main->BitmapListBoxWidget->activate_action("list.unselect-all");
    Pump();
  }
}
BENCHMARK(BM_SelectAllAndCollect100k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
