#include "app/snapshot.h"

#include "app/bubble_controller.h"
#include "app/bubble_model.h"
#include "app/command_line.h"
#include "app/demo.h"
#include "app/settings.h"
#include "app/store.h"
#include "app/view_engine.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace brindle::Snapshot {

namespace {

// Where a floating strip of a typical size stands: centred, just above the bottom panel.
QRectF stripFrame(const QScreen& screen) {
    const QRectF free = screen.availableGeometry();
    const QSizeF size(220, 44);
    return QRectF(free.center().x() - size.width() / 2, free.bottom() + 1 - 8 - size.height(),
                  size.width(), size.height());
}

// HOOK(strip): the strip view is drawn here once it is part of the program: its root view for
// `store.face()` rendered offscreen at `frame`, on `canvas` whose top left is `origin`.
void drawStrip(QPainter& canvas, Store& store, const QRectF& frame, QPointF origin) {
    Q_UNUSED(canvas);
    Q_UNUSED(store);
    Q_UNUSED(frame);
    Q_UNUSED(origin);
}

QQuickWindow* bubbleWindow() {
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible())
            return quick;
    }
    return nullptr;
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
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    setViewsDark(dark);
    BubbleController bubble(store, {});
    const QRectF strip = stripFrame(*screen);
    bubble.show(strip, std::nullopt, std::nullopt, screen);
    settle(bubble.model());
    QQuickWindow* window = bubbleWindow();
    if (!window)
        return {};

    const QRect frame = window->geometry();
    QImage image(frame.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(dark ? QColor(0x2b, 0x2e, 0x35) : QColor(0xd9, 0xdd, 0xe3));
    QPainter canvas(&image);
    drawStrip(canvas, store, strip, frame.topLeft());
    QImage bubbleImage = window->grabWindow();
    // The software renderer hands back its transparent window as premultiplied pixels labelled
    // RGB32; read as such they would come out black, or clear once drawn.
    if (bubbleImage.format() == QImage::Format_RGB32)
        bubbleImage.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    canvas.drawImage(0, 0, bubbleImage);
    canvas.end();
    return image;
}

int run(int argc, char** argv, const CommandLine& line, std::optional<Demo> demo) {
    // No display is needed: the offscreen platform and the software renderer draw alike on
    // every machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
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
