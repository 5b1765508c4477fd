#include "motion_fixtures.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(BrindlePlugin)

// GoogleTest inside a QApplication on the offscreen platform with the views linked in: the whole
// application shell, its strip and bubble, its menus and dialogs, runs as in the program.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    qunsetenv("BRINDLE_REDUCE_MOTION");
    brindle::Motion::readReduceMotion(brindle::test::AnimationsDesktop(true));
    return RUN_ALL_TESTS();
}
