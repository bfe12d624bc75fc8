/*
 * Gathers library remarks per file through a thread-local chain of scopes. Each scope remembers
 * the one it replaced and puts it back on destruction, so scopes must end on their own thread in
 * reverse order of creation. Qt's reader messages arrive through the installed handler, other
 * libraries' by direct calls to note_library_message, and both end in the same counters.
 */
#include "imaging/library_messages.h"

#include <QLoggingCategory>

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

namespace tavrelle::imaging {

namespace {

Q_LOGGING_CATEGORY(library_log, "tavrelle.imaging.libraries", QtInfoMsg)

thread_local LibraryMessageScope* innermost = nullptr;
std::atomic<std::uint64_t> total{0};
QtMessageHandler previous_handler = nullptr;

bool from_image_reader(const QMessageLogContext& context, const QString& message) {
    const char* category = context.category ? context.category : "";
    // Compares only the 14-character prefix, so subcategories of qt.gui.imageio match too.
    return std::strncmp(category, "qt.gui.imageio", 14) == 0 ||
           message.startsWith(QLatin1String("libpng ")) ||
           message.startsWith(QLatin1String("QImageIOHandler")) ||
           message.startsWith(QLatin1String("QImageReader"));
}

void handle_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Fatal messages go on to the previous handler even inside a scope.
    if (innermost && type != QtFatalMsg && from_image_reader(context, message)) {
        note_library_message("Qt image reader", message);
        return;
    }
    // Qt hands back its default handler when none was installed before.
    if (previous_handler) previous_handler(type, context, message);
}

}  // namespace

LibraryMessageScope::LibraryMessageScope(QString path)
    : path_(std::move(path)), outer_(innermost) {
    capture_image_reader_messages();
    innermost = this;
}

LibraryMessageScope::~LibraryMessageScope() {
    // Restored before logging, so the summary cannot be counted into the scope that is ending.
    innermost = outer_;
    if (count_ > 0)
        qCDebug(library_log).noquote()
            << count_ << "library messages reading" << path_ << "- first:" << first_;
}

void note_library_message(const char* library, const QString& text) {
    total.fetch_add(1, std::memory_order_relaxed);
    LibraryMessageScope* scope = innermost;
    const QString line = QLatin1String(library) + QLatin1String(": ") + text.trimmed();
    if (!scope) {
        qCDebug(library_log).noquote() << line;
        return;
    }
    // Later remarks only raise the count; the first text is kept.
    if (scope->count_++ == 0) scope->first_ = line;
}

std::uint64_t library_message_total() {
    return total.load(std::memory_order_relaxed);
}

void capture_image_reader_messages() {
    static std::once_flag once;
    std::call_once(once, [] { previous_handler = qInstallMessageHandler(handle_message); });
}

}  // namespace tavrelle::imaging
