/*
 * Builds the version dialog entirely in its constructor: labels from top to bottom, a table filled
 * from the library list, then a row of buttons. The dialog opens nothing by itself; its buttons
 * call the functions handed in by the main window, which also uses guide_file to find the page
 * that show_guide opens. The main window shows the dialog without waiting for it, so everything a
 * button needs is kept inside its handler.
 */
#include "gui/about_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace tavrelle {

namespace {

// What the program is built from that is not its own, with each one's licence. The Windows
// package ships them all (their texts in licenses/); on Linux they are the system's.
constexpr const char* LIBRARIES[][2] = {
    {"Qt (Core, Gui, Widgets, Qml, 画像形式)", "LGPL-3.0"},
    {"ICU", "Unicode License"},
    {"Poppler", "GPL-2.0 または GPL-3.0"},
    {"poppler-data (Adobe-Japan1)", "BSD-3-Clause ほか (Adobe)"},
    {"libtiff", "libtiff License (BSD 類似)"},
    {"libjpeg-turbo", "IJG, BSD-3-Clause"},
    {"zlib", "zlib License"},
    {"Little CMS", "MIT"},
    {"CMYK の印刷プロファイル (CGATS001)", "CC0-1.0"},
    {"FreeType", "FreeType License (FTL)"},
    {"OpenJPEG", "BSD-2-Clause"},
    {"libwebp", "BSD-3-Clause"},
    {"GCC と mingw-w64 のランタイム (Windows 版)", "GPL-3.0 (ランタイム例外付き), ZPL ほか"},
};

// The label has no parent yet; adding it to the dialog's layout gives it one, and with it an
// owner.
QLabel* text_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

QString guide_file() {
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("guide/index.html"));
    // Checked on each call, so a guide added or removed while the program runs is noticed.
    if (QFileInfo::exists(beside)) return beside;
#ifdef TAVRELLE_BUILT_GUIDE
    const QString built = QStringLiteral(TAVRELLE_BUILT_GUIDE);
    if (QFileInfo::exists(built)) return built;
#endif
    // The main window takes the empty string as "no guide" and shows a warning.
    return {};
}

AboutDialog::AboutDialog(QWidget* parent, const QString& log_folder,
                         std::function<bool(const QUrl&)> open_url,
                         std::function<void()> show_guide)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("バージョン情報"));
    // Closing deletes the dialog, so it must be created with new and not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);

    auto* name =
        new QLabel(QStringLiteral("InDesign Tavrelle ") + QStringLiteral(TAVRELLE_VERSION));
    QFont big = name->font();
    // Scales the default font, so a 9 pt font gives a 13.5 pt heading.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name);
    layout->addWidget(text_label(QStringLiteral(
        "フォルダの写真を InDesign のドキュメントにグリッド状に配置するツールです。")));
    layout->addWidget(text_label(QStringLiteral(
        "ライセンス: GNU 一般公衆利用許諾書 (GPL) 第3版またはそれ以降の版 (GPL-3.0-or-later)。"
        "このプログラムは無保証です。ライセンスの全文は LICENSE.txt にあります。")));

    QString table = QStringLiteral(
        "<p>使用しているライブラリとそのライセンス (全文は licenses "
        "フォルダ):</p><table cellspacing=\"0\" cellpadding=\"1\">");
    for (const auto& library : LIBRARIES) {
        // Names and licences are escaped because the label reads the table as HTML.
        table += QStringLiteral("<tr><td>%1</td><td>&nbsp;&nbsp;%2</td></tr>")
                     .arg(QString::fromUtf8(library[0]).toHtmlEscaped(),
                          QString::fromUtf8(library[1]).toHtmlEscaped());
    }
    table += QStringLiteral("</table><p>Qt %1 で動作しています。</p>")
                 .arg(QString::fromUtf8(qVersion()));
    auto* libraries = text_label(table);
    libraries->setTextFormat(Qt::RichText);
    layout->addWidget(libraries);

    const QString shown_folder =
        log_folder.isEmpty() ? QStringLiteral("(なし)") : QDir::toNativeSeparators(log_folder);
    layout->addWidget(text_label(
        QStringLiteral("サポート用のログ: %1\n"
                       "InDesignとの配置がうまくいかないときは、このフォルダの log.txt を"
                       "お問い合わせの際にお送りください。")
            .arg(shown_folder)));

    auto* open_folder = new QPushButton(QStringLiteral("ログのフォルダを開く"));
    // With no log folder the button stays disabled, so its handler never gets an empty path.
    open_folder->setEnabled(!log_folder.isEmpty());
    // Captured by value: the constructor's parameters are gone by the time of a click.
    connect(open_folder, &QPushButton::clicked, this, [log_folder, open_url] {
        QDir().mkpath(log_folder);  // a folder not written to yet is shown, empty
        open_url(QUrl::fromLocalFile(log_folder));
    });
    // The key itself is bound by the main window's application-wide shortcut, not here.
    auto* guide = new QPushButton(QStringLiteral("使い方を開く (F1)"));
    connect(guide, &QPushButton::clicked, this, [show_guide = std::move(show_guide)] {
        // An empty function would throw when called.
        if (show_guide) show_guide();
    });
    auto* close = new QPushButton(QStringLiteral("閉じる"));
    close->setDefault(true);
    // accept() also deletes the dialog, through WA_DeleteOnClose.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(open_folder);
    buttons->addWidget(guide);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

}  // namespace tavrelle
