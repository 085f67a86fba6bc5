// Real pointer clicks on the about window and the banner; what they open is seen by the shell
// recorder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MakerSiteFixture.h"
#include "PointerInput.h"
#include "aboutus.h"

namespace {

using TRecords = std::vector<qeltest::TShellRecord>;
using TClickTest = TMakerSiteTest;

TEST_F(TClickTest, AboutPictureAndLabelOpenTheProductPageOnARightClick) {
  const std::string Product = Server.Url("/zk/");
  Open(false);
  Click(*Form->BtnAboutUS);
  ASSERT_NE(FrmVersion, nullptr);
  TFrmVersion* const About = FrmVersion;
  ASSERT_TRUE(qeltest::PumpUntil([&] { return About->get_mapped(); }, kLimit));
  qeltest::Settle();
  EXPECT_EQ(std::string(About->get_title()), "关于...");

  // The about picture as decoded from the bundle, at its full size.
  const auto Picture = About->Image1->get_paintable();
  ASSERT_TRUE(Picture);
  EXPECT_EQ(Picture->get_intrinsic_width(), 358);
  EXPECT_EQ(Picture->get_intrinsic_height(), 218);
  EXPECT_EQ(std::string(About->Label1->get_text()), std::string(20, '_'));

  // The picture away from the label and the button, then the label.
  ClickAt(*About->Image1, 40, 190, 3);
  EXPECT_EQ(qeltest::WaitForShellRecords(1), (TRecords{{Product}}));
  ClickAt(*About->Label1, 60, 8, 3);
  EXPECT_EQ(qeltest::WaitForShellRecords(2), (TRecords{{Product}, {Product}}));

  // The close button hides the window and keeps it.
  ClickAt(*About->SpeedButton1, 28, 13);
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !About->get_visible(); }, kLimit));
  EXPECT_EQ(FrmVersion, About);
  Click(*Form->BtnAboutUS);
  EXPECT_EQ(FrmVersion, About);
  EXPECT_TRUE(About->get_visible());
  About->close();
  EXPECT_FALSE(About->get_visible());
  EXPECT_EQ(FrmVersion, About);
}

TEST_F(TClickTest, BannerOpensTheProductPage) {
  Open(false);
  qeltest::Settle();
  ClickAt(*Form->Image48, 30, 30);
  EXPECT_EQ(qeltest::WaitForShellRecords(1), (TRecords{{Server.Url("/zk/")}}));
}

}  // namespace
