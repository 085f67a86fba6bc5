// The main window in a real GTK display (the test command runs under Xvfb).
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "main.h"

namespace {

TEST(MainWindow, OpensCaptionedWithNameAndVersion) {
  ASSERT_TRUE(gtk_init_check()) << "no display";
  Gtk::init_gtkmm_internals();
  TFrmWebpageAnalysis Window;
  Window.present();
  while (!Window.get_mapped()) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(Window.get_title(), "QELZarnik1.6");
  EXPECT_TRUE(Window.get_visible());
}

}  // namespace
