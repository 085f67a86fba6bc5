// The extraction kinds while pages load slowly: a kind picked while the first page is still on its
// way waits for it; a kind picked while the next page is on its way works on the page shown, at
// that page's address. The real main window and browser, with a server that takes its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "PreviewState.h"
#include "WebPageDoc.h"

namespace {

using namespace std::chrono_literals;
using V = std::vector<std::string>;

V Sorted(const TStringList* L) {
  V R(L->begin(), L->end());
  std::sort(R.begin(), R.end());
  return R;
}

class ExtractionTimingTest : public TMainWindowFixture {
 protected:
  void SetUp() override {
    Server.Page("/a/index.html", "<title>A</title><body><img src=\"pa.gif\"></body>");
    Slow("/b/index.html", "<title>B</title><body><img src=\"pb.gif\"></body>");
    Server.Page("/c/page.html", "<title>C</title><body><img src=\"pc.gif\"></body>");
    TMainWindowFixture::SetUp();
  }
  // A page that the server answers only after 3 s.
  void Slow(const std::string& Path, const std::string& Body) {
    Server.Handle(Path, [this, Body](const httplib::Request&, httplib::Response& Response) {
      Server.Sleep(3s);
      Response.set_header("Cache-Control", "no-store");
      Response.set_content(Body, "text/html; charset=utf-8");
    });
  }
  // The address typed into the bar and entered, as the Enter key does.
  void Enter(const std::string& Typed) {
    Form->EdtURL->set_text(Typed);
    Form->NavigateToUrl();
  }
  void Run(int Kind) {
    Form->SelectDocType(Kind);
    Form->LBDocTypeClick();
  }
  bool ReportHas(const std::string& Text) {
    try {
      return FrmPreview && FrmPreview->WebBrowser1.BodyOuterHtml().find(Text) != std::string::npos;
    } catch (...) {
      return false;
    }
  }
  std::string U(const std::string& Path) const { return Server.Url(Path); }
};

TEST_F(ExtractionTimingTest, APictureRunPickedWhileTheFirstPageIsOnItsWayWaitsForIt) {
  Enter(U("/b/index.html"));
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Server.Requests("/b/index.html") == 1; }));
  Run(2);
  // No page yet: the run waits for the document instead of reporting an empty page.
  EXPECT_TRUE(Form->ExtractOnComplete());
  EXPECT_EQ(Form->WebBrowser1.LocationURL(), "");
  EXPECT_EQ(WebPageDoc.PictureList->Count(), 0);
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !Form->ExtractOnComplete(); }, 30s));
  EXPECT_EQ(Sorted(WebPageDoc.PictureList.get()), V{U("/b/pb.gif")});
  EXPECT_TRUE(SaveAllPictures);
  ASSERT_TRUE(qeltest::PumpUntil([&] { return ReportHas(U("/b/pb.gif")); }));
  EXPECT_FALSE(ReportHas("没有任何图片。"));
  EXPECT_EQ(Messages, V{});
}

TEST_F(ExtractionTimingTest, APictureRunWhileTheNextPageIsOnItsWayTakesThePageShownAtItsAddress) {
  Enter(U("/a/index.html"));
  ASSERT_TRUE(qeltest::PumpUntil([&] {
    return Form->WebBrowser1.ReadyState() == 4 &&
           Form->WebBrowser1.LocationURL() == U("/a/index.html");
  }));
  Enter(U("/b/index.html"));
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Server.Requests("/b/index.html") == 1; }));
  Run(2);
  EXPECT_FALSE(Form->ExtractOnComplete());
  EXPECT_EQ(Sorted(WebPageDoc.PictureList.get()), V{U("/a/pa.gif")});
  // B arrives later and runs nothing by itself.
  ASSERT_TRUE(qeltest::PumpUntil(
      [&] {
        return Form->WebBrowser1.ReadyState() == 4 &&
               Form->WebBrowser1.LocationURL() == U("/b/index.html");
      },
      30s));
  qeltest::Settle();
  EXPECT_EQ(Sorted(WebPageDoc.PictureList.get()), V{U("/a/pa.gif")});
}

TEST_F(ExtractionTimingTest, AKindPickedBeforeAnyPageLoadsAnAddressTypedWithoutAScheme) {
  const std::string Typed = "127.0.0.1:" + std::to_string(Server.Port()) + "/c/page.html";
  Form->EdtURL->set_text(Typed);
  Form->HideBrowserPages();
  Run(2);
  EXPECT_TRUE(Form->ExtractOnComplete());
  ASSERT_TRUE(qeltest::PumpUntil([&] { return !Form->ExtractOnComplete(); }, 30s));
  EXPECT_EQ(Form->WebBrowser1.LocationURL(), U("/c/page.html"));
  EXPECT_EQ(Sorted(WebPageDoc.PictureList.get()), V{U("/c/pc.gif")});
  EXPECT_EQ(std::string(Form->EdtURL->get_text()), Typed);
  EXPECT_EQ(Messages, V{});
}

}  // namespace
