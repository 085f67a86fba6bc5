// The main window over a resource folder of real files in a temporary folder, with modal windows
// driven by the test and opens caught by the shell recorder.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../pictures/PictureFiles.h"
#include "../support/GtkTestEnv.h"
#include "../support/ModalDriver.h"
#include "../support/ShellRecorder.h"
#include "../support/TempDir.h"
#include "main.h"

namespace qeltest {

inline std::string PngOf(int Width, int Height) {
  GdkPixbuf* P = QuadrantPixbuf(Width, Height);
  std::string Png = SavePixbuf(P, "png");
  g_object_unref(P);
  return Png;
}

inline std::string BmpOf(int Width, int Height) {
  GdkPixbuf* P = QuadrantPixbuf(Width, Height);
  std::string Bmp = SavePixbuf(P, "bmp");
  g_object_unref(P);
  return Bmp;
}

inline std::string JpegOf(int Width, int Height) {
  TJpegSpec Spec;
  Spec.Width = Width;
  Spec.Height = Height;
  return EncodeJpeg(Spec);
}

inline std::string FileUri(const std::string& Path) {
  char* Uri = g_filename_to_uri(Path.c_str(), nullptr, nullptr);
  std::string Text = Uri ? Uri : "";
  g_free(Uri);
  return Text;
}

class TSavedFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EnsureGtk()) << "no display";
    ClearShellRecords();
    Folder = Tmp.MakeFolder("res");
    std::ofstream(Tmp / "defualt.ini", std::ios::binary)
        << "[default]\nPicPath=" << Folder << "\nURLPath=about:blank\n";
    TFrmWebpageAnalysis::SettingsFolder = Tmp.Path() + "/";
    Form = TFrmWebpageAnalysis::Create();
    Form->present();
    ASSERT_TRUE(PumpUntil([&] { return Form->get_mapped(); }));
    Settle();
    ASSERT_EQ(Form->ListedFolder(), Folder);
  }
  void TearDown() override {
    if (Form) Form->FormDestroy();
    Form.reset();
    TFrmWebpageAnalysis::SettingsFolder.clear();
    EXPECT_FALSE(Driver.TimedOut);
    EXPECT_EQ(Driver.Unexpected, 0);
    EXPECT_TRUE(Driver.AllActionsRun());
  }

  // Writes a file into the resource folder (or Into) and answers its path.
  std::string Put(const std::string& Name, const std::string& Bytes,
                  const std::string& Into = "") const {
    const std::string Path = (Into.empty() ? Folder : Into) + "/" + Name;
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Path;
  }
  int IndexOf(const std::string& Name) const {
    const auto& Items = Form->BitmapListBox.Items();
    auto It = std::find(Items.begin(), Items.end(), Name);
    return It == Items.end() ? -1 : static_cast<int>(It - Items.begin());
  }
  // Gives the focus rectangle to an item, as a click or the arrow keys would.
  void FocusItem(const std::string& Name) {
    const int Index = IndexOf(Name);
    ASSERT_GE(Index, 0) << Name << " not listed";
    Form->BitmapListBox.SetItemIndex(Index);
    ASSERT_EQ(Form->BitmapListBox.ItemIndex(), Index);
  }
  void SelectItem(const std::string& Name) {
    const int Index = IndexOf(Name);
    ASSERT_GE(Index, 0) << Name << " not listed";
    Form->BitmapListBox.SetSelected(Index, true);
  }
  // Clicks an item as the list does and waits until its preview is decoded and shown.
  void ClickItem(const std::string& Name) {
    FocusItem(Name);
    Form->BitmapListBoxClick();
    WaitForPreview();
  }
  void WaitForPreview() {
    EXPECT_TRUE(PumpUntil([&] { return !Form->PreviewPending(); }, std::chrono::seconds(60)));
  }
  std::string Hint() const { return Form->LblHint->get_text(); }
  std::vector<std::string> Items() const {
    auto Names = Form->BitmapListBox.Items();
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  static std::vector<std::string> FilesIn(const std::string& Dir) {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir))
      Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  // The preview as the user sees it.
  bool PanelShown() const { return Form->PnlImgPreview->get_visible(); }
  bool PictureShown() const { return Form->ImgPreview->get_visible(); }
  std::pair<int, int> PictureSize() const {
    auto Paintable = Form->ImgPreview->get_paintable();
    if (!Paintable) return {0, 0};
    return {Paintable->get_intrinsic_width(), Paintable->get_intrinsic_height()};
  }
  // What was opened so far, once a marker folder opened after it has arrived.
  std::vector<TShellRecord> Opened() { return ShellOpenedBefore(Tmp.Path()); }

  TModalDriver Driver;
  TTempDir Tmp;
  std::string Folder;
  std::unique_ptr<TFrmWebpageAnalysis> Form;
};

}  // namespace qeltest
