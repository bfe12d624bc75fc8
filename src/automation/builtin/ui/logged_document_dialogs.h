/*
 * Wraps another set of dialogs and forwards each question and message to it, writing to the
 * journal around the export. The path from choose_pdf_path is kept until run_export opens the
 * record, so the two have to run in that order for the record to name the right file. A cancelled
 * export is flushed at once, while a finished or failed one waits for the text that info or error
 * adds.
 */
#pragma once

// The document window's dialogs, with each export recorded in the support log: the path as the
// user chose it, the pages, how long it took, and the message it ended with.

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "automation/builtin/ui/document_window.h"
#include "automation/support_log.h"

namespace tavrelle::host {

class LoggedDocumentDialogs final : public DocumentDialogs {
  public:
    // Both pointers must be non-null, as the methods use them without a check.
    LoggedDocumentDialogs(std::unique_ptr<DocumentDialogs> inner,
                          std::shared_ptr<support_log::Journal> journal)
        : inner_(std::move(inner)), journal_(std::move(journal)) {}

    std::optional<PageSizeMm> choose_page_size(QWidget* parent, PageSizeMm current) override {
        return inner_->choose_page_size(parent, current);
    }
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        return inner_->ask_yes_no(parent, title, text);
    }
    std::optional<QString> choose_pdf_path(QWidget* parent, const QString& start) override {
        std::optional<QString> path = inner_->choose_pdf_path(parent, start);
        // Cancelling clears the path, so a later record cannot carry the name from an earlier
        // choice.
        chosen_ = path.value_or(QString());
        return path;
    }
    bool run_export(QWidget* parent, int page_count, const ExportWork& work,
                    const ExportWait& wait) override {
        const std::shared_ptr<support_log::Record> record = journal_->begin("export");
        record->setting("file", chosen_.toStdString());
        record->setting("pages", std::to_string(page_count));
        const auto started = std::chrono::steady_clock::now();
        // Used on the normal and on the throwing path, so a failed export has its duration too.
        // Fractions are dropped: 1999.9 ms is written as "1999 ms".
        const auto took = [&] {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            record->setting("took", std::to_string(ms.count()) + " ms");
        };
        try {
            const bool completed = inner_->run_export(parent, page_count, work, wait);
            took();
            if (!completed) {
                record->outcome("cancelled: nothing written");
                journal_->flush(record.get());
            }
            return completed;
        } catch (...) {
            took();
            // Rethrown unchanged, so the caller still learns why the export failed and can show
            // it.
            throw;
        }
    }
    void info(QWidget* parent, const QString& title, const QString& text) override {
        // Logged before the inner dialog is called, since that may block until the user answers.
        shown(QStringLiteral("info|") + title + u'|' + text);
        inner_->info(parent, title, text);
    }
    void error(QWidget* parent, const QString& title, const QString& text) override {
        shown(QStringLiteral("error|") + title + u'|' + text);
        inner_->error(parent, title, text);
    }

  private:
    // The export's message ends its record.
    void shown(const QString& line) {
        journal_->shown(line.toStdString());
        journal_->flush();
    }

    std::unique_ptr<DocumentDialogs> inner_;
    std::shared_ptr<support_log::Journal> journal_;
    QString chosen_;
};

}  // namespace tavrelle::host
