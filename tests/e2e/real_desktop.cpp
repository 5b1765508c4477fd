/*
 * Starts a desktop session's programs for end-to-end tests and reads back what the screen shows.
 * RealDesktop keeps each long-running process in running_, with its standard error appended to one
 * session log, and runs short commands through ask, returning their trimmed output. It compares
 * pictures grabbed by the `grabber` command pixel by pixel to find where the screen changed and
 * when it holds still. XDesktop adds an Xvfb server: startServer must run first, because it sets
 * DISPLAY and the grabber that screen() and every xprop, xwininfo and xdotool query need. Its
 * destructor stops the session's programs before the server.
 */
#include "real_desktop.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>
#include <cstdlib>

namespace brindle::test {

namespace {

// A pixel counts as changed when its channels moved this far in all: more than a shadow's
// faint edge, less than any drawn strip.
constexpr int kClearChange = 90;

// Sums the absolute differences of the three channels, from 0 to 765: black against white gives
// 765, while red and green each moving by 40 give 80, which stays under kClearChange.
int difference(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b));
}

} // namespace

// The session's home and folders are the private ones the test runs in (its session bus starts
// the desktop's services there too).
RealDesktop::RealDesktop() {
    // Without these, programs started in the session could reach the display the tests were
    // started from; startServer puts back a DISPLAY for its own server.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
}

RealDesktop::~RealDesktop() {
    // The session's programs are ended first, so the log holds everything they wrote before its
    // tail is printed.
    stop();
    // A failure under load is found from what the session's programs said.
    if (testing::Test::HasFailure()) {
        QFile file(log());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray said = file.readAll();
            // Only the last 6000 bytes are printed; a shorter log prints whole.
            std::fprintf(stderr, "--- the session's log, last part ---\n%s\n",
                         said.right(6000).constData());
        }
    }
}

void RealDesktop::stop() {
    // Each process gets 3 s to end on terminate, then is killed and waited on for 3 s more, so one
    // that ignores both takes up to 6 s.
    for (auto it = running_.rbegin(); it != running_.rend(); ++it) {
        (*it)->terminate();
        if (!(*it)->waitForFinished(3000)) {
            (*it)->kill();
            (*it)->waitForFinished(3000);
        }
    }
    // Destroys the QProcess objects, so references handed out by run refer to nothing after this.
    running_.clear();
}

QProcess& RealDesktop::run(const QStringList& command) {
    return run(command, environment);
}

QProcess& RealDesktop::run(const QStringList& command, const QProcessEnvironment& within) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(within);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Every program shares the one log file, appended to; standard output stays in the QProcess
    // for the caller to read through the returned reference.
    process->setStandardErrorFile(log(), QIODevice::Append);
    process->start(command.front(), command.mid(1));
    process->waitForStarted(10000);
    running_.push_back(std::move(process));
    // The reference stays valid as running_ grows, since each QProcess lives on the heap behind
    // its unique_ptr.
    return *running_.back();
}

QString RealDesktop::ask(const QStringList& command) {
    return ask(command, environment);
}

QString RealDesktop::ask(const QStringList& command, const QProcessEnvironment& within) {
    QProcess p;
    p.setProcessEnvironment(within);
    p.start(command.front(), command.mid(1));
    // Up to 20 s; only standard output is returned, whatever had arrived by then, and standard
    // error is left unread.
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool RealDesktop::waitUntil(const std::function<bool()>& done, int ms) {
    // Events keep being processed while `done` is polled; the result is false only if `done` never
    // held within `ms`.
    return QTest::qWaitFor(done, ms);
}

bool RealDesktop::installed(const QStringList& programs) {
    for (const QString& program : programs) {
        // One program missing from PATH makes the whole set missing; an empty list counts as
        // installed.
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
    }
    return true;
}

QImage RealDesktop::screen() {
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(grabber.front(), grabber.mid(1));
    p.waitForFinished(20000);
    // Converted to RGB32 so changed() can read each row as 32-bit pixels; output that is no PNG
    // gives a null image.
    return QImage::fromData(p.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

void RealDesktop::keep(const QImage& picture, const QString& name) {
    const QString folder = qEnvironmentVariable("BRINDLE_E2E_PICTURES");
    // Nothing is saved when the variable is unset or its folder cannot be made.
    if (!folder.isEmpty() && QDir().mkpath(folder))
        picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QRect RealDesktop::changed(const QImage& before, const QImage& after, const QRect& within) {
    QRect box;
    // Clipped to both pictures, so no row or column outside either image is read.
    const QRect area = within.intersected(before.rect()).intersected(after.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            // The box grows by union: changed pixels at (10,5) and (12,8) give QRect(10,5,3,4);
            // with none, the box stays empty.
            if (difference(a[x], b[x]) > kClearChange)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QImage RealDesktop::stillScreen(const QRect& within) {
    // Grabs follow each other at least 300 ms apart until two in a row agree inside `within`; the
    // latest picture is returned even when the wait ran out.
    QImage last = screen();
    waitUntil([&] {
        QTest::qWait(300);
        QImage now = screen();
        const bool still = changed(last, now, within).isEmpty();
        last = std::move(now);
        return still;
    });
    return last;
}

QRect RealDesktop::settledChange(const QImage& before, const QRect& within) {
    QRect last;
    int still = 0;
    waitUntil([&] {
        const QRect now = changed(before, screen(), within);
        // Each look compares against the fixed `before`, not the previous look. The box must be
        // non-empty and equal three looks running: the first such look sets still to 0 (last
        // starts empty), the next two to 1 and 2. Any other box starts the count again.
        still = (!now.isEmpty() && now == last) ? still + 1 : 0;
        last = now;
        return still >= 2;
    });
    return last;
}

bool XDesktop::startServer() {
    server_ = std::make_unique<QProcess>();
    // The screen is read from the server's framebuffer, kept in a file: what a person would
    // see. Asked for its root window's image instead, the server hands out every window's
    // whole rectangle, also where a shaped window lets what lies beneath show.
    const QString framebuffer = scratch.filePath(QStringLiteral("framebuffer"));
    // Xvfb writes its screen as Xvfb_screen0 into this folder, which must exist beforehand.
    QDir().mkpath(framebuffer);
    // -displayfd picks a free display and tells its number.
    server_->start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset"),
                    QStringLiteral("+extension"), QStringLiteral("GLX"), QStringLiteral("-fbdir"),
                    framebuffer});
    // The display number arrives as one line on standard output (fd 1); no line within 20 s means
    // no server.
    if (!server_->waitForReadyRead(20000))
        return false;
    // Xvfb prints the bare number, so "5" becomes ":5".
    const QString display =
        QStringLiteral(":") + QString::fromLatin1(server_->readLine().trimmed());
    environment.insert(QStringLiteral("DISPLAY"), display);
    // The desktop's services start on the session bus, and need the display too.
    ask({QStringLiteral("dbus-update-activation-environment"), QStringLiteral("DISPLAY")});
    // The framebuffer file is in XWD format; ImageMagick's convert turns it into a PNG on standard
    // output, as screen() expects.
    grabber = {QStringLiteral("convert"),
               QStringLiteral("xwd:") + framebuffer + QStringLiteral("/Xvfb_screen0"),
               QStringLiteral("png:-")};
    return true;
}

XDesktop::~XDesktop() {
    // What the screen showed when a check failed, for a person to look at.
    if (server_ && testing::Test::HasFailure()) {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // The picture is taken before stop, while the program's windows still show; with no
        // current test it is named session-failed.
        keep(screen(),
             QString::fromLatin1(test ? test->name() : "session") + QStringLiteral("-failed"));
    }
    // The session's programs go before their X server.
    stop();
    if (server_) {
        server_->terminate();
        server_->waitForFinished(5000);
    }
}

bool XDesktop::panelsLaidOut(std::size_t count) {
    constexpr int kSteadyLooks = 4;
    std::vector<QRect> last;
    QString area;
    QImage shot;
    int steady = 0;
    return waitUntil([&] {
        QTest::qWait(250);
        std::vector<QRect> nowDocks = docks();
        QString nowArea = ask(
            {QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
        QImage nowShot = screen();
        // The first look never counts, since shot is still null; after that, fewer than `count`
        // docks, a different dock list or work area, or any clear change in a dock's area resets
        // the run, so at least five looks 250 ms apart are needed.
        bool same =
            nowDocks.size() >= count && nowDocks == last && nowArea == area && !shot.isNull();
        for (const QRect& dock : nowDocks)
            same = same && changed(shot, nowShot, dock).isEmpty();
        steady = same ? steady + 1 : 0;
        last = std::move(nowDocks);
        area = std::move(nowArea);
        shot = std::move(nowShot);
        return steady >= kSteadyLooks;
    });
}

bool XDesktop::managed() {
    // A window manager that announces itself sets this property on the root window to a window id;
    // when it is unset, xprop's answer names no window id.
    return ask({QStringLiteral("xprop"), QStringLiteral("-root"),
                QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains(QLatin1String("window id"));
}

namespace {

QRect frameOf(const QString& xwininfo) {
    auto value = [&](const char* label) {
        const QRegularExpression line(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(label)));
        // A label that is not found captures nothing and reads as 0; negative values are kept for
        // windows partly off screen.
        return line.match(xwininfo).captured(1).toInt();
    };
    return {value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
            value("Height")};
}

} // namespace

std::vector<QRect> XDesktop::docks() {
    const QString list =
        ask({QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    // Compiled once for every call; it matches the lowercase hex ids xprop prints.
    static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
    std::vector<QRect> found;
    for (auto match = id.globalMatch(list); match.hasNext();) {
        const QString window = match.next().captured();
        if (!property(window, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                 .contains(QLatin1String("_NET_WM_WINDOW_TYPE_DOCK")))
            continue;
        const QString info = ask({QStringLiteral("xwininfo"), QStringLiteral("-id"), window});
        // Only docks xwininfo reports as mapped and viewable count, so an unmapped panel is left
        // out.
        if (info.contains(QLatin1String("IsViewable")))
            found.push_back(frameOf(info));
    }
    return found;
}

std::vector<XDesktop::Window> XDesktop::brindleWindows() {
    std::vector<Window> shown;
    const QString ids =
        ask({QStringLiteral("xdotool"), QStringLiteral("search"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--classname"), QStringLiteral("^brindle$")});
    for (const QString& window : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString info = ask({QStringLiteral("xwininfo"), QStringLiteral("-id"), window});
        shown.push_back({window, frameOf(info)});
    }
    return shown;
}

QString XDesktop::property(const QString& id, const QString& name) {
    return ask({QStringLiteral("xprop"), QStringLiteral("-id"), id, name});
}

void XDesktop::click(QPoint at, int button) {
    // The pointer moves there first, then clicks; X numbers its buttons 1 for left and 3 for
    // right.
    ask({QStringLiteral("xdotool"), QStringLiteral("mousemove"), QString::number(at.x()),
         QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
}

void XDesktop::key(const QString& name) {
    ask({QStringLiteral("xdotool"), QStringLiteral("key"), name});
}

} // namespace brindle::test
