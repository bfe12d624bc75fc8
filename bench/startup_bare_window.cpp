// The yardsticks of startup_bench: a bare Qt window, nothing of ours linked, shown and painted
// once; with --label, the same window holding one label of Japanese text, which no window of ours
// goes without (the system's fonts for Latin and for Japanese, found and drawn as Qt does for
// any text). Usage: startup_bare_window [--label] REPORT_FD

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <cstring>

#include "first_paint.h"

int main(int argc, char** argv) {
    const bool label = argc == 3 && std::strcmp(argv[1], "--label") == 0;
    if (argc != (label ? 3 : 2)) return 2;
    const int report_fd = std::atoi(argv[argc - 1]);
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    QWidget window;
    window.resize(800, 700);
    if (label) {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new QLabel(QStringLiteral("1. 写真フォルダを選択")));
    }
    tavrelle::FirstPaint first_paint([] { return true; }, report_fd);
    window.installEventFilter(&first_paint);
    window.show();
    return QApplication::exec();
}
