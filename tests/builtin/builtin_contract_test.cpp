// The host contract (tests/support/host_contract.h) for the built-in document, the host of the
// program where there is no COM.

#include <gtest/gtest.h>

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/builtin_text_frame.h"
#include "host_contract.h"

namespace tavrelle::host {
namespace {

class BuiltinBackend {
  public:
    // Not owning: the application lives as long as the test.
    std::shared_ptr<Application> application() {
        return std::shared_ptr<Application>(std::shared_ptr<void>(), &application_);
    }

    std::vector<Bounds> frames_mm() {
        std::vector<Bounds> frames;
        for (const auto& page : application_.document()->pages()) {
            for (const auto& frame : page->frames()) {
                const RectMm& mm = frame->bounds_mm();
                frames.push_back({mm.top, mm.left, mm.bottom, mm.right});
            }
        }
        return frames;
    }

    std::vector<ContractTextFrame> text_frames() {
        std::vector<ContractTextFrame> frames;
        for (const auto& page : application_.document()->pages()) {
            for (const auto& frame : page->text_frames()) {
                const RectMm& mm = frame->bounds_mm();
                frames.push_back({{mm.top, mm.left, mm.bottom, mm.right},
                                  frame->contents(),
                                  frame->point_size()});
            }
        }
        return frames;
    }

  private:
    BuiltinApplication application_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Builtin, HostContract, ::testing::Types<BuiltinBackend>);

// The host check runs its label script in the real engine, and leaves the document as it found
// it: no frame, nothing to export, the same page shown, the same units.
TEST(BuiltinHostCheck, AllPassesAndLeavesTheDocumentAsItWas) {
    BuiltinApplication application;
    application.document()->add_page();
    application.document()->set_active_page_index(1);
    const HostCheckReport report = check_host(&application);
    EXPECT_TRUE(report.all_passed()) << report_text(report);
    for (const auto& page : application.document()->pages()) EXPECT_TRUE(page->frames().empty());
    EXPECT_FALSE(application.has_unsaved_work());
    EXPECT_EQ(application.document()->active_page_index(), 1);
    const auto prefs = application.document()->view_preferences();
    EXPECT_EQ(prefs->horizontal_measurement_units(), Value{UNIT_MILLIMETERS});
    EXPECT_EQ(prefs->ruler_origin(), Value{ORIGIN_SPREAD});
}

// The check's rectangle, added and deleted again, leaves the unsaved state as it found it: an
// exported document stays exported, one with frames placed since stays unsaved.
TEST(BuiltinHostCheck, LeavesTheUnsavedStateAsItFoundIt) {
    BuiltinApplication application;
    auto& document = *application.document();
    document.pages()[0]->add_frame();
    document.mark_exported();
    ASSERT_FALSE(application.has_unsaved_work());
    EXPECT_TRUE(check_host(&application).all_passed());
    EXPECT_FALSE(application.has_unsaved_work());

    document.pages()[0]->add_frame();
    ASSERT_TRUE(application.has_unsaved_work());
    EXPECT_TRUE(check_host(&application).all_passed());
    EXPECT_TRUE(application.has_unsaved_work());
    // The frame placed since is still what is unsaved: deleting it leaves the export's state.
    document.pages()[0]->frames().back()->remove();
    EXPECT_FALSE(application.has_unsaved_work());
}

}  // namespace
}  // namespace tavrelle::host
