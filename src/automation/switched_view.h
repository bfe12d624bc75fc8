#pragma once

// The document's view settings switched to the units every length of the tool crosses the host
// in, and put back once on every way out. The connector and the host check share it, so that
// both leave the document's settings as they found them in the same way.

#include <exception>
#include <utility>

#include "automation/host.h"

namespace tavrelle {

// The document's view settings as the tool found them.
struct SavedView {
    host::Value horizontal_units, vertical_units, ruler_origin;
};

// Reads the three settings, in the order horizontal, vertical, ruler origin.
SavedView save_view(host::ViewPreferences& prefs);

// A failing put ends the putting back there: its error escapes and the later values stay as
// they are.
void put_back_view(host::ViewPreferences& prefs, const SavedView& saved);

// Under ID_MILLIMETERS the host reports and takes every length in inches; the page is the ruler
// origin.
void switch_view_to_inches(host::ViewPreferences& prefs);

// Switches, runs work, and puts the saved settings back: the one place that does it, on the
// normal way out and after a failure alike. It is not left to a destructor: a failing put-back
// must reach the caller in place of the work's error, which a destructor cannot do while that
// error is in flight.
template <typename Work>
void with_switched_view(host::ViewPreferences& prefs, const SavedView& saved, Work&& work) {
    std::exception_ptr failure;
    try {
        switch_view_to_inches(prefs);
        std::forward<Work>(work)();
    } catch (...) {
        failure = std::current_exception();
    }
    put_back_view(prefs, saved);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tavrelle
