#include "app/launcher.h"

#include "app/app_delegate.h"
#include "app/clock.h"
#include "app/command_line.h"
#include "app/demo.h"
#include "app/icon.h"
#include "app/motion.h"
#include "app/settings.h"
#include "app/snapshot.h"
#include "app/status.h"
#include "app/store.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdio>

namespace brindle {

namespace {

QStringList arguments(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// Polls once (or builds the demo), folds the poll into the saved ledger in memory as the
// strip would, prints what it would show and exits: 0 when the proxy answered, 3 when not.
int runStatus(int argc, char** argv, const CommandLine& line, std::optional<Demo> demo) {
    QCoreApplication app(argc, argv);
    Settings settings;
    StoreOptions options{settings};
    options.observeSleep = false;
    options.writesFiles = false;
    Store store(std::move(demo), options);

    pollOnce(store);

    Status status;
    status.connection = store.connection();
    if (store.failure())
        status.failure = store.failure()->toStdString();
    status.summary = store.summary();
    status.face = store.face().face();
    status.stale = store.stale();
    status.now = store.now();
    const std::string out = line.json ? status.json() : status.text();
    std::fwrite(out.data(), 1, out.size(), stdout);
    return status.connection == Connection::live ? 0 : 3;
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

// The strip on the desktop, until the user quits or a stop signal arrives.
int runStrip(int argc, char** argv, const CommandLine& line, std::optional<Demo> demo) {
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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindle"));
    QApplication::setDesktopFileName(QStringLiteral("brindle"));
    // An accessory: no main window, and closing a window (a dialog) does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate(std::move(demo), line.open, line.connect, line.cycle);
    Motion::readReduceMotion(delegate.desktop());
    if (line.dark)
        delegate.look().setForced(Look::Appearance::dark);
    else if (line.light)
        delegate.look().setForced(Look::Appearance::light);
    delegate.launched();
    return QApplication::exec();
}

} // namespace

int launch(int argc, char** argv) {
    const CommandLine line = CommandLine::parse(arguments(argc, argv));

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

    if (line.status)
        return runStatus(argc, argv, line, std::move(demo));
    if (line.snapshot)
        return Snapshot::run(argc, argv, line, std::move(demo));
    if (line.snapshot)
        return Snapshot::run(argc, argv, line, std::move(demo));

    return runStrip(argc, argv, line, std::move(demo));
}

} // namespace brindle
