// Real pointer clicks in report pages that are still loading, and on links of the other-targets
// report whose schemes are not the web's, with real keys and clicks on the question that follows;
// a long report scrolled with the wheel. These run alone on the display: the pointer and the keys
// go to whatever window is on top.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "../support/CutAnswers.h"
#include "AddressOpen.h"
#include "ModalRun.h"
#include "PointerInput.h"
#include "PreviewFixture.h"
#include "ReportLoader.h"
#include "ReportPages.h"
#include "ShellRecorder.h"
#include "TextResource.h"

namespace {

using qeltest::ReadFile;
using qeltest::TShellRecord;

class ReportClickTest : public qeltest::TPreviewFixture {
 protected:
  // Clicks the centre of the element Selector finds at Index.
  void ClickOn(const std::string& Selector, int Index) {
    const auto [X, Y] = CentreOf(Selector, Index);
    ClickAt(Preview->WebBrowser1, X, Y);
  }
  bool PictureShown(int Index) {
    return EvaluateInReport("String(document.images[" + std::to_string(Index) +
                            "].complete && document.images[" + std::to_string(Index) +
                            "].naturalWidth > 0)") == "true";
  }
};

TEST_F(ReportClickTest, APictureSavesOnAClickWhileAnotherPictureNeverAnswers) {
  Serve("/hold/never.png", qeltest::MakePng(30, 30, 0x808080u));
  const std::string A = ServePicture("/pics/a.png", 1);
  const std::string B = ServePicture("/pics/b.png", 2);
  SetLists({Url("/hold/never.png"), Url("/pics/a.png"), Url("/pics/b.png")});
  // The report's pictures load lazily, so one that never answers no longer holds the document
  // back; the first one loads with the page here, which keeps the report loading (ready state 3).
  std::string Page = BuildPicturePageText(LoadTextResource(ReportTemplateName), WebPageDoc);
  const std::string Lazy = " loading=\"lazy\"";
  const size_t First = Page.find(Lazy);
  ASSERT_NE(First, std::string::npos);
  Page.erase(First, Lazy.size());
  TWebBrowser& Browser = Preview->WebBrowser1;
  LoadHtmlIntoBrowser(Browser, Page);
  ASSERT_TRUE(WaitFor([&] { return Browser.ReadyState() == 3 && Held() && PictureShown(1); },
                      "the report parsed, its second picture in and the first one held"));

  ClickOn("img", 1);
  ASSERT_TRUE(WaitFor([&] { return Driver.Messages.size() == 1; }, "the message of the save"));
  EXPECT_EQ(Driver.Messages[0], "已保存到" + PicFolder + "/a.png");
  EXPECT_EQ(ReadFile(PicFolder + "/a.png"), A);
  // The held picture still has not come: the document is not complete.
  EXPECT_EQ(Browser.ReadyState(), 3);

  // Once it completes the report is hooked again, once: one click, one save.
  Release();
  ASSERT_TRUE(WaitFor([&] { return Browser.ReadyState() == 4; }, "the report complete"));
  const int Before = Requests("/pics/b.png");
  ClickOn("img", 2);
  ASSERT_TRUE(WaitFor([&] { return Driver.Messages.size() == 2; }, "the second message"));
  EXPECT_EQ(Driver.Messages[1], "已保存到" + PicFolder + "/b.png");
  EXPECT_EQ(ReadFile(PicFolder + "/b.png"), B);
  qeltest::Settle();
  EXPECT_EQ(Driver.Messages.size(), 2u);
  EXPECT_EQ(Requests("/pics/b.png"), Before + 1);
}

// What the user does with the question.
enum TAnswer { aEnter, aEscape, aCloseBox, aOpen };

const char* AnswerName(TAnswer A) {
  switch (A) {
    case aEnter:
      return "Enter";
    case aEscape:
      return "Escape";
    case aCloseBox:
      return "close box";
    case aOpen:
      return "打开";
  }
  return "";
}

// What the question showed while it waited for the answer.
struct TQuestionSeen {
  bool Shown = false;
  std::string Text;
  bool CancelFocused = false;
  bool CancelDefault = false;
  bool Ready = false;
};

// The other-targets report with links of one scheme: a click asks first, and only "打开" hands the
// address on.
class OtherSchemeTest : public ReportClickTest, public testing::WithParamInterface<const char*> {
 protected:
  // Clicks the link at Index and gives the question that must follow Answer with real keys or a
  // real click; answers what the question showed.
  TQuestionSeen ClickAndAnswer(int Index, TAnswer Answer) {
    auto Seen = std::make_shared<TQuestionSeen>();
    Driver.Then([Seen, Answer](Gtk::Window& W) {
      auto* Question = dynamic_cast<TOpenQuestion*>(&W);
      Seen->Shown = true;
      if (!Question) {
        ADD_FAILURE() << "another window than the question showed";
        W.set_visible(false);
        return;
      }
      Seen->Text = Question->Text();
      Seen->Ready = qeltest::PumpUntil([&] {
        return Question->is_active() && Question->BtnOpen.get_width() > 0 &&
               Question->BtnCancel.has_focus();
      });
      Seen->CancelFocused = Question->BtnCancel.has_focus();
      Seen->CancelDefault = Question->get_default_widget() == &Question->BtnCancel;
      switch (Answer) {
        case aEnter:
          PressKeys(*Question, {XK_Return});
          break;
        case aEscape:
          PressKeys(*Question, {XK_Escape});
          break;
        case aCloseBox:
          SendCloseBox(*Question);
          break;
        case aOpen:
          ClickAt(Question->BtnOpen, Question->BtnOpen.get_width() / 2.0,
                  Question->BtnOpen.get_height() / 2.0);
          break;
      }
    });
    ClickOn("a", Index);
    EXPECT_TRUE(WaitFor([&] { return Driver.AllActionsRun() && !ActiveModalWindow(); },
                        std::string("the question answered with ") + AnswerName(Answer)));
    return *Seen;
  }
};

TEST_P(OtherSchemeTest, AClickAsksAndOnlyOpenHandsTheAddressOn) {
  const std::string Address = GetParam();
  SetLists({}, {}, {Address});
  ShowReport(rOther);

  for (TAnswer Answer : {aEnter, aEscape, aCloseBox}) {
    SCOPED_TRACE(AnswerName(Answer));
    const TQuestionSeen Seen = ClickAndAnswer(0, Answer);
    ASSERT_TRUE(Seen.Shown);
    EXPECT_TRUE(Seen.Ready);
    EXPECT_NE(Seen.Text.find(Address), std::string::npos) << Seen.Text;
    EXPECT_NE(Seen.Text.find("将启动的程序：Recorder"), std::string::npos) << Seen.Text;
    EXPECT_TRUE(Seen.CancelFocused);
    EXPECT_TRUE(Seen.CancelDefault);
    EXPECT_EQ(qeltest::ShellOpenedBefore("http://marker.invalid/after"),
              std::vector<TShellRecord>{});
  }

  const TQuestionSeen Seen = ClickAndAnswer(0, aOpen);
  ASSERT_TRUE(Seen.Shown);
  EXPECT_EQ(qeltest::WaitForShellRecords(1), std::vector<TShellRecord>{{Address}});
  EXPECT_EQ(qeltest::ShellOpenedBefore("http://marker.invalid/after"),
            std::vector<TShellRecord>{{Address}});
  // Nothing was saved (the downloader takes http and https only) and the report stays.
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{});
  EXPECT_EQ(Preview->WebBrowser1.LocationURL(), "about:blank");
  EXPECT_NE(Preview->WebBrowser1.BodyInnerText().find("其他提取"), std::string::npos);
}

// A click on the save link of a picture whose answer is cut off keeps the file already there byte
// for byte and shows nothing; a whole empty answer replaces the file and says so.
TEST_F(ReportClickTest, ASaveLinkOfACutAnswerKeepsTheOldFile) {
  struct TCase {
    std::string Name;
    std::unique_ptr<qeltest::TRawServer> Server;
  };
  std::vector<TCase> Cases;
  // The report's pictures are fetched by the browser too: only the saves are counted.
  auto Saves = std::make_shared<std::atomic<int>>(0);
  auto Serving = [Saves](std::function<void(int)> Answer) {
    return std::make_unique<qeltest::TRawServer>([Saves, Answer](qeltest::TRawServer& S, int Fd) {
      if (S.RequestHead().find("AppleWebKit") == std::string::npos) ++*Saves;
      Answer(Fd);
    });
  };
  for (const qeltest::TCutAnswer& Cut : qeltest::CutAnswers())
    Cases.push_back(
        {std::string(Cut.Name) + ".gif", Serving([Cut](int Fd) { qeltest::SendCut(Cut, Fd); })});
  Cases.push_back({"WholeEmpty.gif", Serving([](int Fd) {
                     qeltest::TRawServer::SendAll(Fd, qeltest::WholeEmptyAnswer);
                   })});
  std::vector<std::string> List;
  std::set<std::string> Expected;
  for (const TCase& C : Cases) {
    List.push_back(C.Server->Url("/" + C.Name));
    qeltest::WriteFile(PicFolder + "/" + C.Name, "precious " + C.Name);
    Expected.insert(C.Name);
  }
  SetLists(List);
  ShowReport(rPictures);
  Preview->PnlHint->set_text("earlier");
  qeltest::TLogCatcher Log;
  for (size_t I = 0; I < Cases.size(); ++I) {
    SCOPED_TRACE(Cases[I].Name);
    EvaluateInReport("document.querySelectorAll('a.moreintro')[" + std::to_string(I) +
                     "].scrollIntoView({block: 'center'}), ''");
    ClickOn("a.moreintro", static_cast<int>(I));
    ASSERT_TRUE(WaitFor(
        [&] { return *Saves == static_cast<int>(I) + 1 && Preview->FDownloader == nullptr; },
        "the save of the click"));
  }
  qeltest::Settle();
  for (size_t I = 0; I + 1 < Cases.size(); ++I) {
    SCOPED_TRACE(Cases[I].Name);
    EXPECT_EQ(ReadFile(PicFolder + "/" + Cases[I].Name), "precious " + Cases[I].Name);
    EXPECT_TRUE(Log.Holds(List[I])) << "the failure is not in the log";
  }
  const std::string EmptyFile = PicFolder + "/WholeEmpty.gif";
  EXPECT_EQ(std::filesystem::file_size(EmptyFile), 0u) << "a whole empty answer did not replace";
  std::set<std::string> Got;
  for (const auto& E : std::filesystem::directory_iterator(PicFolder))
    Got.insert(E.path().filename());
  EXPECT_EQ(Got, Expected);
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{"已保存到" + EmptyFile});
  EXPECT_EQ(Hint(), "已保存到" + EmptyFile);
}

INSTANTIATE_TEST_SUITE_P(Schemes, OtherSchemeTest,
                         testing::Values("ftp://127.0.0.1/x.bin", "sftp://127.0.0.1/y.bin",
                                         "smb://127.0.0.1/share/evil.desktop",
                                         "davs://127.0.0.1/dav/z.txt", "trash:///",
                                         "ssh://user@127.0.0.1", "steam://run/1",
                                         "mailto:someone@127.0.0.1?attach=/etc/passwd"),
                         [](const testing::TestParamInfo<const char*>& I) {
                           const std::string Address = I.param;
                           return Address.substr(0, Address.find(':'));
                         });

// Local files (also wrapped in view-source: or jar:, also behind blanks and capitals), scripts,
// inline data and browser-internal addresses are never handed on and ask nothing, though the
// recorder stands ready for each; a scheme without a handler does nothing. The last link, a web
// address, opens without a question: its record shows that every click before it was handled.
TEST_F(ReportClickTest, FilesScriptsDataAndUnhandledSchemesAreNeverHandedOnNorAsked) {
  const std::string Last = Url("/files/last.bin");
  const std::vector<std::string> Links = {"file:///etc/hostname",
                                          "  FILE:///etc/hostname",
                                          "view-source:file:///etc/passwd",
                                          "View-Source:http://127.0.0.1/",
                                          "data:text/plain,data",
                                          "javascript:void('js')",
                                          "vbscript:msgbox(1)",
                                          "blob:http://127.0.0.1/0f1e2d3c",
                                          "about:config",
                                          "jar:file:///tmp/a.jar!/x.class",
                                          "no-handler:z",
                                          Last};
  SetLists({}, {}, Links);
  ShowReport(rOther);
  for (int I = 0; I < static_cast<int>(Links.size()); ++I) ClickOn("a", I);

  EXPECT_EQ(qeltest::WaitForShellRecords(1), std::vector<TShellRecord>{{Last}});
  EXPECT_EQ(qeltest::ShellOpenedBefore("http://marker.invalid/after"),
            std::vector<TShellRecord>{{Last}});
  // No question was shown (the fixture counts every unexpected modal window), nothing was saved.
  EXPECT_EQ(Driver.Unexpected, 0);
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{});
  EXPECT_EQ(Preview->WebBrowser1.LocationURL(), "about:blank");
  EXPECT_NE(Preview->WebBrowser1.BodyInnerText().find("其他提取"), std::string::npos);
}

// A report far longer than its window: the pictures on screen load with the page, the one at the
// end only once the wheel has brought it near.
TEST_F(ReportClickTest, APictureFarDownLoadsOnlyOnceTheWheelBringsItNear) {
  constexpr int Count = 400;  // a hundred rows
  const auto PathOf = [](int I) { return "/pics/p" + std::to_string(I) + ".png"; };
  std::vector<std::string> Pictures;
  for (int I = 0; I < Count; ++I) {
    ServePicture(PathOf(I), static_cast<unsigned>(I));
    Pictures.push_back(Url(PathOf(I)));
  }
  SetLists(Pictures);
  ShowReport(rPictures);
  TWebBrowser& Browser = Preview->WebBrowser1;

  // The pictures that the window shows, once the first rows have come and settled the layout:
  // each has been asked for and is shown.
  std::vector<int> OnScreen;
  ASSERT_TRUE(WaitFor(
      [&] {
        OnScreen = nlohmann::json::parse(
                       EvaluateInReport("JSON.stringify([...document.images].flatMap((e, i) => {"
                                        " const r = e.getBoundingClientRect();"
                                        " return r.top < innerHeight && r.bottom > 0 ? [i] : [];"
                                        " }))"))
                       .get<std::vector<int>>();
        for (int I : OnScreen)
          if (Requests(PathOf(I)) == 0 || !PictureShown(I)) return false;
        return !OnScreen.empty();
      },
      "the pictures on screen"));
  ASSERT_GE(OnScreen.size(), 4u);
  ASSERT_LT(OnScreen.size(), static_cast<size_t>(Count / 4));
  // The document is complete, so every picture that loads with it has been asked for: not the last.
  ASSERT_EQ(Browser.ReadyState(), 4);
  const std::string Last = PathOf(Count - 1);
  EXPECT_EQ(Requests(Last), 0);
  EXPECT_LT(AllRequests(), Count / 2);

  // The wheel over the report, a few notches at a time, until the server is asked for the last.
  const auto [X, Y] = CentreOf("img", 0);
  MoveTo(Browser, X, Y);
  ASSERT_TRUE(WaitFor(
      [&] {
        if (Requests(Last) > 0) return true;
        ClickAt(Browser, X, Y, 5, 5);  // button 5: the wheel turned down
        qeltest::Settle(5);
        return false;
      },
      "the last picture asked for after scrolling"));
  EXPECT_TRUE(WaitFor([&] { return PictureShown(Count - 1); }, "the last picture shown"));
  EXPECT_GT(std::stod(EvaluateInReport("String(scrollY)")), 0.0);
  // What was shown at the top stays shown, asked for once.
  EXPECT_TRUE(PictureShown(0));
  EXPECT_EQ(Requests(PathOf(0)), 1);
  EXPECT_EQ(Driver.Messages, std::vector<std::string>{});
}

}  // namespace
