#pragma once

// A Dialogs seam that answers from a script and writes down what it showed, for tests that drive
// the real window.

#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "gui/dialogs.h"

namespace tavrelle::testing {

// Answers every dialog from a script and records what was shown, one line each:
// "<kind>|<title>|<text>" with kind info, warning, error, question, folder, work, save or open.
class ScriptedDialogs : public Dialogs {
  public:
    std::vector<QString> shown;
    std::deque<std::optional<bool>> answers;   // for questions, nullopt for cancel
    std::optional<bool> when_used_up = false;  // the answer once `answers` are used up
    std::deque<QString> folders;  // for the folder chooser; an empty text, or none left, cancels
    std::function<void()> while_shown;  // runs while each dialog is open, after it is recorded
    // Placement progress: one line "<placed>/<total>|<next file>" per update; the update answers
    // cancel once cancel_after images are placed; while_placing runs at every update, where the
    // real progress lets the event loop turn.
    std::vector<QString> progress;
    std::optional<std::size_t> cancel_after;
    std::function<void()> while_placing;

    std::vector<QString> folder_starts;  // where the chooser was asked to open, one per chooser
    std::deque<QString> files;  // for the preset file choosers; an empty text, or none, cancels
    // Long reading: its view, once made, records "work|<title>" and answers cancel at its first
    // update while cancel_work is set.
    bool cancel_work = false;

    // The boxes shown while the window waits for the host, one line each as it happens:
    // "connecting" or "progress" when the box shows, "busy" / "answering" when it says the host
    // refuses calls or answers again, "behind" / "ahead" when it says that the session waits
    // behind a call given up on before, or no longer, "putting back" when a cancel puts back the
    // host's view settings. cancel_waits makes every such box report a cancel.
    std::vector<QString> waits;
    bool cancel_waits = false;
    // Sets cancel_waits once a box says this (the user cancels on seeing it).
    std::optional<QString> cancel_when_said;
    std::function<void(const QString&)> while_said;  // runs with each line of waits
    // Writes down what a box says.
    void said(const QString& words) {
        waits.push_back(words);
        if (cancel_when_said && words == *cancel_when_said) cancel_waits = true;
        if (while_said) while_said(words);
    }

    void info(const QString& title, const QString& text) override { record(u"info", title, text); }
    void warning(const QString& title, const QString& text) override {
        record(u"warning", title, text);
    }
    void error(const QString& title, const QString& text) override {
        record(u"error", title, text);
    }
    bool ask_yes_no(const QString& title, const QString& text) override {
        record(u"question", title, text);
        return next_answer().value_or(false);
    }
    Answer ask_yes_no_cancel(const QString& title, const QString& text) override {
        record(u"question", title, text);
        const std::optional<bool> answer = next_answer();
        if (!answer) return Answer::cancel;
        return *answer ? Answer::yes : Answer::no;
    }
    std::unique_ptr<PlacementProgressView> placement_progress(std::size_t) override {
        return std::make_unique<ScriptedProgress>(*this);
    }
    std::unique_ptr<WorkProgressView> work_progress(const QString& title) override {
        record(u"work", title, {});
        return std::make_unique<ScriptedWork>(*this);
    }
    std::optional<QString> choose_save_file(const QString& title) override {
        record(u"save", title, {});
        return next_file();
    }
    std::optional<QString> choose_open_file(const QString& title) override {
        record(u"open", title, {});
        return next_file();
    }
    std::unique_ptr<HostWaitView> connecting() override {
        return std::make_unique<ScriptedWait>(*this, QStringLiteral("connecting"));
    }
    std::optional<QString> choose_folder(const QString& start_folder = QString()) override {
        folder_starts.push_back(start_folder);
        record(u"folder", {}, {});
        const QString folder = folders.empty() ? QString() : folders.front();
        if (!folders.empty()) folders.pop_front();
        if (folder.isEmpty()) return std::nullopt;
        return folder;
    }

  private:
    template <typename View>
    class Waiting : public View {
      public:
        Waiting(ScriptedDialogs& dialogs, QString name)
            : dialogs_(dialogs), name_(std::move(name)) {}
        void show() override { dialogs_.said(name_); }
        void set_busy(bool busy) override {
            dialogs_.said(busy ? QStringLiteral("busy") : QStringLiteral("answering"));
        }
        bool cancelled() const override { return dialogs_.cancel_waits; }
        void set_waiting_behind(bool behind) override {
            dialogs_.said(behind ? QStringLiteral("behind") : QStringLiteral("ahead"));
        }
        void set_putting_back() override { dialogs_.said(QStringLiteral("putting back")); }

      protected:
        ScriptedDialogs& dialogs_;
        QString name_;
    };
    using ScriptedWait = Waiting<HostWaitView>;
    class ScriptedProgress : public Waiting<PlacementProgressView> {
      public:
        explicit ScriptedProgress(ScriptedDialogs& dialogs)
            : Waiting(dialogs, QStringLiteral("progress")) {}
        bool update(std::size_t placed, std::size_t total, const QString& next_file) override {
            dialogs_.progress.push_back(QStringLiteral("%1/%2|").arg(placed).arg(total) +
                                        next_file);
            if (dialogs_.while_placing) dialogs_.while_placing();
            return placed != dialogs_.cancel_after && !dialogs_.cancel_waits;
        }
    };

    class ScriptedWork : public WorkProgressView {
      public:
        explicit ScriptedWork(ScriptedDialogs& dialogs) : dialogs_(dialogs) {}
        bool update(std::size_t, std::size_t) override { return !dialogs_.cancel_work; }

      private:
        ScriptedDialogs& dialogs_;
    };

    std::optional<QString> next_file() {
        const QString file = files.empty() ? QString() : files.front();
        if (!files.empty()) files.pop_front();
        if (file.isEmpty()) return std::nullopt;
        return file;
    }
    std::optional<bool> next_answer() {
        if (answers.empty()) return when_used_up;
        const std::optional<bool> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void record(const char16_t* kind, const QString& title, const QString& text) {
        shown.push_back(QString::fromUtf16(kind) + u'|' + title + u'|' + text);
        if (while_shown) while_shown();
    }
};

}  // namespace tavrelle::testing
