// Hostile pages through the real main window and browser: huge, crowded, self-referring and oddly
// encoded pages served by a test server, with every extraction kind the user can pick on them.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/GtkTestEnv.h"
#include "../support/TempDir.h"
#include "../support/TestHttpServer.h"
#include "MainWindowFixture.h"
#include "MessageBox.h"
#include "PreviewState.h"
#include "WebPageDoc.h"
#include "main.h"
#include "preview.h"

namespace {

using V = std::vector<std::string>;
using namespace std::chrono_literals;

V Items(const TStringList* L) {
  return V(L->begin(), L->end());
}

size_t Occurrences(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  for (size_t P = Text.find(Part); P != std::string::npos; P = Text.find(Part, P + Part.size()))
    ++N;
  return N;
}

std::string Hex2(unsigned B) {
  char S[3];
  std::snprintf(S, sizeof S, "%02X", B);
  return S;
}

// Counts the ticks of a GUI-thread timer: proof that the main loop ran meanwhile.
class TTicks {
 public:
  TTicks() {
    FSource = g_timeout_add(
        20,
        [](gpointer P) -> gboolean {
          ++*static_cast<int*>(P);
          return G_SOURCE_CONTINUE;
        },
        &FCount);
  }
  ~TTicks() { g_source_remove(FSource); }
  int Count() const { return FCount; }

 private:
  unsigned FSource = 0;
  int FCount = 0;
};

class HostilePagesTest : public TMainWindowFixture {
 protected:
  void SetUp() override {
    Server.Page("/small/index.html",
                "<html><body><img src=\"a.gif\"><img src='/small/b.png'>"
                "<a href=\"f.zip\">f</a></body></html>");
    TMainWindowFixture::SetUp();
    // Reading the HTML of a page of megabytes took more than the browser's usual 5 s on a loaded
    // machine, and the extraction then found nothing; the read limit has its own tests.
    if (Form) Form->WebBrowser1.SetReadTimeout(60s);
  }

  std::string U(const std::string& Path) const { return Server.Url(Path); }

  // Opens Path from the address bar and waits until its document is complete. The most crowded
  // page opens in seconds; the limit is far above that.
  void Open(const std::string& Path) {
    Form->EdtURL->set_text(U(Path));
    Form->NavigateToUrl();
    ASSERT_TRUE(qeltest::PumpUntil(
        [&] {
          return Form->WebBrowser1.ReadyState() == 4 && Form->WebBrowser1.LocationURL() == U(Path);
        },
        90s))
        << Path;
  }
  // Waits until the browser has reported every frame document listed in Expected.
  void AwaitFrames(size_t Expected) {
    EXPECT_TRUE(qeltest::PumpUntil(
        [&] {
          try {
            ListFrameUrls(Form->WebBrowser1);
          } catch (...) {
            return false;
          }
          return Form->lbFrames.Items().size() >= Expected;
        },
        90s));
  }

  // Runs a kind as a click on the list does; answers whether the main loop ran meanwhile.
  // Runs a kind; true when the window stayed live: the main loop turned during the run, or the
  // run was over within a second (a small page's run may never need to turn it).
  bool Run(int Kind) {
    TTicks Ticks;
    const auto Start = std::chrono::steady_clock::now();
    Form->SelectDocType(Kind);
    Form->LBDocTypeClick();
    return Ticks.Count() > 0 || std::chrono::steady_clock::now() - Start < 1s;
  }

  // The report page once it holds Text. A report of ten thousand pictures is megabytes of
  // markup: it is read a few times a second, not at every turn of the main loop, which would keep
  // both processes busy copying it.
  std::string Report(const std::string& Text, std::chrono::milliseconds Limit = 90s) {
    std::string Page;
    auto Next = std::chrono::steady_clock::now();
    qeltest::PumpUntil(
        [&] {
          if (std::chrono::steady_clock::now() < Next) return false;
          Next = std::chrono::steady_clock::now() + 200ms;
          try {
            Page = FrmPreview ? FrmPreview->WebBrowser1.BodyOuterHtml() : "";
          } catch (...) {
          }
          return Page.find(Text) != std::string::npos;
        },
        Limit);
    return Page;
  }

  // After a hostile page, the small page gives its pictures as usual.
  void ExpectSmallPageWorks() {
    // The last report has loaded (its pictures included) before the next one replaces it.
    if (FrmPreview) {
      EXPECT_TRUE(
          qeltest::PumpUntil([&] { return FrmPreview->WebBrowser1.ReadyState() == 4; }, 90s));
    }
    Open("/small/index.html");
    Run(2);
    EXPECT_EQ(Items(WebPageDoc.PictureList.get()), (V{U("/small/a.gif"), U("/small/b.png")}));
    EXPECT_EQ(Occurrences(Report(U("/small/b.png")), "保存本图片"), 2u);
    Run(5);
    EXPECT_EQ(Items(WebPageDoc.OtherList.get()), V{U("/small/f.zip")});
  }
};

// A page of BigPageBytes of markup with a picture every 2000 blocks and one as the last element
// of the body. The pictures load lazily: each one failing after parsing would make the browser
// lay out the whole page again. (At 50 MiB the browser's page process grows to about 8 GB and often
// reaches the kernel's limit of memory mappings, where it hangs or crashes.)
constexpr size_t BigPageBytes = 8u << 20;

TEST_F(HostilePagesTest, AHugePageGivesEveryPictureUpToTheLastOne) {
  std::string Html = "<html><head><title>Big</title></head><body>\n";
  Html.reserve(BigPageBytes + 4096);
  V Expected;
  const std::string Block =
      "<div class=\"row\"><p>Lorem <b>ipsum</b> dolor <i>sit</i> amet, <span title=\"t\">"
      "consectetur</span> adipiscing elit.</p><ul><li>one</li><li>two</li></ul></div>\n";
  int Pictures = 0;
  for (int I = 0; Html.size() < BigPageBytes; ++I) {
    Html += Block;
    if (I % 2000 == 0) {
      const std::string Name = "pics/p" + std::to_string(Pictures++) + ".jpg";
      Html += "<img src=\"" + Name + "\" alt=\"x\" loading=\"lazy\">\n";
      Expected.push_back(U("/big/" + Name));
    }
  }
  Html += "<img src=\"last/final.png\" loading=\"lazy\"></body></html>";
  // The lists fill extension by extension: the ".png" comes before every ".jpg".
  Expected.insert(Expected.begin(), U("/big/last/final.png"));
  Server.Page("/big/index.html", Html);
  Open("/big/index.html");

  EXPECT_TRUE(Run(2));
  EXPECT_EQ(Items(WebPageDoc.PictureList.get()), Expected);
  EXPECT_EQ(Items(WebPageDoc.PictureAltList.get()), Expected);
  EXPECT_EQ(Occurrences(Report("last/final.png"), "保存本图片"), Expected.size());

  EXPECT_TRUE(Run(1));
  EXPECT_EQ(WebPageDoc.CurrentPageText.substr(0, 3), "Big");
  EXPECT_GT(WebPageDoc.CurrentPageText.size(), BigPageBytes / 4);
  ExpectSmallPageWorks();
}

TEST_F(HostilePagesTest, TwoHundredThousandPictureReferencesStopAtTheMatchLimitPerExtension) {
  // 150,000 distinct ".gif" addresses, 50,000 ".png" references to 100 addresses written in
  // changing letter case; only the first 10000 matches of each extension count. Every 50th ".gif"
  // is a picture inside a template, which the browser keeps inert: the scan reads it in the HTML,
  // the browser never fetches it (thousands of failed loads arriving at times of the browser's
  // choosing kept the page's process busy for minutes).
  std::string Html = "<html><body>\n";
  V Expected, InTemplates;
  for (int I = 0; I < 150000; ++I) {
    const std::string Path = "/many/g/" + std::to_string(I) + ".gif";
    if (I % 50 == 0) {
      Html += "<template><img src=\"" + U(Path) + "\"></template>\n";
      InTemplates.push_back(Path);
    } else {
      Html += "<i data-src=\"" + U(Path) + "\"></i>";
    }
    if (I < 10000) Expected.push_back(U(Path));
  }
  for (int I = 0; I < 50000; ++I) {
    const int K = I % 100;
    Html += (I / 100) % 2 ? "<i data-src=\"rep/" + std::to_string(K) + ".png\"></i>"
                          : "<i data-src=\"REP/" + std::to_string(K) + ".PNG\"></i>";
    if (I < 100) Expected.push_back(U("/many/REP/" + std::to_string(K) + ".PNG"));
  }
  Html += "</body></html>";
  Server.Page("/many/index.html", Html);
  Open("/many/index.html");
  // The page is complete and none of its pictures was asked for.
  for (const std::string& Path : InTemplates) ASSERT_EQ(Server.Requests(Path), 0) << Path;

  EXPECT_TRUE(Run(2));
  const V Got = Items(WebPageDoc.PictureList.get());
  EXPECT_EQ(Got.size(), Expected.size());
  EXPECT_EQ(Got, Expected);
  EXPECT_EQ(WebPageDoc.PictureAltList->Count(), static_cast<int>(Expected.size()));
  EXPECT_EQ(Occurrences(Report(U("/many/REP/99.PNG")), "保存本图片"), Expected.size());
  ExpectSmallPageWorks();
}

TEST_F(HostilePagesTest, TenThousandAndOneStyleSheetNamesGiveTheFirstTenThousand) {
  // The occurrences come in turn as text, as an attribute and as a link to a sheet; three of them
  // name one sheet that exists, which is then downloaded three times. The links are disabled, so
  // the browser fetches none of them (thousands of sheets failing after parsing made it restyle
  // the whole page for each).
  std::string Html = "<html><head><title>Sheets</title></head><body>\n";
  V Expected;
  Server.Page("/css/r/real.css", "a{background:url(x.gif)}", "text/css");
  for (int I = 0; I < 10001; ++I) {
    std::string Name;
    if (I == 5 || I == 5000 || I == 9999) {
      Name = "r/real.css";
      Html += "<b title=\"" + Name + "\">x</b>\n";
    } else if (I % 3 == 0) {
      Name = "t/" + std::to_string(I) + ".css";
      Html += "<p>see " + Name + " here</p>\n";
    } else if (I % 3 == 1) {
      Name = "a/" + std::to_string(I) + ".css";
      Html += "<b title=\"" + Name + "\">x</b>\n";
    } else {
      Name = "l/" + std::to_string(I) + ".css";
      Html += "<link rel=\"stylesheet\" href=\"" + Name + "\" disabled>\n";
    }
    if (I < 10000) Expected.push_back(U("/css/" + Name));
  }
  Html += "</body></html>";
  Server.Page("/css/index.html", Html);
  Open("/css/index.html");
  ASSERT_EQ(Server.Requests("/css/l/2.css"), 0);

  EXPECT_TRUE(Run(4));
  EXPECT_EQ(Items(WebPageDoc.CssList.get()), Expected);
  EXPECT_EQ(Server.Requests("/css/l/2.css"), 1);  // the extraction's own download
  EXPECT_EQ(Server.Requests("/css/r/real.css"), 3);
  EXPECT_EQ(qeltest::ReadFileBytes(Folder + "/real.css"), "a{background:url(x.gif)}");
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Occurrences(Messages[0], "\r\n"), 10000u);
  EXPECT_EQ(Messages[0].find("已保存" + Expected.front() + "\r\n"), 0u);
  EXPECT_NE(Messages[0].find("\r\n" + Expected.back() + "\r\n,你可以"), std::string::npos);
  EXPECT_EQ(Messages[0].find("10000.css"), std::string::npos);
  ExpectSmallPageWorks();
}

// A page with Count frames, each with a picture of its own.
TEST_F(HostilePagesTest, FiveHundredFramesAreAllFetchedAndScanned) {
  constexpr int Count = 500;
  std::string Html = "<html><body><img src=\"top.gif\">\n";
  V Expected{U("/frames/top.gif")};
  for (int I = 0; I < Count; ++I) {
    const std::string Name = "f" + std::to_string(I) + ".html";
    Server.Page("/frames/" + Name,
                "<html><body><img src=\"fp/" + std::to_string(I) + ".gif\"></body></html>");
    Html += "<iframe width=\"20\" height=\"20\" src=\"" + Name + "\"></iframe>\n";
    Expected.push_back(U("/frames/fp/" + std::to_string(I) + ".gif"));
  }
  Html += "</body></html>";
  Server.Page("/frames/index.html", Html);
  Open("/frames/index.html");
  AwaitFrames(Count);

  EXPECT_TRUE(Run(2));
  EXPECT_EQ(Form->lbFrames.Items().size(), static_cast<size_t>(Count));
  EXPECT_EQ(Items(WebPageDoc.PictureList.get()), Expected);
  EXPECT_EQ(Server.Requests("/frames/f0.html"), 2);  // the browser's and the collector's
  EXPECT_EQ(Server.Requests("/frames/f499.html"), 2);
  EXPECT_EQ(Occurrences(Report(U("/frames/fp/499.gif")), "保存本图片"), Expected.size());
  ExpectSmallPageWorks();
}

TEST_F(HostilePagesTest, FramesNestedTwentyDeepAreAllFetchedInDepthOrder) {
  constexpr int Depth = 20;
  V Expected{U("/deep/top.gif")};
  Server.Page("/deep/index.html",
              "<html><body><img src=\"top.gif\"><iframe src=\"d1.html\"></iframe></body></html>");
  for (int I = 1; I <= Depth; ++I) {
    std::string Page = "<html><body><img src=\"p" + std::to_string(I) + ".gif\">";
    if (I < Depth) Page += "<iframe src=\"d" + std::to_string(I + 1) + ".html\"></iframe>";
    Server.Page("/deep/d" + std::to_string(I) + ".html", Page + "</body></html>");
    Expected.push_back(U("/deep/p" + std::to_string(I) + ".gif"));
  }
  Open("/deep/index.html");
  AwaitFrames(Depth);

  EXPECT_TRUE(Run(2));
  ASSERT_EQ(Form->lbFrames.Items().size(), static_cast<size_t>(Depth));
  EXPECT_EQ(Form->lbFrames.Items().back(), U("/deep/d20.html"));
  EXPECT_EQ(Items(WebPageDoc.PictureList.get()), Expected);
  EXPECT_TRUE(Run(3));
  EXPECT_EQ(WebPageDoc.FlashList->Count(), 0);
  ExpectSmallPageWorks();
}

TEST_F(HostilePagesTest, FramesThatPointAtThemselvesOrAtEachOtherEndWithEachPictureOnce) {
  Server.Page("/loop/self.html",
              "<html><body><img src=\"s.gif\"><embed src=\"s.swf\">"
              "<iframe src=\"self.html\"></iframe></body></html>");
  Server.Page("/loop/a.html",
              "<html><body><img src=\"a.gif\"><embed src=\"a.swf\">"
              "<iframe src=\"b.html\"></iframe></body></html>");
  Server.Page("/loop/b.html",
              "<html><body><img src=\"b.gif\"><embed src=\"b.swf\">"
              "<iframe src=\"a.html\"></iframe></body></html>");
  struct TCase {
    const char* Page;
    V Pictures;
    V Movies;
  };
  const TCase Cases[] = {
      {"/loop/self.html", {U("/loop/s.gif")}, {U("/loop/s.swf")}},
      {"/loop/a.html", {U("/loop/a.gif"), U("/loop/b.gif")}, {U("/loop/a.swf"), U("/loop/b.swf")}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Page);
    Open(C.Page);
    qeltest::Settle(100);
    EXPECT_TRUE(Run(2));
    EXPECT_EQ(Items(WebPageDoc.PictureList.get()), C.Pictures);
    EXPECT_FALSE(Form->lbFrames.Items().empty());
    EXPECT_TRUE(Run(3));
    EXPECT_EQ(Items(WebPageDoc.FlashList.get()), C.Movies);
  }
  ExpectSmallPageWorks();
}

TEST_F(HostilePagesTest, AHugeStyleSheetWithoutLineBreaksIsSavedWholeAndScannedAsOneLine) {
  // One line: a style sheet's line gives the first find of each extension, the ".png" at its end.
  // The link is disabled: the browser does not fetch and parse the sheet, the extraction does.
  std::string Css = "a{background:url(img/first.gif)}";
  for (int I = 0; Css.size() < (20u << 20); ++I) {
    Css += "r" + std::to_string(I) + "{background:url(img/" + std::to_string(I) + ".gif)}";
    if (I == 100000) Css += "m{x:url(mov/Clip.SWF)}";
  }
  Css += "z{background:url(IMG/End.PNG)}";
  Server.Page("/sheet/c/big.css", Css, "text/css");
  Server.Page("/sheet/index.html",
              "<html><head><link rel=\"stylesheet\" href=\"c/big.css\" disabled></head>"
              "<body><img src=\"p.jpg\"></body></html>");
  Open("/sheet/index.html");
  ASSERT_EQ(Server.Requests("/sheet/c/big.css"), 0);

  EXPECT_TRUE(Run(2));
  EXPECT_EQ(Items(WebPageDoc.PictureList.get()),
            (V{U("/sheet/p.jpg"), U("/sheet/c/img/first.gif"), U("/sheet/c/img/end.png")}));
  EXPECT_EQ(qeltest::ReadFileBytes(Folder + "/big.css"), Css);
  EXPECT_TRUE(Run(3));
  EXPECT_EQ(Items(WebPageDoc.FlashList.get()), V{U("/sheet/c/mov/clip.swf")});
  EXPECT_TRUE(Run(4));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0],
            "已保存" + U("/sheet/c/big.css") + "\r\n,你可以在『已保存资源列表』中找到。");
  ExpectSmallPageWorks();
}

// What the browser makes of one character of a link's path, as the address standard writes it.
std::string PathChar(unsigned C) {
  if (C == '\t' || C == '\n' || C == '\r') return "";
  if (C == '\\') return "/";
  const std::string Utf8 = C < 0x80 ? std::string(1, static_cast<char>(C))
                                    : std::string{static_cast<char>(0xC0 | (C >> 6)),
                                                  static_cast<char>(0x80 | (C & 0x3F))};
  // WebKit also encodes the circumflex.
  if (C < 0x20 || C >= 0x7F || C == ' ' || C == '"' || C == '<' || C == '>' || C == '`' ||
      C == '{' || C == '}' || C == '^') {
    std::string R;
    for (unsigned char B : Utf8) R += "%" + Hex2(B);
    return R;
  }
  return Utf8;
}

TEST_F(HostilePagesTest, LinkTargetsWithEveryByteValueAreFiledAsTheBrowserWritesThem) {
  std::string Html = "<html><head><meta charset=\"utf-8\"></head><body>\n";
  V Expected;
  auto File = [&](const std::string& Url) {
    const std::string Lower = [&] {
      std::string L = Url;
      for (char& Ch : L)
        if (Ch >= 'A' && Ch <= 'Z') Ch = static_cast<char>(Ch - 'A' + 'a');
      return L;
    }();
    if (Lower.find('#') != std::string::npos) return;
    for (const std::string& E : Expected) {
      std::string K = E;
      for (char& Ch : K)
        if (Ch >= 'A' && Ch <= 'Z') Ch = static_cast<char>(Ch - 'A' + 'a');
      if (K == Lower) return;
    }
    Expected.push_back(Url);
  };
  // Every byte percent-encoded: kept as written.
  for (unsigned B = 0; B < 256; ++B) {
    Html += "<a href=\"pe/b%" + Hex2(B) + ".bin\">p</a>\n";
    File(U("/bytes/pe/b%" + Hex2(B) + ".bin"));
  }
  // Every character that a quoted attribute can hold as it stands (the ampersand as a reference,
  // the characters from 0x80 on as UTF-8); the browser encodes what a path may not hold.
  for (unsigned C = 1; C < 256; ++C) {
    if (C == '"') continue;
    std::string Raw;
    if (C == '&')
      Raw = "&amp;";
    else if (C < 0x80)
      Raw = std::string(1, static_cast<char>(C));
    else
      Raw = {static_cast<char>(0xC0 | (C >> 6)), static_cast<char>(0x80 | (C & 0x3F))};
    Html += "<a href=\"raw/x" + Raw + "y.bin\">r</a>\n";
    const std::string Path = C == '?' ? "?y.bin" : PathChar(C) + "y.bin";
    File(U("/bytes/raw/x" + Path));
  }
  Html += "</body></html>";
  Server.Page("/bytes/index.html", Html);
  Open("/bytes/index.html");

  EXPECT_TRUE(Run(5));
  const V Got = Items(WebPageDoc.OtherList.get());
  EXPECT_EQ(Got.size(), Expected.size());
  for (size_t I = 0; I < std::min(Got.size(), Expected.size()); ++I)
    EXPECT_EQ(Got[I], Expected[I]) << I;
  EXPECT_EQ(Occurrences(Report("raw/x%C3%BFy.bin"), "target=\"_blank\""), Expected.size());
  ExpectSmallPageWorks();
}

// The page's process dies (as it does when a page exhausts its memory): the page loads again in a
// new process and the next extraction works.
TEST_F(HostilePagesTest, APageWhoseProcessDiesLoadsAgainAndTheNextExtractionWorks) {
  Open("/small/index.html");
  webkit_web_view_terminate_web_process(Form->WebBrowser1.View());
  EXPECT_TRUE(qeltest::PumpUntil([&] { return Form->WebBrowser1.ReadyState() == 4; }, 60s));
  EXPECT_EQ(Form->WebBrowser1.LocationURL(), U("/small/index.html"));
  ExpectSmallPageWorks();
}

// A page whose script never returns hangs its process; opening another page of the same site,
// which would wait on that process, ends it and opens the page in a new one.
TEST_F(HostilePagesTest, APageThatHangsItsProcessDoesNotHoldBackTheNextPage) {
  Server.Page("/hang/index.html",
              "<html><body><img src=\"h.gif\"><script>"
              "addEventListener('load', () => setTimeout(() => { for (;;) {} }, 200));"
              "</script></body></html>");
  Open("/hang/index.html");
  // Long enough for the loop to have started and for the process to count as not answering.
  qeltest::PumpUntil([] { return false; }, 1s);
  ExpectSmallPageWorks();
}

}  // namespace
