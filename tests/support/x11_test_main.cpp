#include "motion_fixtures.h"
#include "x_server.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(BrindlePlugin)

// GoogleTest inside a QGuiApplication on a private X server that lives as long as the tests:
// the views draw with the software renderer into real X windows, and xdotool clicks them.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    brindle::test::XServer server;
    if (!server.running()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", server.display());
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // The views animate whatever this machine's desktop or environment asks for: tests of
    // reduced motion ask for it themselves.
    qunsetenv("BRINDLE_REDUCE_MOTION");
    brindle::Motion::readReduceMotion(brindle::test::AnimationsDesktop(true));
    return RUN_ALL_TESTS();
}
