#include "gnome_shell.h"

#include <QRegularExpression>
#include <QTest>
#include <algorithm>

// The strip and the bubble under GNOME Shell 43, which draws its top bar and its dock itself:
// no dock windows for a client to see, only the work area it publishes. Judged by what the
// screen shows and by the window manager's properties, one session per layout.

namespace brindle::test {
namespace {

using Layout = GnomeShell::Layout;

class UnderGnomeShell : public testing::Test {
protected:
    void SetUp() override {
        if (!GnomeShell::installed())
            GTEST_SKIP() << "GNOME Shell, its dock and tray extensions or python3-dbusmock are "
                            "not installed (scripts/setup installs them)";
    }

    void startSession(Layout layout) { ASSERT_TRUE(shell.start(layout)); }

    // Starts the program and waits until its strip is drawn, still, inside `area`; its box.
    QRect startBrindle(const QRect& area) {
        parkPointer();
        const QImage empty = shell.stillScreen(area);
        shell.run(
            {QStringLiteral(BRINDLE_EXECUTABLE), QStringLiteral("--demo"), QStringLiteral("ok")});
        if (!shows(1))
            return {};
        QRect strip;
        shell.waitUntil([&] {
            strip = lightSurface(empty, area);
            return !strip.isEmpty();
        });
        before = empty;
        return strip;
    }

    // The pointer waits in the middle of the top bar, away from the strip and the dock.
    void parkPointer() {
        shell.ask({QStringLiteral("xdotool"), QStringLiteral("mousemove"),
                   QString::number(GnomeShell::width / 2 + 200), QStringLiteral("12")});
    }

    bool shows(std::size_t windows) {
        return shell.waitUntil([&] { return shell.brindleWindows().size() == windows; }, 15000);
    }

    // Where light surfaces are drawn within `area` that were not there in `empty`: the strip's
    // and the bubble's (their shadows are dark), once the picture holds still. Rows and columns
    // with only a few such pixels do not count.
    QRect lightSurface(const QImage& empty, const QRect& area) {
        parkPointer();
        const QImage shot = shell.stillScreen(area);
        const QRect inside = area.intersected(shot.rect());
        std::vector<int> columns(shot.width());
        std::vector<int> rows(shot.height());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                if (std::min({qRed(p), qGreen(p), qBlue(p)}) > 200 && p != empty.pixel(x, y)) {
                    ++columns[x];
                    ++rows[y];
                }
            }
        }
        constexpr int kFew = 8;
        const auto many = [](int n) { return n > kFew; };
        const auto left = std::find_if(columns.begin(), columns.end(), many);
        const auto top = std::find_if(rows.begin(), rows.end(), many);
        if (left == columns.end() || top == rows.end())
            return {};
        const auto right = std::find_if(columns.rbegin(), columns.rend(), many);
        const auto bottom = std::find_if(rows.rbegin(), rows.rend(), many);
        return QRect(
            QPoint(static_cast<int>(left - columns.begin()), static_cast<int>(top - rows.begin())),
            QPoint(static_cast<int>(right.base() - columns.begin()) - 1,
                   static_cast<int>(bottom.base() - rows.begin()) - 1));
    }

    // The program's window that shows at `point`.
    std::optional<XDesktop::Window> windowAt(QPoint point) {
        for (const auto& window : shell.brindleWindows()) {
            if (window.frame.contains(point))
                return window;
        }
        return std::nullopt;
    }

    // On every workspace: sticky as the window manager keeps it, or unmanaged, which no
    // workspace holds.
    bool onEveryWorkspace(const QString& id) {
        if (shell.ask({QStringLiteral("xwininfo"), QStringLiteral("-id"), id})
                .contains(QLatin1String("Override Redirect State: yes")))
            return true;
        return shell.property(id, QStringLiteral("_NET_WM_STATE"))
                   .contains(QLatin1String("_NET_WM_STATE_STICKY")) &&
               shell.property(id, QStringLiteral("_NET_WM_DESKTOP"))
                   .contains(QLatin1String("4294967295"));
    }

    // Opens the bubble from the strip and returns its drawn box above the strip.
    QRect openBubble(const QRect& strip) {
        const QImage withStrip = shell.screen();
        shell.click(strip.center());
        if (!shows(2))
            return {};
        QRect bubble;
        shell.waitUntil([&] {
            bubble = lightSurface(withStrip, QRect(0, GnomeShell::topBar, GnomeShell::width,
                                                   strip.top() - GnomeShell::topBar));
            return bubble.width() > 400;
        });
        return bubble;
    }

    GnomeShell shell;
    QImage before;
};

// A dock fixed along the bottom reserves its room through the work area alone: the strip stands
// above it, the bubble 8 pixels above the strip where it opened (the window manager had no reason
// to move it), and after the bubble opened the strip is still on every workspace.
TEST_F(UnderGnomeShell, fixed_bottom_dock_strip_above_it_bubble_in_place_on_every_workspace) {
    startSession(Layout::fixedBottomDock);
    if (HasFatalFailure())
        return;
    const QRect area = shell.workArea();
    ASSERT_LT(area.bottom() + 1, GnomeShell::height) << "the dock reserves no room";
    const int dockTop = area.bottom() + 1;
    const QRect lower(0, GnomeShell::height / 2, GnomeShell::width, GnomeShell::height / 2);
    const QRect strip = startBrindle(lower);
    ASSERT_FALSE(strip.isEmpty()) << "the strip was not drawn";
    EXPECT_LT(strip.bottom(), dockTop - 2) << "the strip stands on the dock";
    EXPECT_GT(strip.bottom(), dockTop - 24) << "the strip stands at " << strip.bottom();
    const auto stripWindow = windowAt(strip.center());
    ASSERT_TRUE(stripWindow);
    EXPECT_TRUE(onEveryWorkspace(stripWindow->id));

    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time == 0 ? "first opening" : "second opening");
        const QRect bubble = openBubble(strip);
        ASSERT_GT(bubble.width(), 400) << "the bubble was not drawn above the strip";
        EXPECT_NEAR(8, strip.top() - (bubble.bottom() + 1), 1) << "the gap above the strip";
        for (const auto& window : shell.brindleWindows()) {
            EXPECT_TRUE(area.contains(window.frame))
                << "a window at " << window.frame.y() << " reaches out of the work area, "
                << "which ends at " << dockTop;
        }
        shell.key(QStringLiteral("Escape"));
        ASSERT_TRUE(shows(1)) << "Escape left the bubble open";
        EXPECT_TRUE(shell.waitUntil([&] { return onEveryWorkspace(stripWindow->id); }, 5000))
            << "the strip left the other workspaces: "
            << shell.property(stripWindow->id, QStringLiteral("_NET_WM_STATE")).toStdString()
            << shell.property(stripWindow->id, QStringLiteral("_NET_WM_DESKTOP")).toStdString();
    }

    // On the second workspace the strip is drawn where it was.
    ASSERT_TRUE(shell.waitUntil([&] {
        shell.ask({QStringLiteral("xdotool"), QStringLiteral("set_desktop"), QStringLiteral("1")});
        return shell.ask({QStringLiteral("xdotool"), QStringLiteral("get_desktop")}) ==
               QLatin1String("1");
    })) << "the workspace did not change";
    EXPECT_TRUE(shell.waitUntil([&] {
        return RealDesktop::changed(before, shell.screen(), strip).size() == strip.size();
    })) << "the strip is not drawn on the other workspace";
    EXPECT_TRUE(shows(1)) << "the strip left with the workspace";
}

// A dock that hides while a window overlaps it still shows where none does with the program
// running, and the strip stays drawn beside or over it.
TEST_F(UnderGnomeShell, hiding_bottom_dock_still_shows) {
    startSession(Layout::hidingBottomDock);
    if (HasFatalFailure())
        return;
    parkPointer();
    const QRect band(0, GnomeShell::height - 120, GnomeShell::width, 120);
    const QImage empty = shell.stillScreen(band);
    const QRect dock = GnomeShell::drawnWithin(empty, band);
    ASSERT_GT(dock.width(), 40) << "the dock does not show";
    const QRect lower(0, GnomeShell::height / 2, GnomeShell::width, GnomeShell::height / 2);
    const QRect strip = startBrindle(lower);
    ASSERT_FALSE(strip.isEmpty()) << "the strip was not drawn";
    // The dock's own pixels beside the strip stay, nothing over them but the strip.
    const auto dockShows = [&] {
        const QImage now = shell.screen();
        int kept = 0;
        int all = 0;
        for (int y = dock.top(); y <= dock.bottom(); ++y) {
            for (int x = dock.left(); x <= dock.right(); ++x) {
                if (strip.contains(x, y) || GnomeShell::isWallpaper(empty, {x, y}))
                    continue;
                ++all;
                kept += !GnomeShell::isWallpaper(now, {x, y});
            }
        }
        return all > 0 && kept * 10 >= all * 9;
    };
    // The dock hides only after a moment: it must still show once the screen holds still.
    shell.stillScreen(band);
    EXPECT_TRUE(dockShows()) << "the dock hid with the program running";
    EXPECT_FALSE(lightSurface(empty, strip.adjusted(-4, -4, 4, 4)).isEmpty())
        << "the strip is not drawn over the dock";
}

// Without a dock or a tray the strip stands alone at the bottom edge and reserves its band: a
// maximised window ends above it.
TEST_F(UnderGnomeShell, without_dock_or_tray_the_strip_reserves_its_band) {
    startSession(Layout::noTrayHost);
    if (HasFatalFailure())
        return;
    const QRect lower(0, GnomeShell::height / 2, GnomeShell::width, GnomeShell::height / 2);
    const QRect strip = startBrindle(lower);
    ASSERT_FALSE(strip.isEmpty()) << "the strip was not drawn";
    EXPECT_GT(strip.bottom(), GnomeShell::height - 24) << "the strip stands at " << strip.bottom();
    ASSERT_TRUE(shell.waitUntil([&] { return shell.workArea().bottom() < strip.top(); }))
        << "the work area still ends at " << shell.workArea().bottom() + 1;
    EXPECT_GE(shell.workArea().bottom() + 1, strip.top() - 12);

    QProcess& work =
        shell.run({QStringLiteral(USER_WINDOW), QStringLiteral("0"), QStringLiteral("0"),
                   QStringLiteral("400"), QStringLiteral("300"), QStringLiteral("maximised")});
    QByteArray output;
    ASSERT_TRUE(shell.waitUntil([&] {
        output += work.readAllStandardOutput();
        return output.contains("ready\n");
    }));
    // The window's orange ends above the strip, and the strip is drawn whole.
    const auto orange = [](QRgb p) {
        return std::abs(qRed(p) - 200) + std::abs(qGreen(p) - 120) + std::abs(qBlue(p) - 40) < 24;
    };
    ASSERT_TRUE(shell.waitUntil([&] { return orange(shell.screen().pixel(100, 400)); }))
        << "the window did not show";
    const QImage shot = shell.stillScreen(QRect(0, 0, GnomeShell::width, GnomeShell::height));
    int lowest = -1;
    for (int y = 0; y < GnomeShell::height; ++y) {
        if (orange(shot.pixel(100, y)))
            lowest = y;
    }
    EXPECT_LT(lowest, strip.top()) << "the maximised window reaches under the strip";
    EXPECT_GT(lowest, strip.top() - 24) << "the maximised window ends at " << lowest;
    EXPECT_EQ(strip, lightSurface(before, strip.adjusted(-12, -12, 12, 12)))
        << "the strip is not drawn whole over the maximised window";
}

} // namespace
} // namespace brindle::test
