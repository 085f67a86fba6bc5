#include <gtest/gtest.h>
#include <httplib.h>
#include <lz4.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "BrowserList.h"
#include "CutAnswers.h"
#include "FileTestUtil.h"
#include "OpenWindowSources.h"
#include "TestHttpServer.h"

using namespace testutil;
using TStrings = std::vector<std::string>;

namespace {

// ---- Firefox session files

std::string MozLz4(const std::string& Text, std::optional<uint32_t> Declared = std::nullopt) {
  std::string Block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(Text.size()))), '\0');
  int N = LZ4_compress_default(Text.data(), Block.data(), static_cast<int>(Text.size()),
                               static_cast<int>(Block.size()));
  if (N <= 0) throw std::runtime_error("LZ4_compress_default failed");
  Block.resize(static_cast<size_t>(N));
  uint32_t Size = Declared.value_or(static_cast<uint32_t>(Text.size()));
  std::string R("mozLz40\0", 8);
  for (int I = 0; I < 4; ++I) R += static_cast<char>((Size >> (8 * I)) & 0xFF);
  return R + Block;
}

// A session store text: one element per window, each a list of tabs given as (index, urls).
struct TTab {
  std::optional<int> Index;
  TStrings Urls;
};

std::string Session(const std::vector<std::vector<TTab>>& Windows) {
  nlohmann::json Doc = {{"version", {"sessionrestore", 1}}, {"windows", nlohmann::json::array()}};
  for (const auto& W : Windows) {
    nlohmann::json Tabs = nlohmann::json::array();
    for (const TTab& T : W) {
      nlohmann::json Entries = nlohmann::json::array();
      for (const std::string& U : T.Urls) Entries.push_back({{"url", U}, {"title", "t"}});
      nlohmann::json Tab = {{"entries", Entries}, {"hidden", false}};
      if (T.Index) Tab["index"] = *T.Index;
      Tabs.push_back(Tab);
    }
    Doc["windows"].push_back({{"tabs", Tabs}, {"selected", 1}});
  }
  Doc["_closedWindows"] = {
      {{"tabs", {{{"entries", {{{"url", "http://closed.example/"}}}}, {"index", 1}}}}}};
  return Doc.dump();
}

struct TSessionCase {
  std::string Name;
  std::string Json;
  TStrings Locations;
};

void PrintTo(const TSessionCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class SessionStoreTest : public testing::TestWithParam<TSessionCase> {};

TEST_P(SessionStoreTest, EveryTabsCurrentEntry) {
  EXPECT_EQ(SessionStoreLocations(GetParam().Json), GetParam().Locations);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionStoreTest,
    testing::Values(
        TSessionCase{
            "tabs_of_windows",
            Session({{{1, {"http://a.example/"}}, {2, {"about:home", "https://b.example/"}}},
                     {{1, {"http://c.example/", "http://d.example/"}}}}),
            {"http://a.example/", "https://b.example/", "http://c.example/"}},
        TSessionCase{"index_beyond_entries",
                     Session({{{3, {"http://a/", "http://b/"}}, {1, {"http://c/"}}}}),
                     {"http://c/"}},
        TSessionCase{"index_zero", Session({{{0, {"http://a/"}}}}), {}},
        TSessionCase{"index_negative", Session({{{-1, {"http://a/"}}}}), {}},
        TSessionCase{"index_missing_is_last_entry",
                     Session({{{std::nullopt, {"http://a/", "http://b/"}}}}),
                     {"http://b/"}},
        TSessionCase{"no_entries", Session({{{1, {}}, {1, {"http://a/"}}}}), {"http://a/"}},
        TSessionCase{"index_as_text",
                     R"({"windows":[{"tabs":[{"index":"1","entries":[{"url":"http://a/"}]}]}]})",
                     {}},
        TSessionCase{"index_fraction",
                     R"({"windows":[{"tabs":[{"index":1.5,"entries":[{"url":"http://a/"}]}]}]})",
                     {}},
        TSessionCase{
            "index_huge",
            R"({"windows":[{"tabs":[{"index":18446744073709551615,"entries":[{"url":"http://a/"}]}]}]})",
            {}},
        TSessionCase{"entry_without_url",
                     R"({"windows":[{"tabs":[{"index":1,"entries":[{"title":"x"}]},)"
                     R"({"index":1,"entries":[{"url":7}]},{"index":1,"entries":["http://a/"]},)"
                     R"({"index":1,"entries":[{"url":"http://ok/"}]}]}]})",
                     {"http://ok/"}},
        TSessionCase{
            "odd_shapes",
            R"({"windows":[5,{"tabs":7},{"tabs":[3,{"entries":{}}]},{"tabs":[{"index":1,"entries":[{"url":"http://ok/"}]}]}]})",
            {"http://ok/"}},
        TSessionCase{"empty_location_kept_for_the_filter", Session({{{1, {""}}}}), {""}},
        TSessionCase{"windows_not_a_list", R"({"windows":{}})", {}},
        TSessionCase{"no_windows", R"({"version":1})", {}}, TSessionCase{"top_is_a_list", "[]", {}},
        TSessionCase{"garbage", "{\"windows\":[{\"tabs\":[", {}},
        TSessionCase{"not_json", "\x89PNG\r\n", {}},
        TSessionCase{
            "invalid_utf8",
            "{\"windows\":[{\"tabs\":[{\"index\":1,\"entries\":[{\"url\":\"http://\xFF/\"}]}]}]}",
            {}},
        TSessionCase{"empty", "", {}}));

struct TMozLz4Case {
  std::string Name;
  std::function<std::string(const std::string& Text)> Make;
  bool Readable;
};

void PrintTo(const TMozLz4Case& C, std::ostream* Os) {
  *Os << C.Name;
}

class MozLz4Test : public testing::TestWithParam<TMozLz4Case> {};

TEST_P(MozLz4Test, ReadsOnlyWholeFiles) {
  qeltest::TTempDir Dir;
  const std::string Text = Session({{{1, {"http://a.example/"}}, {1, {"http://b.example/"}}}});
  WriteBytes(Dir / "recovery.jsonlz4", GetParam().Make(Text));
  std::optional<std::string> Read = ReadMozLz4File(Dir / "recovery.jsonlz4");
  if (GetParam().Readable) {
    ASSERT_TRUE(Read.has_value());
    EXPECT_EQ(*Read, Text);
  } else {
    EXPECT_FALSE(Read.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MozLz4Test,
    testing::Values(
        TMozLz4Case{"whole", [](const std::string& T) { return MozLz4(T); }, true},
        // Firefox takes what the block holds when the declared size is larger.
        TMozLz4Case{"declared_larger",
                    [](const std::string& T) { return MozLz4(T, uint32_t(T.size() + 100)); }, true},
        TMozLz4Case{"declared_smaller",
                    [](const std::string& T) { return MozLz4(T, uint32_t(T.size() - 1)); }, false},
        TMozLz4Case{"declared_zero", [](const std::string& T) { return MozLz4(T, 0); }, false},
        TMozLz4Case{"declared_4_gib", [](const std::string& T) { return MozLz4(T, 0xFFFFFFFFu); },
                    false},
        TMozLz4Case{"declared_beyond_ratio",
                    [](const std::string& T) { return MozLz4(T, uint32_t(T.size() * 300)); },
                    false},
        TMozLz4Case{"truncated_block",
                    [](const std::string& T) {
                      std::string F = MozLz4(T);
                      return F.substr(0, F.size() - 5);
                    },
                    false},
        TMozLz4Case{"header_only", [](const std::string& T) { return MozLz4(T).substr(0, 12); },
                    false},
        TMozLz4Case{"short_header", [](const std::string& T) { return MozLz4(T).substr(0, 10); },
                    false},
        TMozLz4Case{"bad_magic",
                    [](const std::string& T) {
                      std::string F = MozLz4(T);
                      F[3] = 'X';
                      return F;
                    },
                    false},
        TMozLz4Case{"magic_without_nul",
                    [](const std::string& T) {
                      std::string F = MozLz4(T);
                      F[7] = ' ';
                      return F;
                    },
                    false},
        TMozLz4Case{"plain_json", [](const std::string& T) { return T; }, false},
        TMozLz4Case{"empty_file", [](const std::string&) { return std::string(); }, false},
        TMozLz4Case{"garbage_block",
                    [](const std::string& T) {
                      std::string F = MozLz4(T);
                      for (size_t I = 12; I < F.size(); ++I)
                        F[I] = static_cast<char>(0xF0 ^ (I * 37));
                      return F;
                    },
                    false}));

TEST(MozLz4, MissingOrNotAFileGivesNothing) {
  qeltest::TTempDir Dir;
  EXPECT_FALSE(ReadMozLz4File(Dir / "none.jsonlz4").has_value());
  std::filesystem::create_directory(Dir / "dir.jsonlz4");
  EXPECT_FALSE(ReadMozLz4File(Dir / "dir.jsonlz4").has_value());
}

class FirefoxTest : public testing::Test {
 protected:
  qeltest::TTempDir Dir;
  std::string Home = Dir / "home";
  std::string Config = Dir / "config";
  std::string Legacy = Home + "/.mozilla/firefox";
  std::string Xdg = Config + "/mozilla/firefox";

  void WriteSession(const std::string& Profile, const std::string& Text) {
    WriteBytes(Profile + "/sessionstore-backups/recovery.jsonlz4", MozLz4(Text));
  }
};

TEST_F(FirefoxTest, EveryProfileOfBothPlaces) {
  const std::string Absolute = Dir / "elsewhere/work.profile";
  WriteBytes(
      Legacy + "/profiles.ini",
      "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
      "[Profile1]\nName=work\nIsRelative=0\nPath=" +
          Absolute +
          "\n\n"
          "[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd.default-release\nDefault=1\n\n"
          "[Install4F96D1932A9F858E]\nDefault=abcd.default-release\nLocked=1\n");
  WriteSession(Legacy + "/abcd.default-release",
               Session({{{1, {"http://legacy.example/"}}, {1, {"about:newtab"}}}}));
  WriteSession(Absolute, Session({{{2, {"http://x/", "https://work.example/"}}}}));
  // The newer place, listing a profile of its own and (through a relative path) the legacy one
  // again.
  WriteBytes(Xdg + "/profiles.ini",
             "[Profile0]\r\nName=new\r\nIsRelative=1\r\nPath=Profiles/new.profile\r\n"
             "[Profile1]\r\nName=again\r\nIsRelative=1\r\nPath=../../../home/.mozilla/"
             "firefox/abcd.default-release\r\n");
  WriteSession(Xdg + "/Profiles/new.profile", Session({{{1, {"http://xdg.example/"}}}}));

  EXPECT_EQ(FirefoxProfileFolders(Legacy), (TStrings{Absolute, Legacy + "/abcd.default-release"}));
  EXPECT_EQ(FirefoxOpenLocations(Home, Config),
            (TStrings{"https://work.example/", "http://legacy.example/", "about:newtab",
                      "http://xdg.example/"}));
}

TEST_F(FirefoxTest, TheEnvironmentNamesThePlaces) {
  WriteBytes(Legacy + "/profiles.ini", "[Profile0]\nIsRelative=1\nPath=p\n");
  WriteSession(Legacy + "/p", Session({{{1, {"http://legacy.example/"}}}}));
  WriteBytes(Xdg + "/profiles.ini", "[Profile0]\nIsRelative=1\nPath=p\n");
  WriteSession(Xdg + "/p", Session({{{1, {"http://xdg.example/"}}}}));
  WriteBytes(Home + "/.config/mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=p\n");
  WriteSession(Home + "/.config/mozilla/firefox/p",
               Session({{{1, {"http://dot-config.example/"}}}}));

  TEnvOverride H("HOME", Home);
  {
    TEnvOverride X("XDG_CONFIG_HOME", Config);
    EXPECT_EQ(FirefoxOpenLocations(), (TStrings{"http://legacy.example/", "http://xdg.example/"}));
  }
  for (std::optional<std::string> Value :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/config")}) {
    TEnvOverride X("XDG_CONFIG_HOME", Value);
    EXPECT_EQ(FirefoxOpenLocations(),
              (TStrings{"http://legacy.example/", "http://dot-config.example/"}));
  }
}

TEST_F(FirefoxTest, BrokenProfilesGiveNothingOfTheirOwn) {
  WriteBytes(Legacy + "/profiles.ini",
             "[Profile0]\nIsRelative=1\nPath=missing\n"
             "[Profile1]\nIsRelative=1\nPath=truncated\n"
             "[Profile2]\nIsRelative=1\nPath=corrupt\n"
             "[Profile3]\nIsRelative=1\nPath=\n"
             "[Profile4]\nIsRelative=1\n"
             "[Profile5]\nIsRelative=1\nPath=no-session\n"
             "[Profile6]\nIsRelative=1\nPath=good\n"
             "\x80\xFF garbage line\n[Profile7\nPath=/nonexistent/\xFF\n");
  std::string Whole = MozLz4(Session({{{1, {"http://lost.example/"}}}}));
  WriteBytes(Legacy + "/truncated/sessionstore-backups/recovery.jsonlz4",
             Whole.substr(0, Whole.size() / 2));
  WriteSession(Legacy + "/corrupt", "{\"windows\":[{\"tabs\":[{");
  std::filesystem::create_directories(Legacy + "/no-session");
  WriteSession(Legacy + "/good", Session({{{1, {"http://good.example/"}}}}));
  EXPECT_EQ(FirefoxOpenLocations(Home, Config), TStrings{"http://good.example/"});
}

TEST_F(FirefoxTest, NoFirefoxGivesNothing) {
  EXPECT_EQ(FirefoxOpenLocations(Home, Config), TStrings{});
  WriteBytes(Legacy + "/profiles.ini", "\xFF\xFE garbage \0\0 [[[=");
  EXPECT_EQ(FirefoxOpenLocations(Home, Config), TStrings{});
  std::filesystem::remove(Legacy + "/profiles.ini");
  std::filesystem::create_directories(Legacy + "/profiles.ini");
  EXPECT_EQ(FirefoxOpenLocations(Home, Config), TStrings{});
}

// ---- Chromium DevTools endpoint, served by a test server

const char* const DevToolsList = R"([
  {"description":"","id":"A","title":"One","type":"page","url":"http://one.example/"},
  {"id":"B","title":"Frame","type":"iframe","url":"http://frame.example/"},
  {"id":"C","type":"service_worker","url":"https://one.example/sw.js"},
  {"id":"D","type":"browser_ui","url":"chrome://omnibox-popup.top-chrome/"},
  {"id":"E","type":"page","url":"https://two.example/a?b=1"},
  {"id":"F","type":"page"},
  {"id":"G","type":"page","url":null},
  {"id":"H","type":"Page","url":"http://case.example/"},
  {"id":"I","type":"page","url":"about:blank"},
  {"id":"J","type":"page","url":""},
  7, "page"
])";

TEST(DevToolsList, PagesOnly) {
  EXPECT_EQ(DevToolsListLocations(DevToolsList),
            (TStrings{"http://one.example/", "https://two.example/a?b=1", "about:blank", ""}));
  for (const char* Bad :
       {"", "{}", "{\"type\":\"page\",\"url\":\"http://a/\"}", "[{\"type\":\"page\",", "null"})
    EXPECT_EQ(DevToolsListLocations(Bad), TStrings{}) << Bad;
}

void ServeList(httplib::Server& S) {
  S.Get("/json/list", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(DevToolsList, "application/json; charset=UTF-8");
  });
}

TEST(DevToolsEndpoint, ReadsTheListFromTheLoopbackPort) {
  std::mutex M;
  std::string Host;
  TTestHttpServer S([&](httplib::Server& Server) {
    Server.Get("/json/list", [&](const httplib::Request& Req, httplib::Response& Res) {
      std::lock_guard Lock(M);
      Host = Req.get_header_value("Host");
      Res.set_content(DevToolsList, "application/json; charset=UTF-8");
    });
  });
  // A proxy set for the user's browsing must not take the loopback request.
  TEnvOverride Proxy("http_proxy", "http://127.0.0.1:1");
  TEnvOverride AllProxy("ALL_PROXY", "http://127.0.0.1:1");
  TEnvOverride NoProxy("no_proxy", std::nullopt);
  EXPECT_EQ(DevToolsOpenLocations(S.Port()),
            (TStrings{"http://one.example/", "https://two.example/a?b=1", "about:blank", ""}));
  {
    std::lock_guard Lock(M);
    EXPECT_EQ(Host, "127.0.0.1:" + std::to_string(S.Port()));
  }
  TEnvOverride Port("QELZARNIK_DEVTOOLS_PORT", std::to_string(S.Port()));
  EXPECT_EQ(DevToolsOpenLocations().size(), 4u);
}

struct TBadAnswerCase {
  std::string Name;
  std::function<void(httplib::Server&)> Setup;
};

void PrintTo(const TBadAnswerCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class DevToolsBadAnswerTest : public testing::TestWithParam<TBadAnswerCase> {};

TEST_P(DevToolsBadAnswerTest, GivesNothing) {
  TTestHttpServer S(GetParam().Setup);
  EXPECT_EQ(DevToolsOpenLocations(S.Port()), TStrings{});
}

void Answer(httplib::Server& S, int Status, std::string Body) {
  S.Get("/json/list", [Status, Body](const httplib::Request&, httplib::Response& Res) {
    Res.status = Status;
    Res.set_content(Body, "application/json");
  });
}

INSTANTIATE_TEST_SUITE_P(
    Table, DevToolsBadAnswerTest,
    testing::Values(
        TBadAnswerCase{"not_found", [](httplib::Server& S) { Answer(S, 404, DevToolsList); }},
        TBadAnswerCase{"server_error", [](httplib::Server& S) { Answer(S, 500, DevToolsList); }},
        TBadAnswerCase{"no_list_there", [](httplib::Server&) {}},
        TBadAnswerCase{"redirect_not_followed",
                       [](httplib::Server& S) {
                         S.Get("/json/list", [](const httplib::Request&, httplib::Response& Res) {
                           Res.set_redirect("/elsewhere");
                         });
                         S.Get("/elsewhere", [](const httplib::Request&, httplib::Response& Res) {
                           Res.set_content(DevToolsList, "application/json");
                         });
                       }},
        TBadAnswerCase{"not_json",
                       [](httplib::Server& S) { Answer(S, 200, "<html>not json</html>"); }},
        TBadAnswerCase{"cut_json",
                       [](httplib::Server& S) { Answer(S, 200, "[{\"type\":\"page\",\"url\":"); }},
        TBadAnswerCase{"beyond_the_size_limit", [](httplib::Server& S) {
                         Answer(S, 200,
                                "[{\"type\":\"page\",\"url\":\"http://huge.example/\"}" +
                                    std::string(33u << 20, ' ') + "]");
                       }}));

// An answer that ends before it is whole gives nothing, and the log names the address; the same
// raw server's whole answer gives the list.
class DevToolsCutAnswerTest : public testing::TestWithParam<qeltest::TCutAnswer> {};

TEST_P(DevToolsCutAnswerTest, GivesNothingAndIsLogged) {
  const auto Cutting = qeltest::CutServer(GetParam());
  qeltest::TLogCatcher Log;
  EXPECT_EQ(DevToolsOpenLocations(Cutting->Port()), TStrings{});
  EXPECT_TRUE(Log.Holds("127.0.0.1:" + std::to_string(Cutting->Port()) + "/json/list"));
}

INSTANTIATE_TEST_SUITE_P(Cuts, DevToolsCutAnswerTest, testing::ValuesIn(qeltest::CutAnswers()),
                         [](const testing::TestParamInfo<qeltest::TCutAnswer>& I) {
                           return std::string(I.param.Name);
                         });

TEST(DevToolsEndpoint, AWholeAnswerOfARawServerGivesTheList) {
  const std::string List = DevToolsList;
  qeltest::TRawServer Whole([&](qeltest::TRawServer&, int Fd) {
    qeltest::TRawServer::SendAll(
        Fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(List.size()) + "\r\n\r\n" + List);
  });
  EXPECT_EQ(DevToolsOpenLocations(Whole.Port()).size(), 4u);
}

TEST(DevToolsEndpoint, AnEndpointThatNeverAnswersTimesOut) {
  std::mutex M;
  std::condition_variable Cv;
  bool Released = false;
  TTestHttpServer S([&](httplib::Server& Server) {
    Server.Get("/json/list", [&](const httplib::Request&, httplib::Response& Res) {
      std::unique_lock Lock(M);
      Cv.wait_for(Lock, std::chrono::seconds(60), [&] { return Released; });
      Res.set_content(DevToolsList, "application/json");
    });
  });
  EXPECT_EQ(DevToolsOpenLocations(S.Port(), 5000, 300), TStrings{});
  {
    std::lock_guard Lock(M);
    Released = true;
  }
  Cv.notify_all();
}

TEST(DevToolsEndpoint, ARefusedConnectionGivesNothingAtOnce) {
  int Port;
  {
    TTestHttpServer S;  // a port that was just free and is closed again
    Port = S.Port();
  }
  // Refused, not timed out: the call returns long before its (large) connect time-out.
  auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(DevToolsOpenLocations(Port, 20000, 30000), TStrings{});
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(10));
  EXPECT_EQ(DevToolsOpenLocations(0), TStrings{});
  EXPECT_EQ(DevToolsOpenLocations(70000), TStrings{});
}

struct TPortCase {
  std::optional<std::string> Env;
  int Port;
};

void PrintTo(const TPortCase& C, std::ostream* Os) {
  *Os << testing::PrintToString(C.Env.value_or("<unset>"));
}

class DevToolsPortTest : public testing::TestWithParam<TPortCase> {};

TEST_P(DevToolsPortTest, FromTheEnvironment) {
  TEnvOverride Env("QELZARNIK_DEVTOOLS_PORT", GetParam().Env);
  EXPECT_EQ(DevToolsPort(), GetParam().Port);
}

INSTANTIATE_TEST_SUITE_P(Table, DevToolsPortTest,
                         testing::Values(TPortCase{std::nullopt, 9222}, TPortCase{"", 9222},
                                         TPortCase{"9333", 9333}, TPortCase{" 9444 ", 9444},
                                         TPortCase{"1", 1}, TPortCase{"65535", 65535},
                                         TPortCase{"0", 9222}, TPortCase{"65536", 9222},
                                         TPortCase{"-1", 9222}, TPortCase{"abc", 9222},
                                         TPortCase{"92x", 9222}));

// ---- both sources, as the list under the address bar shows them

TEST(OpenBrowserLocations, BothSourcesThroughTheListRule) {
  qeltest::TTempDir Dir;
  WriteBytes(Dir / "home/.mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=p\n");
  WriteBytes(
      Dir / "home/.mozilla/firefox/p/sessionstore-backups/recovery.jsonlz4",
      MozLz4(Session(
          {{{1, {"http://zeta.example/"}}, {1, {"about:blank"}}, {1, {"http://one.example/"}}}})));
  TTestHttpServer S(ServeList);
  TEnvOverride Home("HOME", Dir / "home");
  TEnvOverride Config("XDG_CONFIG_HOME", Dir / "config");
  TEnvOverride Port("QELZARNIK_DEVTOOLS_PORT", std::to_string(S.Port()));
  TStrings All = OpenBrowserLocations();
  EXPECT_EQ(All, (TStrings{"http://zeta.example/", "about:blank", "http://one.example/",
                           "http://one.example/", "https://two.example/a?b=1", "about:blank", ""}));
  EXPECT_EQ(BrowserListEntries(All),
            (TStrings{"http://one.example/", "http://one.example/", "http://zeta.example/",
                      "https://two.example/a?b=1"}));
}

TEST(OpenBrowserLocations, NoSourceGivesAnEmptyList) {
  qeltest::TTempDir Dir;
  int Port;
  {
    TTestHttpServer S;
    Port = S.Port();
  }
  TEnvOverride Home("HOME", Dir.Path());
  TEnvOverride Config("XDG_CONFIG_HOME", std::nullopt);
  TEnvOverride P("QELZARNIK_DEVTOOLS_PORT", std::to_string(Port));
  EXPECT_EQ(OpenBrowserLocations(), TStrings{});
}

}  // namespace

namespace {

// ---- hostile sizes and shapes

// Nesting far beyond any real document, in both readers and in a session file: nothing, at once.
TEST(HostileJson, NestingBeyondTheDepthLimitGivesNothing) {
  const std::string Deep(64u << 20, '[');
  EXPECT_EQ(SessionStoreLocations(Deep), TStrings{});
  EXPECT_EQ(DevToolsListLocations(Deep), TStrings{});
  const std::string Nested = "{\"windows\":[{\"tabs\":[{\"entries\":[{\"url\":\"http://deep/\"," +
                             std::string(600, '[') + std::string(600, ']') + "}]}]}]}";
  EXPECT_EQ(SessionStoreLocations(Nested), TStrings{});
  // Within the limit a document reads as before.
  const std::string Shallow =
      "{\"windows\":[{\"tabs\":[{\"entries\":[{\"url\":\"http://deep/\",\"x\":" +
      std::string(400, '[') + std::string(400, ']') + "}]}]}]}";
  EXPECT_EQ(SessionStoreLocations(Shallow), TStrings{"http://deep/"});
}

// A key given twice counts with its last value, as in a parsed document.
TEST(HostileJson, ARepeatedKeyCountsWithItsLastValue) {
  EXPECT_EQ(SessionStoreLocations("{\"windows\":[{\"tabs\":[{\"entries\":[{\"url\":\"http://a/\"},"
                                  "{\"url\":\"http://b/\",\"url\":\"http://c/\"}],\"index\":1,"
                                  "\"index\":2}]}],\"windows\":7}"),
            TStrings{});
  EXPECT_EQ(SessionStoreLocations("{\"windows\":3,\"windows\":[{\"tabs\":[{\"entries\":[{\"url\":"
                                  "\"http://a/\"},{\"url\":\"http://b/\",\"url\":\"http://c/\"}],"
                                  "\"index\":1,\"index\":2}]}]}"),
            TStrings{"http://c/"});
  EXPECT_EQ(DevToolsListLocations("[{\"type\":\"page\",\"url\":\"http://a/\",\"type\":\"worker\"},"
                                  "{\"url\":1,\"type\":\"page\",\"url\":\"http://b/\"}]"),
            TStrings{"http://b/"});
}

// 300,000 tabs read in one go; the list takes the first thousand of them.
TEST(HostileJson, AHugeSessionReadsWholeAndListsAThousand) {
  std::string Json = "{\"windows\":[{\"tabs\":[";
  for (int I = 0; I < 300000; ++I)
    Json += std::string(I ? "," : "") + "{\"entries\":[{\"url\":\"http://h/" + std::to_string(I) +
            "\"}]}";
  Json += "]}]}";
  const TStrings All = SessionStoreLocations(Json);
  ASSERT_EQ(All.size(), 300000u);
  EXPECT_EQ(All[299999], "http://h/299999");
  EXPECT_EQ(BrowserListEntries(All).size(), 1000u);
}

// A session file is read again only when the file at its path is another one or has another
// size or modification time: a rewrite that keeps all three still gives the last reading.
TEST_F(FirefoxTest, ASessionFileIsReadAgainOnlyWhenItChanged) {
  WriteBytes(Legacy + "/profiles.ini", "[Profile0]\nPath=p\n");
  const std::string File = Legacy + "/p/sessionstore-backups/recovery.jsonlz4";
  const std::string A = Session({{{1, {"http://a.example/1"}}}});
  const std::string B = Session({{{1, {"http://b.example/1"}}}});
  const std::string Longer = Session({{{1, {"http://b.example/22"}}}});
  ASSERT_EQ(MozLz4(A).size(), MozLz4(B).size());
  auto Mtime = [&] { return std::filesystem::last_write_time(File); };
  struct TCase {
    const char* Name;
    std::function<void()> Change;
    TStrings Listed;
  };
  const std::vector<TCase> Cases = {
      {"rewritten in place, same size and time",
       [&] {
         const auto T = Mtime();
         WriteBytes(File, MozLz4(B));
         std::filesystem::last_write_time(File, T);
       },
       {"http://a.example/1"}},
      {"another modification time",
       [&] { std::filesystem::last_write_time(File, Mtime() + std::chrono::seconds(1)); },
       {"http://b.example/1"}},
      {"another file renamed over it, same size and time",
       [&] {
         const auto T = Mtime();
         WriteBytes(File + ".new", MozLz4(A));
         std::filesystem::last_write_time(File + ".new", T);
         std::filesystem::rename(File + ".new", File);
       },
       {"http://a.example/1"}},
      {"another size",
       [&] {
         const auto T = Mtime();
         WriteBytes(File, MozLz4(Longer));
         std::filesystem::last_write_time(File, T);
       },
       {"http://b.example/22"}},
      {"removed", [&] { std::filesystem::remove(File); }, {}},
  };
  WriteBytes(File, MozLz4(A));
  ASSERT_EQ(FirefoxOpenLocations(Home, Config), TStrings{"http://a.example/1"});
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Change();
    EXPECT_EQ(FirefoxOpenLocations(Home, Config), C.Listed);
    EXPECT_EQ(FirefoxOpenLocations(Home, Config), C.Listed);
  }
}

}  // namespace
