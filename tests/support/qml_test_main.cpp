#include "motion_fixtures.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(BrindlePlugin)

// GoogleTest inside a QGuiApplication. Views render offscreen with Qt Quick's software renderer,
// so they draw the same pixels on every machine, with no display and no GPU.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    // The views animate whatever this machine's desktop or environment asks for: tests of
    // reduced motion ask for it themselves.
    qunsetenv("BRINDLE_REDUCE_MOTION");
    brindle::Motion::readReduceMotion(brindle::test::AnimationsDesktop(true));
    return RUN_ALL_TESTS();
}
