// The embedded template "PAGE1" byte for byte, and the text-resource loader on the program's
// bundle and on a test bundle of line-break and name cases.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ReportPages.h"
#include "TextResource.h"
extern "C" {
#include "qel_resources.h"
#include "qel_test_resources.h"
}

namespace {

const std::vector<std::string> Page1Lines = {
    "<html> <style>",
    "table",
    "{",
    "text-align: center;",
    "font-family: Verdana;",
    "font-weight: normal;",
    "font-size: 11px;",
    "color: #404040;",
    "background-color: #FFFFFF;",
    "border: 1px #6699CC solid;",
    "border-collapse: collapse;",
    "border-spacing: 0px;",
    "margin-left: 0px;",
    "margin-right: 5px;",
    "padding-left: 0px;",
    "margin-top: 5px;",
    "}",
    "td",
    "{",
    "border-bottom: 1px solid #6699CC;",
    "border-top: 0px;",
    "border-left: 1px solid #6699CC;",
    "border-right: 0px;",
    "text-align: left;",
    "text-indent: 10px;",
    "font-family: Verdana, sans-serif, Arial;",
    "font-weight: normal;",
    "font-size: 11px;",
    "color: #404040;",
    "width: 200px;",
    "background-color: #FFFFFF;",
    "}",
    "img",
    "{",
    "max-width:200px;",
    "max-height:180px;",
    "/*由于IE6.0以及以前版本的IE不支持上边两个属性,所以加上以下两条语句."
    "这里要说明的是expression只有IE支持*/",
    "width: expression(this.width > 200 && this.width / 200 >= this.height / 180 ? 200 : true);",
    "height: expression(this.height > 180 && this.width / 200 < this.height / 180 ? 180 : true);",
    "}",
    "td.yemei",
    "{",
    "border-bottom: 1px solid #6699CC;",
    "border-left: 1px solid #6699CC;",
    "background-color:#E0F0FF;",
    "text-align: left;",
    "font-family: Verdana;",
    "font-weight: bold;",
    "font-size: 11px;",
    "color: #404040;",
    "margin-top: 5px;",
    "}",
    "</style>",
    "<body><table>",
};

// A test name: the case's number and the letters and digits of its text.
std::string TestName(size_t Index, const std::string& Text) {
  std::string Name = "n" + std::to_string(Index) + "_";
  for (char C : Text)
    if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9')) Name += C;
  return Name;
}

std::vector<std::string> Lines(const TStringList& L) {
  return {L.begin(), L.end()};
}

std::string Bytes(GBytes* B) {
  gsize Size = 0;
  const char* Data = static_cast<const char*>(g_bytes_get_data(B, &Size));
  std::string S(Data, Size);
  g_bytes_unref(B);
  return S;
}

TEST(Page1Template, IsStoredWithCrLfBreaksAndNoneAfterTheLastLine) {
  GBytes* B =
      g_resource_lookup_data(qel_resources_get_resource(), "/org/example/QELZarnik/txt/PAGE1",
                             G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  ASSERT_NE(B, nullptr);
  const std::string Text = Bytes(B);
  ASSERT_FALSE(Text.empty());
  EXPECT_TRUE(g_utf8_validate(Text.data(), static_cast<gssize>(Text.size()), nullptr));
  EXPECT_NE(Text.back(), '\n');
  EXPECT_NE(Text.back(), '\r');
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\r') {
      EXPECT_TRUE(I + 1 < Text.size() && Text[I + 1] == '\n') << I;
    }
    if (Text[I] == '\n') {
      EXPECT_TRUE(I > 0 && Text[I - 1] == '\r') << I;
    }
  }
  std::string Joined;
  for (size_t I = 0; I < Page1Lines.size(); ++I) Joined += (I ? "\r\n" : "") + Page1Lines[I];
  EXPECT_EQ(Text, Joined);
}

TEST(Page1Template, IsAlsoRegisteredForTheWholeProgram) {
  GBytes* B = g_resources_lookup_data("/org/example/QELZarnik/txt/PAGE1",
                                      G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(Bytes(B).substr(0, 16), "<html> <style>\r\n");
}

TEST(Page1Template, HoldsTheCommentLineInThePictureRule) {
  const auto L = Lines(LoadTextResource("page1"));
  auto Img = std::find(L.begin(), L.end(), "img");
  ASSERT_NE(Img, L.end());
  ASSERT_GE(L.end() - Img, 5);
  EXPECT_EQ(Img[1], "{");
  EXPECT_EQ(Img[2], "max-width:200px;");
  EXPECT_EQ(Img[3], "max-height:180px;");
  EXPECT_EQ(Img[4],
            "/*由于IE6.0以及以前版本的IE不支持上边两个属性,所以加上以下两条语句."
            "这里要说明的是expression只有IE支持*/");
}

class LoadPage1Test : public testing::TestWithParam<const char*> {};

TEST_P(LoadPage1Test, MatchesWithoutRegardToCase) {
  EXPECT_EQ(Lines(LoadTextResource(GetParam())), Page1Lines);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadPage1Test, testing::Values("page1", "PAGE1", "Page1", "pAgE1"),
                         [](const auto& I) { return TestName(I.index, I.param); });

class MissingResourceTest : public testing::TestWithParam<const char*> {};

TEST_P(MissingResourceTest, GivesAnEmptyList) {
  EXPECT_EQ(LoadTextResource(GetParam()).Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, MissingResourceTest,
                         testing::Values("page2", "", "page", "page1 ", " page1", "PAGE1.txt",
                                         "txt/PAGE1", "/org/example/QELZarnik/txt/PAGE1",
                                         "../txt/PAGE1", "page1\r\n"),
                         [](const auto& I) { return TestName(I.index, I.param); });

TEST(LoadTextResource, AReportFromThePackagedTemplateBeginsWithIt) {
  TStringList Pictures, Alts;
  Pictures.Add("http://h/a.gif");
  Alts.Add("a");
  const std::string Page =
      BuildPicturePageText(LoadTextResource(ReportTemplateName), &Pictures, &Alts);
  std::string Template;
  for (const auto& L : Page1Lines) Template += L + "\r\n";
  ASSERT_EQ(Page.compare(0, Template.size(), Template), 0);
  EXPECT_EQ(Page.find("<body><table>\r\n<tr><td class=\"yemei\" colspan=\"4\">"),
            Template.size() - 15);
}

// ---- The loader on the test bundle.

const std::string TestFolder = "/org/example/QELZarnik/test/txt";

struct TLoadCase {
  const char* Name;
  std::vector<std::string> Lines;
};

class LoadFromBundleTest : public testing::TestWithParam<TLoadCase> {};

TEST_P(LoadFromBundleTest, SplitsAtCrLfOrEitherAlone) {
  EXPECT_EQ(
      Lines(LoadTextResourceFrom(qel_test_resources_get_resource(), TestFolder, GetParam().Name)),
      GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadFromBundleTest,
    testing::Values(TLoadCase{"CrLf", {"one", "two", "three"}},
                    TLoadCase{"crlf", {"one", "two", "three"}},
                    TLoadCase{"LoneLf", {"one", "two", "", "four"}},
                    TLoadCase{"LONECR", {"one", "two"}},
                    TLoadCase{"mixed", {"a", "b", "c", "d", "", "e"}}, TLoadCase{"Empty", {}},
                    TLoadCase{"[x]", {"square"}},
                    // Only A to Z match without regard to case: "{" is not "[" lowered.
                    TLoadCase{"{x}", {}}, TLoadCase{"Ärger", {"Ärger"}}, TLoadCase{"ärger", {}},
                    TLoadCase{"twin", {"lower"}}, TLoadCase{"TWIN", {"upper"}},
                    // Only the folder's own files: no path reaches into a subfolder.
                    TLoadCase{"Sub/Inner", {}}, TLoadCase{"Sub", {}}, TLoadCase{"Sub/", {}}),
    [](const testing::TestParamInfo<TLoadCase>& I) { return TestName(I.index, I.param.Name); });

TEST(LoadTextResourceFrom, NoBundleOrNoFolderGivesAnEmptyList) {
  EXPECT_EQ(LoadTextResourceFrom(nullptr, TestFolder, "CrLf").Count(), 0);
  EXPECT_EQ(
      LoadTextResourceFrom(qel_test_resources_get_resource(), "/no/such/folder", "CrLf").Count(),
      0);
  EXPECT_EQ(
      Lines(LoadTextResourceFrom(qel_test_resources_get_resource(), TestFolder + "/", "CrLf")),
      (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(
      Lines(LoadTextResourceFrom(qel_test_resources_get_resource(), TestFolder + "/Sub", "inner")),
      std::vector<std::string>{"inner"});
}

}  // namespace
