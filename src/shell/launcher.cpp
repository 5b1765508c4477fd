#include "shell/launcher.h"

#include "core/advice.h"
#include "motion/motion.h"
#include "platform/clock.h"
#include "platform/single_instance.h"
#include "proxy/demo.h"
#include "shell/app_delegate.h"
#include "shell/command_line.h"
#include "shell/icon.h"
#include "shell/snapshot.h"
#include "shell/status.h"
#include "state/settings.h"
#include "state/store.h"
#include "strip/strip_controller.h"
#include "strip/strip_ui.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>
#include <QSGRendererInterface>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace brindle {

namespace {

QStringList arguments(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

void print(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.data(), 1, bytes.size(), to);
}

// SIGTERM and SIGINT end `--follow` through the event loop: the handler only writes to a pipe
// the loop watches.
int quitPipe[2] = {-1, -1};

void quitOnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
}

// The reader of standard output has gone (a pipe's other end closed).
bool outputClosed() {
    pollfd out{STDOUT_FILENO, 0, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

// Prints a line once the first answer is in and again whenever it changes, as the store polls,
// until a signal stops it or the output closes.
int follow(QCoreApplication& app, Store& store, const std::function<std::string()>& render) {
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = quitOnSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    QSocketNotifier stop(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // A status bar that goes away closes the pipe between two lines, while the loop may sleep
    // until the next tick: a thread waits on the output itself and stops the loop at once. It
    // asks for no event, so only a hang-up or an error wakes it (never a terminal or a file).
    std::thread([] {
        pollfd out{STDOUT_FILENO, 0, 0};
        while (::poll(&out, 1, -1) < 0 && errno == EINTR) {
        }
        quitOnSignal(0);
    }).detach();

    std::string last;
    // One poll changes several of the store's values; the line is printed once they settled.
    QTimer settle;
    settle.setSingleShot(true);
    settle.setInterval(0);
    QObject::connect(&settle, &QTimer::timeout, &app, [&] {
        if (outputClosed())
            return QCoreApplication::quit();
        // Nothing to say before the first answer is folded in.
        if (store.connection() == Connection::loading ||
            (store.connection() == Connection::live && !store.summary()))
            return;
        std::string out = render();
        if (out == last)
            return;
        last = std::move(out);
        if (std::fwrite(last.data(), 1, last.size(), stdout) != last.size() ||
            std::fflush(stdout) != 0)
            QCoreApplication::quit();
    });
    for (auto signal : {&Store::summaryChanged, &Store::connectionChanged, &Store::staleChanged,
                        &Store::failureChanged, &Store::nowChanged, &Store::paceChanged})
        QObject::connect(&store, signal, &settle, qOverload<>(&QTimer::start));
    auto started = store.start();
    QCoreApplication::exec();
    return 0;
}

// Polls once (or builds the demo), folds the poll into the saved ledger in memory as the
// strip would, prints what it would show and exits: 0 when the proxy answered, 3 when not.
// With --follow it goes on polling as the strip does and prints again whenever that changes.
int runStatus(int argc, char** argv, const CommandLine& line, std::optional<Demo> demo) {
    QCoreApplication app(argc, argv);
    // The demo reads none of the user's settings.
    const auto settings = demo ? std::make_unique<Settings>(Settings::InMemory{})
                               : std::make_unique<Settings>();
    StoreOptions options{*settings};
    options.observeSleep = false;
    options.writesFiles = false;
    Store store(std::move(demo), options);

    const std::string format = line.statusFormat().toStdString();
    const auto status = [&] {
        Status s;
        s.connection = store.connection();
        if (store.failure())
            s.failure = store.failure()->toStdString();
        s.summary = store.summary();
        s.face = store.face().face();
        s.stale = store.stale();
        s.now = store.now();
        s.schedule = store.paceSchedule().toStdString();
        const Calendar calendar = currentCalendar();
        s.timeZone = calendar.timeZone();
        s.locale = currentLocale();
        s.oldAfter = store.figuresOldAfter();
        if (s.summary)
            s.runsOut = Advice::runsOut(*s.summary, s.now, calendar, s.locale);
        return s;
    };
    if (line.follow)
        return follow(app, store, [&] { return status().print(format, true); });

    pollOnce(store);
    const Status s = status();
    const std::string out = s.print(format, false);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return s.connection == Connection::live ? 0 : 3;
}

// Writes the icon as PNG; needs no display.
int renderIcon(const QString& path, int size) {
    const QByteArray png = Icon::png(size);
    if (png.isEmpty())
        return 1;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size())
        return 1;
    return 0;
}

// ---- The display ----

const char* const kWithoutDisplay = "brindle --status prints what the strip would show without one";

// The display's name as the user would recognise it.
QString displayName(const CommandLine& line) {
    if (line.display)
        return *line.display;
    const QString x = qEnvironmentVariable("DISPLAY");
    return x.isEmpty() ? qEnvironmentVariable("WAYLAND_DISPLAY") : x;
}

// The sentence that says the strip has nowhere to show, or an empty one. Only X11 and Wayland
// need a display; a platform such as offscreen or vnc the user chose does not.
QString missingDisplay(const CommandLine& line) {
    const QString platform = line.platform.value_or(qEnvironmentVariable("QT_QPA_PLATFORM"));
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")) &&
        !platform.startsWith(QLatin1String("wayland")))
        return {};
    if (line.display || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    return QStringLiteral("brindle: there is no display to show the strip on ($DISPLAY and "
                          "$WAYLAND_DISPLAY are empty); %1.\n")
        .arg(QLatin1String(kWithoutDisplay));
}

// Qt ends the process with a fatal message, after a few warnings, when its platform cannot
// reach the display. While the application object is made, messages are held back; a fatal
// one is replaced by one sentence and exit status 1, and the others are passed on afterwards.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

std::vector<HeldMessage> held;
QString unreachable;
QtMessageHandler passOn = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        print(stderr, unreachable);
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }
    held.push_back({type, context.file, context.line, context.function, context.category, text});
}

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv, const CommandLine& line) {
    const QString name = displayName(line);
    unreachable = name.isEmpty()
                      ? QStringLiteral("brindle: cannot reach an X server to show the strip on "
                                       "($DISPLAY is empty, and Brindle draws through XWayland "
                                       "under Wayland); %1.\n")
                            .arg(QLatin1String(kWithoutDisplay))
                      : QStringLiteral("brindle: cannot reach the display %1 to show the strip "
                                       "on; %2.\n")
                            .arg(name, QLatin1String(kWithoutDisplay));
    passOn = qInstallMessageHandler(holdMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(passOn);
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(),
                                         m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
    held.clear();
    return app;
}

// ---- One instance ----

// This start found Brindle running: hands over what the command line asks, or says so.
int handOver(const CommandLine& line, SingleInstance::Claim claim, qint64 holder) {
    QString method;
    QVariantList args;
    if (line.toggle) {
        method = QStringLiteral("Toggle");
    } else if (line.connect) {
        method = QStringLiteral("Connect");
        args << *line.connect;
    } else if (line.open) {
        method = QStringLiteral("Open");
    }
    if (claim == SingleInstance::Claim::locked) {
        const QString who = holder > 0 ? QStringLiteral(" (process %1)").arg(holder) : QString();
        if (method.isEmpty()) {
            print(stdout, QStringLiteral("Brindle is already running%1.\n").arg(who));
            return 0;
        }
        print(stderr, QStringLiteral("brindle: Brindle is already running%1 but not on this "
                                     "session bus, so it cannot be asked to open its bubble.\n")
                          .arg(who));
        return 1;
    }
    if (method.isEmpty()) {
        print(stdout, QStringLiteral("Brindle is already running.\n"));
        return 0;
    }
    // A request handed over shows in the running one (its bubble opens); a launcher or a status
    // bar's click handler has nothing to read.
    if (const auto error = SingleInstance::ask(method, args)) {
        print(stderr, QStringLiteral("brindle: Brindle is already running but did not answer: %1\n")
                          .arg(*error));
        return 1;
    }
    return 0;
}

// The strip on the desktop, until the user quits or a stop signal arrives.
int runStrip(int argc, char** argv, const CommandLine& line, std::optional<Demo> demo) {
    if (const QString missing = missingDisplay(line); !missing.isEmpty()) {
        print(stderr, missing);
        return 1;
    }
    if (line.slow)
        Motion::setRate(Motion::slowRate);
    // Windows of a Wayland session cannot place themselves or let clicks through: the strip runs
    // through XWayland there, unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The strip and the bubble are a few small flat shapes: Qt Quick's software renderer draws
    // them as fast as OpenGL does, without the graphics stack's tens of megabytes (a Mesa
    // context alone costs more than the rest of the program). A backend the user chose wins.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Widgets for the menus.
    const std::unique_ptr<QApplication> app = makeApplication(argc, argv, line);
    QApplication::setApplicationName(QStringLiteral("Brindle"));
    QApplication::setDesktopFileName(QString::fromLatin1(appId));
    // An accessory: no main window, and closing a window (a dialog) does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Settled before the delegate loads the saved files, so a second start touches none.
    std::unique_ptr<AppDelegate> delegate;
    InstanceService service(instanceActions(delegate));
    SingleInstance instance;
    if (const auto claim = instance.claim(&service); claim != SingleInstance::Claim::first)
        return handOver(line, claim, instance.holder());

    // --toggle with no Brindle running starts one with the bubble open.
    delegate = std::make_unique<AppDelegate>(std::move(demo), line.open || line.toggle,
                                             line.connect, line.cycle);
    Motion::readReduceMotion(delegate->desktop());
    if (line.dark)
        delegate->look().setForced(Look::Appearance::dark);
    else if (line.light)
        delegate->look().setForced(Look::Appearance::light);
    delegate->launched();
    return QApplication::exec();
}

} // namespace

int launch(int argc, char** argv) {
    const CommandLine line = CommandLine::parse(arguments(argc, argv));

    // Usage, help and version need no display and touch no file.
    if (const QString problem = line.problem(); !problem.isEmpty()) {
        print(stderr, problem + u'\n');
        return 2;
    }
    if (line.help) {
        print(stdout, CommandLine::usage());
        return 0;
    }
    if (line.version) {
        print(stdout, CommandLine::versionLine() + u'\n');
        return 0;
    }

    if (line.renderIcon)
        return renderIcon(*line.renderIcon, line.size);

    std::optional<Demo> demo;
    if (line.demo) {
        demo = Demo::make(line.demo->toStdString(), systemNow(), currentCalendar());
        if (!demo) {
            QStringList names;
            for (const auto& name : Demo::scenarios())
                names << QString::fromStdString(name);
            std::fprintf(stderr, "unknown demo %s; try %s\n", qPrintable(*line.demo),
                         qPrintable(names.join(QStringLiteral(", "))));
            return 2;
        }
    }

    // These never take the session's name: they run beside the strip.
    if (line.status)
        return runStatus(argc, argv, line, std::move(demo));
    if (line.snapshot)
        return Snapshot::run(argc, argv, line, std::move(demo));

    return runStrip(argc, argv, line, std::move(demo));
}

} // namespace brindle
