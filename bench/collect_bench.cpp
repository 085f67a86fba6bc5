// The picture collector over an 8 MiB page (its eleven searches and their filing) against a
// baseline of eleven plain counts of the extensions over the same text, lowered beforehand.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "Collectors.h"
#include "TextUtil.h"
#include "WebPageDoc.h"

namespace {

const char* const kForms[11] = {".gif",  ".PNG", ".jpg", ".JPEG", ".ico", ".bmp",
                                ".Tiff", ".psd", ".svg", ".emf",  ".wmf"};

// A news page: text, page links, pictures of all eleven kinds (some named twice, some in
// capitals), inline style addresses and a little script.
const std::string& Page() {
  static const std::string Html = [] {
    std::string H;
    const size_t Target = 8u << 20;
    H.reserve(Target + 1024);
    H += "<html><head><title>bench</title><link rel=\"stylesheet\" href=\"/css/site.css\">"
         "</head><body>\n";
    for (int I = 0; H.size() < Target; ++I) {
      const std::string N = std::to_string(I);
      const int J = I % 4 == 3 ? I - 3 : I;  // every fourth picture repeats an earlier one
      H += "<div class=\"item\" id=\"i" + N + "\"><a href=\"/news/2024/" + N + ".html\">";
      H += "<img src=\"../Pics/Photo" + std::to_string(J) + kForms[J % 11] + "\" alt=\"photo " + N +
           "\"></a>";
      H += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit. Sed do eiusmod tempor "
           "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
           "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.</p>";
      if (I % 5 == 0)
        H += "<span style=\"background:url(/img/bg" + N + ".gif) no-repeat\">more...</span>";
      H += "<script>track('v." + N + "', {t: 1.5});</script></div>\n";
    }
    H += "</body></html>\n";
    return H;
  }();
  return Html;
}

void BM_BaselineElevenFinds(benchmark::State& State) {
  const std::string Lower = LowerAscii(Page());
  const std::string_view L = Lower;
  size_t Matches = 0;
  for (auto _ : State) {
    Matches = 0;
    for (const char* Ext : kHtmlPictureExtensions) {
      const std::string_view E = Ext;
      for (size_t P = L.find(E); P != std::string_view::npos; P = L.find(E, P + 1)) ++Matches;
    }
    benchmark::DoNotOptimize(Matches);
  }
  State.counters["matches"] = static_cast<double>(Matches);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Lower.size()));
}
BENCHMARK(BM_BaselineElevenFinds)->Unit(benchmark::kMillisecond);

void BM_CollectPicturesFromHtml(benchmark::State& State) {
  const std::string& Html = Page();
  CreateResourceLists();
  int Steps = 0;
  const TStepProc StepIt = [&Steps] { ++Steps; };
  for (auto _ : State) {
    State.PauseTiming();
    WebPageDoc.PictureList->Clear();
    WebPageDoc.PictureAltList->Clear();
    State.ResumeTiming();
    CollectPicturesFromHtml(Html, "http://host/dir/index.html", StepIt);
    benchmark::DoNotOptimize(WebPageDoc.PictureList->Count());
  }
  State.counters["filed"] = WebPageDoc.PictureList->Count();
  State.counters["steps"] = static_cast<double>(Steps) / static_cast<double>(State.iterations());
  FreeResourceLists();
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Html.size()));
}
BENCHMARK(BM_CollectPicturesFromHtml)->Unit(benchmark::kMillisecond);

}  // namespace
