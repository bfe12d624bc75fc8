#include "automation/switched_view.h"

#include "core/constants.h"

namespace tavrelle {

SavedView save_view(host::ViewPreferences& prefs) {
    SavedView saved;
    saved.horizontal_units = prefs.horizontal_measurement_units();
    saved.vertical_units = prefs.vertical_measurement_units();
    saved.ruler_origin = prefs.ruler_origin();
    return saved;
}

void put_back_view(host::ViewPreferences& prefs, const SavedView& saved) {
    prefs.set_horizontal_measurement_units(saved.horizontal_units);
    prefs.set_vertical_measurement_units(saved.vertical_units);
    prefs.set_ruler_origin(saved.ruler_origin);
}

void switch_view_to_inches(host::ViewPreferences& prefs) {
    prefs.set_horizontal_measurement_units(host::Value{ID_MILLIMETERS});
    prefs.set_vertical_measurement_units(host::Value{ID_MILLIMETERS});
    prefs.set_ruler_origin(host::Value{ID_PAGE_ORIGIN});
}

}  // namespace tavrelle
