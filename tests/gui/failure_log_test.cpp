// Failures the main window passes over reach the program's log, naming the address, while the
// user sees what they always saw: a style sheet that is not found or whose server refuses the
// connection during a picture run, an address the browser refuses.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "../support/LogCapture.h"
#include "../support/TestHttpServer.h"
#include "MainWindowFixture.h"
#include "WebPageDoc.h"
#include "main.h"
#include "preview.h"

namespace {

using qeltest::TLogCapture;

// The debug lines that hold every one of Parts.
std::vector<std::string> DebugLines(const TLogCapture& Log, const std::vector<std::string>& Parts) {
  std::vector<std::string> R;
  for (const std::string& Line : Log.At(G_LOG_LEVEL_DEBUG)) {
    bool All = true;
    for (const std::string& P : Parts) All = All && Line.find(P) != std::string::npos;
    if (All) R.push_back(Line);
  }
  return R;
}

class FailureLogWindowTest : public TMainWindowFixture {
 protected:
  void SetUp() override {
    Refused = "http://127.0.0.1:" + std::to_string(Refusing.Port()) + "/c.css";
    Server.Page("/site/index.html",
                "<html><head><title>Site</title>"
                "<link rel=\"stylesheet\" href=\"css/missing.css\">"
                "<link rel=\"stylesheet\" href=\"" +
                    Refused +
                    "\"></head>"
                    "<body><img src=\"img/one.gif\"></body></html>");
    TMainWindowFixture::SetUp();
  }

  TRefusingPort Refusing;
  std::string Refused;  // a style sheet's address on which connections are refused
};

TEST_F(FailureLogWindowTest, APictureRunLogsTheSheetsItCouldNotFetch) {
  Form->EdtURL->set_text(Server.Url("/site/index.html"));
  Form->NavigateToUrl();
  ASSERT_TRUE(qeltest::PumpUntil([&] {
    return Form->WebBrowser1.ReadyState() == 4 &&
           Form->WebBrowser1.LocationURL() == Server.Url("/site/index.html");
  }));
  TLogCapture Log;
  Form->SelectDocType(2);
  Form->LBDocTypeClick();

  // What the user sees: the picture listed and reported, no message box.
  ASSERT_NE(WebPageDoc.PictureList, nullptr);
  ASSERT_EQ(WebPageDoc.PictureList->Count(), 1);
  EXPECT_EQ((*WebPageDoc.PictureList)[0], Server.Url("/site/img/one.gif"));
  ASSERT_NE(FrmPreview, nullptr);
  std::string Page;
  EXPECT_TRUE(qeltest::PumpUntil([&] {
    try {
      Page = FrmPreview->WebBrowser1.BodyOuterHtml();
    } catch (const EBrowserError& E) {
      g_debug("the report is not readable yet: %s", E.what());
    }
    return Page.find(Server.Url("/site/img/one.gif")) != std::string::npos;
  }));
  EXPECT_TRUE(Messages.empty());

  // What the log has: each sheet's failure as a debug line naming its address.
  const std::string Missing = Server.Url("/site/css/missing.css");
  EXPECT_FALSE(DebugLines(Log, {Missing, "404"}).empty()) << Log.Text();
  EXPECT_FALSE(DebugLines(Log, {Refused}).empty()) << Log.Text();
  for (const std::string& W : Log.At(G_LOG_LEVEL_WARNING)) {
    EXPECT_EQ(W.find(Missing), std::string::npos) << W;
    EXPECT_EQ(W.find(Refused), std::string::npos) << W;
  }
}

TEST_F(FailureLogWindowTest, ARefusedAddressIsLoggedBesideItsMessage) {
  TLogCapture Log;
  Form->EdtURL->set_text("   ");
  Form->NavigateToUrl();
  EXPECT_EQ(Messages, std::vector<std::string>{"此网页格式错误：http://"});
  EXPECT_EQ(DebugLines(Log, {"opening the typed address", "refused address", "http://"}).size(), 1u)
      << Log.Text();
  EXPECT_TRUE(Log.At(G_LOG_LEVEL_WARNING).empty()) << Log.Text();
}

}  // namespace
