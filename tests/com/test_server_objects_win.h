#pragma once

// The object model of the COM test server: dispatch objects whose members drive a FakeHost, so
// that every call is counted, recorded and made to fail exactly as the fake does it. The fake
// owns every page, document and view preference for its life; rectangles and text frames live in
// their objects.

#include <array>
#include <map>
#include <string>

#include "dispatch_object_win.h"
#include "fake_host.h"

namespace tavrelle::test_server {

// One document world of the server.
struct World {
    World(host::FakeHostSetup setup, std::array<Variant, 3> view_settings)
        : host(std::move(setup)), view(std::move(view_settings)) {}

    host::FakeHost host;
    std::array<Variant, 3> view;                            // horizontal, vertical, ruler origin
    std::map<const host::Object*, int> rectangle_numbers;   // Rectangle[<k>] of each rectangle
    std::map<int, std::wstring> placed_paths;               // Place's argument, as it arrived
    std::map<const host::Object*, int> text_frame_numbers;  // TextFrame[<t>] of each text frame
    std::map<int, std::wstring> text_contents;              // Contents as it arrived
};

// The value a setting's VARIANT stands for in the fake; BadArgument for a type no setting has.
host::Value setting_value(const VARIANT& value);

// The application object of world.
ComPtr<IDispatch> make_application(World& world);

}  // namespace tavrelle::test_server
