#include <QGuiApplication>
#include <gtest/gtest.h>

// GoogleTest inside a QGuiApplication, for tests that need screens, images or fonts. Without a
// platform chosen by the caller it runs offscreen, so no display is needed (test discovery at
// build time included).
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
