#include "desktop_session.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

namespace brindle::test {
namespace {

class StripOnScreen : public DesktopSession {
protected:
    // Drags the strip from the centre to the screen's right edge.
    void dragToTheRight() {
        QStringList drag{QStringLiteral("mousemove"), QString::number(centre.x()),
                         QString::number(centre.y()), QStringLiteral("mousedown"),
                         QStringLiteral("1")};
        for (int x = centre.x() + 20; x <= screenWidth - 20; x += 20)
            drag << QStringLiteral("sleep") << QStringLiteral("0.01") << QStringLiteral("mousemove")
                 << QString::number(x) << QString::number(stripY);
        drag << QStringLiteral("mouseup") << QStringLiteral("1");
        xdotool(drag);
    }
};

TEST_F(StripOnScreen, stands_at_the_bottom_centre_above_the_panel_and_lets_clicks_through) {
    start();
    ASSERT_TRUE(stripWindow());
    ASSERT_TRUE(waitForStripAt(centre));
    // The window holds the strip and its shadow, and ends where the panel begins.
    const auto window = stripWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(panelTop, window->y() + window->height());
    EXPECT_EQ(74, window->height());
    EXPECT_LT(window->width(), 300);
    EXPECT_TRUE(window->contains(centre));
    // Above the strip, still inside its window, clicks pass. (Checked first: a click on the strip
    // opens the bubble, which then stands above it.)
    const std::size_t before = presses().size();
    const QPoint above(screenWidth / 2, window->y() + 3);
    click(above);
    ASSERT_TRUE(waitUntil([&] { return presses().size() > before; }));
    EXPECT_EQ(above, presses().back());
    // A click on the strip is the strip's; beside it, on the same window, the desktop gets it.
    EXPECT_TRUE(takesOnlyTheFirst(centre, left));
    EXPECT_TRUE(takesOnlyTheFirst(centre, right));
    EXPECT_EQ(0, terminate());
}

TEST_F(StripOnScreen, a_drag_moves_the_strip_and_the_place_survives_a_restart) {
    // Brindle itself, not its demo: with no proxy to ask it shows the offline face.
    const QStringList live;
    start(live);
    ASSERT_TRUE(stripWindow());
    ASSERT_TRUE(waitForStripAt(centre));
    dragToTheRight();
    ASSERT_TRUE(waitUntil([&] { return alignment() == QLatin1String("trailing"); }))
        << alignment().toStdString();
    // The strip now stands at the right: the middle is free, the right taken.
    EXPECT_TRUE(waitUntil([&] { return takesOnlyTheFirst(right, centre); }));
    EXPECT_EQ(0, terminate());

    start(live);
    ASSERT_TRUE(stripWindow());
    ASSERT_TRUE(waitForStripAt(right)) << "the strip did not come back at the right";
    EXPECT_TRUE(takesOnlyTheFirst(right, centre));
    EXPECT_EQ(0, terminate());
}

TEST_F(StripOnScreen, the_demo_moves_the_strip_but_keeps_nothing) {
    start();
    ASSERT_TRUE(stripWindow());
    ASSERT_TRUE(waitForStripAt(centre));
    dragToTheRight();
    EXPECT_TRUE(waitUntil([&] { return takesOnlyTheFirst(right, centre); }));
    EXPECT_EQ(0, terminate());
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("config/Brindle/settings.json"))))
        << "the demo wrote the user's settings";

    start();
    ASSERT_TRUE(stripWindow());
    EXPECT_TRUE(waitForStripAt(centre)) << "the demo's drag outlived it";
    EXPECT_EQ(0, terminate());
}

TEST_F(StripOnScreen, sigterm_stops_the_proxy_it_started_and_exits_with_zero) {
    // The program starts its proxy only for the built-in address, so that port must be free.
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 8317))
            GTEST_SKIP() << "port 8317 is in use";
    }
    // The program looks for the proxy beside itself: put both in a folder of their own.
    const QString bin = home.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRINDLE_EXECUTABLE), bin + QStringLiteral("/brindle")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRINDLE_PROXY), bin + QStringLiteral("/brindle-proxy")));
    const QString ferry = home.filePath(QStringLiteral("home/.ferry-lane"));
    QDir().mkpath(ferry);
    QFile config(ferry + QStringLiteral("/config.yaml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("port: 8317\n");
    config.close();

    start(bin + QStringLiteral("/brindle"), {});
    ASSERT_TRUE(stripWindow());
    // The proxy child, found by its parent.
    const auto parentOf = [](const QString& pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid …": comm may hold spaces, so count from its closing bracket.
        return text.mid(text.lastIndexOf(')') + 2).split(' ').value(1);
    };
    QString child;
    ASSERT_TRUE(waitUntil([&] {
        const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& pid : entries) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "brindle-proxy" &&
                parentOf(pid).toLongLong() == brindle->processId()) {
                child = pid;
                return true;
            }
        }
        return false;
    })) << "no proxy child started";

    EXPECT_EQ(0, terminate());
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/") + child); }))
        << "the proxy " << child.toStdString() << " still runs";
}

} // namespace
} // namespace brindle::test
