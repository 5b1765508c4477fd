#include "desktop_session.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <csignal>

namespace brindle::test {

// QTest::qWaitFor keeps processing events between checks, so process output keeps arriving while
// `done` is polled; the result is the condition's last value.
bool DesktopSession::waitUntil(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
}

// With -displayfd 1, Xvfb prints the display number it chose as its first line on stdout, so "99"
// becomes ":99". If nothing arrives within patience, display stays empty and every SetUp in the
// suite fails.
void DesktopSession::SetUpTestSuite() {
    server = new QProcess;
    server->setProgram(QStringLiteral("Xvfb"));
    // -displayfd picks a free display and tells its number.
    server->setArguments(
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screenWidth).arg(screenHeight),
         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    server->start();
    if (!server->waitForReadyRead(patience))
        return;
    display = QStringLiteral(":") + QString::fromLatin1(server->readLine().trimmed());
}

void DesktopSession::TearDownTestSuite() {
    if (server) {
        server->terminate();
        server->waitForFinished(5000);
    }
    delete server;
    server = nullptr;
}

// A fresh fixture, and so a fresh home, is made for each test, so settings the program writes
// never carry over. Removing WAYLAND_DISPLAY and forcing xcb keeps every Qt client on the Xvfb
// display rather than on the session the suite was launched from.
void DesktopSession::SetUp() {
    ASSERT_TRUE(home.isValid());
    ASSERT_FALSE(display.isEmpty() || display == QLatin1String(":")) << "Xvfb did not start";
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // The views answer screen readers, which is how the tests find what they show.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    QDir().mkpath(home.filePath(QStringLiteral("home")));

    desktop.setProcessEnvironment(environment);
    // Calling readDesktop inside the condition keeps draining stdout, so the wait ends as soon as
    // "ready\n" has arrived, or fails after patience.
    desktop.start(QStringLiteral(FAKE_DESKTOP), {QString::number(panel)});
    ASSERT_TRUE(waitUntil([&] { return output.contains("ready\n") || readDesktop(); }));
}

// The program is killed only if a test started it and it still runs; after terminate there is
// nothing left to do.
void DesktopSession::TearDown() {
    if (brindle && brindle->state() != QProcess::NotRunning) {
        brindle->kill();
        brindle->waitForFinished(5000);
    }
    desktop.kill();
    desktop.waitForFinished(5000);
}

bool DesktopSession::readDesktop() {
    output += desktop.readAllStandardOutput();
    return output.contains("ready\n");
}

// Each call reparses the whole of output, which only grows, so callers can compare sizes taken
// before and after an action. With kind "press", the line "press 640 730" gives QPoint(640, 730);
// lines with another first word or field count are skipped.
std::vector<QPoint> DesktopSession::received(const QByteArray& kind) {
    readDesktop();
    std::vector<QPoint> seen;
    for (const QByteArray& line : output.split('\n')) {
        const auto parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == kind)
            seen.emplace_back(parts[1].toInt(), parts[2].toInt());
    }
    return seen;
}

// Runs a separate xdotool in the session's environment and returns whatever it printed by the end
// of the wait, trimmed.
QString DesktopSession::xdotool(const QStringList& arguments) {
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(patience);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void DesktopSession::start(const QStringList& arguments) {
    start(QStringLiteral(BRINDLE_EXECUTABLE), arguments);
}

// Only stderr is forwarded to the test's output; stdout stays captured.
void DesktopSession::start(const QString& program, const QStringList& arguments) {
    brindle = std::make_unique<QProcess>();
    brindle->setProcessEnvironment(environment);
    brindle->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    brindle->start(program, arguments);
    ASSERT_TRUE(brindle->waitForStarted(patience));
}

// The anchored pattern matches only the class name brindle itself. Geometry comes back as lines
// such as X=640, Y=700, WIDTH=300, HEIGHT=54, giving QRect(640, 700, 300, 54); moveLeft and
// moveTop keep the size and the setters keep the origin, so the order of the lines does not
// matter.
std::vector<QRect> DesktopSession::windows() {
    std::vector<QRect> frames;
    const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--classname"), QStringLiteral("^brindle$")});
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QRect frame;
        const QString shell =
            xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        for (const QString& line : shell.split(QLatin1Char('\n'))) {
            const int value = line.section(QLatin1Char('='), 1).toInt();
            if (line.startsWith(QLatin1String("X=")))
                frame.moveLeft(value);
            else if (line.startsWith(QLatin1String("Y=")))
                frame.moveTop(value);
            else if (line.startsWith(QLatin1String("WIDTH=")))
                frame.setWidth(value);
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                frame.setHeight(value);
        }
        frames.push_back(frame);
    }
    return frames;
}

std::optional<QRect> DesktopSession::stripWindow() {
    std::vector<QRect> shown;
    if (!waitUntil([&] {
            shown = windows();
            return !shown.empty();
        }))
        return std::nullopt;
    // The strip stands lowest; the bubble opens above it.
    return *std::max_element(shown.begin(), shown.end(),
                             [](QRect a, QRect b) { return a.bottom() < b.bottom(); });
}

void DesktopSession::click(QPoint at, int button) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QString::number(button)});
}

void DesktopSession::press(QPoint at, const QString& key) {
    // Without a window manager the keyboard follows the pointer.
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("key"), key});
}

// Success needs exactly one new press, at `free`. With before = 2, three presses ending at `free`
// pass; three ending at `taken`, or four (both clicks got through), fail, and each new press is
// reported.
bool DesktopSession::takesOnlyTheFirst(QPoint taken, QPoint free) {
    const std::size_t before = presses().size();
    click(taken);
    click(free);
    if (!waitUntil([&] { return presses().size() > before; }))
        return false;
    const auto seen = presses();
    if (seen.size() == before + 1 && seen.back() == free)
        return true;
    for (std::size_t i = before; i < seen.size(); ++i)
        ADD_FAILURE() << "the desktop got a press at " << seen[i].x() << "," << seen[i].y();
    return false;
}

bool DesktopSession::waitForStripAt(QPoint at) {
    // Probes with the wheel, which the strip ignores (any button would toggle the bubble), each
    // turn followed by one in the screen's corner that only the desktop can get: once that one
    // arrives, so has the probe if the desktop was to get it.
    const QPoint corner(4, 4);
    return waitUntil([&] {
        const std::size_t before = wheels().size();
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("4"), QStringLiteral("mousemove"),
                 QString::number(corner.x()), QString::number(corner.y()), QStringLiteral("click"),
                 QStringLiteral("4")});
        // The corner's turn always reaches the desktop: this wait ends however slow the machine.
        if (!waitUntil([&] { return wheels().size() > before && wheels().back() == corner; }))
            return false;
        // The corner's turn is the newest one, so exactly one new wheel means the strip took the
        // probe; two mean it reached the desktop, and the outer wait sends another round until
        // patience runs out.
        return wheels().size() == before + 1;
    });
}

// Returns -1 both when the program does not end within patience and when it ends abnormally, such
// as by a signal; otherwise its own exit code.
int DesktopSession::terminate() {
    ::kill(static_cast<pid_t>(brindle->processId()), SIGTERM);
    if (!brindle->waitForFinished(patience))
        return -1;
    return brindle->exitStatus() == QProcess::NormalExit ? brindle->exitCode() : -1;
}

// Returns an empty string when the file is missing, does not parse as an object, or has no string
// named alignment.
QString DesktopSession::alignment() const {
    QFile file(home.filePath(QStringLiteral("config/Brindle/settings.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("alignment"))
        .toString();
}

} // namespace brindle::test
