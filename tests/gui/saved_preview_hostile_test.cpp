// The saved-file preview against pictures that take minutes or gigabytes to decode: the window
// keeps turning, the route's failure is shown, and the next picture previews as usual.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "SavedFilesFixture.h"

namespace {

using namespace std::chrono;
using qeltest::TShellRecord;

class SavedPreviewHostileTest : public qeltest::TSavedFilesTest {
 protected:
  void SetUp() override {
    qeltest::TSavedFilesTest::SetUp();
    if (HasFatalFailure()) return;
    // 2.6 KB whose drawing takes minutes; a legal progressive JPEG of 704 scans.
    Svg = Put("nested.svg", qeltest::NestedUseSvg());
    qeltest::TJpegSpec Spec;
    Spec.Width = Spec.Height = 2000;
    Spec.Layout = qeltest::TJpegLayout::Grayscale;
    Spec.Scans = 704;
    Jpeg = Put("scans.jpg", qeltest::EncodeJpeg(Spec));
    Png = Put("ok.png", qeltest::PngOf(33, 21));
    Form->RefreshSavedList();
    qeltest::Settle(5);
    // A 10 ms timer on the GUI thread: the longest wait between its ticks.
    Beat = Glib::signal_timeout().connect(
        [this] {
          Tick();
          return true;
        },
        10);
    Tick();
    Longest = {};
  }
  void TearDown() override {
    Beat.disconnect();
    qeltest::TSavedFilesTest::TearDown();
  }
  void Tick() {
    const auto Now = steady_clock::now();
    if (Last.time_since_epoch().count() != 0) Longest = std::max(Longest, Now - Last);
    Last = Now;
  }
  long LongestMs() const { return long(duration_cast<milliseconds>(Longest).count()); }
  // A click as the list makes it, without waiting.
  void Press(const std::string& Name) {
    FocusItem(Name);
    Form->BitmapListBoxClick();
  }

  std::string Svg, Jpeg, Png;
  sigc::connection Beat;
  steady_clock::time_point Last{};
  steady_clock::duration Longest{};
};

TEST_F(SavedPreviewHostileTest, EvilPicturesTakeTheirFailureRouteWhileTheWindowTurns) {
  const std::string Before = Form->WebBrowser1.LocationURL();
  Press("nested.svg");
  EXPECT_EQ(Hint(), "当前文件:" + Svg);
  EXPECT_TRUE(Form->PreviewPending());
  WaitForPreview();
  // Not read by the general loader in time: picture and panel hidden, nothing opened.
  EXPECT_FALSE(PictureShown());
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(Form->WebBrowser1.LocationURL(), Before);

  Press("scans.jpg");
  WaitForPreview();
  // The JPEG route's failure: the empty panel, and the main browser shows the file.
  EXPECT_TRUE(PanelShown());
  EXPECT_FALSE(PictureShown());
  const std::string Uri = qeltest::FileUri(Jpeg);
  EXPECT_TRUE(qeltest::PumpUntil([&] { return Form->WebBrowser1.LocationURL() == Uri; }))
      << Form->WebBrowser1.LocationURL();

  ClickItem("ok.png");
  EXPECT_TRUE(PictureShown() && PanelShown());
  EXPECT_EQ(PictureSize(), std::make_pair(33, 21));
  EXPECT_EQ(Hint(), "当前文件:" + Png);
  EXPECT_LT(LongestMs(), 500);
  EXPECT_EQ(Opened(), std::vector<TShellRecord>{});
}

TEST_F(SavedPreviewHostileTest, ALaterClickSupersedesADecodeStillRunning) {
  Press("nested.svg");
  Press("ok.png");
  WaitForPreview();
  EXPECT_EQ(PictureSize(), std::make_pair(33, 21));
  // Past the time limit of the first click the picture of the second still shows.
  const auto Until = steady_clock::now() + milliseconds(Form->PictureDecoder.TimeLimitMs + 1000);
  qeltest::PumpUntil([&] { return steady_clock::now() > Until; }, seconds(60));
  EXPECT_TRUE(PictureShown() && PanelShown());
  EXPECT_EQ(PictureSize(), std::make_pair(33, 21));
  EXPECT_EQ(Hint(), "当前文件:" + Png);

  // A click on a file gone since the listing drops a decode still running.
  Press("nested.svg");
  std::filesystem::remove(Png);
  Press("ok.png");
  EXPECT_FALSE(Form->PreviewPending());
  EXPECT_FALSE(PanelShown());
  qeltest::Settle(20);
  EXPECT_FALSE(PanelShown());
  EXPECT_LT(LongestMs(), 500);
}

}  // namespace
