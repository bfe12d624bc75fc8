#pragma once

// How the tool reaches the objects it works on, shared by the connector and the host check.

#include <memory>
#include <string_view>

#include "automation/host.h"
#include "automation/host_texts.h"

namespace tavrelle {

// A backend that hands back no object where the object model promises one is treated like a
// failing host call, so that it takes the same road (put-back, error text) instead of a crash.
template <typename T>
std::shared_ptr<T> require(std::shared_ptr<T> object, std::string_view member) {
    if (!object) throw host::HostError(host::no_object_text(member));
    return object;
}

// The page shown in the front window; page 1 when there is no window, the window shows no page
// (a story editor in front) or either cannot be read. A failure of Pages.Item(1) reaches the
// caller.
std::shared_ptr<host::Page> shown_page_or_first(host::Application& app, host::Document& document);

}  // namespace tavrelle
