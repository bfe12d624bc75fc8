#pragma once

#include <QString>

namespace tavrelle {

// What the window's boxes say while the host refuses calls as busy.
inline QString busy_host_notice() {
    return QStringLiteral(
        "InDesignが応答していません。InDesignでダイアログが開いている場合は閉じてください。");
}

// The notice as a box shows it: each sentence on a line of its own, never wrapped, since a wrap
// may fall inside a Japanese word ("…閉じてくださ" / "い。").
inline QString busy_host_notice_shown() {
    QString text = busy_host_notice();
    text.replace(QStringLiteral("。InDesign"), QStringLiteral("。\nInDesign"));
    return text;
}

}  // namespace tavrelle
