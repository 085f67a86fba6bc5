// The extraction's fetcher saving a sheet over what the resource folder already holds under its
// name: a server on 127.0.0.1, the folder in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "../support/FileTestUtil.h"
#include "HttpError.h"
#include "HttpFetcher.h"
#include "NetTestSupport.h"
#include "TIdHTTP.h"

using namespace qeltest;
namespace fs = std::filesystem;

namespace {

// Each case puts nothing, a file, a folder or a symbolic link at the target path, downloads over
// it, and checks what the path and its folder then hold. The answer comes from a server with the
// whole page, from a raw server that stops half way, or from an address with no page set up.
// DownloadFile either returns the content type or throws EHttpError, which must match the case's
// Saved flag; the later checks depend on that flag and on what was there before.
enum class TBefore { Nothing, OldFile, Folder, Link };
enum class TAnswer { Whole, Cut, Missing };

struct TReplaceCase {
  const char* Name;
  TBefore Before;
  TAnswer Answer;
  // True just for a whole answer over anything but a folder; false also means that EHttpError is
  // expected.
  bool Saved;  // the download succeeds and the target is the served file
};

const std::string Old = "a{background:url(old.gif)}\n";
const std::string Outside = "not to be touched\n";

class FetcherDownloadTest : public testing::TestWithParam<TReplaceCase> {
 protected:
  TTempDir Temp;
  // Members are initialised in declared order, so Temp, Folder and Target must keep theirs. The
  // subfolder leaves room beside it for the link's destination, outside the listing.
  std::string Folder = Temp.Path() + "/web";
  std::string Target = Folder + "/s.css";
};

TEST_P(FetcherDownloadTest, TheTargetIsReplacedAtOnceByTheWholeFileOrKept) {
  const TReplaceCase& C = GetParam();
  // Several pieces on the way, so that the file is written in many writes.
  const std::string Body = TestBytes(3u << 20, 7);
  TTestHttpServer Server;
  Server.Page("/s.css", Body, "text/css");
  // Declares 3145728 bytes but sends 1572864, so the length alone shows the cut.
  TRawServer Short([&Body](TRawServer&, int Fd) {
    TRawServer::SendAll(Fd, "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\nContent-Length: " +
                                std::to_string(Body.size()) + "\r\nConnection: close\r\n\r\n" +
                                Body.substr(0, Body.size() / 2));
  });
  const std::string Url = C.Answer == TAnswer::Whole ? Server.Url("/s.css")
                          : C.Answer == TAnswer::Cut ? Short.Url("/s.css")
                                                     : Server.Url("/none.css");

  fs::create_directories(Folder);
  switch (C.Before) {
    case TBefore::Nothing:
      break;
    case TBefore::OldFile:
      WriteFile(Target, Old);
      break;
    case TBefore::Folder:
      fs::create_directories(Target);
      // The file inside makes the folder non-empty and shows later that it was not cleared.
      WriteFile(Target + "/inside.txt", Old);
      break;
    case TBefore::Link:
      WriteFile(Temp.Path() + "/outside.css", Outside);
      fs::create_symlink(Temp.Path() + "/outside.css", Target);
      break;
  }

  TIdHTTP Http;
  THttpFetcher Fetcher(Http, {}, [] { return false; });
  std::string ContentType;
  bool Raised = false;
  try {
    ContentType = Fetcher.DownloadFile(Url, Target);
  } catch (const EHttpError& E) {
    Raised = true;
    // With a whole answer, only the saving can fail, so the kind is checked here; the other
    // failures need only throw.
    if (C.Before == TBefore::Folder && C.Answer == TAnswer::Whole) {
      EXPECT_EQ(E.Kind(), THttpFailure::File) << E.what();
    }
  }
  EXPECT_EQ(Raised, !C.Saved);

  // Nothing else is left in the folder: no hidden file of the download.
  const bool Named = C.Saved || C.Before != TBefore::Nothing;
  // An earlier target stays listed after a failure; with nothing before and a cut answer the
  // folder must be empty.
  EXPECT_EQ(testutil::FolderNames(Folder),
            Named ? std::set<std::string>{"s.css"} : std::set<std::string>{});
  if (C.Saved) {
    EXPECT_EQ(ContentType, "text/css");
    struct stat St {};
    // lstat does not follow links: stat would find outside.css and pass even if the link were
    // still there.
    ASSERT_EQ(lstat(Target.c_str(), &St), 0);
    EXPECT_TRUE(S_ISREG(St.st_mode));
    EXPECT_EQ(ReadFile(Target), Body);
  } else if (C.Before == TBefore::OldFile) {
    EXPECT_EQ(ReadFile(Target), Old);
  } else if (C.Before == TBefore::Folder) {
    EXPECT_EQ(testutil::FolderNames(Target), std::set<std::string>{"inside.txt"});
    EXPECT_EQ(ReadFile(Target + "/inside.txt"), Old);
  } else if (C.Before == TBefore::Link) {
    EXPECT_TRUE(fs::is_symlink(Target));
  }
  // Stands apart from the chain above so that it covers both link cases: a save through the link
  // would overwrite outside.css.
  if (C.Before == TBefore::Link) {
    EXPECT_EQ(ReadFile(Temp.Path() + "/outside.css"), Outside);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replace, FetcherDownloadTest,
    testing::Values(TReplaceCase{"NoFileBefore", TBefore::Nothing, TAnswer::Whole, true},
                    TReplaceCase{"OverAnOldFile", TBefore::OldFile, TAnswer::Whole, true},
                    TReplaceCase{"CutOverAnOldFile", TBefore::OldFile, TAnswer::Cut, false},
                    TReplaceCase{"MissingOverAnOldFile", TBefore::OldFile, TAnswer::Missing, false},
                    TReplaceCase{"CutWithNoFileBefore", TBefore::Nothing, TAnswer::Cut, false},
                    TReplaceCase{"OverAFolder", TBefore::Folder, TAnswer::Whole, false},
                    TReplaceCase{"OverALink", TBefore::Link, TAnswer::Whole, true},
                    TReplaceCase{"CutOverALink", TBefore::Link, TAnswer::Cut, false}),
    [](const testing::TestParamInfo<TReplaceCase>& I) { return std::string(I.param.Name); });

}  // namespace
