#include "shell/snapshot.h"

#include "bubble/bubble_controller.h"
#include "bubble/bubble_model.h"
#include "look/look.h"
#include "look/view_engine.h"
#include "platform/desktop_settings.h"
#include "platform/linux_dock_host.h"
#include "proxy/demo.h"
#include "shell/command_line.h"
#include "state/settings.h"
#include "state/store.h"
#include "strip/dock_space.h"
#include "strip/floating_panel.h"
#include "strip/strip_controller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace brindle::Snapshot {

namespace {

// The desktop as the snapshot sees it: no colour scheme, no picture, so only the forced
// appearance counts.
class PlainDesktop : public DesktopSettings {
public:
    QVariant read(const QString&, const QString&) const override { return {}; }
};

// Runs the event loop until `done` holds, for at most `ms` milliseconds.
void runUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// The strip's root view, once it is hosted in its window.
QQuickItem* stripRoot(QQuickWindow& panel) {
    for (QQuickItem* host : panel.contentItem()->childItems()) {
        for (QQuickItem* item : host->childItems()) {
            if (item->property("appear").isValid())
                return item;
        }
    }
    return nullptr;
}

// A window's picture as drawn, with its transparency.
QImage grab(QQuickWindow& window) {
    QImage image = window.grabWindow();
    // The software renderer hands back its transparent window as premultiplied pixels labelled
    // RGB32; read as such they would come out black, or clear once drawn.
    if (image.format() == QImage::Format_RGB32)
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// Runs the event loop until the bubble's motion has settled, for at most a few seconds.
void settle(BubbleModel& model) {
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&model.clock(), &FrameClock::runningChanged, &loop, [&] {
        if (!model.clock().running())
            loop.quit();
    });
    limit.start(5000);
    if (model.clock().running())
        loop.exec();
}

} // namespace

QImage render(Store& store, bool dark) {
    if (!QGuiApplication::primaryScreen())
        return {};
    setViewsDark(dark);
    // The real strip, placed by its controller on the (offscreen) screen as it would float on
    // the desktop, but with settings of its own so that nothing the user chose changes.
    QTemporaryDir scratch;
    Settings settings(scratch.filePath(QStringLiteral("settings.json")));
    PlainDesktop desktop;
    Look look(settings, desktop);
    look.setForced(dark ? Look::Appearance::dark : Look::Appearance::light);
    LinuxDockHost host;
    DockSpace dock(host, systemNow);
    StripController strip(store, {}, StripSetup{.settings = settings, .dock = dock, .look = &look});
    strip.show();
    QQuickWindow& panel = strip.panel();
    runUntil(
        [&] {
            const QQuickItem* root = stripRoot(panel);
            return root && root->property("appear").toDouble() > 0.999 &&
                   !strip.stripOnScreen().isEmpty();
        },
        3000);
    strip.open();
    settle(strip.bubble().model());
    // A strip that never laid itself out opens no bubble.
    QQuickWindow* shown = strip.bubble().window();
    if (!shown || !shown->isVisible())
        return {};
    QQuickWindow& bubble = *shown;

    // The bubble's window and the strip with a margin as wide as the bubble's own.
    const QRect stripFrame = strip.stripOnScreen().toAlignedRect();
    const QRect frame = bubble.geometry().united(stripFrame.adjusted(-40, -40, 40, 40));
    QImage image(frame.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(dark ? QColor(0x2b, 0x2e, 0x35) : QColor(0xd9, 0xdd, 0xe3));
    QPainter canvas(&image);
    canvas.drawImage(panel.position() - frame.topLeft(), grab(panel));
    canvas.drawImage(bubble.position() - frame.topLeft(), grab(bubble));
    canvas.end();
    strip.close();
    return image;
}

int run(int argc, char** argv, const CommandLine& line, std::optional<Demo> demo) {
    // No display is needed: the offscreen platform and the software renderer draw alike on
    // every machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // The offscreen platform says of every input shape and raise that it has none; that is the
    // point of it here, not news.
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.startsWith(QLatin1String("This plugin does not support")))
                previous(type, context, message);
        });
    QGuiApplication app(argc, argv);

    Settings settings;
    StoreOptions options{settings};
    options.observeSleep = false;
    // The store writes what it polls into its folder: it gets a copy of the saved files, so
    // that taking a picture changes nothing.
    QTemporaryDir scratch;
    if (!demo && scratch.isValid()) {
        for (const char* name : {"ledger.json", "history.json", "prices.json"}) {
            const QString file = QString::fromLatin1(name);
            QFile::copy(QDir(options.folder).filePath(file), QDir(scratch.path()).filePath(file));
        }
        options.folder = scratch.path();
    }
    Store store(std::move(demo), options);

    pollOnce(store);

    const QImage image = render(store, line.dark);
    const QString file = *line.snapshot;
    if (image.isNull() || !image.save(file, "PNG")) {
        std::fprintf(stderr, "brindle: could not write %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}

} // namespace brindle::Snapshot
