#pragma once

#include <QString>

// Messages that the window and `tavrelle sheet` both show, so that each is written once.
namespace tavrelle::shown {

// "設定を読み込めません: FILE\nREASON", file as the user writes paths.
inline QString preset_unreadable(const QString& file, const QString& reason) {
    return QStringLiteral("設定を読み込めません: %1\n%2").arg(file, reason);
}

// "フォルダを読み込めません: FOLDER\nREASON".
inline QString folder_unreadable(const QString& folder, const QString& reason) {
    return QStringLiteral("フォルダを読み込めません: %1\n%2").arg(folder, reason);
}

inline QString not_a_preset() {
    return QStringLiteral("InDesign Tavrelle の設定ファイルではありません。");
}

inline QString no_pictures() {
    return QStringLiteral("配置する画像がありません。");
}

inline QString no_layout_area() {
    return QStringLiteral("行構成の設定が正しくないか、配置エリアがありません。");
}

}  // namespace tavrelle::shown
