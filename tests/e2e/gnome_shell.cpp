/*
 * Brings up a real GNOME Shell for the tests, either as the X11 window manager on an Xvfb screen
 * or nested as a Wayland compositor, with settings and a mock logind arranged so the desktop looks
 * the same on every run. start sets the order: writeSettings writes a key file and a small session
 * extension, startLogind puts a mock login1 on a private system bus, then the server and the shell
 * start and start waits until the desktop is drawn. evaluate, workArea and the pixel helpers then
 * let tests query the shell and read the screen; on Wayland, workArea depends on findXwayland
 * having filled inside.
 */
#include "gnome_shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <cstdlib>
#include <unistd.h>

namespace brindle::test {

namespace {

const QString kDock = QStringLiteral("dash-to-dock@micxgx.gmail.com");
const QString kTray = QStringLiteral("ubuntu-appindicators@ubuntu.com");
// The session's own: it lets the tests evaluate script in the shell and opens on the desktop
// rather than the overview, as Ubuntu's session does.
const QString kSession = QStringLiteral("brindle-session@tests");

// Parent directories are made first; a short write counts as failure.
bool writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Writes a string array in key-file text: {a, b} becomes ['a', 'b']. Items are not escaped, so
// none may hold a quote.
QByteArray quotedList(const QStringList& items) {
    QStringList quoted;
    for (const QString& item : items)
        quoted << QLatin1Char('\'') + item + QLatin1Char('\'');
    return (QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']')).toUtf8();
}

// Largest summed channel difference from the wallpaper colour that still counts as wallpaper: off
// by 10, 8 and 5 (sum 23) matches, while off by 8 in each channel (sum 24) does not.
constexpr int kNear = 24;

// The system's Python, which holds the distribution's dbusmock, whatever else the path offers.
const QString kPython = QStringLiteral("/usr/bin/python3");

} // namespace

// The dbusmock check counts only exit code 0 from the system Python importing the module.
bool GnomeShell::installed() {
    return RealDesktop::installed({QStringLiteral("gnome-shell"), QStringLiteral("gdbus"),
                                   QStringLiteral("dbus-daemon")}) &&
           QFile::exists(QStringLiteral("/usr/share/gnome-shell/extensions/") + kDock) &&
           QFile::exists(QStringLiteral("/usr/share/gnome-shell/extensions/") + kTray) &&
           QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) ==
               0;
}

// Every path below hangs off these two XDG directories, so a missing one fails early.
bool GnomeShell::writeSettings(Layout layout) {
    const QString data = environment.value(QStringLiteral("XDG_DATA_HOME"));
    const QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (data.isEmpty() || config.isEmpty())
        return false;
    // The extension's script turns on unsafe_mode, which evaluate needs for org.gnome.Shell.Eval,
    // and hides the overview once startup completes. Its shell-version is never checked, because
    // the settings below turn version validation off.
    const QString extension = data + QStringLiteral("/gnome-shell/extensions/") + kSession;
    const bool extensionWritten =
        writeFile(extension + QStringLiteral("/metadata.json"),
                  "{\"uuid\": \"" + kSession.toUtf8() +
                      "\", \"name\": \"Brindle's test session\", \"description\": \"Lets the "
                      "tests look inside the shell.\", \"shell-version\": [\"43\"]}\n") &&
        writeFile(extension + QStringLiteral("/extension.js"),
                  "const Main = imports.ui.main;\n"
                  "class Session {\n"
                  "    enable() {\n"
                  "        global.context.unsafe_mode = true;\n"
                  "        const desktop = () => Main.overview.hide();\n"
                  "        if (Main.layoutManager._startingUp)\n"
                  "            Main.layoutManager.connect('startup-complete', desktop);\n"
                  "        else\n"
                  "            desktop();\n"
                  "    }\n"
                  "    disable() {}\n"
                  "}\n"
                  "function init() { return new Session(); }\n");
    if (!extensionWritten)
        return false;

    // The session extension is always enabled. Each layout adds the dock, the tray, both or
    // neither, and sets the dock's side and whether it stays fixed or hides; noTrayHost leaves the
    // dock section with only the keys every layout shares.
    QStringList extensions{kSession};
    QByteArray dock;
    switch (layout) {
    case Layout::ubuntu:
        extensions << kDock << kTray;
        dock = "dock-position='LEFT'\ndock-fixed=true\nextend-height=true\n";
        break;
    case Layout::fixedBottomDock:
        extensions << kDock;
        dock = "dock-position='BOTTOM'\ndock-fixed=true\nextend-height=false\n";
        break;
    case Layout::hidingBottomDock:
        extensions << kDock;
        dock = "dock-position='BOTTOM'\ndock-fixed=false\nextend-height=false\n"
               "autohide=true\nintellihide=true\n";
        break;
    case Layout::noTrayHost:
        break;
    }
    // GSettings' key file back end, which the shell and every tool run here read.
    const QByteArray settings =
        "[org/gnome/shell]\n"
        "enabled-extensions=" +
        quotedList(extensions) +
        "\n"
        "disable-user-extensions=false\n"
        "disable-extension-version-validation=true\n"
        "welcome-dialog-last-shown-version='999'\n"
        "\n[org/gnome/shell/extensions/dash-to-dock]\n" +
        dock +
        "disable-overview-on-startup=true\n"
        "show-trash=false\nshow-mounts=false\n"
        "\n[org/gnome/desktop/background]\n"
        "picture-options='none'\ncolor-shading-type='solid'\nprimary-color='#3a6ea5'\n"
        // No banners over what the tests look at (the shell tells of a screen lock it cannot
        // offer without a display manager).
        "\n[org/gnome/desktop/interface]\nenable-animations=false\n"
        "\n[org/gnome/desktop/screensaver]\nlock-enabled=false\n"
        "\n[org/gnome/desktop/notifications]\nshow-banners=false\n"
        "\n[org/gnome/desktop/session]\nidle-delay=uint32 0\n"
        "\n[org/gnome/mutter]\ndynamic-workspaces=false\n"
        "\n[org/gnome/desktop/wm/preferences]\nnum-workspaces=2\n";
    // With the key file back end, GSettings reads config/glib-2.0/settings/keyfile under
    // XDG_CONFIG_HOME rather than dconf, so the variable must be in environment before anything is
    // started from it.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    return writeFile(config + QStringLiteral("/glib-2.0/settings/keyfile"), settings);
}

// A private dbus-daemon prints its address on its first line and then serves as the system bus for
// everything started afterwards. Each wait below also ends when its process dies, so a failed
// start is reported at once rather than after patience.
testing::AssertionResult GnomeShell::startLogind() {
    QProcess& bus = run({QStringLiteral("dbus-daemon"),
                         QStringLiteral("--config-file=/usr/share/dbus-1/session.conf"),
                         QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!waitUntil([&] { return bus.canReadLine() || bus.state() == QProcess::NotRunning; }) ||
        !bus.canReadLine())
        return testing::AssertionFailure() << "the system bus did not start";
    systemBus_ = QString::fromUtf8(bus.readLine().trimmed());
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus_);
    QProcess& logind =
        run({kPython, QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
             QStringLiteral("--template"), QStringLiteral("logind")});
    // Asks the bus itself whether login1 has an owner; gdbus prints a tuple holding true once
    // dbusmock has claimed the name.
    const auto owned = [&] {
        return ask({QStringLiteral("gdbus"), QStringLiteral("call"), QStringLiteral("--address"),
                    systemBus_, QStringLiteral("--dest"), QStringLiteral("org.freedesktop.DBus"),
                    QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                    QStringLiteral("org.freedesktop.login1")})
            .contains(QLatin1String("true"));
    };
    if (!waitUntil([&] { return owned() || logind.state() == QProcess::NotRunning; }) || !owned())
        return testing::AssertionFailure() << "dbusmock's logind did not start";
    // Adds session c1 on seat0 for the current user through dbusmock's mock interface;
    // XDG_SESSION_ID then names that same session.
    const QString added =
        ask({QStringLiteral("gdbus"), QStringLiteral("call"), QStringLiteral("--address"),
             systemBus_, QStringLiteral("--dest"), QStringLiteral("org.freedesktop.login1"),
             QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/login1"),
             QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Mock.AddSession"),
             QStringLiteral("c1"), QStringLiteral("seat0"), QString::number(getuid()),
             QStringLiteral("person"), QStringLiteral("true")});
    if (!added.contains(QLatin1String("/org/freedesktop/login1/session")))
        return testing::AssertionFailure()
               << "logind did not add the session: " << added.toStdString();
    environment.insert(QStringLiteral("XDG_SESSION_ID"), QStringLiteral("c1"));
    return testing::AssertionSuccess();
}

// The reply is gdbus's printed text, in GVariant form, on the session bus named in environment.
QString GnomeShell::call(const QString& destination, const QString& path, const QString& method,
                         const QStringList& arguments) {
    return ask(QStringList{QStringLiteral("gdbus"), QStringLiteral("call"),
                           QStringLiteral("--session"), QStringLiteral("--dest"), destination,
                           QStringLiteral("--object-path"), path, QStringLiteral("--method"),
                           method} +
               arguments);
}

// Escaped quotes are restored, so the reply (true, 'it\'s') gives "it's"; other escapes stay as
// they are. Any other reply, including one that starts with false, gives an empty string.
QString GnomeShell::evaluate(const QString& script) {
    const QString reply =
        call(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
             QStringLiteral("org.gnome.Shell.Eval"), {script});
    // gdbus prints (true, 'TEXT'), the text quoted as GVariant text is.
    static const QRegularExpression answer(QStringLiteral(R"(^\(true, '(.*)'\)$)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const auto match = answer.match(reply);
    return match.hasMatch() ? match.captured(1).replace(QLatin1String("\\'"), QLatin1String("'"))
                            : QString();
}

// Finds the Xwayland whose parent is the shell. A stat line reads pid (comm) state ppid and so on,
// and comm may hold spaces, so fields are split after the last ')': "812 (Xwayland) S 700 …" gives
// rest S, 700, …, and rest[1] is the parent.
bool GnomeShell::findXwayland(qint64 shell) {
    const QStringList processes =
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : processes) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid …
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (!line.contains("(Xwayland)") || rest.size() < 2 || rest[1].toLongLong() != shell)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            return false;
        // Arguments are separated by NUL bytes. The first matching Xwayland decides the result: if
        // it lacks a display or an -auth file, the result is false without looking further.
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        QString display;
        QString key;
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            if (arguments[i].startsWith(':'))
                display = QString::fromUtf8(arguments[i]);
            else if (arguments[i] == "-auth" && i + 1 < arguments.size())
                key = QString::fromUtf8(arguments[i + 1]);
        }
        if (display.isEmpty() || key.isEmpty())
            return false;
        // inside is environment aimed at Xwayland, so X tools such as xprop run within the nested
        // session.
        inside = environment;
        inside.insert(QStringLiteral("DISPLAY"), display);
        inside.insert(QStringLiteral("XAUTHORITY"), key);
        inside.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        return true;
    }
    return false;
}

testing::AssertionResult GnomeShell::start(Layout layout, Session session) {
    const bool wayland = session == Session::wayland;
    // Set first, since workArea chooses between inside and environment by it.
    wayland_ = wayland;
    if (!writeSettings(layout))
        return testing::AssertionFailure() << "the session's settings could not be written";
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"),
                       wayland ? QStringLiteral("wayland") : QStringLiteral("x11"));
    // The nested session's one monitor fills the X server's screen.
    if (wayland)
        environment.insert(QStringLiteral("MUTTER_DEBUG_DUMMY_MODE_SPECS"),
                           QStringLiteral("%1x%2").arg(width).arg(height));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    environment.insert(QStringLiteral("XDG_SESSION_DESKTOP"), QStringLiteral("gnome"));
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    if (auto logind = startLogind(); !logind)
        return logind;
    if (!startServer())
        return testing::AssertionFailure() << "Xvfb did not start";
    // Nested, the shell runs as a window on the Xvfb server; with --x11 --replace, it takes over
    // as that server's window manager.
    QProcess& shell =
        run(wayland ? QStringList{QStringLiteral("gnome-shell"), QStringLiteral("--nested"),
                                  QStringLiteral("--wayland"), QStringLiteral("--sm-disable")}
                    : QStringList{QStringLiteral("gnome-shell"), QStringLiteral("--x11"),
                                  QStringLiteral("--replace"), QStringLiteral("--sm-disable")});
    const auto running = [&] { return shell.state() != QProcess::NotRunning; };
    const auto named = [&] {
        return call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                    {QStringLiteral("org.gnome.Shell")})
            .contains(QLatin1String("true"));
    };
    // llvmpipe on a busy machine: the first frame may take a while.
    const auto ready = [&] {
        // Ready means the shell owns its bus name and, on Wayland, its Xwayland has been found,
        // which also fills inside. The wait also ends if the shell exits, which then fails with
        // the log's path.
        return named() && (wayland ? findXwayland(shell.processId()) : managed());
    };
    if (!waitUntil([&] { return ready() || !running(); }, 90000) || !running())
        return testing::AssertionFailure()
               << "GNOME Shell did not start (see " << log().toStdString() << ")";

    // The desktop shows: the top bar drawn dark across the top, the wallpaper in the middle
    // (not the overview), and the dock where the layout has one.
    const QPoint middle(width / 2, height / 2);
    const auto drawn = [&] {
        const QImage shot = screen();
        if (shot.isNull())
            return false;
        if (!isWallpaper(shot, middle)) {
            // The overview, if the shell opened it as it started.
            key(QStringLiteral("Escape"));
            return false;
        }
        // The top bar counts as dark when its channels sum to at most 180: a pixel of (30, 30, 30)
        // passes.
        const QRgb bar = shot.pixel(width / 4, 4);
        if (qRed(bar) + qGreen(bar) + qBlue(bar) > 3 * 60)
            return false;
        // A fixed dock reserves space, so with a height of 800 and a work area of (0, 32, 1280,
        // 708), bottom() + 1 is 740, below 800. A hiding dock reserves none, so bottom() + 1
        // equals height. Each dock must also draw something other than wallpaper in its 8-by-8
        // box.
        switch (layout) {
        case Layout::ubuntu:
            return workArea().left() > 0 &&
                   !drawnWithin(shot, QRect(0, topBar + 4, 8, 8)).isEmpty();
        case Layout::fixedBottomDock:
            return workArea().bottom() + 1 < height &&
                   !drawnWithin(shot, QRect(width / 2 - 4, height - 12, 8, 8)).isEmpty();
        case Layout::hidingBottomDock:
            return workArea().bottom() + 1 == height &&
                   !drawnWithin(shot, QRect(width / 2 - 4, height - 12, 8, 8)).isEmpty();
        case Layout::noTrayHost:
            return workArea().top() > 0;
        }
        return false;
    };
    if (!waitUntil(drawn, 90000))
        return testing::AssertionFailure()
               << "GNOME Shell did not draw its desktop (see " << log().toStdString() << ")";
    stillScreen(QRect(0, 0, width, height));
    return testing::AssertionSuccess();
}

// xprop prints a line like "_NET_WORKAREA(CARDINAL) = 0, 32, 1280, 768"; the first four numbers
// after '=' give QRect(0, 32, 1280, 768). The result is empty when no such line appears.
QRect GnomeShell::workArea() {
    const QString text =
        ask({QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")},
            wayland_ ? inside : environment);
    static const QRegularExpression numbers(
        QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    const auto match = numbers.match(text);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
            match.captured(4).toInt()};
}

// A point outside the image is never wallpaper.
bool GnomeShell::isWallpaper(const QImage& screen, QPoint at) {
    if (!screen.rect().contains(at))
        return false;
    const QRgb p = screen.pixel(at);
    return std::abs(qRed(p) - qRed(wallpaper)) + std::abs(qGreen(p) - qGreen(wallpaper)) +
               std::abs(qBlue(p) - qBlue(wallpaper)) <
           kNear;
}

// Clips area to the image, then grows box to the bounds of every pixel that is not wallpaper. If
// the only such pixels are at (638, 790) and (640, 792), the result is QRect(638, 790, 3, 3); it
// is empty when every pixel matches.
QRect GnomeShell::drawnWithin(const QImage& screen, const QRect& area) {
    QRect box;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (!isWallpaper(screen, {x, y}))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace brindle::test
