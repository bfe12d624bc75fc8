// The yardstick of startup_bench: a bare Qt window, nothing of ours linked, shown and painted
// once. Usage: startup_bare_window REPORT_FD

#include <QApplication>
#include <QWidget>

#include <cstdlib>

#include "first_paint.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int report_fd = std::atoi(argv[1]);
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    QWidget window;
    window.resize(800, 700);
    tavrelle::FirstPaint first_paint([] { return true; }, report_fd);
    window.installEventFilter(&first_paint);
    window.show();
    return QApplication::exec();
}
