// What a save-all passes over reaches the program's log, naming the address, while the report
// window shows what it always showed: a picture that is not found, one whose server refuses the
// connection, one whose address names no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "HttpError.h"
#include "LogCapture.h"
#include "NetTestSupport.h"
#include "PreviewFixture.h"
#include "TestHttpServer.h"

namespace {

using qeltest::TLogCapture;
using qeltest::TPreviewFixture;

class PreviewFailureLogTest : public TPreviewFixture {};

TEST_F(PreviewFailureLogTest, SaveAllLogsEachPictureItPassesOver) {
  const std::string A = ServePicture("/pics/a.png", 1);
  const TRefusingPort Refusing;
  const std::string Missing = Url("/pics/missing.png");
  const std::string Refused = "http://127.0.0.1:" + std::to_string(Refusing.Port()) + "/c.png";
  const std::string NoName = Url("/pics/");
  SetLists({Missing, Url("/pics/a.png"), Refused, NoName});
  SaveAllPictures = true;
  TLogCapture Log;
  qeltest::Click(*Preview->BtnSaveAll);

  // What the user sees: the one picture saved, its hint, no message box.
  EXPECT_EQ(qeltest::ReadFile(PicFolder + "/a.png"), A);
  std::set<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(PicFolder))
    Names.insert(E.path().filename());
  EXPECT_EQ(Names, std::set<std::string>{"a.png"});
  EXPECT_EQ(Hint(), "已保存到" + PicFolder + "/a.png");
  EXPECT_TRUE(Driver.Messages.empty());
  EXPECT_EQ(Requests("/pics/missing.png"), 1);
  EXPECT_EQ(Requests("/pics/"), 0);

  // What the log has: a debug line for each, naming its address; nothing unexpected.
  EXPECT_EQ(
      Log.At(G_LOG_LEVEL_DEBUG, "saving " + Missing + ": HTTP failure (HTTP status 404").size(), 1u)
      << Log.Text();
  EXPECT_EQ(Log.At(G_LOG_LEVEL_DEBUG, "saving " + Refused + ": HTTP failure (transfer)").size(), 1u)
      << Log.Text();
  EXPECT_EQ(Log.At(G_LOG_LEVEL_DEBUG, NoName + ": not saved").size(), 1u) << Log.Text();
  EXPECT_TRUE(Log.At(G_LOG_LEVEL_WARNING).empty()) << Log.Text();
  EXPECT_TRUE(Log.At(G_LOG_LEVEL_DEBUG, "a.png").empty()) << Log.Text();
}

// A save cancelled under way (as when the program ends) leaves nothing in the log: a cancellation
// is no failure.
TEST_F(PreviewFailureLogTest, ACancelledSaveLogsNothing) {
  Serve("/hold/slow.png", std::string(64, 'x'));
  SetLists({Url("/hold/slow.png")});
  SaveAllPictures = true;
  Preview->FSavePath = PicFolder;
  TLogCapture Log;
  Glib::signal_idle().connect_once([this] {
    // Once the server holds the request, the program is told to end: the download is cancelled.
    Glib::signal_timeout().connect(
        [this] {
          if (!Held()) return true;
          CancelAllTransfers();
          return false;
        },
        10);
  });
  Preview->SaveResource(Url("/hold/slow.png"), true);
  Release();
  EXPECT_FALSE(std::filesystem::exists(PicFolder + "/slow.png"));
  EXPECT_TRUE(Driver.Messages.empty());
  EXPECT_TRUE(Log.At(G_LOG_LEVEL_DEBUG, "saving " + Url("/hold/slow.png")).empty()) << Log.Text();
  EXPECT_TRUE(Log.At(G_LOG_LEVEL_WARNING).empty()) << Log.Text();
}

}  // namespace
