#pragma once

#include <QString>

namespace tavrelle {

// What the window's boxes say while the host refuses calls as busy.
inline QString busy_host_notice() {
    return QStringLiteral(
        "InDesignが応答していません。InDesignでダイアログが開いている場合は閉じてください。");
}

}  // namespace tavrelle
