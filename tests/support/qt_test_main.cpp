#include <gtest/gtest.h>

#include <QCoreApplication>

// GoogleTest inside a Qt event loop's application object, so tests can wait on signals and
// coroutines with QCoro::waitFor.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
