// The host's unit codes stand once: the built-in document and the test fake, in one file, take each
// code they both know to the same lengths.

#include <gtest/gtest.h>

#include <cstdint>

#include "automation/builtin/builtin_document.h"
#include "core/constants.h"
#include "fake_host.h"

namespace tavrelle::host {
namespace {

static_assert(UNIT_INCHES == ID_MILLIMETERS, "the tool's ID_MILLIMETERS is the host's inches");
static_assert(ORIGIN_PAGE == ID_PAGE_ORIGIN);

TEST(UnitCodes, BuiltinDocumentAndFakeReadTheSamePageUnderEachCode) {
    const struct {
        const char* name;
        std::int64_t code;
    } codes[] = {
        {"inches", UNIT_INCHES}, {"millimetres", UNIT_MILLIMETERS}, {"points", UNIT_POINTS}};
    for (const auto& c : codes) {
        SCOPED_TRACE(c.name);
        const auto builtin = BuiltinDocument::create(210, 297, nullptr);
        builtin->view_preferences()->set_horizontal_measurement_units(Value{c.code});
        builtin->view_preferences()->set_vertical_measurement_units(Value{c.code});

        FakeHostSetup setup;
        setup.horizontal_units = c.code;
        setup.vertical_units = c.code;
        FakeHost fake(setup);

        const Bounds expected = fake.page(1)->bounds();
        const Bounds actual = builtin->page(1)->bounds();
        for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(actual[i], expected[i]) << i;
    }
}

}  // namespace
}  // namespace tavrelle::host
