// The orders of the image list on 20,000 paths (the folder choice's budget counts that many),
// each against the code-point sort beside it: what "自然順" and "撮影日順" cost over "名前順".

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/image_list.h"
#include "core/list_orders.h"

namespace tavrelle {
namespace {

constexpr int PATHS = 20000;

// Camera names and renamed ones in Japanese, in one folder (range 0) or a quarter of them in
// folders below (range 1), shuffled the same each run.
std::vector<std::string> paths(bool tree) {
    std::vector<std::string> list;
    for (int i = 0; i < PATHS; ++i) {
        std::string name;
        switch (i % 4) {
            case 0:
                name = "IMG_" + std::to_string(i) + ".JPG";
                break;
            case 1:
                name = "DSC0" + std::to_string(i) + ".jpg";
                break;
            case 2:
                name = "旅行_" + std::to_string(i) + ".jpg";
                break;
            default:
                name = (tree ? "2024/09/写真 " : "写真 ") + std::to_string(i) + ".tif";
                break;
        }
        list.push_back("/home/user/写真/" + name);
    }
    std::shuffle(list.begin(), list.end(), std::mt19937(7));
    return list;
}

template <class Sort>
void sorting(benchmark::State& state, Sort sort) {
    const std::vector<std::string> given = paths(state.range(0) == 1);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> list = given;
        state.ResumeTiming();
        sort(list);
        benchmark::DoNotOptimize(list.data());
    }
}

void BM_CodePoint(benchmark::State& state) {
    sorting(state, [](std::vector<std::string>& list) { sort_code_point(list); });
}
// The whole paths byte-wise, as the code-point order was before it went folder by folder.
void BM_WholePaths(benchmark::State& state) {
    sorting(state, [](std::vector<std::string>& list) { std::sort(list.begin(), list.end()); });
}
void BM_Natural(benchmark::State& state) {
    sorting(state, [](std::vector<std::string>& list) { sort_natural(list); });
}
// The times as the window hands them over once read (a lookup), so that this is the sort alone.
void BM_TakenTime(benchmark::State& state) {
    sorting(state, [](std::vector<std::string>& list) {
        sort_by_taken_time(list, [](const std::string& path) -> std::optional<TakenTime> {
            return TakenTime{2024, 1, 1, 0, static_cast<int>(path.size() % 60), 0};
        });
    });
}
BENCHMARK(BM_WholePaths)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodePoint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Natural)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakenTime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrelle

BENCHMARK_MAIN();
