// Modal showing in a nested main loop, and the message box.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>

#include "../support/GtkTestEnv.h"
#include "../support/ModalDriver.h"
#include "MessageBox.h"
#include "ModalRun.h"

namespace {

class ModalRunTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qeltest::EnsureGtk()) << "no display";
    OwnerP = std::make_unique<Gtk::Window>();
    DialogP = std::make_unique<Gtk::Window>();
    InnerP = std::make_unique<Gtk::Window>();
  }
  void TearDown() override {
    EXPECT_FALSE(Driver.TimedOut);
    EXPECT_EQ(Driver.Unexpected, 0);
    EXPECT_TRUE(Driver.AllActionsRun());
    EXPECT_EQ(ActiveModalWindow(), nullptr);
  }
  qeltest::TModalDriver Driver;
  std::unique_ptr<Gtk::Window> OwnerP, DialogP, InnerP;
  Gtk::Window& Owner() { return *OwnerP; }
  Gtk::Window& Dialog() { return *DialogP; }
  Gtk::Window& Inner() { return *InnerP; }
};

TEST_F(ModalRunTest, RunsUntilTheWindowIsHiddenModalAndTransientForItsOwner) {
  bool Ran = false;
  Driver.Then([&](Gtk::Window& W) {
    Ran = true;
    EXPECT_EQ(&W, &Dialog());
    EXPECT_TRUE(Dialog().get_visible());
    EXPECT_TRUE(Dialog().get_modal());
    EXPECT_EQ(Dialog().get_transient_for(), &Owner());
    EXPECT_EQ(ActiveModalWindow(), &Dialog());
    Dialog().set_visible(false);
  });
  ShowModal(Dialog(), &Owner());
  EXPECT_TRUE(Ran);
  EXPECT_FALSE(Dialog().get_visible());
  // Kept for the next showing, no longer tied to this owner.
  EXPECT_EQ(Dialog().get_transient_for(), nullptr);
}

TEST_F(ModalRunTest, TitleBarCloseEndsTheShowingOfAWindowThatHidesOnClose) {
  Dialog().set_hide_on_close(true);
  Driver.Then([&](Gtk::Window&) { Dialog().close(); });
  ShowModal(Dialog());
  EXPECT_FALSE(Dialog().get_visible());
  // Shown again, the same window runs another showing.
  Driver.Then([&](Gtk::Window&) { Dialog().close(); });
  ShowModal(Dialog());
  EXPECT_TRUE(Driver.AllActionsRun());
}

TEST_F(ModalRunTest, NestedShowingsEndInnermostFirstAndStackTheirOwners) {
  std::vector<std::string> Order;
  Driver.Then([&](Gtk::Window&) {
    Driver.Then([&](Gtk::Window& W) {
      EXPECT_EQ(&W, &Inner());
      // Without an owner of its own the inner window stands over the outer one.
      EXPECT_EQ(Inner().get_transient_for(), &Dialog());
      Order.push_back("inner");
      Inner().set_visible(false);
    });
    ShowModal(Inner());
    Order.push_back("inner done");
    EXPECT_EQ(ActiveModalWindow(), &Dialog());
    EXPECT_TRUE(Dialog().get_visible());
    // Showing a window that is already in its showing only presents it.
    ShowModal(Dialog());
    Order.push_back("outer again");
    Dialog().set_visible(false);
  });
  ShowModal(Dialog(), &Owner());
  EXPECT_EQ(Order, (std::vector<std::string>{"inner", "inner done", "outer again"}));
}

TEST_F(ModalRunTest, AWindowDestroyedDuringItsShowingEndsIt) {
  auto* Doomed = new Gtk::Window;
  Driver.Then([&](Gtk::Window& W) {
    EXPECT_EQ(&W, Doomed);
    delete Doomed;
  });
  ShowModal(*Doomed);
  EXPECT_EQ(ActiveModalWindow(), nullptr);
}

TEST_F(ModalRunTest, MessageBoxShowsTheTextAndWaitsForOK) {
  std::string Label, Title;
  bool WasModal = false;
  SetMessageBoxHook([&](TMessageBox& Box) {
    Label = Box.LblText.get_text();
    Title = Box.get_title();
    WasModal = Box.get_modal();
    qeltest::Click(Box.BtnOK);
  });
  ShowMessage("请选择一个路径");
  EXPECT_EQ(Label, "请选择一个路径");
  EXPECT_EQ(Title, "QELZarnik");
  EXPECT_TRUE(WasModal);
}

// A message that lists thousands of addresses shows at once, scrolls, and keeps every line.
TEST_F(ModalRunTest, AMessageOfTenThousandLinesFitsOnTheScreenAndKeepsItsWholeText) {
  std::string Text;
  for (int I = 0; I < 10000; ++I)
    Text += "http://127.0.0.1:8080/some/folder/sheet" + std::to_string(I) + ".css\r\n";
  std::string Label;
  int Height = 0;
  SetMessageBoxHook([&](TMessageBox& Box) {
    qeltest::PumpUntil([&] { return Box.get_height() > 0; }, std::chrono::seconds(60));
    Height = Box.get_height();
    Label = Box.LblText.get_text();
    Box.close();
  });
  ShowMessage(Text);
  EXPECT_GT(Height, 0);
  EXPECT_LT(Height, 1000);
  EXPECT_TRUE(Label == Text);
}

TEST_F(ModalRunTest, MessageBoxStandsOverTheInnermostModalWindowAndClosesFromTheTitleBar) {
  Gtk::Window* Parent = nullptr;
  SetMessageBoxHook([&](TMessageBox& Box) {
    Parent = Box.get_transient_for();
    Box.close();
  });
  Driver.Then([&](Gtk::Window&) {
    ShowMessage("请输入一个文件夹");
    Dialog().set_visible(false);
  });
  ShowModal(Dialog(), &Owner());
  EXPECT_EQ(Parent, &Dialog());
}

TEST_F(ModalRunTest, TheDriverRecordsMessages) {
  ShowMessage("一");
  ShowMessage("two");
  EXPECT_EQ(Driver.Messages, (std::vector<std::string>{"一", "two"}));
}

}  // namespace
