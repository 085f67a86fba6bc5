// Answers cut off before they are whole (closed inside the status line or the head, before its
// blank line, short of the declared length, a chunked body without its last chunk, a reset),
// through the real windows: save all, save all as, the style sheets that a picture run saves and
// the frame documents that it fetches. A file already there stays byte for byte, no empty or
// partial file appears, the failure is logged with its address; a whole empty answer replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "../support/CutAnswers.h"
#include "../support/TestHttpServer.h"
#include "PreviewFixture.h"

namespace {

namespace fs = std::filesystem;
using qeltest::ReadFile;
using qeltest::TCutAnswer;
using qeltest::TRawServer;
using V = std::vector<std::string>;

std::set<std::string> Names(const std::string& Folder) {
  std::set<std::string> Got;
  std::error_code Ec;
  for (const auto& E : fs::directory_iterator(Folder, Ec)) Got.insert(E.path().filename());
  return Got;
}

// What was in the folder before, distinct for every name.
std::string OldBytes(const std::string& Name) {
  return "precious " + Name + std::string("\0\xff", 2);
}

// One raw server for every cut answer and one for a whole empty answer, each named by its case;
// files of those names with old bytes in a folder.
class CutAnswerWindowTest : public qeltest::TPreviewFixture {
 protected:
  void SetUp() override {
    TPreviewFixture::SetUp();
    if (HasFatalFailure()) return;
    for (const TCutAnswer& Cut : qeltest::CutAnswers()) Cutting.push_back(qeltest::CutServer(Cut));
    Empty = std::make_unique<TRawServer>(
        [](TRawServer&, int Fd) { TRawServer::SendAll(Fd, qeltest::WholeEmptyAnswer); });
  }
  // The address of case I (the empty answer after the cut ones) with the given extension.
  std::string CaseUrl(size_t I, const std::string& Ext) const {
    const std::string Name = CaseName(I) + Ext;
    return I < Cutting.size() ? Cutting[I]->Url("/" + Name) : Empty->Url("/" + Name);
  }
  static std::string CaseName(size_t I) {
    return I < qeltest::CutAnswers().size() ? qeltest::CutAnswers()[I].Name : "WholeEmpty";
  }
  size_t Cases() const { return Cutting.size() + 1; }
  // Old files of every case's name in Folder.
  std::set<std::string> PlantOldFiles(const std::string& Folder, const std::string& Ext) {
    std::set<std::string> Planted;
    for (size_t I = 0; I < Cases(); ++I) {
      qeltest::WriteFile(Folder + "/" + CaseName(I) + Ext, OldBytes(CaseName(I) + Ext));
      Planted.insert(CaseName(I) + Ext);
    }
    return Planted;
  }
  // Every cut case's file holds its old bytes, the empty answer's file is empty, the log names
  // every cut address, and the folder holds Expected only.
  void ExpectKeptAndReplaced(const std::string& Folder, const std::string& Ext,
                             const std::set<std::string>& Expected,
                             const qeltest::TLogCatcher& Log) {
    for (size_t I = 0; I + 1 < Cases(); ++I) {
      SCOPED_TRACE(CaseName(I));
      const std::string Name = CaseName(I) + Ext;
      EXPECT_EQ(ReadFile(Folder + "/" + Name), OldBytes(Name));
      EXPECT_TRUE(Log.Holds(CaseUrl(I, Ext))) << "the failure is not in the log";
    }
    const std::string EmptyFile = Folder + "/" + CaseName(Cases() - 1) + Ext;
    EXPECT_TRUE(fs::is_regular_file(EmptyFile));
    EXPECT_EQ(fs::file_size(EmptyFile), 0u) << "a whole empty answer did not replace";
    EXPECT_EQ(Names(Folder), Expected);
  }

  std::vector<std::unique_ptr<TRawServer>> Cutting;
  std::unique_ptr<TRawServer> Empty;
};

enum class TCommand { SaveAll, SaveAllAs };

class SaveAllCut : public CutAnswerWindowTest, public testing::WithParamInterface<TCommand> {};

TEST_P(SaveAllCut, KeepsEveryOldFileAndTakesTheWholeAnswers) {
  const bool As = GetParam() == TCommand::SaveAllAs;
  const std::string Folder = As ? Dir.MakeFolder("chosen") : PicFolder;
  std::set<std::string> Expected = PlantOldFiles(Folder, ".gif");
  const std::string Good = ServePicture("/pics/good.png", 7);
  V List;
  for (size_t I = 0; I < Cases(); ++I) List.push_back(CaseUrl(I, ".gif"));
  List.push_back(Url("/pics/good.png"));
  Expected.insert("good.png");
  SetLists(List);
  SaveAllPictures = true;
  Preview->PnlHint->set_text("earlier");
  qeltest::TLogCatcher Log;
  if (As) {
    Driver.Then([&](Gtk::Window&) {
      FrmDirSelect->ShellTreeView1->SetPath(Folder);
      qeltest::Click(*FrmDirSelect->BtnConfirm);
    });
    qeltest::Click(*Preview->BtnSaveAllAs);
    EXPECT_TRUE(Driver.AllActionsRun());
  } else {
    qeltest::Click(*Preview->BtnSaveAll);
  }
  ExpectKeptAndReplaced(Folder, ".gif", Expected, Log);
  EXPECT_EQ(ReadFile(Folder + "/good.png"), Good);
  EXPECT_EQ(Hint(), "已保存到" + Folder + "/good.png");
  EXPECT_TRUE(Driver.Messages.empty());
  if (As) {
    EXPECT_EQ(qeltest::WaitForShellRecords(1), (std::vector<qeltest::TShellRecord>{{Folder}}));
  } else {
    V Items = SavedListItems();
    std::sort(Items.begin(), Items.end());
    EXPECT_EQ(Items, V(Expected.begin(), Expected.end()));
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, SaveAllCut,
                         testing::Values(TCommand::SaveAll, TCommand::SaveAllAs),
                         [](const testing::TestParamInfo<TCommand>& I) {
                           return I.param == TCommand::SaveAll ? "SaveAll" : "SaveAllAs";
                         });

// A picture run on a page in the main browser.
class ExtractionCut : public CutAnswerWindowTest {
 protected:
  void Open(const std::string& Body) {
    Site.Page("/site/index.html", "<html><head><title>Cut</title></head><body>" + Body +
                                      "<img src=\"p.gif\"></body></html>");
    Site.Page("/site/p.gif", "GIF89a", "image/gif");
    OpenInMainBrowser(Site.Url("/site/index.html"));
  }
  void RunPictures() {
    Main->SelectDocType(2);
    Main->LBDocTypeClick();
    EXPECT_TRUE(WaitForPictureReport());
  }
  static V Sorted(const TStringList* L) {
    V R(L->begin(), L->end());
    std::sort(R.begin(), R.end());
    return R;
  }
  TTestHttpServer Site;
};

// The sheets are named by links, which the browser does not fetch itself; a whole sheet among
// them is saved and scanned.
TEST_F(ExtractionCut, TheSheetsOfAPictureRunKeepTheOldFiles) {
  std::set<std::string> Expected = PlantOldFiles(PicFolder, ".css");
  Site.Page("/sheets/whole.css", "a{background:url(from-whole.gif)}\n", "text/css");
  std::string Links;
  for (size_t I = 0; I < Cases(); ++I) Links += "<a href=\"" + CaseUrl(I, ".css") + "\">s</a>";
  Links += "<a href=\"" + Site.Url("/sheets/whole.css") + "\">w</a>";
  Expected.insert("whole.css");
  Open(Links);
  qeltest::TLogCatcher Log;
  RunPictures();
  ExpectKeptAndReplaced(PicFolder, ".css", Expected, Log);
  EXPECT_EQ(Sorted(WebPageDoc.PictureList.get()),
            (V{Site.Url("/sheets/from-whole.gif"), Site.Url("/site/p.gif")}));
  EXPECT_EQ(Driver.Messages, V{});
}

// The browser gets a whole frame document; the extraction's own fetch of it is cut. The frame
// adds nothing, the log names it, and the frame after it is still fetched.
class FrameCut : public ExtractionCut, public testing::WithParamInterface<TCutAnswer> {};

TEST_P(FrameCut, AFrameDocumentFetchedCutAddsNothing) {
  const TCutAnswer Cut = GetParam();
  const std::string Frame = "<html><body><img src=\"from-cut-frame.gif\"></body></html>";
  TRawServer Server([&](TRawServer& S, int Fd) {
    // The extraction's client names itself; the browser does not.
    if (S.RequestHead().find("Indy Library") == std::string::npos) {
      TRawServer::SendAll(Fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  std::to_string(Frame.size()) + "\r\n\r\n" + Frame);
      return;
    }
    qeltest::SendCut(Cut, Fd);
  });
  Site.Page("/site/whole.html", "<html><body><img src=\"from-whole-frame.gif\"></body></html>");
  const std::string CutFrame = Server.Url("/frame.html");
  Open("<iframe src=\"" + CutFrame + "\"></iframe><iframe src=\"whole.html\"></iframe>");
  qeltest::TLogCatcher Log;
  RunPictures();
  EXPECT_EQ(Sorted(WebPageDoc.PictureList.get()),
            (V{Site.Url("/site/from-whole-frame.gif"), Site.Url("/site/p.gif")}));
  EXPECT_TRUE(Log.Holds(CutFrame)) << "the failure is not in the log";
  EXPECT_EQ(Names(PicFolder), std::set<std::string>{});
  EXPECT_EQ(Driver.Messages, V{});
}

INSTANTIATE_TEST_SUITE_P(Cuts, FrameCut, testing::ValuesIn(qeltest::CutAnswers()),
                         [](const testing::TestParamInfo<TCutAnswer>& I) {
                           return std::string(I.param.Name);
                         });

}  // namespace
