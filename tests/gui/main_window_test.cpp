// The main window in a real GTK display (the test command runs under Xvfb).
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>

#include "../support/GtkTestEnv.h"
#include "WebPageDoc.h"
#include "main.h"

namespace {

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qeltest::EnsureGtk()) << "no display";
    Form = TFrmWebpageAnalysis::Create();
    Form->present();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Form->get_mapped(); }));
    qeltest::Settle();
  }
  void TearDown() override {
    if (Form) Form->FormDestroy();
    Form.reset();
  }
  std::unique_ptr<TFrmWebpageAnalysis> Form;
};

TEST_F(MainWindowTest, OpensCaptionedWithTheKindsAndTheResourceLists) {
  EXPECT_EQ(Form->get_title(), "QELZarnik1.6");
  EXPECT_EQ(FrmWebpageAnalysis, Form.get());
  EXPECT_EQ(Form->LBDocType.Items(),
            (std::vector<std::string>{"原始网页", "文字提取", "图片提取", "Flash提取", "CSS提取",
                                      "其他提取"}));
  EXPECT_TRUE(WebPageDoc.PictureList && WebPageDoc.OtherList);
  // Hidden at start: the memo, the drop-down and the picture preview.
  EXPECT_FALSE(Form->MmMessageScroll->get_visible());
  EXPECT_TRUE(Form->PnlMain->get_visible());
  EXPECT_FALSE(Form->PnlBrowserPages->get_visible());
  EXPECT_FALSE(Form->PnlImgPreview->get_visible());
  EXPECT_TRUE(Form->ProgressBar1Widget->get_visible());
  // The restored size is the screen less 20 and 80.
  auto Monitor = std::dynamic_pointer_cast<Gdk::Monitor>(
      Form->get_display()->get_monitors()->get_object(0));
  Gdk::Rectangle Screen;
  Monitor->get_geometry(Screen);
  int W = 0, H = 0;
  Form->get_default_size(W, H);
  EXPECT_EQ(W, Screen.get_width() - 20);
  EXPECT_EQ(H, Screen.get_height() - 80);
}

TEST_F(MainWindowTest, ShowBrowserViewSwitchesBetweenBrowserAndMemo) {
  Form->ShowBrowserView(false);
  EXPECT_TRUE(Form->MmMessageScroll->get_visible());
  EXPECT_FALSE(Form->PnlMain->get_visible());
  Form->ShowBrowserView(true);
  EXPECT_FALSE(Form->MmMessageScroll->get_visible());
  EXPECT_TRUE(Form->PnlMain->get_visible());
}

TEST_F(MainWindowTest, FormDestroyFreesTheResourceLists) {
  Form->FormDestroy();
  EXPECT_FALSE(Form->get_visible());
  EXPECT_FALSE(WebPageDoc.PictureList);
}

}  // namespace
