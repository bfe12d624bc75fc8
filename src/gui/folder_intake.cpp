/*
 * Turns folder text from the user into an absolute native path, converts such text for
 * std::filesystem, and words the reason when a listing fails. That reason draws on the text's
 * length, the listing's error and a fresh status query.
 */
#include "gui/folder_intake.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <string>
#include <system_error>

namespace tavrelle {

QString folder_intake(const QString& text) {
    QString folder = text.trimmed();
    // A lone quote is both front and back; the size test leaves it in place.
    if (folder.size() >= 2 && folder.front() == u'"' && folder.back() == u'"') {
        folder = folder.mid(1, folder.size() - 2).trimmed();
    }
    // Must come before the step below, which would turn empty text into the working directory.
    if (folder.isEmpty()) return folder;
    // The list hands full paths to the host, whatever the working directory was.
    if (QDir::isRelativePath(folder)) folder = QDir::current().absoluteFilePath(folder);
    return QDir::toNativeSeparators(folder);
}

std::filesystem::path folder_path_of(const QString& folder) {
    // Going through char8_t fixes the encoding as UTF-8; plain char would be read in the
    // platform's narrow encoding, which on Windows may lack Japanese.
    const QByteArray utf8 = folder.toUtf8();
    return std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()),
                         static_cast<std::size_t>(utf8.size()));
}

QString folder_failure_reason(const QString& folder, const std::error_code& error) {
    const QString too_long = QStringLiteral("パスが長すぎます (%1 文字)").arg(folder.size());
    // No file system of either platform takes a name longer than this.
    constexpr qsizetype LONGEST_NAME = 255;
    const QStringList names = QDir::fromNativeSeparators(folder).split(u'/');
    // Checked per path component in UTF-16 units: 255 passes, 256 does not.
    const bool name_too_long = std::any_of(
        names.begin(), names.end(), [](const QString& name) { return name.size() > LONGEST_NAME; });
    if (name_too_long || error == std::errc::filename_too_long) return too_long;
    std::error_code status_error;
    const std::filesystem::file_status status =
        std::filesystem::status(folder_path_of(folder), status_error);
    if (status_error == std::errc::filename_too_long) return too_long;
    using std::filesystem::file_type;
    // The types none and unknown mean the query could not tell, so only something known to exist
    // as a non-directory ends here.
    if (status.type() != file_type::none && status.type() != file_type::unknown &&
        status.type() != file_type::not_found && status.type() != file_type::directory) {
        return QStringLiteral("フォルダではありません");
    }
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return QStringLiteral("アクセスが拒否されました");
    }
    // Beyond 260 characters Windows finds nothing unless long paths are turned on, and says only
    // that the path was not found.
    constexpr qsizetype MAX_PATH_CHARS = 260;
    // Must precede the not-found test, which would hide the length hint: 260 characters stop here,
    // 259 go on.
    if (folder.size() >= MAX_PATH_CHARS) {
        return QStringLiteral("フォルダが見つからないか、パスが長すぎます (%1 文字)")
            .arg(folder.size());
    }
    if (status.type() == file_type::not_found || error == std::errc::no_such_file_or_directory) {
        return QStringLiteral("フォルダが見つかりません");
    }
    return QString::fromLocal8Bit(error.message());
}

}  // namespace tavrelle
