#include <gtest/gtest.h>

#include <QApplication>

// The main of every Qt test program: widgets, pictures, fonts and PDF writing need an application
// object, but no screen, also when CTest only lists the tests.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
