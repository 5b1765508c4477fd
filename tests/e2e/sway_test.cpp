#include "real_desktop.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <optional>
#include <unistd.h>

// sway, a tiling Wayland compositor that puts every window where it likes: the program runs in
// it through XWayland as the session's programs do, started by the compositor, and is judged by
// the compositor's own screenshots. sway refuses to run as root, so it runs in a user namespace.

namespace brindle::test {
namespace {

class InSway : public testing::Test {
protected:
    void SetUp() override {
        if (!RealDesktop::installed({QStringLiteral("sway"), QStringLiteral("swaymsg"),
                                     QStringLiteral("grim"), QStringLiteral("Xwayland"),
                                     QStringLiteral("unshare")}))
            GTEST_SKIP() << "sway, grim or Xwayland is not installed (scripts/setup installs them)";
        runtime = desktop.environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
        ASSERT_FALSE(runtime.isEmpty());
        // A bar along the bottom, as many sway users keep it.
        const QString config = desktop.scratch.filePath(QStringLiteral("config"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("output HEADLESS-1 resolution 1600x900 position 0 0\n"
                   "xwayland enable\n"
                   "bar {\n"
                   "    position bottom\n"
                   "    status_command while date +%H:%M:%S; do sleep 1; done\n"
                   "}\n");
        file.close();
        desktop.environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        desktop.environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        desktop.environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        const QStringList before = sockets();
        QProcess& sway =
            desktop.run({QStringLiteral("unshare"), QStringLiteral("--user"),
                         QStringLiteral("--map-user=1000"), QStringLiteral("--map-group=1000"),
                         QStringLiteral("sway"), QStringLiteral("-c"), config});
        ASSERT_TRUE(desktop.waitUntil([&] {
            for (const QString& name : sockets()) {
                if (before.contains(name))
                    continue;
                if (name.startsWith(QLatin1String("sway-ipc")))
                    ipc = QDir(runtime).filePath(name);
                else if (!name.endsWith(QLatin1String(".lock")))
                    desktop.environment.insert(QStringLiteral("WAYLAND_DISPLAY"), name);
            }
            return (!ipc.isEmpty() &&
                    desktop.environment.contains(QStringLiteral("WAYLAND_DISPLAY"))) ||
                   sway.state() == QProcess::NotRunning;
        })) << "sway did not start";
        ASSERT_NE(QProcess::NotRunning, sway.state()) << "sway did not start";
        desktop.grabber = {QStringLiteral("grim"), QStringLiteral("-")};
    }

    QStringList sockets() const {
        return QDir(runtime).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    }

    QString message(const QStringList& arguments) {
        return desktop.ask(QStringList{QStringLiteral("swaymsg"), QStringLiteral("-s"), ipc} +
                           arguments);
    }

    // Where windows go: the output without the bar.
    QRect workArea() {
        const auto workspaces =
            QJsonDocument::fromJson(
                message({QStringLiteral("-t"), QStringLiteral("get_workspaces")}).toUtf8())
                .array();
        for (const QJsonValue& value : workspaces) {
            const QJsonObject rect = value.toObject().value(QStringLiteral("rect")).toObject();
            if (value.toObject().value(QStringLiteral("visible")).toBool())
                return {rect.value(QStringLiteral("x")).toInt(),
                        rect.value(QStringLiteral("y")).toInt(),
                        rect.value(QStringLiteral("width")).toInt(),
                        rect.value(QStringLiteral("height")).toInt()};
        }
        return {};
    }

    // The headless compositor has no pointer to click with: the click goes in through
    // XWayland's test extension, as far as the X windows.
    void click(QPoint at) {
        desktop.ask({QStringLiteral("xdotool"), QStringLiteral("mousemove"),
                     QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                     QStringLiteral("1")});
    }

    bool bubbleGone(const QImage& withStrip, const QRect& strip) {
        return desktop.waitUntil([&] {
            return RealDesktop::changed(withStrip, desktop.screen(),
                                        QRect(0, 0, RealDesktop::width, strip.top()))
                .isEmpty();
        });
    }

    // The headless compositor has no keyboard either: a virtual one stays plugged in for the
    // session (wtype, idle), so that XWayland has a keyboard before the keys are typed.
    bool keyboardPluggedIn() {
        desktop.run({QStringLiteral("wtype"), QStringLiteral("-s"), QStringLiteral("600000")});
        return desktop.waitUntil([&] {
            const auto seats =
                QJsonDocument::fromJson(
                    message({QStringLiteral("-t"), QStringLiteral("get_seats")}).toUtf8())
                    .array();
            for (const QJsonValue& seat : seats) {
                // WL_SEAT_CAPABILITY_KEYBOARD
                if (seat.toObject().value(QStringLiteral("capabilities")).toInt() & 2)
                    return true;
            }
            return false;
        });
    }

    // Types the keys, by their names, on a keyboard of their own in the compositor.
    void type(const QStringList& keys) {
        QStringList command{QStringLiteral("wtype")};
        for (const QString& key : keys)
            command << QStringLiteral("-k") << key;
        desktop.ask(command);
    }

    RealDesktop desktop;
    QString runtime;
    QString ipc;
};

TEST_F(InSway, strip_stands_above_the_bar_and_the_bubble_opens_and_a_click_or_escape_closes_it) {
    QRect area;
    ASSERT_TRUE(desktop.waitUntil([&] {
        area = workArea();
        return !area.isEmpty() && area.bottom() + 1 < RealDesktop::height;
    })) << "the bar did not show at the bottom";
    const int bar = area.bottom() + 1;
    ASSERT_TRUE(desktop.waitUntil([&] { return !desktop.screen().isNull(); }));
    // The middle, where the strip will show, once the desktop has drawn it and holds still (the
    // bar's clock at the right ticks every second).
    const QRect middle(RealDesktop::width / 2 - 300, 0, 600, RealDesktop::height);
    const QImage empty = desktop.stillScreen(middle);

    // The compositor starts it, so it gets the session's XWayland display.
    const QString shown = desktop.scratch.filePath(QStringLiteral("display"));
    message({QStringLiteral("exec"), QStringLiteral("echo $DISPLAY > ") + shown});
    message({QStringLiteral("exec"), QStringLiteral(BRINDLE_EXECUTABLE " --demo ok")});
    QFile display(shown);
    ASSERT_TRUE(desktop.waitUntil([&] { return display.size() > 0; }));
    ASSERT_TRUE(display.open(QIODevice::ReadOnly));
    desktop.environment.insert(QStringLiteral("DISPLAY"),
                               QString::fromUtf8(display.readAll().trimmed()));
    const QRect strip = desktop.settledChange(empty, middle);
    ASSERT_FALSE(strip.isEmpty()) << "nothing was drawn";
    EXPECT_LT(strip.bottom(), bar - 2) << "the strip stands on the bar";
    EXPECT_GT(strip.bottom(), bar - 24) << "the strip stands at " << strip.bottom();
    EXPECT_LT(std::abs(strip.center().x() - RealDesktop::width / 2), 4);

    const QImage withStrip = desktop.screen();
    click(strip.center());
    const QRect bubble =
        desktop.settledChange(withStrip, QRect(0, 0, RealDesktop::width, strip.top()));
    EXPECT_GT(bubble.width(), 400) << "the bubble was not drawn above the strip";
    EXPECT_GT(bubble.bottom(), strip.top() - 40);

    // A second click on the strip closes it again.
    click(strip.center());
    EXPECT_TRUE(bubbleGone(withStrip, strip)) << "the bubble stayed open";

    // Escape closes it, typed on a Wayland keyboard: the compositor hands the keys to the
    // bubble's surface, though XWayland's window manager gives it no X keyboard. The keyboard
    // is plugged in from the start, as a person's is; each typing brings its own keyboard
    // map, in which a key stands where its first use puts it, so a key typed first that is
    // not Escape stands where Escape usually does, and must leave the bubble open.
    ASSERT_TRUE(keyboardPluggedIn());
    struct Typing {
        QStringList keys;
        bool closes;
    };
    for (const Typing& typing :
         {Typing{{QStringLiteral("a")}, false}, Typing{{QStringLiteral("Escape")}, true},
          Typing{{QStringLiteral("b"), QStringLiteral("Escape")}, true}}) {
        SCOPED_TRACE(typing.keys.join(QLatin1Char(' ')).toStdString());
        click(strip.center());
        const QRect opened =
            desktop.settledChange(withStrip, QRect(0, 0, RealDesktop::width, strip.top()));
        ASSERT_GT(opened.width(), 400) << "the bubble did not open";
        type(typing.keys);
        if (typing.closes) {
            EXPECT_TRUE(bubbleGone(withStrip, strip)) << "the bubble stayed open";
        } else {
            // The keys reach the program before the next click on the strip, which closes the
            // bubble if it is still open and opens it again if the keys closed it.
            click(strip.center());
            EXPECT_TRUE(bubbleGone(withStrip, strip)) << "the bubble was closed before the click";
        }
    }
}

// A click on a native Wayland window reaches no X client: the bubble hears of it only as the
// keyboard leaving it for that window, and closes.
TEST_F(InSway, bubble_closes_when_a_wayland_window_takes_the_keyboard) {
    if (!RealDesktop::installed({QStringLiteral("gjs")}))
        GTEST_SKIP() << "gjs is not installed (GNOME Shell brings it; scripts/setup installs it)";
    QRect area;
    ASSERT_TRUE(desktop.waitUntil([&] {
        area = workArea();
        return !area.isEmpty() && area.bottom() + 1 < RealDesktop::height;
    })) << "the bar did not show at the bottom";
    ASSERT_TRUE(desktop.waitUntil([&] { return !desktop.screen().isNull(); }));
    ASSERT_TRUE(keyboardPluggedIn());
    // A GTK window on Wayland, the person's other work, which sway gives the keyboard as it
    // opens.
    const QString script = desktop.scratch.filePath(QStringLiteral("native.js"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("imports.gi.versions.Gtk = '3.0';\n"
               "const Gtk = imports.gi.Gtk;\n"
               "Gtk.init(null);\n"
               "const window = new Gtk.Window({title: ARGV[0]});\n"
               "window.connect('destroy', () => Gtk.main_quit());\n"
               "window.show_all();\n"
               "Gtk.main();\n");
    file.close();
    // A window of sway's tree by its title, and whether it has the keyboard.
    const auto focused = [&](const QString& title) -> std::optional<bool> {
        std::vector<QJsonObject> nodes{
            QJsonDocument::fromJson(
                message({QStringLiteral("-t"), QStringLiteral("get_tree")}).toUtf8())
                .object()};
        while (!nodes.empty()) {
            const QJsonObject node = nodes.back();
            nodes.pop_back();
            if (node.value(QStringLiteral("name")).toString() == title)
                return node.value(QStringLiteral("focused")).toBool();
            for (const char* children : {"nodes", "floating_nodes"}) {
                for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
                    nodes.push_back(child.toObject());
            }
        }
        return std::nullopt;
    };
    // The program's X windows that show: the strip, and the bubble while it is open.
    const auto shown = [&] {
        return desktop
            .ask({QStringLiteral("xdotool"), QStringLiteral("search"),
                  QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                  QStringLiteral("^brindle$")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    };
    const QImage empty = desktop.stillScreen(QRect(0, 0, RealDesktop::width, RealDesktop::height));

    const QString written = desktop.scratch.filePath(QStringLiteral("display"));
    message({QStringLiteral("exec"), QStringLiteral("echo $DISPLAY > ") + written});
    message({QStringLiteral("exec"), QStringLiteral(BRINDLE_EXECUTABLE " --demo ok")});
    QFile display(written);
    ASSERT_TRUE(desktop.waitUntil([&] { return display.size() > 0; }));
    ASSERT_TRUE(display.open(QIODevice::ReadOnly));
    desktop.environment.insert(QStringLiteral("DISPLAY"),
                               QString::fromUtf8(display.readAll().trimmed()));
    const QRect middle(RealDesktop::width / 2 - 300, area.bottom() - 120, 600, 120);
    const QRect strip = desktop.settledChange(empty, middle);
    ASSERT_FALSE(strip.isEmpty()) << "nothing was drawn";

    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time == 0 ? "first opening" : "second opening");
        const QImage withStrip = desktop.screen();
        click(strip.center());
        const QRect bubble =
            desktop.settledChange(withStrip, QRect(0, 0, RealDesktop::width, strip.top()));
        ASSERT_GT(bubble.width(), 400) << "the bubble did not open";
        ASSERT_TRUE(desktop.waitUntil([&] { return shown() == 2; }));
        const QString title = QStringLiteral("Native %1").arg(time);
        desktop.environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        desktop.run({QStringLiteral("gjs"), script, title});
        desktop.environment.remove(QStringLiteral("GDK_BACKEND"));
        ASSERT_TRUE(desktop.waitUntil([&] { return focused(title).value_or(false); }))
            << "the Wayland window did not take the keyboard";
        // The new window draws where the bubble was: the bubble's window is what tells.
        EXPECT_TRUE(desktop.waitUntil([&] { return shown() == 1; }))
            << "the bubble stayed open";
    }
}

} // namespace
} // namespace brindle::test
