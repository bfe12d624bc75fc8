/*
 * Builds the closing message of an export from the page count, the pictures replaced by
 * placeholders, if any, and the written path.
 */
#include "automation/builtin/export_message.h"

#include <QFileInfo>

#include <algorithm>

namespace tavrelle::host {

QString export_done_text(int page_count, const QString& path,
                         const std::vector<std::string>& placeholders) {
    QString text = QStringLiteral("PDFを書き出しました（全 %1 ページ）。\n").arg(page_count);
    if (!placeholders.empty()) {
        text += QStringLiteral("次の %1 枚は読み込めなかったため、代わりの枠で書き出しました:\n")
                    .arg(placeholders.size());
        // With 13 placeholders and a limit of 10, ten names are listed and the line after them
        // counts the other 3.
        const std::size_t listed = std::min(placeholders.size(), EXPORT_LISTED_NAMES);
        for (std::size_t i = 0; i < listed; ++i)
            text += QFileInfo(QString::fromStdString(placeholders[i])).fileName() + u'\n';
        if (placeholders.size() > listed)
            text += QStringLiteral("ほか %1 枚\n").arg(placeholders.size() - listed);
        text += u'\n';
    }
    return text + path;
}

}  // namespace tavrelle::host
