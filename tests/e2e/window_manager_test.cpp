#include "real_desktop.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>

// The strip and the bubble under real window managers with their own panels, on Xvfb: where the
// strip is drawn against the panels, and how the bubble opens, closes and gives the keyboard back.
// One session per desktop, several checks in it.

namespace brindle::test {
namespace {

struct Session {
    const char* name;
    // The programs the session needs; it is skipped when one is not installed.
    QStringList needs;
    // The window manager, then the panels.
    std::vector<QStringList> programs;
    // How many docks show once the panels are up.
    std::size_t docks;
};

void PrintTo(const Session& session, std::ostream* out) {
    *out << session.name;
}

// The XFCE panel's first start asks which layout to use unless one is there already: its
// default one, a top panel and a bottom dock that reserves no room.
void useDefaultXfcePanel() {
    const QString folder = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                               .filePath(QStringLiteral("xfce4/xfconf/xfce-perchannel-xml"));
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral("/etc/xdg/xfce4/panel/default.xml"),
                folder + QStringLiteral("/xfce4-panel.xml"));
}

class UnderWindowManager : public testing::TestWithParam<Session> {
protected:
    // The highest top of the docks along the bottom, or the screen's bottom edge without any.
    static int floorAlongBottom(const std::vector<QRect>& docks) {
        int floor = XDesktop::height;
        for (const QRect& dock : docks) {
            if (dock.center().y() > XDesktop::height / 2 && dock.width() > dock.height())
                floor = std::min(floor, dock.top());
        }
        return floor;
    }

    bool typedInto(QProcess& window, const QString& key) {
        desktop.key(key);
        return desktop.waitUntil([&] {
            output += window.readAllStandardOutput();
            return output.contains("key " + key.toUtf8() + "\n");
        });
    }

    bool pressedAt(QProcess& window, QPoint at) {
        return desktop.waitUntil([&] {
            output += window.readAllStandardOutput();
            return output.contains(
                QStringLiteral("press %1 %2\n").arg(at.x()).arg(at.y()).toUtf8());
        });
    }

    // Every window of the program, shown or not, as the window manager keeps it.
    std::string described() {
        std::string text;
        const QString ids =
            desktop.ask({QStringLiteral("xdotool"), QStringLiteral("search"),
                         QStringLiteral("--classname"), QStringLiteral("^brindle$")});
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            text += "\n" +
                    desktop.property(id, QStringLiteral("WM_STATE")).simplified().toStdString() +
                    " " + desktop.property(id, QStringLiteral("_NET_WM_STATE")).toStdString();
        QFile log(desktop.log());
        if (log.open(QIODevice::ReadOnly))
            text += "\n" + log.readAll().right(1500).toStdString();
        return text;
    }

    // The window manager with a wallpaper that is not black (so that a window drawn black where
    // it should be clear shows), then the panels, laid out; skipped when one is not installed.
    void startSession(const Session& session) {
        if (!RealDesktop::installed(session.needs))
            GTEST_SKIP() << session.name << " is not installed (scripts/setup installs it)";
        ASSERT_TRUE(desktop.startServer());
        if (session.needs.contains(QStringLiteral("xfce4-panel")))
            useDefaultXfcePanel();
        desktop.run(session.programs.front());
        ASSERT_TRUE(desktop.waitUntil([&] { return desktop.managed(); })) << "no window manager";
        // Set once the window manager runs: xfwm4 paints the root black as it starts.
        desktop.ask(
            {QStringLiteral("xsetroot"), QStringLiteral("-solid"), QStringLiteral("#3a6ea5")});
        for (std::size_t i = 1; i < session.programs.size(); ++i)
            desktop.run(session.programs[i]);
        ASSERT_TRUE(desktop.panelsLaidOut(session.docks)) << "the panels did not show";
    }
    // Where light surfaces are drawn within `area` of the screen that were not there in
    // `before`: the strip's and the bubble's (their shadows are dark). Not merely what changed:
    // the panels' clocks change too. Rows and columns with only a few such pixels (a desktop's
    // own glints) do not count.
    QRect surfaceWithin(const QRect& area, const QImage& before) {
        // The pointer is drawn too: it waits near the top, away from the corners (where KWin
        // reacts to it).
        desktop.ask({QStringLiteral("xdotool"), QStringLiteral("mousemove"),
                     QString::number(XDesktop::width / 2), QStringLiteral("50")});
        const QImage shot = desktop.stillScreen(area);
        const QRect inside = area.intersected(shot.rect());
        std::vector<int> columns(shot.width());
        std::vector<int> rows(shot.height());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
            const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y));
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb p = line[x];
                if (std::min({qRed(p), qGreen(p), qBlue(p)}) > 200 && p != was[x]) {
                    ++columns[x];
                    ++rows[y];
                }
            }
        }
        constexpr int kFew = 8;
        const auto first = [](const std::vector<int>& counts) {
            return static_cast<int>(
                std::find_if(counts.begin(), counts.end(), [](int n) { return n > kFew; }) -
                counts.begin());
        };
        const auto last = [](const std::vector<int>& counts) {
            return static_cast<int>(
                       std::find_if(counts.rbegin(), counts.rend(), [](int n) { return n > kFew; })
                           .base() -
                       counts.begin()) -
                   1;
        };
        const int left = first(columns);
        const int top = first(rows);
        if (left >= shot.width() || top >= shot.height())
            return {};
        return QRect(QPoint(left, top), QPoint(last(columns), last(rows)));
    }

    // Drags the strip from `from` sideways to `x` as a hand would, in small steps.
    void dragStrip(QPoint from, int x) {
        QStringList drag{QStringLiteral("mousemove"), QString::number(from.x()),
                         QString::number(from.y()), QStringLiteral("mousedown"),
                         QStringLiteral("1")};
        const int step = x > from.x() ? 25 : -25;
        for (int at = from.x() + step; step > 0 ? at < x : at > x; at += step)
            drag << QStringLiteral("sleep") << QStringLiteral("0.01") << QStringLiteral("mousemove")
                 << QString::number(at) << QString::number(from.y());
        drag << QStringLiteral("mousemove") << QString::number(x) << QString::number(from.y())
             << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup")
             << QStringLiteral("1");
        QStringList command{QStringLiteral("xdotool")};
        desktop.ask(command + drag);
    }

    bool shows(std::size_t windows) {
        return desktop.waitUntil([&] { return desktop.brindleWindows().size() == windows; });
    }

    XDesktop desktop;
    QByteArray output;
};

TEST_P(UnderWindowManager,
       strip_stands_above_the_panels_and_the_bubble_opens_closes_and_dismisses) {
    startSession(GetParam());
    if (HasFatalFailure() || IsSkipped())
        return;

    // The window the person works in, given the keyboard as a click gives it.
    QProcess& work =
        desktop.run({QStringLiteral(USER_WINDOW), QStringLiteral("100"), QStringLiteral("120"),
                     QStringLiteral("640"), QStringLiteral("360")});
    ASSERT_TRUE(desktop.waitUntil([&] {
        output += work.readAllStandardOutput();
        return output.contains("ready\n");
    }));
    desktop.ask({QStringLiteral("xdotool"), QStringLiteral("search"), QStringLiteral("--sync"),
                 QStringLiteral("--name"), QStringLiteral("^Work$"),
                 QStringLiteral("windowactivate"), QStringLiteral("--sync")});

    const std::vector<QRect> docks = desktop.docks();
    const int floor = floorAlongBottom(docks);
    // The lower half of the middle: where the strip shows, away from what the desktop itself
    // redraws at the top.
    const QRect middle(XDesktop::width / 2 - 300, XDesktop::height / 2, 600, XDesktop::height / 2);
    const QImage empty = desktop.stillScreen(middle);
    desktop.run(
        {QStringLiteral(BRINDLE_EXECUTABLE), QStringLiteral("--demo"), QStringLiteral("ok")});
    ASSERT_TRUE(shows(1)) << "the strip did not show";
    const QRect strip = desktop.settledChange(empty, middle);
    ASSERT_FALSE(strip.isEmpty()) << "nothing was drawn";
    for (const QRect& dock : docks) {
        EXPECT_FALSE(strip.intersects(dock))
            << "the strip drawn at " << strip.x() << "," << strip.y() << " " << strip.width() << "x"
            << strip.height() << " covers a panel at " << dock.x() << "," << dock.y();
    }
    // A few pixels above the highest panel beneath it.
    // Only the strip is drawn.
    EXPECT_LT(strip.width(), 300) << "drawn " << strip.width() << " wide";
    EXPECT_LT(strip.bottom(), floor - 2);
    EXPECT_GT(strip.bottom(), floor - 24);
    EXPECT_TRUE(typedInto(work, QStringLiteral("a"))) << "the strip took the keyboard";

    // A click on the strip opens the bubble above it; Escape closes it and the keyboard goes
    // back to the window it came from.
    const QImage withStrip = desktop.screen();
    desktop.click(strip.center());
    ASSERT_TRUE(shows(2)) << "the bubble did not open on a click at " << strip.center().x() << ","
                          << strip.center().y() << described();
    const QRect bubble =
        desktop.settledChange(withStrip, QRect(0, 0, XDesktop::width, strip.top()));
    EXPECT_GT(bubble.width(), 400) << "the bubble was not drawn above the strip";
    EXPECT_GT(bubble.bottom(), strip.top() - 40);
    for (const auto& window : desktop.brindleWindows()) {
        const QString states = desktop.property(window.id, QStringLiteral("_NET_WM_STATE"));
        for (const char* state : {"SKIP_TASKBAR", "SKIP_PAGER", "ABOVE"})
            EXPECT_TRUE(states.contains(QLatin1String(state))) << states.toStdString();
        const QString desktops = desktop.property(window.id, QStringLiteral("_NET_WM_DESKTOP"));
        EXPECT_TRUE(states.contains(QLatin1String("STICKY")) ||
                    desktops.contains(QLatin1String("4294967295")))
            << desktops.toStdString();
    }
    desktop.key(QStringLiteral("Escape"));
    EXPECT_TRUE(shows(1)) << "Escape left the bubble open";
    EXPECT_TRUE(typedInto(work, QStringLiteral("b"))) << "the keyboard did not come back";

    // A click elsewhere closes the bubble and still reaches the window it lands on.
    desktop.click(strip.center());
    ASSERT_TRUE(shows(2)) << "the bubble did not open again" << described();
    const QPoint elsewhere(400, 300);
    desktop.click(elsewhere);
    EXPECT_TRUE(shows(1)) << "a click elsewhere left the bubble open";
    EXPECT_TRUE(pressedAt(work, elsewhere)) << "the click did not reach the window";

    // On the next workspace the strip still shows.
    const auto workspaces = [&] {
        return desktop.ask({QStringLiteral("xdotool"), QStringLiteral("get_num_desktops")}).toInt();
    };
    if (workspaces() < 2) {
        desktop.ask(
            {QStringLiteral("xdotool"), QStringLiteral("set_num_desktops"), QStringLiteral("2")});
        ASSERT_TRUE(desktop.waitUntil([&] { return workspaces() >= 2; }));
    }
    // A workspace just added may not take the switch at once.
    ASSERT_TRUE(desktop.waitUntil([&] {
        desktop.ask(
            {QStringLiteral("xdotool"), QStringLiteral("set_desktop"), QStringLiteral("1")});
        return desktop.ask({QStringLiteral("xdotool"), QStringLiteral("get_desktop")}) ==
               QLatin1String("1");
    })) << "the workspace did not change";
    // The strip is drawn there where it was.
    EXPECT_TRUE(desktop.waitUntil([&] {
        return RealDesktop::changed(empty, desktop.screen(), strip) == strip;
    })) << "the strip is not drawn on the other workspace";
    EXPECT_TRUE(shows(1)) << "the strip left with the workspace";
}

// XFCE's bottom panel hides while the active window overlaps it, and xfwm4 pushes a window that
// reaches past the screen's edge back onto it: the bubble, which takes the keyboard, must keep
// to the screen and off the panels wherever the strip stands.
TEST_P(UnderWindowManager, the_panels_stay_and_the_bubble_keeps_its_gaps_wherever_the_strip_is) {
    startSession(GetParam());
    if (HasFatalFailure() || IsSkipped())
        return;
    const std::vector<QRect> docks = desktop.docks();
    const auto panelsStay = [&] {
        // XFCE's panel waits a moment before it slides away.
        QTest::qWait(1500);
        return desktop.docks() == docks;
    };
    // Between the panels, whose own light icons and texts are no concern here.
    int ceiling = 100; // below where the pointer waits
    for (const QRect& dock : docks) {
        if (dock.center().y() < XDesktop::height / 2 && dock.width() > dock.height())
            ceiling = std::max(ceiling, dock.bottom() + 1);
    }
    const int floor = floorAlongBottom(docks);
    const QRect bottom(0, XDesktop::height / 2, XDesktop::width, floor - XDesktop::height / 2);
    const QImage empty = desktop.stillScreen(bottom);
    desktop.run(
        {QStringLiteral(BRINDLE_EXECUTABLE), QStringLiteral("--demo"), QStringLiteral("ok")});
    ASSERT_TRUE(shows(1)) << "the strip did not show";
    ASSERT_FALSE(desktop.settledChange(empty, bottom).isEmpty()) << "nothing was drawn";

    struct Place {
        const char* name;
        int dragTo; // where a drag takes the strip, or 0 to leave it
    };
    const Place places[] = {{"centre", 0}, {"left", 20}, {"right", XDesktop::width - 20}};
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        QRect strip = surfaceWithin(bottom, empty);
        ASSERT_FALSE(strip.isEmpty());
        if (place.dragTo) {
            dragStrip(strip.center(), place.dragTo);
            ASSERT_TRUE(desktop.waitUntil([&] {
                const QRect now = surfaceWithin(bottom, empty);
                if (now.isEmpty() || now.center().x() == strip.center().x())
                    return false;
                strip = now;
                return true;
            })) << "the strip did not move";
            // Resting 12 pixels from the edge it was dragged to.
            if (place.dragTo < XDesktop::width / 2) {
                EXPECT_NEAR(12, strip.left(), 1);
            } else {
                EXPECT_NEAR(XDesktop::width - 12, strip.right() + 1, 1);
            }
        }
        for (const QRect& dock : docks)
            EXPECT_FALSE(strip.intersects(dock)) << "the strip stands on a panel";

        const QImage withStrip = desktop.screen();
        desktop.click(strip.center());
        ASSERT_TRUE(shows(2)) << "the bubble did not open on a click at " << strip.center().x()
                              << "," << strip.center().y() << described();
        const QRect bubble =
            surfaceWithin(QRect(0, ceiling, XDesktop::width, strip.top() - ceiling), withStrip);
        ASSERT_GT(bubble.width(), 400) << "the bubble was not drawn above the strip";
        EXPECT_NEAR(8, strip.top() - (bubble.bottom() + 1), 1) << "the gap above the strip";
        EXPECT_GE(bubble.left(), 12 - 1);
        EXPECT_LE(bubble.right() + 1, XDesktop::width - 12 + 1);
        if (place.dragTo && place.dragTo < XDesktop::width / 2) {
            EXPECT_NEAR(12, bubble.left(), 1);
        } else if (place.dragTo) {
            EXPECT_NEAR(XDesktop::width - 12, bubble.right() + 1, 1);
        }
        for (const auto& window : desktop.brindleWindows()) {
            for (const QRect& dock : docks)
                EXPECT_FALSE(window.frame.intersects(dock))
                    << "a window at " << window.frame.x() << "," << window.frame.y() << " "
                    << window.frame.width() << "x" << window.frame.height()
                    << " overlaps a panel at " << dock.x() << "," << dock.y();
        }
        EXPECT_TRUE(panelsStay()) << "a panel hid while the bubble was open";

        desktop.key(QStringLiteral("Escape"));
        ASSERT_TRUE(shows(1)) << "Escape left the bubble open";
        EXPECT_TRUE(panelsStay()) << "a panel hid after the bubble closed";
    }
}

const QStringList kXfce{QStringLiteral("xfwm4"), QStringLiteral("xfce4-panel")};

INSTANTIATE_TEST_SUITE_P(
    Desktops, UnderWindowManager,
    testing::Values(
        Session{"xfce", kXfce, {{QStringLiteral("xfwm4")}, {QStringLiteral("xfce4-panel")}}, 2},
        Session{"xfce_without_compositor",
                kXfce,
                {{QStringLiteral("xfwm4"), QStringLiteral("--compositor=off")},
                 {QStringLiteral("xfce4-panel")}},
                2},
        Session{"openbox_tint2",
                {QStringLiteral("openbox"), QStringLiteral("tint2")},
                {{QStringLiteral("openbox"), QStringLiteral("--sm-disable")},
                 {QStringLiteral("tint2")}},
                1},
        Session{"plasma",
                {QStringLiteral("kwin_x11"), QStringLiteral("plasmashell")},
                {{QStringLiteral("kwin_x11")}, {QStringLiteral("plasmashell")}},
                1}),
    [](const testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });

} // namespace
} // namespace brindle::test
