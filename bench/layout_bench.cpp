#include <benchmark/benchmark.h>

#include <string>

#include "core/layout_calculator.h"

namespace tavrelle {
namespace {

// A row text of `rows` rows of `per_row` slots each, as a user would type it.
std::string rows_of(int rows, int per_row) {
    std::string text;
    for (int i = 0; i < rows; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(per_row);
    }
    return text;
}

struct Case {
    const char* name;
    std::string row_config;
    const char* height_mode;
};

// Slot counts 7 (the initial settings), 1,000 and 10,000 (the bound), each in the auto mode and
// with manual ratios, which adds the ratio parse.
void layout(benchmark::State& state, const Case& layout_case) {
    LayoutSettings settings{210.0,
                            297.0,
                            {15.0, 15.0, 15.0, 15.0},
                            3.0,
                            layout_case.row_config,
                            layout_case.height_mode,
                            "1, 2"};
    std::size_t slots = 0;
    for (auto _ : state) {
        auto result = calculate_grid_layout(settings);
        slots = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * slots));
    state.counters["s_per_slot"] = benchmark::Counter(
        static_cast<double>(slots),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const int registered = [] {
    const Case cases[] = {
        {"7_slots/auto", "5, 2", "auto"},
        {"7_slots/manual", "5, 2", "manual"},
        {"1000_slots/auto", rows_of(10, 100), "auto"},
        {"1000_slots/manual", rows_of(10, 100), "manual"},
        {"10000_slots/auto", rows_of(10, 1000), "auto"},
        {"10000_slots/manual", rows_of(10, 1000), "manual"},
        {"10000_slots_one_row/uniform", "10000", "uniform"},
    };
    for (const Case& layout_case : cases) {
        benchmark::RegisterBenchmark(layout_case.name, layout, layout_case);
    }
    return 0;
}();

}  // namespace
}  // namespace tavrelle

BENCHMARK_MAIN();
