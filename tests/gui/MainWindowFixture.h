// The real main window with its browser, a test HTTP server, settings in a temporary folder and
// message boxes answered with OK (their texts kept in Messages).
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "../support/TempDir.h"
#include "../support/TestHttpServer.h"
#include "MessageBox.h"
#include "main.h"
#include "preview.h"

class TMainWindowFixture : public testing::Test {
 protected:
  // Serve the test's pages first, then call this.
  void SetUp() override {
    ASSERT_TRUE(qeltest::EnsureGtk()) << "no display";
    TFrmWebpageAnalysis::SettingsFolder = Dir.Folder();
    Form = TFrmWebpageAnalysis::Create();
    Form->present();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->get_mapped(); }));
    Folder = Form->EdtPicPath->get_text();
    SetMessageBoxHook([this](TMessageBox& Box) {
      Messages.push_back(Box.Text());
      Box.BtnOK.activate();
    });
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    if (FrmPreview) FrmPreview->set_visible(false);
    if (Form) Form->FormDestroy();
    Form.reset();
  }

  qeltest::TTempDir Dir;
  TTestHttpServer Server;
  std::unique_ptr<TFrmWebpageAnalysis> Form;
  std::string Folder;  // the resource folder as the window opened
  std::vector<std::string> Messages;
};
