// Modal showing in a nested main loop, and the message box.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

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

// Records what GTK and GObject warn of while it lives.
class TToolkitWarnings {
 public:
  TToolkitWarnings() {
    for (const char* Domain : kDomains)
      FIds.push_back(g_log_set_handler(
          Domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
          [](const gchar* Domain, GLogLevelFlags, const gchar* Message, gpointer Data) {
            static_cast<TToolkitWarnings*>(Data)->Messages.push_back(std::string(Domain) + ": " +
                                                                     Message);
          },
          this));
  }
  ~TToolkitWarnings() {
    for (size_t I = 0; I < FIds.size(); ++I) g_log_remove_handler(kDomains[I], FIds[I]);
  }
  TToolkitWarnings(const TToolkitWarnings&) = delete;
  TToolkitWarnings& operator=(const TToolkitWarnings&) = delete;
  std::vector<std::string> Messages;

 private:
  static constexpr const char* kDomains[] = {"Gtk", "Gdk", "GLib-GObject"};
  std::vector<guint> FIds;
};

// A window's surface may outlive the window (events still queued for it hold it, as on a busy
// machine): whatever the surface still runs must not reach the window that is gone.
TEST_F(ModalRunTest, AMessageBoxGoneBeforeItsSurfaceLeavesTheSurfaceNothingToCall) {
  TToolkitWarnings Warnings;
  GdkSurface* Surface = nullptr;
  SetMessageBoxHook([&](TMessageBox& Box) {
    if (GdkSurface* S = gtk_native_get_surface(GTK_NATIVE(Box.gobj())))
      Surface = GDK_SURFACE(g_object_ref(S));
    qeltest::Click(Box.BtnOK);
    // Closed, not yet gone: a change to its contents asks for a new size.
    if (Surface) gdk_surface_request_layout(Surface);
  });
  ShowMessage("已保存到/tmp/a.gif");
  ASSERT_NE(Surface, nullptr);
  EXPECT_FALSE(g_signal_has_handler_pending(
      Surface, g_signal_lookup("compute-size", GDK_TYPE_TOPLEVEL), 0, FALSE));
  qeltest::Settle();
  g_object_unref(Surface);
  EXPECT_EQ(Warnings.Messages, std::vector<std::string>{});
}

TEST_F(ModalRunTest, TheDriverRecordsMessages) {
  ShowMessage("一");
  ShowMessage("two");
  EXPECT_EQ(Driver.Messages, (std::vector<std::string>{"一", "two"}));
}

// The test driver's watchdog times each showing from its own start: a message box shown after
// the driver has lived past its limit is dismissed as usual, a showing that lasts the limit is
// closed.
TEST(ModalDriverTest, TheLimitCountsFromEachShowing) {
  ASSERT_TRUE(qeltest::EnsureGtk()) << "no display";
  qeltest::TModalDriver Driver(std::chrono::seconds(1));
  EXPECT_FALSE(qeltest::PumpUntil([] { return false; }, std::chrono::milliseconds(1500)));
  ShowMessage("一");
  EXPECT_FALSE(Driver.TimedOut);
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{"一"});

  Gtk::Window Stuck;
  Driver.Then([](Gtk::Window&) {});
  ShowModal(Stuck);
  EXPECT_TRUE(Driver.TimedOut);
  EXPECT_FALSE(Stuck.get_visible());
}

}  // namespace
