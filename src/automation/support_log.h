#pragma once

// The support log: one record per host session (the page-size sync, the host check, a run) and
// per export, appended to a small text file that a user can send when the host misbehaves. A
// record holds when, which program and backend, the session's settings, every host call with its
// length, the first failing call with its code and the host's text, what was put back, and the
// outcome shown. Nothing else: no picture contents, and paths only as the user chose them.
// Writing it never fails the work. Standard C++ only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrelle::support_log {

// The log's folder: %LOCALAPPDATA%\Tavrelle\logs on Windows; $XDG_STATE_HOME/tavrelle/logs
// elsewhere, or ~/.local/state/tavrelle/logs when that is unset or not absolute. Empty when the
// variables it needs are missing. environment yields a variable's value (empty: unset).
std::filesystem::path default_folder(bool windows,
                                     const std::function<std::string(const char*)>& environment);

// The files of one folder: the current one, log.txt, and older ones, log.1.txt (the newest) to
// log.N.txt, at most `files` in all of at most `bytes` each. Safe to use from any thread.
struct LogLimits {
    std::size_t files = 10;
    std::uintmax_t bytes = 1024 * 1024;
};

class Log {
  public:
    using Limits = LogLimits;
    explicit Log(std::filesystem::path folder, Limits limits = {});

    const std::filesystem::path& folder() const { return folder_; }
    // Appends record (a record larger than a file is cut to fit, saying so), first moving the
    // older files along when the current one has no room for it. False when it was not written
    // (no folder, a disk that refuses it); never throws.
    bool append(std::string_view record) noexcept;

  private:
    void rotate();

    std::filesystem::path folder_;
    Limits limits_;
    std::mutex mutex_;
};

// One session's record, filled from the window thread and the host thread alike.
class Record {
  public:
    using Clock = std::chrono::steady_clock;
    // kind says which session ("sync", "check", "run", "export"); program its name and version;
    // backend what it talks to ("COM", "built-in document").
    Record(std::string kind, std::string program, std::string backend);

    void setting(std::string_view name, std::string_view value);
    // A host call that came back (code and failure unset) or failed with the host's text and,
    // where the backend has one, its status code (an HRESULT). A put of a view setting that the
    // session has already put once is a put-back; value is what was put.
    void call(std::string_view member, Clock::duration length, const std::string* failure = nullptr,
              std::optional<std::uint32_t> code = {}, std::string_view value = {});
    // What the user was shown at the end: a message's kind, title and text, or the report.
    void outcome(std::string_view text);

    // Whether there is anything to tell: a host call or an outcome.
    bool worth_writing() const;
    // The record as text: lines, ending with an empty one.
    std::string text() const;

    // How many calls are listed one by one; the rest are counted.
    static constexpr std::size_t LISTED_CALLS = 4000;

  private:
    mutable std::mutex mutex_;
    std::string header_;
    std::vector<std::string> settings_, calls_, put_back_, outcomes_;
    std::vector<std::string> put_members_;
    std::string first_failure_;
    std::size_t call_count_ = 0, unlisted_calls_ = 0;
    Clock::duration unlisted_length_{};
    Clock::duration total_length_{};
};

// The log and the record of the session under way, shared by the window's sessions, their
// messages and the host thread. A record is written when the next one begins, when flush is
// called, or when the journal goes.
class Journal {
  public:
    Journal(std::shared_ptr<Log> log, std::string program, std::string backend);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // The record of a new session of kind; the one before it is written first.
    std::shared_ptr<Record> begin(std::string kind);
    // The record messages go to: the one begun last, until it is written.
    void shown(std::string_view text);
    // Writes the record begun last, if it has anything to tell; with only, just when that is it.
    void flush(const Record* only = nullptr) noexcept;
    const Log& log() const { return *log_; }

  private:
    std::shared_ptr<Log> log_;
    std::string program_, backend_;
    std::mutex mutex_;
    std::shared_ptr<Record> open_;
};

}  // namespace tavrelle::support_log
