#pragma once

#include <string>

#include <QString>

#include "automation/host.h"

namespace tavrelle::host {

// A HostError carrying a text composed with Qt (the built-in host's texts are Japanese).
inline HostError host_error(const QString& text) {
    return HostError(text.toStdString());
}

// A number as the host's texts show it: shortest form, no trailing zeros.
inline QString number_text(double value) {
    return QString::number(value, 'g', 10);
}

}  // namespace tavrelle::host
