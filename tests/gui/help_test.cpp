// The help window against a test server as the maker's site.
#include <gtest/gtest.h>

#include <string>

#include "MakerSiteFixture.h"
#include "helpFrm.h"

namespace {

using THelpWindowTest = TMakerSiteTest;

TEST_F(THelpWindowTest, LoadsTheHelpPageAtEveryShowing) {
  Server.Page("/demo/zarnik/",
              "<html><head><title>帮助</title></head><body><h1>帮助</h1></body></html>");
  const std::string HelpPage = Server.Url("/demo/zarnik/");
  Open(false);
  Click(*Form->BtnHelp);
  ASSERT_NE(FrmHelp, nullptr);
  TFrmHelp* const Help = FrmHelp;
  EXPECT_TRUE(Help->get_visible());
  EXPECT_EQ(std::string(Help->get_title()), "QELZarnik-帮助文档");
  ASSERT_TRUE(WaitForPage(Help->WebBrowser1, HelpPage));
  EXPECT_EQ(Server.Requests("/demo/zarnik/"), 1);

  // Shown already: brought to the front, nothing loaded.
  Click(*Form->BtnHelp);
  EXPECT_EQ(FrmHelp, Help);
  EXPECT_TRUE(Help->get_visible());
  EXPECT_EQ(Help->WebBrowser1.ReadyState(), 4) << "a new load started";

  // Closed with its button, then with its close box: hidden and kept; each showing loads again.
  int Loads = 1;
  for (const char* How : {"button", "close box"}) {
    SCOPED_TRACE(How);
    if (std::string(How) == "button")
      Click(*Help->SpeedButton1);
    else
      Help->close();
    EXPECT_FALSE(Help->get_visible());
    EXPECT_EQ(FrmHelp, Help);
    Click(*Form->BtnHelp);
    EXPECT_EQ(FrmHelp, Help);
    EXPECT_TRUE(Help->get_visible());
    ++Loads;
    ASSERT_TRUE(qeltest::PumpUntil(
        [&] {
          return Server.Requests("/demo/zarnik/") >= Loads && Help->WebBrowser1.ReadyState() == 4;
        },
        kLimit));
    EXPECT_EQ(Server.Requests("/demo/zarnik/"), Loads);
    EXPECT_EQ(Help->WebBrowser1.LocationURL(), HelpPage);
  }
}

// The help browser fills its box and stays in view, on the page the site answers with when the
// help page is missing too.
TEST_F(THelpWindowTest, BrowserFillsItsBoxOnAnErrorPage) {
  Open(false);
  Form->BtnHelpClick();
  ASSERT_NE(FrmHelp, nullptr);
  TFrmHelp* const Help = FrmHelp;
  ASSERT_TRUE(WaitForPage(Help->WebBrowser1, Server.Url("/demo/zarnik/")));
  EXPECT_EQ(Help->WebBrowser1.BodyInnerText(), "not found");
  EXPECT_EQ(Help->WebBrowser1.get_parent(), Help->ScrollBox1);
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Help->ScrollBox1->get_width() > 0; }, kLimit));
  qeltest::Settle();
  EXPECT_EQ(Help->WebBrowser1.get_width(), Help->ScrollBox1->get_width());
  EXPECT_EQ(Help->WebBrowser1.get_height(), Help->ScrollBox1->get_height());
  graphene_rect_t Bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(Help->WebBrowser1.gobj()),
                                        GTK_WIDGET(Help->ScrollBox1->gobj()), &Bounds));
  EXPECT_EQ(Bounds.origin.x, 0);
  EXPECT_EQ(Bounds.origin.y, 0);
}

}  // namespace
