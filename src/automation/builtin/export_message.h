#pragma once

// What the document window says once an export is written.

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace tavrelle::host {

// How many of the pictures drawn as placeholders the message names; the rest are counted.
inline constexpr std::size_t EXPORT_LISTED_NAMES = 10;

// The message after `path` was written with `page_count` pages: with the file names of the
// pictures that went in as placeholders (ExportOptions::placeholders), where there are any, so that
// the export never reads as complete over a picture it could not draw.
QString export_done_text(int page_count, const QString& path,
                         const std::vector<std::string>& placeholders);

}  // namespace tavrelle::host
