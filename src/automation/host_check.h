#pragma once

// The host check for a first run on a real host: what works of what the tool relies on, asked of
// the host with one open document, and told in plain Japanese. It adds one rectangle on the page
// the window shows (or page 1), hands it to DoScript as arguments[0] with a script that writes a
// label into it, reads the label back through the object model, and deletes the rectangle; then it
// places a small test picture (written to the temporary folder, and removed again) into a second
// rectangle, turns it with the fit script's rotation member and reads the angle back through the
// label, and deletes that rectangle too. The view settings are switched as a run switches them and
// put back. Nothing else in the document changes (the host's undo shows what was done).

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
    HostCheckItem rotation;          // a placed picture turned and its angle read back
    // Whether every item passed.
    bool all_passed() const;
};

// The label the check's script writes.
inline constexpr std::string_view HOST_CHECK_LABEL = "InDesign Tavrelle host check";

// The script body that writes label (plain text without quotes or backslashes) into the label
// of frame f.
std::string get_label_command(std::string_view label);

// The script body that turns the graphic of frame f to the angle "向きを合わせて回転" sets and
// writes the angle it then reads into the frame's label.
std::string get_rotation_check_command();

// Where the check writes its test picture (a landscape PNG of 2 × 1 pixels): the temporary
// folder, under a name of this process's own (the same for every check it makes), UTF-8.
std::string host_check_picture_path();

// Runs the check against app (null: no host). Every HostError is an item of the report; anything
// else (a stop asked for by the window, host::Stopped) comes out, after the rectangle was deleted.
// The document's view settings are put back on every way out.
HostCheckReport check_host(host::Application* app);

// The report as the user reads it: a first line that says whether all is well, then one line per
// item, in the order of HostCheckReport.
std::string report_text(const HostCheckReport& report);

}  // namespace tavrelle
