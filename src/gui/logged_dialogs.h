#pragma once

// The window's dialogs, with every message shown also going to the support log's record of the
// session under way (or just ended): the outcome the user saw, word for word.

#include <functional>
#include <memory>
#include <utility>

#include "automation/support_log.h"
#include "gui/dialogs.h"

namespace tavrelle {

class LoggedDialogs final : public Dialogs {
  public:
    explicit LoggedDialogs(Dialogs& inner) : inner_(inner) {}
    // Where the messages go from now on; null: nowhere.
    void record_into(std::shared_ptr<support_log::Journal> journal) {
        journal_ = std::move(journal);
    }

    void info(const QString& title, const QString& text) override {
        note(u"info", title, text);
        inner_.info(title, text);
    }
    void warning(const QString& title, const QString& text) override {
        note(u"warning", title, text);
        inner_.warning(title, text);
    }
    void error(const QString& title, const QString& text) override {
        note(u"error", title, text);
        inner_.error(title, text);
    }
    bool ask_yes_no(const QString& title, const QString& text) override {
        return inner_.ask_yes_no(title, text);
    }
    // Passed on as it is: a question asked during a wait must not become one with a loop of its
    // own.
    void ask_yes_no_later(const QString& title, const QString& text,
                          std::function<void(bool)> answered) override {
        inner_.ask_yes_no_later(title, text, std::move(answered));
    }
    std::optional<QString> choose_folder(const QString& start_folder) override {
        return inner_.choose_folder(start_folder);
    }
    Answer ask_yes_no_cancel(const QString& title, const QString& text) override {
        return inner_.ask_yes_no_cancel(title, text);
    }
    std::unique_ptr<HostWaitView> connecting() override { return inner_.connecting(); }
    std::unique_ptr<PlacementProgressView> placement_progress(std::size_t total) override {
        return inner_.placement_progress(total);
    }
    std::unique_ptr<WorkProgressView> work_progress(const QString& title) override {
        return inner_.work_progress(title);
    }
    std::optional<QString> choose_save_file(const QString& title) override {
        return inner_.choose_save_file(title);
    }
    std::optional<QString> choose_open_file(const QString& title) override {
        return inner_.choose_open_file(title);
    }

  private:
    void note(QStringView kind, const QString& title, const QString& text) {
        if (!journal_) return;
        QString line = kind.toString();
        line += u'|' + title + u'|' + text;
        journal_->shown(line.toStdString());
    }

    Dialogs& inner_;
    std::shared_ptr<support_log::Journal> journal_;
};

}  // namespace tavrelle
