#pragma once

#include <QString>
#include <filesystem>
#include <optional>

namespace tavrelle {

// A folder as the window takes it, from the chooser or typed into the folder field: without the
// white space around it and one pair of double quotes (what Explorer's "パスのコピー" gives),
// absolute, with the platform's separators. Empty when nothing is left.
QString folder_intake(const QString& text);

// A folder as std::filesystem reads it.
std::filesystem::path folder_path_of(const QString& folder);

// Why folder cannot be listed, after listing it failed with error: a Japanese reason for the
// user ("フォルダが見つかりません", ...), the system's own words when there is no better one.
QString folder_failure_reason(const QString& folder, const std::error_code& error);

}  // namespace tavrelle
