#include <gtest/gtest.h>

#include <QApplication>

// The main of every Qt test program: widgets, pictures, fonts and PDF writing need an application
// object, but no screen, also when CTest only lists the tests.
int main(int argc, char** argv) {
#ifdef _WIN32
    // Windows' offscreen platform has no font database (every character is a box of the font's
    // height); the minimal one, asked to, lays text out with the system's fonts as the windows
    // platform does.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("minimal:enable_fonts"));
#else
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
#endif
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
