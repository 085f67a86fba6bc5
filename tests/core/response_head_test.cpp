// The head watch over the header lines that libcurl hands over: only a final answer whose head
// ended with its blank line counts as begun.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ResponseHead.h"

namespace {

// Lines are fed one per call with their line ends; Ended and Status are the state expected after
// the last of them. Name also becomes the test's name, so it must be unique and made of letters
// and digits.
struct THeadCase {
  const char* Name;
  std::vector<std::string> Lines;
  bool Ended;
  int Status;
};

void PrintTo(const THeadCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class TResponseHeadTest : public testing::TestWithParam<THeadCase> {};

TEST_P(TResponseHeadTest, EndsOnlyWithTheBlankLineOfTheFinalAnswer) {
  qelnet::TResponseHead Head;
  // The length is passed along with the pointer.
  for (const std::string& L : GetParam().Lines) Head.Line(L.data(), L.size());
  EXPECT_EQ(Head.Ended(), GetParam().Ended);
  EXPECT_EQ(Head.Status(), GetParam().Status);
}

// A blank line after a 1xx status ends nothing, and a status line that follows a blank line starts
// a new head. So 302, blank line, "HTTP/1.1 200 OK" gives status 200 but not ended. Inside an open
// head a line that looks like a status line is an ordinary header, which is why "500 Oops" leaves
// 200 in place. Trailers after the body do not reopen a finished head. Without a status number the
// status stays 0 and the blank line does not count.
INSTANTIATE_TEST_SUITE_P(
    Table, TResponseHeadTest,
    testing::Values(
        THeadCase{"Nothing", {}, false, 0},
        THeadCase{"StatusLineOnly", {"HTTP/1.1 200 OK\r\n"}, false, 200},
        THeadCase{"HeadersWithoutTheBlankLine",
                  {"HTTP/1.1 200 OK\r\n", "Content-Type: image/gif\r\n"},
                  false,
                  200},
        THeadCase{"Whole", {"HTTP/1.1 200 OK\r\n", "Content-Length: 0\r\n", "\r\n"}, true, 200},
        THeadCase{"BareLineFeeds", {"HTTP/1.0 200 OK\n", "X: y\n", "\n"}, true, 200},
        THeadCase{"Http2", {"HTTP/2 404 \r\n", "\r\n"}, true, 404},
        THeadCase{"InterimOnly", {"HTTP/1.1 100 Continue\r\n", "\r\n"}, false, 100},
        THeadCase{
            "InterimThenCut",
            {"HTTP/1.1 103 Early Hints\r\n", "Link: </a.css>\r\n", "\r\n", "HTTP/1.1 200 OK\r\n"},
            false,
            200},
        THeadCase{"InterimThenWhole",
                  {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"},
                  true,
                  200},
        THeadCase{"RedirectThenCut",
                  {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
                   "Content-Le"},
                  false,
                  200},
        THeadCase{"RedirectThenWhole",
                  {"HTTP/1.1 301 Moved\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"},
                  true,
                  200},
        THeadCase{"TrailersAfterAChunkedBody",
                  {"HTTP/1.1 200 OK\r\n", "\r\n", "Checksum: 1\r\n", "\r\n"},
                  true,
                  200},
        THeadCase{"AHeaderThatLooksLikeAStatusLine",
                  {"HTTP/1.1 200 OK\r\n", "HTTP/1.1 500 Oops\r\n", "\r\n"},
                  true,
                  200},
        THeadCase{"NoStatusNumber", {"HTTP/1.1 OK\r\n", "\r\n"}, false, 0}),
    [](const testing::TestParamInfo<THeadCase>& I) { return std::string(I.param.Name); });

}  // namespace
