#pragma once

#include <chrono>

namespace tavrelle::wait {

// How long the window lets work run before it shows its box, and how long it waits for a host:
// one value, so that a test sets them all and then waits for what happens, not for the clock.
struct Timings {
    // Work that lasts this long shows its box (with キャンセル).
    std::chrono::milliseconds show_delay{500};
    // A host that refuses calls this long is said to be busy in the box.
    std::chrono::milliseconds busy_notice{3000};
    // Connecting that lasts this long ends like no host.
    std::chrono::milliseconds connect_limit{120'000};
    // A call that a busy host refuses is tried again this long before it fails.
    std::chrono::milliseconds retry_limit{60'000};
    // The window reads the host's page size this long after it was made.
    std::chrono::milliseconds startup_check{500};
};

}  // namespace tavrelle::wait
