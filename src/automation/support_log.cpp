/*
 * Collects what a session did as lines in memory and appends them as one block of text to a
 * size-limited set of files. Journal holds the open record; begin, flush and the destructor close
 * it and pass its text to Log::append. Record, Log and Journal each lock their own mutex, so calls
 * can be recorded while another thread shows a message or writes.
 */
#include "automation/support_log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

namespace tavrelle::support_log {

namespace fs = std::filesystem;

std::filesystem::path default_folder(bool windows,
                                     const std::function<std::string(const char*)>& environment) {
    if (windows) {
        const std::string local = environment("LOCALAPPDATA");
        // An empty path makes Log::append return false, so a missing variable turns the log off
        // without an error.
        if (local.empty()) return {};
        return fs::u8path(local) / "Tavrelle" / "logs";
    }
    const std::string state = environment("XDG_STATE_HOME");
    // A relative value is to be ignored, as the base directory rules say.
    if (!state.empty() && state.front() == '/') return fs::u8path(state) / "tavrelle" / "logs";
    const std::string home = environment("HOME");
    if (home.empty()) return {};
    return fs::u8path(home) / ".local" / "state" / "tavrelle" / "logs";
}

namespace {

fs::path file_of(const fs::path& folder, std::size_t index) {
    if (index == 0) return folder / "log.txt";
    return folder / ("log." + std::to_string(index) + ".txt");
}

std::string milliseconds(Record::Clock::duration length) {
    const double ms = std::chrono::duration<double, std::milli>(length).count();
    char text[32];
    // One decimal below 10 ms, none from there on: 3.27 gives "3.3 ms" and 12.6 gives "13 ms".
    std::snprintf(text, sizeof text, ms < 10 ? "%.1f ms" : "%.0f ms", ms);
    return text;
}

std::string hex_code(std::uint32_t code) {
    char text[24];
    std::snprintf(text, sizeof text, "HRESULT 0x%08X", static_cast<unsigned>(code));
    return text;
}

std::string utc_now() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    // Both values are floored, so the difference is the time since midnight UTC in whole seconds.
    const hh_mm_ss time{now - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d UTC",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace

Log::Log(std::filesystem::path folder, Limits limits)
    : folder_(std::move(folder)), limits_(limits) {}

// Takes no lock itself; append calls it with mutex_ held. Errors are ignored, so a file that
// cannot be moved does not stop the record from being written.
void Log::rotate() {
    std::error_code ignored;
    const std::size_t last = std::max<std::size_t>(limits_.files, 1) - 1;
    fs::remove(file_of(folder_, last), ignored);
    // Runs from the oldest file down so that no file is moved onto one still needed. With files =
    // 3, log.2.txt is removed, log.1.txt becomes log.2.txt and log.txt becomes log.1.txt.
    for (std::size_t index = last; index > 0; --index) {
        fs::rename(file_of(folder_, index - 1), file_of(folder_, index), ignored);
    }
    if (last == 0) fs::remove(file_of(folder_, 0), ignored);
}

bool Log::append(std::string_view record) noexcept {
    try {
        if (folder_.empty()) return false;
        // Held from the size check to the flush, so two records cannot mix or both rotate the
        // files.
        const std::scoped_lock lock(mutex_);
        std::string cut;
        if (record.size() > limits_.bytes) {
            const std::string_view note =
                "(the record was cut here: it was larger than a file)\n\n";
            // The note is 54 bytes long, so a limit of 1000 keeps 946 bytes of the record. At a
            // limit of 54 or less nothing of it is kept, and the note itself is cut to the limit.
            const std::size_t keep = limits_.bytes > note.size()
                                         ? static_cast<std::size_t>(limits_.bytes) - note.size()
                                         : 0;
            cut.assign(record.substr(0, keep));
            cut += note.substr(0, static_cast<std::size_t>(limits_.bytes) - cut.size());
            // record now views cut, which is declared outside this block so that it lives until
            // the write.
            record = cut;
        }
        std::error_code error;
        fs::create_directories(folder_, error);
        const fs::path current = file_of(folder_, 0);
        const std::uintmax_t size = fs::file_size(current, error);
        // A missing file sets error and needs no rotation. A record that fills the file exactly
        // still goes in: with a limit of 1000 and 900 bytes present, 100 more fit and 101 rotate.
        if (!error && size > 0 && size + record.size() > limits_.bytes) rotate();
        std::ofstream out(current, std::ios::binary | std::ios::app);
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
        out.flush();
        // A failed open, write or flush each leaves the stream in a failed state, so this one test
        // covers them.
        return static_cast<bool>(out);
    } catch (...) {
        return false;
    }
}

// The time is taken here, so the header tells when the session began, not when it was written.
Record::Record(std::string kind, std::string program, std::string backend)
    : header_("==== " + utc_now() + " | " + program + " | " + kind + " | backend: " + backend) {}

void Record::setting(std::string_view name, std::string_view value) {
    const std::scoped_lock lock(mutex_);
    settings_.push_back("  " + std::string(name) + ": " + std::string(value));
}

void Record::call(std::string_view member, Clock::duration length, const std::string* failure,
                  std::optional<std::uint32_t> code, std::string_view value) {
    const std::scoped_lock lock(mutex_);
    ++call_count_;
    total_length_ += length;
    std::string line = "  ";
    line.append(member);
    if (!value.empty()) line.append("=").append(value);
    line.append(" ").append(milliseconds(length));
    if (failure != nullptr) {
        std::string failed(member);
        failed.append(" after ").append(milliseconds(length));
        if (code) failed.append(", ").append(hex_code(*code));
        failed.append(": ").append(*failure);
        line.append(" FAILED");
        if (code) line.append(" ").append(hex_code(*code));
        line.append(": ").append(*failure);
        // Later failures appear in the call list only; this text stays with the first.
        if (first_failure_.empty()) first_failure_ = std::move(failed);
    }
    if (!value.empty()) {
        const std::string name(member);
        // The first put of a member only notes its name, and each later one is listed as put back.
        // Putting A=1 and then A=2 lists "A=2".
        if (std::find(put_members_.begin(), put_members_.end(), name) != put_members_.end()) {
            std::string put = "  ";
            put.append(name).append("=").append(value);
            if (failure != nullptr) put.append(" (failed)");
            put_back_.push_back(std::move(put));
        } else {
            put_members_.push_back(name);
        }
    }
    // A failure is listed even past the limit, so calls_ can grow beyond LISTED_CALLS. After 4002
    // good calls and one failure, 4001 lines are listed and 2 calls are only counted.
    if (calls_.size() < LISTED_CALLS || failure != nullptr) {
        calls_.push_back(std::move(line));
    } else {
        ++unlisted_calls_;
        unlisted_length_ += length;
    }
}

void Record::outcome(std::string_view text) {
    const std::scoped_lock lock(mutex_);
    outcomes_.emplace_back(text);
}

bool Record::worth_writing() const {
    const std::scoped_lock lock(mutex_);
    // Settings alone do not count, so a session that called nothing and showed nothing leaves no
    // record.
    return call_count_ > 0 || !outcomes_.empty();
}

std::string Record::text() const {
    const std::scoped_lock lock(mutex_);
    std::string text = header_ + '\n';
    if (!settings_.empty()) {
        text += "settings:\n";
        for (const std::string& line : settings_) text += line + '\n';
    }
    text += "host calls: " + std::to_string(call_count_) + ", " + milliseconds(total_length_) +
            " in all\n";
    for (const std::string& line : calls_) text += line + '\n';
    if (unlisted_calls_ > 0) {
        text += "  ... " + std::to_string(unlisted_calls_) + " more calls, " +
                milliseconds(unlisted_length_) + "\n";
    }
    text +=
        "first failing call: " + (first_failure_.empty() ? std::string("none") : first_failure_) +
        '\n';
    text += "put back:";
    text += put_back_.empty() ? " nothing\n" : "\n";
    for (const std::string& line : put_back_) text += line + '\n';
    text += "outcome:";
    text += outcomes_.empty() ? " no message\n" : "\n";
    for (const std::string& outcome : outcomes_) {
        // Every line of a message indented, so that a record's lines stay its own.
        std::string indented = "  ";
        for (std::size_t i = 0; i < outcome.size(); ++i) {
            indented += outcome[i];
            // Blank lines get no indent and a final line break adds none: "a\n\nb" becomes "
            // a\n\n  b".
            if (outcome[i] == '\n' && i + 1 < outcome.size() && outcome[i + 1] != '\n') {
                indented += "  ";
            }
        }
        text += indented + '\n';
    }
    return text + '\n';
}

Journal::Journal(std::shared_ptr<Log> log, std::string program, std::string backend)
    : log_(std::move(log)), program_(std::move(program)), backend_(std::move(backend)) {}

Journal::~Journal() {
    flush();
}

std::shared_ptr<Record> Journal::begin(std::string kind) {
    // Must come before the lock below, because flush locks the same mutex, which is not recursive.
    flush();
    auto record = std::make_shared<Record>(std::move(kind), program_, backend_);
    const std::scoped_lock lock(mutex_);
    open_ = record;
    return record;
}

void Journal::shown(std::string_view text) {
    std::shared_ptr<Record> record;
    {
        const std::scoped_lock lock(mutex_);
        record = open_;
    }
    // The copied pointer keeps the record alive here, even if another thread flushes the journal
    // meanwhile.
    if (record) record->outcome(text);
}

void Journal::flush(const Record* only) noexcept {
    try {
        std::shared_ptr<Record> record;
        {
            const std::scoped_lock lock(mutex_);
            // A session that ends late passes its own record, so it cannot close the one begun
            // after it.
            if (only != nullptr && open_.get() != only) return;
            // Taking the record out under the lock means it is written at most once, however many
            // threads flush. What is added to it after its text is built does not reach the file.
            record = std::exchange(open_, nullptr);
        }
        if (record && record->worth_writing()) log_->append(record->text());
    } catch (...) {
    }
}

}  // namespace tavrelle::support_log
