// Report page building: the picture report of N entries. Building grows with the list, so
// 20,000 entries are meant to take at most 15 times as long as 2,000.
#include <benchmark/benchmark.h>

#include <string>

#include "ReportPages.h"

namespace {

TStringList Template() {
  TStringList T;
  for (const char* L :
       {"<html> <style>", "table", "{", "text-align: center;", "}", "</style>", "<body><table>"})
    T.Add(L);
  return T;
}

void BM_BuildPicturePage(benchmark::State& State) {
  const int N = static_cast<int>(State.range(0));
  TStringList Pictures, Alts;
  for (int I = 0; I < N; ++I) {
    Pictures.Add("http://host/pictures/" + std::to_string(I) +
                 "/Photo.GIF?size=large&id=" + std::to_string(I));
    Alts.Add("photo " + std::to_string(I));
  }
  const TStringList T = Template();
  size_t Bytes = 0;
  for (auto _ : State) {
    const std::string Page = BuildPicturePageText(T, &Pictures, &Alts);
    Bytes = Page.size();
    benchmark::DoNotOptimize(Page.data());
  }
  State.counters["page_bytes"] = static_cast<double>(Bytes);
  State.SetItemsProcessed(State.iterations() * N);
}
BENCHMARK(BM_BuildPicturePage)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
