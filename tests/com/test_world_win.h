#pragma once

// The document world that a COM test hands the test server (and the same world to a FakeHost of
// its own, when it compares the two).

#include <windows.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "automation/com/com_host_win.h"
#include "fake_host.h"
#include "test_server_win.h"

namespace tavrelle::test_world {

// One document world for the fake and the server, with the VARIANT type of each view setting.
struct World {
    host::FakeHostSetup setup;
    std::array<VARTYPE, 3> setting_types = {VT_I4, VT_I4, VT_I4};
};

inline host::Variant typed(const host::Value& value, VARTYPE type) {
    const host::Variant plain = host::variant_from_value(value);
    host::Variant result;
    const HRESULT converted =
        VariantChangeType(result.put(), const_cast<VARIANT*>(&plain.get()), 0, type);
    if (FAILED(converted)) throw host::HostError("test world: a setting of an impossible type");
    return result;
}

inline std::array<host::Variant, 3> view_variants(const World& world) {
    return {typed(world.setup.horizontal_units, world.setting_types[0]),
            typed(world.setup.vertical_units, world.setting_types[1]),
            typed(world.setup.ruler_origin, world.setting_types[2])};
}

// Starts a new world in the server; objects handed out before keep the old one.
inline void start_server(const World& world) {
    TestServerSetup setup{};
    setup.document_count = world.setup.document_count;
    setup.window = world.setup.window ? 1 : 0;
    setup.active_page_answer = static_cast<int>(world.setup.active_page_answer);
    setup.shown_page = world.setup.shown_page;
    setup.page_count = static_cast<int>(world.setup.pages_mm.size());
    for (std::size_t i = 0; i < world.setup.pages_mm.size(); ++i) {
        for (std::size_t k = 0; k < 4; ++k) setup.pages_mm[i][k] = world.setup.pages_mm[i][k];
    }
    const std::array<host::Variant, 3> view = view_variants(world);
    setup.horizontal_units = view[0].get();  // borrowed; the server copies them
    setup.vertical_units = view[1].get();
    setup.ruler_origin = view[2].get();
    if (const auto* unit = std::get_if<std::int64_t>(&world.setup.text_size_units)) {
        setup.text_size_units = static_cast<LONG>(*unit);
    }
    setup.script_arguments = static_cast<int>(world.setup.script_arguments);
    tavrelle_server_setup(&setup);
}

// The server's trace of member calls, one line each, to compare with a fake's.
inline std::vector<std::string> server_trace() {
    const int length = tavrelle_server_trace(nullptr, 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    tavrelle_server_trace(text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

}  // namespace tavrelle::test_world
