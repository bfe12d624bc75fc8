#pragma once

// What the fonts of this machine can draw, for tests whose texts need a glyph that not every
// machine has.

#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>

namespace tavrelle::test {

// Whether `text` set in `font` gets a real glyph for every character, the fonts that Qt falls back
// on included (a missing one is glyph 0, the empty box). Needs the QGuiApplication.
inline bool draws_every_character(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty()) return false;
    for (const QGlyphRun& run : runs)
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0) return false;
    return true;
}

}  // namespace tavrelle::test
