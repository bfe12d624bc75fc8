#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/layout_calculator.h"

// Where the images of a run land, and which layouts can take them. Every page of a run has the
// same slots; the list, the preview and the placement all follow these rules.
namespace tavrelle {

// The page of the run (from 1: the page the run starts on) and the slot on it (from 0).
struct SlotPlace {
    std::size_t page;
    std::size_t slot;
};

// Where the image at index (from 0) lands when every page has slot_count slots (at least one).
constexpr SlotPlace slot_of(std::size_t index, std::size_t slot_count) {
    assert(slot_count > 0);
    return {index / slot_count + 1, index % slot_count};
}

// The number of pages that image_count images fill when every page has slot_count slots (at least
// one); 0 for no image.
constexpr std::size_t page_count(std::size_t image_count, std::size_t slot_count) {
    assert(slot_count > 0);
    return image_count / slot_count + (image_count % slot_count != 0 ? 1 : 0);
}

// Whether a layout can take images: it has a slot, and every slot lies at a finite place with a
// width and a height above 0. The layout engine returns what it computes; a layout that fails this
// (a gap wider than a row's share, ratios that are 0, negative, inf or nan) counts as having no
// slot, so that no invisible, inverted or half-built frame ever reaches a document.
inline bool is_usable_layout(const std::vector<RectDefinition>& slot_list) {
    return !slot_list.empty() &&
           std::all_of(slot_list.begin(), slot_list.end(), [](const RectDefinition& s) {
               return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.w) &&
                      std::isfinite(s.h) && s.w > 0 && s.h > 0;
           });
}

}  // namespace tavrelle
