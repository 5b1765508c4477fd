// Brindle in KDE Plasma's system tray: the real panel, its real watcher and host, the real
// program.

#include "real_desktop.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace brindle::test {
namespace {

// The items Plasma's watcher keeps, as a panel's tray reads them.
QString registeredItems(XDesktop& desktop) {
    return desktop.ask({QStringLiteral("dbus-send"), QStringLiteral("--session"),
                        QStringLiteral("--print-reply"),
                        QStringLiteral("--dest=org.kde.StatusNotifierWatcher"),
                        QStringLiteral("/StatusNotifierWatcher"),
                        QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                        QStringLiteral("string:org.kde.StatusNotifierWatcher"),
                        QStringLiteral("string:RegisteredStatusNotifierItems")});
}

TEST(plasma_tray, shows_the_indicator_in_place_of_the_strip_and_a_click_opens_the_bubble) {
    const QStringList programs{QStringLiteral("kwin_x11"), QStringLiteral("kded5"),
                               QStringLiteral("plasmashell"), QStringLiteral("dbus-send")};
    if (!RealDesktop::installed(programs))
        GTEST_SKIP() << "Plasma is not installed (scripts/setup installs it)";
    XDesktop desktop;
    ASSERT_TRUE(desktop.startServer());
    desktop.run({QStringLiteral("kwin_x11")});
    ASSERT_TRUE(desktop.waitUntil([&] { return desktop.managed(); })) << "no window manager";
    desktop.run({QStringLiteral("kded5")});
    desktop.run({QStringLiteral("plasmashell")});
    ASSERT_TRUE(desktop.panelsLaidOut(1)) << "Plasma's panel did not show";
    // The tray's watcher is kded's module, which a Plasma session loads as it starts.
    desktop.ask({QStringLiteral("dbus-send"), QStringLiteral("--session"),
                 QStringLiteral("--print-reply"), QStringLiteral("--dest=org.kde.kded5"),
                 QStringLiteral("/kded"), QStringLiteral("org.kde.kded5.loadModule"),
                 QStringLiteral("string:statusnotifierwatcher")});
    QRect panel = desktop.docks().front();
    const QRect tray(panel.center().x(), panel.top(), panel.right() - panel.center().x(),
                     panel.height());
    const QImage before = desktop.stillScreen(tray);

    // The person chose the panel's tray: Brindle shows there and not as a strip.
    const QString config = desktop.environment.value(QStringLiteral("XDG_CONFIG_HOME"),
                                                     QDir::home().filePath(".config"));
    QDir().mkpath(config + QStringLiteral("/Brindle"));
    QFile settings(config + QStringLiteral("/Brindle/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"showIn": "tray"})");
    settings.close();
    desktop.run({QStringLiteral(BRINDLE_EXECUTABLE)});
    // Listed by its connection's name and its path.
    static const QRegularExpression item(QStringLiteral(R"((:\d+\.\d+)/StatusNotifierItem)"));
    ASSERT_TRUE(desktop.waitUntil([&] { return item.match(registeredItems(desktop)).hasMatch(); }))
        << "Plasma's watcher never listed the item: " << registeredItems(desktop).toStdString();
    const QString service = item.match(registeredItems(desktop)).captured(1);

    // Plasma draws the item in its tray, right of the panel's middle. (How wide the change is
    // says nothing: on a busy machine the tray's own icons come in the same moments.)
    const QRect icon = desktop.settledChange(before, tray);
    ASSERT_FALSE(icon.isEmpty()) << "nothing new was drawn in the tray";
    EXPECT_TRUE(desktop.brindleWindows().empty()) << "the strip shows too";

    // A click there (Plasma's Activate, as the panel sends it) opens the bubble above the
    // panel, 8 pixels from it, and a second closes it.
    auto activate = [&] {
        desktop.ask({QStringLiteral("dbus-send"), QStringLiteral("--session"),
                     QStringLiteral("--print-reply"), QStringLiteral("--dest=") + service,
                     QStringLiteral("/StatusNotifierItem"),
                     QStringLiteral("org.kde.StatusNotifierItem.Activate"),
                     QStringLiteral("int32:%1").arg(icon.center().x()),
                     QStringLiteral("int32:%1").arg(icon.center().y())});
    };
    activate();
    ASSERT_TRUE(desktop.waitUntil([&] { return desktop.brindleWindows().size() == 1; }))
        << "the bubble did not open";
    const QRect bubble = desktop.brindleWindows().front().frame;
    panel = desktop.docks().front();
    EXPECT_LE(bubble.bottom(), panel.top()) << "the bubble's window reaches into the panel";
    EXPECT_LE(bubble.right(), XDesktop::width);
    activate();
    EXPECT_TRUE(desktop.waitUntil([&] { return desktop.brindleWindows().empty(); }))
        << "the bubble did not close";
}

} // namespace
} // namespace brindle::test
