// The real main window with HOME (the browsers' sessions it lists) and its settings in temporary
// folders of the test's own, and the remote-debugging sources asked at a port the test names.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "../support/TempDir.h"
#include "MessageBox.h"
#include "main.h"

class TOwnHomeWindowTest : public testing::Test {
 protected:
  // Form made and shown; a fatal failure when there is no display or it does not show.
  void OpenForm(const std::string& DevtoolsPort) {
    ASSERT_TRUE(qeltest::EnsureGtk()) << "no display";
    OldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", Home.Path().c_str(), 1);
    setenv("QELZARNIK_DEVTOOLS_PORT", DevtoolsPort.c_str(), 1);
    TFrmWebpageAnalysis::SettingsFolder = Dir.Folder();
    Form = TFrmWebpageAnalysis::Create();
    Form->present();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->get_mapped(); }));
  }
  void CloseForm() {
    if (Form) Form->FormDestroy();
    Form.reset();
    setenv("HOME", OldHome.c_str(), 1);
    unsetenv("QELZARNIK_DEVTOOLS_PORT");
  }
  // Message boxes answered with OK, their texts kept in Messages.
  void KeepMessages() {
    SetMessageBoxHook([this](TMessageBox& Box) {
      Messages.push_back(Box.Text());
      Box.BtnOK.activate();
    });
  }
  bool Loaded(const std::string& Location) {
    return qeltest::PumpUntil([&] {
      return Form->WebBrowser1.LocationURL() == Location && Form->WebBrowser1.ReadyState() == 4;
    });
  }
  std::string Url() const { return Form->EdtURL->get_text(); }

  qeltest::TTempDir Dir, Home;
  std::string OldHome;
  std::unique_ptr<TFrmWebpageAnalysis> Form;
  std::vector<std::string> Messages;
};
