// Pages and servers that ask the browser to download: answers sent as attachments, in frames and
// at the top, one that never ends, a link with a download attribute. The test process has its home
// and download folders of its own (and WebKit's cache and data elsewhere), so any file that a
// download would write shows up there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <webkit/webkit.h>

#include <atomic>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BrowserFixture.h"
#include "TestMain.h"
#include "WebBrowserDefault.h"

namespace fs = std::filesystem;

namespace {

fs::path Root, Home, Downloads;

using namespace std::chrono_literals;

// Every entry under Dir, at any depth.
std::vector<std::string> EntriesUnder(const fs::path& Dir) {
  std::vector<std::string> Found;
  std::error_code Ec;
  for (auto It = fs::recursive_directory_iterator(Dir, Ec); !Ec && It != fs::end(It);
       It.increment(Ec))
    Found.push_back(It->path().string());
  return Found;
}

// The downloads that the browsers' network session starts, and how each ends.
struct TDownloadWatch {
  int Started = 0, Failed = 0, Finished = 0;
  WebKitNetworkSession* Session = nullptr;
  explicit TDownloadWatch(WebKitWebView* View)
      : Session(webkit_web_view_get_network_session(View)) {
    g_signal_connect(
        Session, "download-started",
        G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* Download, gpointer Data) {
          auto* Self = static_cast<TDownloadWatch*>(Data);
          ++Self->Started;
          g_signal_connect(Download, "failed",
                           G_CALLBACK(+[](WebKitDownload* Download, GError*, gpointer D) {
                             g_object_set_data(G_OBJECT(Download), "failed", D);
                             ++static_cast<TDownloadWatch*>(D)->Failed;
                           }),
                           Self);
          // "finished" follows "failed" too: only one without a failure counts.
          g_signal_connect(Download, "finished",
                           G_CALLBACK(+[](WebKitDownload* Download, gpointer D) {
                             if (!g_object_get_data(G_OBJECT(Download), "failed"))
                               ++static_cast<TDownloadWatch*>(D)->Finished;
                           }),
                           Self);
        }),
        this);
  }
  ~TDownloadWatch() { g_signal_handlers_disconnect_by_data(Session, this); }
};

class DownloadRefusalTest : public TBrowserFixture {
 protected:
  void SetUp() override {
    TBrowserFixture::SetUp();
    ASSERT_EQ(EntriesUnder(Home), std::vector<std::string>{});
    ASSERT_EQ(EntriesUnder(Downloads), std::vector<std::string>{});
    Server.Page("/page.html",
                "<title>page</title><body>top <iframe src=\"/evil.desktop\"></iframe>"
                "<iframe src=\"/endless\"></iframe><iframe src=\"/frame.html\"></iframe></body>");
    Server.Page("/frame.html", "<body>in frame</body>");
    Attachment("/evil.desktop", "[Desktop Entry]\nType=Application\nExec=touch pwned\n",
               "text/plain");
    Attachment("/profile", "echo pwned\n", "text/html");
    Attachment("/shown-type.html", "<p>would show</p>", "text/html",
               "ATTACHMENT ; filename=p.html");
    Server.Handle("/endless", [this](const httplib::Request&, httplib::Response& Response) {
      Response.set_header("Content-Disposition", "attachment; filename=\"endless.bin\"");
      Response.set_chunked_content_provider("application/octet-stream",
                                            [this](size_t, httplib::DataSink& Sink) {
                                              ++EndlessStreams;
                                              const std::string Chunk(64 * 1024, 'x');
                                              while (!Server.Sleep(1ms))
                                                if (!Sink.write(Chunk.data(), Chunk.size())) break;
                                              ++EndlessEnded;
                                              return false;
                                            });
    });
  }
  void TearDown() override {
    TBrowserFixture::TearDown();
    // Whatever a refused download might still write has had its chance by now.
    EXPECT_EQ(EntriesUnder(Home), std::vector<std::string>{});
    EXPECT_EQ(EntriesUnder(Downloads), std::vector<std::string>{});
  }
  void Attachment(const std::string& Path, const std::string& Body, const std::string& Type,
                  const std::string& Disposition = "attachment; filename=\"evil.desktop\"") {
    Server.Handle(Path, [=](const httplib::Request&, httplib::Response& Response) {
      Response.set_header("Content-Disposition", Disposition);
      Response.set_content(Body, Type);
    });
  }
  // The page stays as it was, at its address.
  void ExpectPageShown() {
    EXPECT_EQ(Browser->LocationURL(), Server.Url("/page.html"));
    EXPECT_EQ(Browser->Title(), "page");
    EXPECT_NE(Browser->BodyInnerText().find("top"), std::string::npos);
  }

  std::atomic<int> EndlessStreams{0}, EndlessEnded{0};
};

TEST_F(DownloadRefusalTest, AttachmentsInFramesAreDroppedAndThePageWorks) {
  TDownloadWatch Watch(Browser->View());
  Open(Server.Url("/page.html"));
  ASSERT_TRUE(WaitFor(
      [&] {
        return Server.Requests("/evil.desktop") == 1 && Server.Requests("/endless") == 1 &&
               Log.FramesCompleted.size() >= 1;
      },
      "the frames' requests"));
  // The endless answer is not read on: its connection is closed.
  ASSERT_TRUE(WaitFor([&] { return EndlessEnded == EndlessStreams.load(); }, "the endless end"));
  ExpectPageShown();
  const std::optional<TDocument> Doc = Browser->Document();
  ASSERT_TRUE(Doc.has_value());
  bool FrameShown = false;
  for (const TDocument& Frame : Doc->Frames) FrameShown |= Frame.Url == Server.Url("/frame.html");
  EXPECT_TRUE(FrameShown);
  EXPECT_EQ(Watch.Started, 0);
}

TEST_F(DownloadRefusalTest, TopLevelAttachmentsAreDroppedAndThePageShownStays) {
  TDownloadWatch Watch(Browser->View());
  Open(Server.Url("/page.html"));
  for (const char* Path : {"/evil.desktop", "/profile", "/shown-type.html", "/endless"}) {
    SCOPED_TRACE(Path);
    const int Before = Server.Requests(Path);
    Browser->Navigate(Server.Url(Path));
    ASSERT_TRUE(
        WaitFor([&] { return Server.Requests(Path) == Before + 1 && Browser->ReadyState() == 4; },
                "the load to end"));
    ExpectPageShown();
  }
  ASSERT_TRUE(WaitFor([&] { return EndlessEnded == EndlessStreams.load(); }, "the endless end"));
  EXPECT_EQ(Log.Completed, std::vector<std::string>{Server.Url("/page.html")});
  EXPECT_EQ(Watch.Started, 0);
}

TEST_F(DownloadRefusalTest, ADownloadThatStartsAnywayIsCancelledBeforeItWritesAFile) {
  // A link's download attribute makes a download of a page the browser would show, and of the
  // endless answer, without asking the response's policy.
  TDownloadWatch Watch(Browser->View());
  int Pages = 0;
  for (const char* Target : {"/frame.html", "/endless"}) {
    SCOPED_TRACE(Target);
    const std::string Path = "/link" + std::to_string(++Pages) + ".html";
    Server.Page(Path, std::string("<title>link</title><body><a id=\"d\" href=\"") + Target +
                          "\" download=\"x.bin\">x</a>"
                          "<script>document.getElementById('d').click();</script></body>");
    Open(Server.Url(Path));
    ASSERT_TRUE(WaitFor([&] { return Watch.Started == Pages && Watch.Failed == Pages; },
                        "the download to start and fail"));
    EXPECT_EQ(Browser->LocationURL(), Server.Url(Path));
    EXPECT_EQ(GetPageText(*Browser), "linkx");
  }
  ASSERT_TRUE(WaitFor([&] { return EndlessEnded == EndlessStreams.load(); }, "the endless end"));
  EXPECT_EQ(Watch.Finished, 0);
}

}  // namespace

// The home and download folders, and WebKit's own folders, are the test's, before anything reads
// them.
const qeltest::TTestProgramSetup DownloadFoldersSetup(
    [](int, char**) {
      std::string Pattern = (fs::temp_directory_path() / "qel-downloads-XXXXXX").string();
      if (!mkdtemp(Pattern.data())) return 2;
      Root = Pattern;
      Home = Root / "home";
      Downloads = Root / "downloads";
      const fs::path Profile = Root / "profile";
      for (const fs::path& Dir : {Home, Downloads, Profile / "config", Profile / "cache",
                                  Profile / "data", Profile / "state"})
        fs::create_directories(Dir);
      std::ofstream(Profile / "config" / "user-dirs.dirs")
          << "XDG_DOWNLOAD_DIR=\"" << Downloads.string() << "\"\n";
      setenv("HOME", Home.c_str(), 1);
      setenv("XDG_DOWNLOAD_DIR", Downloads.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (Profile / "config").c_str(), 1);
      setenv("XDG_CACHE_HOME", (Profile / "cache").c_str(), 1);
      setenv("XDG_DATA_HOME", (Profile / "data").c_str(), 1);
      setenv("XDG_STATE_HOME", (Profile / "state").c_str(), 1);
      qeltest::DesktopOfItsOwn() = true;
      return -1;
    },
    [] {
      std::error_code Ec;
      fs::remove_all(Root, Ec);
    });
