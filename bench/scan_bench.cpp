// Scanning and filing speed. The scan of an 8 MiB page is compared with a baseline that only
// lowers the text and counts the occurrences of the extension.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "PageScanners.h"
#include "TextUtil.h"
#include "WebPageDoc.h"

namespace {

// Built on the first call and shared by both scan benchmarks, which fetch it before their loops,
// so the building is never timed.
const std::string& Page() {
  static const std::string Html = [] {
    std::string H;
    const size_t Target = 8u << 20;
    // The loop ends with the first item that reaches 8,388,608 bytes; the spare 512 hold that
    // item's overshoot and the closing tags without a reallocation.
    H.reserve(Target + 512);
    H += "<html><head><title>bench</title></head><body>\n";
    for (int I = 0; H.size() < Target; ++I) {
      H += "<div class=\"item\"><a href=\"/news/" + std::to_string(I) + ".html\">";
      H += "<img src=\"../Pics/Photo" + std::to_string(I) + ".GIF\" alt=\"photo\"></a>";
      H += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
           "incididunt ut labore et dolore magna aliqua.</p></div>\n";
    }
    H += "</body></html>\n";
    return H;
  }();
  return Html;
}

void BM_BaselineCountGif(benchmark::State& State) {
  const std::string& Html = Page();
  for (auto _ : State) {
    // Lowered anew in each iteration so that its cost counts; without it the page's ".GIF" names
    // would not match ".gif".
    const std::string Lower = LowerAscii(Html);
    const std::string_view L = Lower;
    size_t N = 0;
    for (size_t P = L.find(".gif"); P != std::string_view::npos; P = L.find(".gif", P + 1)) ++N;
    benchmark::DoNotOptimize(N);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Html.size()));
}
BENCHMARK(BM_BaselineCountGif)->Unit(benchmark::kMillisecond);

void BM_FindUrlsInHtmlGif(benchmark::State& State) {
  const std::string& Html = Page();
  for (auto _ : State) {
    TStringList Found = FindUrlsInHtml(".gif", Html, "http://host/dir/index.html");
    benchmark::DoNotOptimize(Found.Count());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Html.size()));
}
BENCHMARK(BM_FindUrlsInHtmlGif)->Unit(benchmark::kMillisecond);

// Files N distinct addresses the way the collectors do, into an emptied list.
void BM_FileDistinctAddresses(benchmark::State& State) {
  const int N = static_cast<int>(State.range(0));
  std::vector<std::string> Urls;
  Urls.reserve(static_cast<size_t>(N));
  for (int I = 0; I < N; ++I)
    Urls.push_back("http://host/pictures/" + std::to_string(I) + "/Photo.GIF");
  // The lists must exist before the first Clear below, and are freed only after the last
  // iteration.
  CreateResourceLists();
  for (auto _ : State) {
    WebPageDoc.PictureList->Clear();
    // The addresses differ by their number, so no lookup finds a duplicate and the list grows to
    // N, each check running against all those filed before it.
    for (const auto& Url : Urls)
      if (!IsInResourceList(rkPicture, Url)) WebPageDoc.PictureList->Add(Url);
    benchmark::DoNotOptimize(WebPageDoc.PictureList->Count());
  }
  FreeResourceLists();
  State.SetItemsProcessed(State.iterations() * N);
}
// Ten times the addresses: a lookup that walks the list would take about 100 times as long, one of
// constant cost about 10 times.
BENCHMARK(BM_FileDistinctAddresses)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
