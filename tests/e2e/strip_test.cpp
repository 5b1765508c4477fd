#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// The real program on a real X server (Xvfb, no window manager) beside a stand-in desktop with a
// 48-pixel bottom panel, driven with xdotool as a user would drive it.

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
constexpr int kPanel = 48;
constexpr int kPanelTop = kScreenHeight - kPanel;
// A point in the middle of the strip's height: it stands 8 pixels above the panel, 54 high.
constexpr int kStripY = kPanelTop - 8 - 27;

// Waits until `done` holds, letting events through; false after `ms`.
template <typename F> bool waitUntil(F done, int ms = 20000) {
    return QTest::qWaitFor(done, ms);
}

class StripOnScreen : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new QProcess;
        server->setProgram(QStringLiteral("Xvfb"));
        // -displayfd picks a free display and tells its number.
        server->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                              QStringLiteral("-noreset")});
        server->start();
        if (!server->waitForReadyRead(20000))
            return;
        display = QStringLiteral(":") + QString::fromLatin1(server->readLine().trimmed());
    }
    static void TearDownTestSuite() {
        if (server) {
            server->terminate();
            server->waitForFinished(5000);
        }
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_NE(QStringLiteral(":"), display) << "Xvfb did not start";
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"),
                           home.filePath(QStringLiteral("state")));
        QDir().mkpath(home.filePath(QStringLiteral("home")));

        desktop.setProcessEnvironment(environment);
        desktop.start(QStringLiteral(FAKE_DESKTOP), {QString::number(kPanel)});
        ASSERT_TRUE(waitUntil([&] { return output.contains("ready\n") || readDesktop(); }));
    }

    void TearDown() override {
        if (brindle && brindle->state() != QProcess::NotRunning) {
            brindle->kill();
            brindle->waitForFinished(5000);
        }
        desktop.kill();
        desktop.waitForFinished(5000);
    }

    // Reads what the desktop printed; true once it is ready.
    bool readDesktop() {
        output += desktop.readAllStandardOutput();
        return output.contains("ready\n");
    }

    // The presses the desktop received, in order.
    std::vector<QPoint> presses() {
        readDesktop();
        std::vector<QPoint> seen;
        for (const QByteArray& line : output.split('\n')) {
            const auto parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "press")
                seen.emplace_back(parts[1].toInt(), parts[2].toInt());
        }
        return seen;
    }

    QString xdotool(const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral("xdotool"), arguments);
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    void start(const QString& program = QStringLiteral(BRINDLE_EXECUTABLE),
               const QStringList& arguments = {QStringLiteral("--demo"), QStringLiteral("ok")}) {
        brindle = std::make_unique<QProcess>();
        brindle->setProcessEnvironment(environment);
        brindle->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        brindle->start(program, arguments);
        ASSERT_TRUE(brindle->waitForStarted(10000));
    }

    // The strip's window once it shows: its frame on screen.
    std::optional<QRect> stripWindow() {
        QString id;
        const bool shown = waitUntil([&] {
            id = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--classname"), QStringLiteral("^brindle$")})
                     .section(QLatin1Char('\n'), 0, 0);
            return !id.isEmpty();
        });
        if (!shown)
            return std::nullopt;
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
        return frame;
    }

    void click(QPoint at) {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    // Clicks at `taken`, then at `free`: true when the desktop saw only the second click, so the
    // strip took the first and let the second through.
    bool takesOnlyTheFirst(QPoint taken, QPoint free) {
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

    // Ends the program with SIGTERM; its exit status, or -1 when it crashed or hung.
    int terminate() {
        ::kill(static_cast<pid_t>(brindle->processId()), SIGTERM);
        if (!brindle->waitForFinished(20000))
            return -1;
        return brindle->exitStatus() == QProcess::NormalExit ? brindle->exitCode() : -1;
    }

    QString alignment() const {
        QFile file(home.filePath(QStringLiteral("config/Brindle/settings.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("alignment"))
            .toString();
    }

    static inline QProcess* server = nullptr;
    static inline QString display;

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess desktop;
    QByteArray output;
    std::unique_ptr<QProcess> brindle;
};

const QPoint kCentre(kScreenWidth / 2, kStripY);
const QPoint kRight(kScreenWidth - 12 - 40, kStripY); // inside a strip at "trailing"
const QPoint kLeft(60, kStripY);                      // left of a centred strip

} // namespace

TEST_F(StripOnScreen, stands_at_the_bottom_centre_above_the_panel_and_lets_clicks_through) {
    start();
    const auto window = stripWindow();
    ASSERT_TRUE(window);
    // The window spans the screen; its bottom edge lies 12 pixels into the panel.
    EXPECT_EQ(QRect(0, kPanelTop + 12 - 86, kScreenWidth, 86), *window);
    // Above the strip, still inside its window, clicks pass. (Checked first: a click on the strip
    // opens the bubble, which then stands above it.)
    const std::size_t before = presses().size();
    const QPoint above(kScreenWidth / 2, window->y() + 3);
    click(above);
    ASSERT_TRUE(waitUntil([&] { return presses().size() > before; }));
    EXPECT_EQ(above, presses().back());
    // A click on the strip is the strip's; beside it, on the same window, the desktop gets it.
    EXPECT_TRUE(takesOnlyTheFirst(kCentre, kLeft));
    EXPECT_TRUE(takesOnlyTheFirst(kCentre, kRight));
    EXPECT_EQ(0, terminate());
}

TEST_F(StripOnScreen, a_drag_moves_the_strip_and_the_place_survives_a_restart) {
    start();
    ASSERT_TRUE(stripWindow());
    QStringList drag{QStringLiteral("mousemove"), QString::number(kCentre.x()),
                     QString::number(kCentre.y()), QStringLiteral("mousedown"),
                     QStringLiteral("1")};
    for (int x = kCentre.x() + 20; x <= kScreenWidth - 20; x += 20)
        drag << QStringLiteral("sleep") << QStringLiteral("0.01") << QStringLiteral("mousemove")
             << QString::number(x) << QString::number(kStripY);
    drag << QStringLiteral("mouseup") << QStringLiteral("1");
    xdotool(drag);
    ASSERT_TRUE(waitUntil([&] { return alignment() == QLatin1String("trailing"); }))
        << alignment().toStdString();
    // The strip now stands at the right: the middle is free, the right taken.
    EXPECT_TRUE(waitUntil([&] { return takesOnlyTheFirst(kRight, kCentre); }, 5000));
    EXPECT_EQ(0, terminate());

    start();
    ASSERT_TRUE(stripWindow());
    EXPECT_TRUE(takesOnlyTheFirst(kRight, kCentre));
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
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/") + child); }, 10000))
        << "the proxy " << child.toStdString() << " still runs";
}
