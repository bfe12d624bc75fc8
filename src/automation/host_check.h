#pragma once

// The host check for a first run on a real host: what works of what the tool relies on, asked of
// the host with one open document, and told in plain Japanese. It adds one rectangle on the page
// the window shows (or page 1), hands it to DoScript as arguments[0] with a script that writes a
// label into it, reads the label back through the object model, and deletes the rectangle; the
// view settings are switched as a run switches them and put back. Nothing else in the document
// changes (the host's undo shows what was done).

#include <string>
#include <string_view>

#include "automation/host.h"

namespace tavrelle {

enum class CheckStatus { passed, failed, not_tried };

// One thing the check looked at: its name and what it found, in Japanese.
struct HostCheckItem {
    std::string topic;
    CheckStatus status = CheckStatus::not_tried;
    std::string detail;
};

struct HostCheckReport {
    HostCheckItem connection;        // the application answers
    HostCheckItem document;          // a document is open and its view settings can be read
    HostCheckItem units;             // switched, the page measured, and put back
    HostCheckItem script_arguments;  // the rectangle reached the script as arguments[0]
    HostCheckItem text_size_unit;    // the text size unit in force
    // Whether every item passed.
    bool all_passed() const;
};

// The label the check's script writes.
inline constexpr std::string_view HOST_CHECK_LABEL = "InDesign Tavrelle host check";

// The script body that writes label (plain text without quotes or backslashes) into the label
// of frame f.
std::string get_label_command(std::string_view label);

// Runs the check against app (null: no host). Every HostError is an item of the report; anything
// else (a stop asked for by the window, host::Stopped) comes out, after the rectangle was deleted.
// The document's view settings are put back on every way out.
HostCheckReport check_host(host::Application* app);

// The report as the user reads it: a first line that says whether all is well, then one line per
// item, in the order of HostCheckReport.
std::string report_text(const HostCheckReport& report);

}  // namespace tavrelle
