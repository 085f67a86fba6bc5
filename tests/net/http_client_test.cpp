// The HTTP client against real servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>

#include "NetTestSupport.h"
#include "RaisesHttpFailure.h"
#include "TIdHTTP.h"
#include "TextCharset.h"

using namespace qeltest;
using namespace std::chrono_literals;

namespace {

// The explicit length of 30 keeps the NUL: 6 bytes of "<html>", the NUL, 0xFF, 15 of the img tag
// and 7 of "</html>". Built without it, the string would end after 6 bytes, and the byte-for-byte
// test would prove nothing.
const std::string FrameBody("<html>\0\xFF<img src=a.gif></html>", 30);

class TIdHTTPTest : public testing::Test {
 protected:
  // Routes are registered before Start, which is why the server member is built with StartLater.
  void SetUp() override {
    auto& H = Server.Http();
    H.Get("/frame.html", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(FrameBody, "text/html; charset=ISO-8859-1");
    });
    // Echoes what the client sent, so a test can compare request headers as plain text.
    H.Get("/headers", [](const httplib::Request& Req, httplib::Response& Res) {
      Res.set_content("Accept=" + Req.get_header_value("Accept") + "\n" +
                          "Content-Type=" + Req.get_header_value("Content-Type") + "\n" +
                          "User-Agent=" + Req.get_header_value("User-Agent") + "\n",
                      "text/plain");
    });
    H.Get("/login", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_header("Set-Cookie", "sid=abc123; Path=/");
      Res.set_content("welcome", "text/plain");
    });
    // Without a Cookie header the value is empty and the answer is just "cookie=", which the tests
    // read as "nothing kept".
    H.Get("/whoami", [](const httplib::Request& Req, httplib::Response& Res) {
      Res.set_content("cookie=" + Req.get_header_value("Cookie"), "text/plain");
    });
    H.Get("/moved",
          [](const httplib::Request&, httplib::Response& Res) { Res.set_redirect("/frame.html"); });
    H.Get("/loop",
          [](const httplib::Request&, httplib::Response& Res) { Res.set_redirect("/loop"); });
    H.Get("/404", [](const httplib::Request&, httplib::Response& Res) {
      Res.status = 404;
      Res.set_content("not found", "text/html");
    });
    // Twice the MaxBodySize of 100000 that the failure cases set.
    H.Get("/big", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(std::string(200000, 'b'), "text/html");
    });
    // Four characters of two GBK bytes each; they are not valid UTF-8, so the conversion test
    // can't pass on unconverted bytes.
    H.Get("/gbk.html", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content("<p>\xD6\xD0\xCE\xC4\xCD\xBC\xC6\xAC</p>", "text/html; charset=GBK");
    });
    Server.Start();
  }
  TTestHttpServer Server{TTestHttpServer::StartLater};
};

TEST_F(TIdHTTPTest, GetReturnsTheBodyByteForByteAndItsContentType) {
  TIdHTTP Http;
  std::string Type;
  const std::string Body = Http.Get(Server.Url("/frame.html"), Type);
  EXPECT_EQ(Body, FrameBody);
  EXPECT_EQ(Type, "text/html; charset=ISO-8859-1");
  EXPECT_EQ(Http.ResponseCode(), 200);
  EXPECT_EQ(Http.Response().ContentType, Type);
}

TEST_F(TIdHTTPTest, SendsTheComponentsRequestSettings) {
  TIdHTTP Http;
  // The whole answer is compared, so a changed default or a missing header fails here.
  // Content-Type is sent even though a GET has no body.
  EXPECT_EQ(Http.Get(Server.Url("/headers")),
            "Accept=text/html, */*\n"
            "Content-Type=text/html\n"
            "User-Agent=Mozilla/3.0 (compatible; Indy Library)\n");
}

TEST_F(TIdHTTPTest, KeepsCookiesForTheLifeOfTheClient) {
  TIdHTTP Http;
  EXPECT_EQ(Http.Get(Server.Url("/whoami")), "cookie=");
  EXPECT_EQ(Http.Get(Server.Url("/login")), "welcome");
  EXPECT_EQ(Http.Get(Server.Url("/whoami")), "cookie=sid=abc123");
  // Another client has a cookie store of its own.
  TIdHTTP Other;
  EXPECT_EQ(Other.Get(Server.Url("/whoami")), "cookie=");
  // Without cookies nothing is kept.
  TIdHTTP NoCookies;
  NoCookies.AllowCookies = false;
  NoCookies.Get(Server.Url("/login"));
  EXPECT_EQ(NoCookies.Get(Server.Url("/whoami")), "cookie=");
}

TEST_F(TIdHTTPTest, FollowsRedirects) {
  TIdHTTP Http;
  // Six bytes are enough to tell the frame page from the empty body of a redirect.
  EXPECT_EQ(Http.Get(Server.Url("/moved")).substr(0, 6), "<html>");
  Http.HandleRedirects = false;
  // Not followed: the redirect's own (empty) body.
  EXPECT_EQ(Http.Get(Server.Url("/moved")), "");
  // With HandleRedirects off a 302 is an ordinary result: Get returns and raises nothing.
  EXPECT_EQ(Http.ResponseCode(), 302);
}

// One row of the failure table. Url is a path on the test server, the word "closed" for a port
// nobody listens on, or a text passed to Get as it is. Status is what the error must carry: 0
// where no HTTP answer was received.
struct TGetFailure {
  const char* Name;
  std::string Url;  // "/..." on the test server
  THttpFailure Kind;
  long Status;
};

class TIdHTTPFailure : public TIdHTTPTest, public testing::WithParamInterface<TGetFailure> {};

TEST_P(TIdHTTPFailure, Raises) {
  const TGetFailure& C = GetParam();
  TIdHTTP Http;
  // Applies to each case, but just "/big" has a body above it; the 404 text stays far below and
  // must fail by its status.
  Http.MaxBodySize = 100000;
  std::string Url = C.Url;
  if (Url.rfind("/", 0) == 0) Url = Server.Url(Url);
  // The port is chosen at run time, so the table can hold just a marker for it.
  if (Url == "closed") Url = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/frame.html";
  try {
    Http.Get(Url);
    ADD_FAILURE() << "no error raised";
  } catch (const EHttpError& E) {
    EXPECT_EQ(E.Kind(), C.Kind) << E.what();
    EXPECT_EQ(E.StatusCode(), C.Status) << E.what();
  }
}

// A failure keeps the status of the answer that led to it: the loop ends with 302, and the body
// that is too large came with a good 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, TIdHTTPFailure,
    testing::Values(TGetFailure{"NotFound", "/404", THttpFailure::HttpStatus, 404},
                    TGetFailure{"RedirectLoop", "/loop", THttpFailure::Redirects, 302},
                    TGetFailure{"TooLarge", "/big", THttpFailure::TooLarge, 200},
                    TGetFailure{"ConnectionRefused", "closed", THttpFailure::Transfer, 0},
                    TGetFailure{"Ftp", "ftp://127.0.0.1/frame.html", THttpFailure::Scheme, 0},
                    TGetFailure{"File", "file:///etc/hostname", THttpFailure::Scheme, 0},
                    TGetFailure{"Empty", "", THttpFailure::Scheme, 0}),
    [](const testing::TestParamInfo<TGetFailure>& I) { return std::string(I.param.Name); });

TEST_F(TIdHTTPTest, AStalledServerIsGivenUpWhileTheWindowStaysLive) {
  // Accepts the request and never answers.
  TRawServer Silent([](TRawServer& S, int Fd) { S.WaitForEnd(Fd); });
  TTicker Ticker;
  TIdHTTP Http;
  Http.StallTimeoutSec = 1;
  EXPECT_TRUE(
      RaisesHttpFailure(THttpFailure::Timeout, [&] { Http.Get(Silent.Url("/frame.html")); }));
  // Get blocks its caller, so ticks counted here show that the main loop kept running during the
  // wait.
  EXPECT_GE(Ticker.Ticks(), 3);
  // The client is usable afterwards.
  EXPECT_EQ(Http.Get(Server.Url("/whoami")), "cookie=");
}

TEST_F(TIdHTTPTest, AServerThatNeverConnectsIsGivenUpWhileTheWindowStaysLive) {
  TUnreachableServer Dead;
  TTicker Ticker;
  TIdHTTP Http;
  // Bounds the connecting phase, unlike the stall test above, where the connection is made and the
  // answer is missing.
  Http.ConnectTimeoutMs = 300;
  EXPECT_TRUE(RaisesHttpFailure(THttpFailure::Timeout, [&] { Http.Get(Dead.Url("/frame.html")); }));
  EXPECT_GE(Ticker.Ticks(), 3);
}

TEST_F(TIdHTTPTest, DestroyingTheClientDuringARequestEndsTheWaitSafely) {
  TRawServer Silent([](TRawServer& S, int Fd) { S.WaitForEnd(Fd); });
  auto Http = std::make_unique<TIdHTTP>();
  // The reset is posted, not called directly, so it runs from the main loop while Get is still
  // waiting. The client is destroyed with its own Get on the stack, and that call must leave with
  // Cancelled.
  Silent.OnRequest = [&] { PostToMainLoop([&] { Http.reset(); }); };
  TIdHTTP* Raw = Http.get();
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_TRUE(
      RaisesHttpFailure(THttpFailure::Cancelled, [&] { Raw->Get(Silent.Url("/frame.html")); }));
  EXPECT_EQ(Http, nullptr);
  // Shows that the destruction ended the wait, rather than some much later timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, 10s);
}

TEST_F(TIdHTTPTest, ARequestStartedDuringAnotherRunsNested) {
  TRawServer Silent([](TRawServer& S, int Fd) { S.WaitForEnd(Fd); });
  TIdHTTP Http;
  // Ends the outer request, which is never answered, yet leaves the two inner ones time to
  // complete.
  Http.StallTimeoutSec = 2;
  std::string Inner;
  // While the first request waits, an event makes a second one with the same client.
  Silent.OnRequest = [&] {
    // Errors are caught here so that none passes through the main loop's callback; the text lands
    // in Inner and shows up in the final comparison.
    PostToMainLoop([&] {
      try {
        Http.Get(Server.Url("/login"));
        Inner = Http.Get(Server.Url("/whoami"));
      } catch (const std::exception& E) {
        Inner = E.what();
      }
    });
  };
  EXPECT_THROW(Http.Get(Silent.Url("/frame.html")), EHttpError);
  // The cookie from the inner login reaches the inner whoami, so nested requests share the
  // client's cookie store.
  EXPECT_EQ(Inner, "cookie=sid=abc123");
}

TEST_F(TIdHTTPTest, AFrameFetchedAndConvertedFromItsDeclaredCharset) {
  TIdHTTP Http;
  std::string Type;
  const std::string Body = Http.Get(Server.Url("/gbk.html"), Type);
  EXPECT_EQ(ToUtf8FromDeclaredCharset(Body, Type), "<p>中文图片</p>");
}

// Uses no fixture, since it needs a TLS server with a certificate made for this run.
TEST(TIdHTTPTls, HttpsIsFetchedWithItsCertificateVerified) {
  TTempDir Dir;
  TTestCertificates Certs(Dir.Path());
  TTestHttpServer Tls(Certs.ServerCertFile, Certs.ServerKeyFile);
  Tls.Http().Get("/frame.html", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("<html>secure frame</html>", "text/html");
  });
  Tls.Start();

  // Neither the system's certificates nor an unrelated CA vouches for the server, so both rounds
  // must fail.
  for (const std::string& Ca : {std::string(), Certs.OtherCaFile}) {
    SCOPED_TRACE(Ca.empty() ? "system certificates only" : "another CA");
    TIdHTTP Http;
    Http.CaFile = Ca;
    try {
      Http.Get(Tls.Url("/frame.html"));
      ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const EHttpError& E) {
      EXPECT_EQ(E.Kind(), THttpFailure::Transfer) << E.what();
    }
  }
  // Same server and address with the right CA: this success shows that the failures above came
  // from the certificate check.
  TIdHTTP Http;
  Http.CaFile = Certs.CaFile;
  EXPECT_EQ(Http.Get(Tls.Url("/frame.html")), "<html>secure frame</html>");
}

}  // namespace
