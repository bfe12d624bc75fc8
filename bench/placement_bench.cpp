// Our own cost per placed image: the connector against hosts that answer at once, so that what is
// measured is the connector's work (bounds arithmetic, the script text, the object traffic), not
// the host's.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/indesign_connector.h"
#include "fake_host.h"

namespace tavrelle {
namespace {

constexpr int IMAGE_COUNT = 1000;

// A host that does nothing and hands out the same objects every time.
struct NullRectangle : host::Rectangle {
    void set_geometric_bounds(const host::Bounds& bounds) override {
        benchmark::DoNotOptimize(bounds);
    }
    void place(const std::string& path) override { benchmark::DoNotOptimize(path.data()); }
};

struct NullTextFrame : host::TextFrame {
    void set_geometric_bounds(const host::Bounds& bounds) override {
        benchmark::DoNotOptimize(bounds);
    }
    void set_contents(const std::string& text) override { benchmark::DoNotOptimize(text.data()); }
};

struct NullPage : host::Page {
    host::Bounds bounds() override { return {0, 0, 11.69, 8.27}; }
    std::shared_ptr<host::Rectangle> add_rectangle() override { return rectangle; }
    std::shared_ptr<host::TextFrame> add_text_frame() override { return text_frame; }
    std::shared_ptr<host::Rectangle> rectangle = std::make_shared<NullRectangle>();
    std::shared_ptr<host::TextFrame> text_frame = std::make_shared<NullTextFrame>();
};

struct NullViewPreferences : host::ViewPreferences {
    host::Value horizontal_measurement_units() override { return host::Value{std::int64_t{1}}; }
    void set_horizontal_measurement_units(const host::Value&) override {}
    host::Value vertical_measurement_units() override { return host::Value{std::int64_t{1}}; }
    void set_vertical_measurement_units(const host::Value&) override {}
    host::Value ruler_origin() override { return host::Value{std::int64_t{2}}; }
    void set_ruler_origin(const host::Value&) override {}
};

struct NullDocument : host::Document {
    std::shared_ptr<host::ViewPreferences> view_preferences() override { return preferences; }
    std::shared_ptr<host::Page> page(int) override { return page_; }
    std::shared_ptr<host::Page> add_page() override { return page_; }
    std::shared_ptr<host::ViewPreferences> preferences = std::make_shared<NullViewPreferences>();
    std::shared_ptr<host::Page> page_ = std::make_shared<NullPage>();
};

struct NullWindow : host::Window {
    explicit NullWindow(std::shared_ptr<host::Page> page) : shown(std::move(page)) {}
    std::shared_ptr<host::Page> active_page() override { return shown; }
    void set_active_page(const std::shared_ptr<host::Page>& page) override { shown = page; }
    std::shared_ptr<host::Page> shown;
};

struct NullApplication : host::Application {
    int document_count() override { return 1; }
    std::shared_ptr<host::Document> active_document() override { return document; }
    std::shared_ptr<host::Window> active_window() override { return window; }
    void do_script(const std::string& script, std::int64_t,
                   const std::vector<std::shared_ptr<host::Object>>& arguments) override {
        benchmark::DoNotOptimize(script.data());
        benchmark::DoNotOptimize(arguments.data());
    }
    std::shared_ptr<NullDocument> document = std::make_shared<NullDocument>();
    std::shared_ptr<host::Window> window = std::make_shared<NullWindow>(document->page_);
};

std::vector<std::string> image_paths() {
    std::vector<std::string> paths;
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        paths.push_back("C:\\Users\\designer\\Pictures\\shoot\\IMG_" + std::to_string(10000 + i) +
                        ".jpg");
    }
    return paths;
}

std::vector<RectDefinition> slots(int count) {
    std::vector<RectDefinition> result;
    for (int i = 0; i < count; ++i) result.push_back({15.0 + i % 10, 15.0 + i / 10, 20, 20, 0, i});
    return result;
}

void per_image_counter(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * IMAGE_COUNT);
    state.counters["per_image"] = benchmark::Counter(
        IMAGE_COUNT, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The connector alone: the host does no work at all.
void BM_PlaceImages_NullHost(benchmark::State& state) {
    const auto paths = image_paths();
    const auto page_slots = slots(static_cast<int>(state.range(0)));
    NullApplication app;
    for (auto _ : state) place_images_on_grid(&app, paths, page_slots, "fill");
    per_image_counter(state);
}
BENCHMARK(BM_PlaceImages_NullHost)->Arg(1)->Arg(10)->Arg(100);

// The same run with a progress callback that lets it go on: the difference to the run above is
// what the callback costs per image.
void BM_PlaceImages_NullHost_Progress(benchmark::State& state) {
    const auto paths = image_paths();
    const auto page_slots = slots(static_cast<int>(state.range(0)));
    NullApplication app;
    std::size_t last = 0;
    PlacementOptions options;
    options.progress = [&last](std::size_t placed, std::size_t) {
        last = placed;
        return true;
    };
    for (auto _ : state) {
        place_images_on_grid(&app, paths, page_slots, "fill", nullptr, options);
        benchmark::DoNotOptimize(last);
    }
    per_image_counter(state);
}
BENCHMARK(BM_PlaceImages_NullHost_Progress)->Arg(1)->Arg(10)->Arg(100);
// The same with a caption under every picture: a text frame, its text and its script per image.
void BM_PlaceImages_NullHost_Captions(benchmark::State& state) {
    const auto paths = image_paths();
    const auto page_slots = slots(static_cast<int>(state.range(0)));
    PlacementOptions options;
    options.caption = {CaptionMode::base_name_only, 2.0, 8.0};
    NullApplication app;
    for (auto _ : state) place_images_on_grid(&app, paths, page_slots, "fill", nullptr, options);
    per_image_counter(state);
}
BENCHMARK(BM_PlaceImages_NullHost_Captions)->Arg(10)->Arg(100);

// The fake host with recording off: the connector plus the fake's own bookkeeping of frames and
// pages, so an upper bound of our cost.
void BM_PlaceImages_FakeHost(benchmark::State& state) {
    const auto paths = image_paths();
    const auto page_slots = slots(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<host::FakeHost>();
        host->set_recording(false);
        state.ResumeTiming();
        place_images_on_grid(host.get(), paths, page_slots, "fill");
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
    per_image_counter(state);
}
BENCHMARK(BM_PlaceImages_FakeHost)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
}  // namespace tavrelle

BENCHMARK_MAIN();
