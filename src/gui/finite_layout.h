#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/layout_calculator.h"

namespace tavrelle {

// Whether every slot's position and size is a finite number. A layout that fails this (manual
// ratios such as inf) is treated as unusable: it must never reach the host's document.
inline bool is_finite_layout(const std::vector<RectDefinition>& slot_list) {
    return std::all_of(slot_list.begin(), slot_list.end(), [](const RectDefinition& s) {
        return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.w) && std::isfinite(s.h);
    });
}

}  // namespace tavrelle
