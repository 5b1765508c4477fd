#include "gnome_shell.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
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
        return shell.waitUntil([&] { return shell.brindleWindows().size() == windows; });
    }

    // Under Wayland: the program's windows that XWayland shows, and whether their number came
    // to `count`.
    QStringList xwaylandWindows() {
        return shell
            .ask({QStringLiteral("xdotool"), QStringLiteral("search"),
                  QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                  QStringLiteral("^brindle$")},
                 shell.inside)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool showsOnXwayland(qsizetype count) {
        return shell.waitUntil([&] { return xwaylandWindows().size() == count; });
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

    // Opens the bubble from the strip and returns its drawn box above the strip: once it has
    // come to rest 8 pixels above it (a busy machine may show a frame of its spring overshooting
    // long enough to look still), or as last seen.
    QRect openBubble(const QRect& strip) {
        const QImage withStrip = shell.screen();
        shell.click(strip.center());
        if (!shows(2))
            return {};
        QRect bubble;
        shell.waitUntil([&] {
            bubble = lightSurface(withStrip, QRect(0, GnomeShell::topBar, GnomeShell::width,
                                                   strip.top() - GnomeShell::topBar));
            return bubble.width() > 400 && std::abs(8 - (strip.top() - bubble.bottom() - 1)) <= 1;
        });
        return bubble;
    }

    // Starts a maximised window of the person's work, without a title bar where `bare`;
    // whether it showed.
    bool startWork(bool bare = false) {
        QStringList command{QStringLiteral(USER_WINDOW), QStringLiteral("0"),
                            QStringLiteral("0"),         QStringLiteral("400"),
                            QStringLiteral("300"),       QStringLiteral("maximised")};
        if (bare)
            command << QStringLiteral("bare");
        QProcess& work = shell.run(command);
        QByteArray output;
        return shell.waitUntil([&] {
            output += work.readAllStandardOutput();
            return output.contains("ready\n");
        }) && shell.waitUntil([&] {
            return isWork(shell.screen().pixel(GnomeShell::width / 2, 400));
        });
    }

    // The orange of the person's window.
    static bool isWork(QRgb p) {
        return std::abs(qRed(p) - 200) + std::abs(qGreen(p) - 120) + std::abs(qBlue(p) - 40) < 24;
    }

    // The box of the item labelled `text` in a menu the top bar shows open, as the shell laid
    // it out; empty while there is none.
    QRect openMenuItem(const QString& text) {
        const QString script =
            QStringLiteral(R"((() => {
            const Main = imports.ui.main;
            for (const button of Object.values(Main.panel.statusArea)) {
                if (!button.menu || !button.menu.isOpen)
                    continue;
                for (const item of button.menu._getMenuItems()) {
                    if (!item.label || item.label.text !== %1 || !item.mapped)
                        continue;
                    const [x, y] = item.get_transformed_position();
                    const [w, h] = item.get_transformed_size();
                    return [x, y, w, h].map(Math.round);
                }
            }
            return [];
        })())")
                .arg(QString::fromUtf8(
                         QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
                         .mid(1)
                         .chopped(1));
        const QJsonArray box = QJsonDocument::fromJson(shell.evaluate(script).toUtf8()).array();
        if (box.size() != 4)
            return {};
        return {box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt()};
    }

    GnomeShell shell;
    QImage before;
};

// Ubuntu's layout has no bottom dock for the strip to stand above, and a tray in the top bar:
// Brindle shows there alone, over nobody's work. A click opens the tray's menu, whose first item
// opens the bubble hanging below the bar at the indicator; a double click (the tray's Activate)
// opens it too. Escape and a click elsewhere close it.
TEST_F(UnderGnomeShell, ubuntu_layout_shows_the_indicator_in_the_top_bar_and_the_bubble_below_it) {
    startSession(Layout::ubuntu);
    if (HasFatalFailure())
        return;
    const QRect area = shell.workArea();
    ASSERT_EQ(area.bottom() + 1, GnomeShell::height) << "the dock is not at the left";
    // Without a title bar, whose look would change with the focus where the bubble stands.
    ASSERT_TRUE(startWork(true)) << "the person's window did not show";
    // Right of the clock, which changes every minute.
    const QRect tray(GnomeShell::width * 5 / 8, 0, GnomeShell::width * 3 / 8, GnomeShell::topBar);
    parkPointer();
    const QImage empty = shell.stillScreen(tray);
    shell.run({QStringLiteral(BRINDLE_EXECUTABLE), QStringLiteral("--demo"), QStringLiteral("ok")});
    const QRect icon = shell.settledChange(empty, tray);
    ASSERT_FALSE(icon.isEmpty()) << "nothing new was drawn in the top bar";
    EXPECT_LT(icon.width(), 120) << "drawn " << icon.width() << " wide";
    EXPECT_LE(icon.bottom(), GnomeShell::topBar);

    // Nothing of Brindle's covers the maximised window, which reaches the bottom edge.
    EXPECT_TRUE(shell.brindleWindows().empty()) << "the strip shows too";
    const QImage desktop = shell.stillScreen(QRect(0, 0, GnomeShell::width, GnomeShell::height));
    RealDesktop::keep(desktop, QStringLiteral("gnome-ubuntu-indicator"));
    for (int x = area.left() + 8; x < GnomeShell::width; x += 40) {
        ASSERT_TRUE(isWork(desktop.pixel(x, GnomeShell::height - 1)))
            << "something covers the window's last row at " << x;
    }

    // The tray's menu, drawn by the shell; its first item opens the bubble.
    const QImage withIndicator = shell.screen();
    shell.click(icon.center());
    QRect details;
    const bool menuOpened = shell.waitUntil([&] {
        details = openMenuItem(QStringLiteral("Show Details"));
        return !details.isEmpty();
    });
    ASSERT_TRUE(menuOpened) << "a click did not open the tray's menu";
    RealDesktop::keep(shell.stillScreen(QRect(0, 0, GnomeShell::width, GnomeShell::height)),
                      QStringLiteral("gnome-ubuntu-menu"));
    shell.click(details.center());
    ASSERT_TRUE(shows(1)) << "Show Details did not open the bubble";
    const QRect below(0, GnomeShell::topBar, GnomeShell::width,
                      GnomeShell::height - GnomeShell::topBar);
    const auto hangsBelowTheBar = [&](int x) {
        QRect bubble;
        // The bubble springs open, and a busy machine may show a frame of it overshooting long
        // enough to look still: it is judged once it is where it belongs, or as last seen.
        shell.waitUntil([&] {
            bubble = lightSurface(withIndicator, below);
            return bubble.width() > 400 && std::abs(GnomeShell::topBar + 8 - bubble.top()) <= 2 &&
                   bubble.left() <= x && bubble.right() >= x &&
                   bubble.right() <= GnomeShell::width - 12;
        });
        EXPECT_GT(bubble.width(), 400) << "the bubble was not drawn";
        EXPECT_NEAR(GnomeShell::topBar + 8, bubble.top(), 2) << "the gap below the bar";
        EXPECT_LE(bubble.left(), x);
        EXPECT_GE(bubble.right(), x);
        EXPECT_LE(bubble.right(), GnomeShell::width - 12);
        for (const auto& window : shell.brindleWindows())
            EXPECT_TRUE(area.contains(window.frame)) << "a window reaches out of the work area";
    };
    hangsBelowTheBar(details.center().x());
    RealDesktop::keep(shell.screen(), QStringLiteral("gnome-ubuntu-bubble"));
    shell.key(QStringLiteral("Escape"));
    ASSERT_TRUE(shows(0)) << "Escape left the bubble open";

    // A double click: the bubble at the indicator; a click on the person's window closes it.
    shell.ask({QStringLiteral("xdotool"), QStringLiteral("mousemove"),
               QString::number(icon.center().x()), QString::number(icon.center().y()),
               QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
               QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
    ASSERT_TRUE(shows(1)) << "a double click did not open the bubble";
    hangsBelowTheBar(icon.center().x());
    // The shell's menu, if the first click opened it, closes with the bubble's opening.
    shell.click(QPoint(200, GnomeShell::height - 100));
    EXPECT_TRUE(shows(0)) << "a click elsewhere left the bubble open";
}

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
        EXPECT_TRUE(shell.waitUntil([&] { return onEveryWorkspace(stripWindow->id); }))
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
    // How much of the dock's own drawing shows now beside the strip and its shadow: neither the
    // wallpaper nor the person's window there.
    const auto dockShown = [&] {
        const QImage now = shell.screen();
        const QRect shadowed = strip.adjusted(-12, -12, 12, 12);
        int kept = 0;
        int all = 0;
        for (int y = dock.top(); y <= dock.bottom(); ++y) {
            for (int x = dock.left(); x <= dock.right(); ++x) {
                if (shadowed.contains(x, y) || GnomeShell::isWallpaper(empty, {x, y}))
                    continue;
                ++all;
                kept += !GnomeShell::isWallpaper(now, {x, y}) && !isWork(now.pixel(x, y));
            }
        }
        return all > 0 ? double(kept) / all : 0.0;
    };
    const auto dockShows = [&] { return dockShown() >= 0.9; };
    // The dock hides only after a moment: it must still show once the screen holds still.
    shell.stillScreen(band);
    EXPECT_TRUE(dockShows()) << "the dock hid with the program running";
    EXPECT_FALSE(lightSurface(empty, strip.adjusted(-4, -4, 4, 4)).isEmpty())
        << "the strip is not drawn over the dock";

    // A maximised window hides it (where the strip's band leaves it the wallpaper shows); the
    // pointer at the bottom edge below it brings it back.
    ASSERT_TRUE(startWork(true)) << "the person's window did not show";
    // The dock makes way for the windows of the application that has the keyboard; a window
    // that opens on a busy machine may not be given it, so the person clicks into it, and the
    // pointer goes back out of the way.
    shell.click(QPoint(GnomeShell::width / 2, 400));
    parkPointer();
    const auto dockHidden = [&] { return dockShown() <= 0.05; };
    const bool hid = shell.waitUntil(dockHidden);
    RealDesktop::keep(shell.screen(), QStringLiteral("gnome-hiding-dock-hidden"));
    ASSERT_TRUE(hid) << "the dock did not hide behind the window";
    // As a hand does: down to the edge below the strip, then on against it (the dock wants that
    // pressure before it shows).
    shell.ask({QStringLiteral("xdotool"), QStringLiteral("mousemove"),
               QString::number(dock.center().x()), QString::number(GnomeShell::height - 1)});
    EXPECT_TRUE(shell.waitUntil([&] {
        shell.ask({QStringLiteral("xdotool"), QStringLiteral("mousemove_relative"),
                   QStringLiteral("--"), QStringLiteral("0"), QStringLiteral("150")});
        return dockShows();
    })) << "the pointer pressing on the bottom edge did not reveal it";
    RealDesktop::keep(shell.screen(), QStringLiteral("gnome-hiding-dock-revealed"));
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

    ASSERT_TRUE(startWork()) << "the window did not show";
    // The window's orange ends above the strip, and the strip is drawn whole.
    const QImage shot = shell.stillScreen(QRect(0, 0, GnomeShell::width, GnomeShell::height));
    int lowest = -1;
    for (int y = 0; y < GnomeShell::height; ++y) {
        if (isWork(shot.pixel(100, y)))
            lowest = y;
    }
    EXPECT_LT(lowest, strip.top()) << "the maximised window reaches under the strip";
    EXPECT_GT(lowest, strip.top() - 24) << "the maximised window ends at " << lowest;
    EXPECT_EQ(strip, lightSurface(before, strip.adjusted(-12, -12, 12, 12)))
        << "the strip is not drawn whole over the maximised window";
}

// Under Wayland a click on a native window or on the shell's own surfaces reaches no X11
// program, Brindle among them (it draws through XWayland): the bubble closes as the keyboard
// leaves it for that window. Escape still closes it, and the strip opens it again.
TEST_F(UnderGnomeShell, on_wayland_a_click_on_a_native_window_closes_the_bubble) {
    if (!RealDesktop::installed({QStringLiteral("gjs")}))
        GTEST_SKIP() << "gjs is not installed (scripts/setup installs it)";
    ASSERT_TRUE(shell.start(Layout::noTrayHost, GnomeShell::Session::wayland));
    // The person's other work: a GTK window on Wayland, orange, without a title bar.
    const QString script = shell.scratch.filePath(QStringLiteral("native.js"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("imports.gi.versions.Gtk = '3.0';\n"
               "imports.gi.versions.Gdk = '3.0';\n"
               "const {Gdk, Gtk} = imports.gi;\n"
               "Gtk.init(null);\n"
               "const css = new Gtk.CssProvider();\n"
               "css.load_from_data('window { background: rgb(200, 120, 40); }');\n"
               "Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css, 800);\n"
               "const window = new Gtk.Window({title: 'Native', decorated: false});\n"
               "window.set_default_size(400, 300);\n"
               "window.connect('destroy', () => Gtk.main_quit());\n"
               "window.show_all();\n"
               "Gtk.main();\n");
    file.close();
    QProcessEnvironment native = shell.inside;
    native.remove(QStringLiteral("DISPLAY"));
    native.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    shell.run({QStringLiteral("gjs"), script}, native);
    // Where it shows, above where the bubble will.
    QPoint work;
    ASSERT_TRUE(shell.waitUntil([&] {
        const QImage now = shell.screen();
        for (int y = GnomeShell::topBar + 8; y < GnomeShell::height / 2; y += 8) {
            for (int x = 8; x < GnomeShell::width; x += 8) {
                if (now.rect().contains(x, y) && isWork(now.pixel(x, y))) {
                    work = QPoint(x, y);
                    return true;
                }
            }
        }
        return false;
    })) << "the native window did not show";

    const QRect lower(0, GnomeShell::height / 2, GnomeShell::width, GnomeShell::height / 2);
    parkPointer();
    const QImage empty = shell.stillScreen(lower);
    shell.run({QStringLiteral(BRINDLE_EXECUTABLE), QStringLiteral("--demo"), QStringLiteral("ok")},
              shell.inside);
    ASSERT_TRUE(showsOnXwayland(1)) << "the strip did not show";
    QRect strip;
    ASSERT_TRUE(shell.waitUntil([&] {
        strip = lightSurface(empty, lower);
        return !strip.isEmpty();
    })) << "the strip was not drawn";

    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time == 0 ? "first opening" : "second opening");
        shell.click(strip.center());
        ASSERT_TRUE(showsOnXwayland(2)) << "the bubble did not open";
        if (time == 0)
            RealDesktop::keep(shell.stillScreen(QRect(0, 0, GnomeShell::width, GnomeShell::height)),
                              QStringLiteral("gnome-wayland-bubble"));
        shell.click(work);
        EXPECT_TRUE(showsOnXwayland(1)) << "a click on the native window left the bubble open";
    }
    shell.click(strip.center());
    ASSERT_TRUE(showsOnXwayland(2)) << "the bubble did not open again";
    // The keyboard comes to the bubble a moment after it shows; a person presses Escape once it
    // has. Mutter gives the bubble's X window the focus as it maps, but its keys reach XWayland
    // only once the window is tied to a Wayland surface, which its actor then holds.
    ASSERT_TRUE(shell.waitUntil([&] {
        return xwaylandWindows().contains(shell.ask(
                   {QStringLiteral("xdotool"), QStringLiteral("getwindowfocus")}, shell.inside)) &&
               shell.evaluate(QStringLiteral(R"((() => {
                   const focused = global.display.focus_window;
                   const actor = focused && focused.get_compositor_private();
                   return !!actor && focused.get_wm_class_instance() === 'brindle' &&
                       actor.get_children().some(c => String(c).includes('SurfaceActorWayland'));
               })())")) == QLatin1String("true");
    })) << "the bubble did not take the keyboard";
    shell.key(QStringLiteral("Escape"));
    EXPECT_TRUE(showsOnXwayland(1)) << "Escape left the bubble open";
}

} // namespace
} // namespace brindle::test
