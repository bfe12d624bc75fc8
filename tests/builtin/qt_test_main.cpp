#include <gtest/gtest.h>

#include <QApplication>

// Pictures, fonts and PDF writing need a GUI application; no screen is needed.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
