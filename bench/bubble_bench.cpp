/*
 * Benchmarks one open-and-close cycle of the bubble per iteration, after a Store built from a demo
 * scenario has finished its first poll. Frames hooks the bubble window's synchronise and swap
 * signals to stamp every frame against one shared clock. settle spins a local event loop until the
 * model's motion clock stops, and the benchmark then folds each phase's stamps into frame gaps,
 * draw times and a motion duration. main sets the platform and renderer variables before the
 * application object exists.
 */
#include "bubble/bubble_controller.h"
#include "bubble/bubble_model.h"
#include "proxy/demo.h"
#include "state/settings.h"
#include "state/store.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

// Imports the statically linked QML plugin so its types are registered when the bubble's views
// load.
Q_IMPORT_QML_PLUGIN(BrindlePlugin)

// Opens and closes the bubble over the "ok" demo and watches the frames its window draws while
// the springs move: frames per second, the longest gap between two frames, the longest time one
// frame took to draw, and the resident memory with the bubble open. Offscreen by default; under
// Xvfb with QT_QPA_PLATFORM=xcb. Qt Quick's software renderer unless QT_QUICK_BACKEND says else.

namespace brindle {
namespace {

// Keychain that reads every secret as an empty string and drops every write, so Settings needs no
// system keychain.
class NoKeychain final : public Keychain {
public:
    QCoro::Task<QString> read(QString) override { co_return QString(); }
    QCoro::Task<> write(QString, QString) override { co_return; }
};

// Reads the VmRSS line of /proc/self/status, whose value is in kB, and divides by 1024: "VmRSS:
// 81920 kB" gives 80. Returns 0 when the file cannot be opened or has no such line.
double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// Runs the event loop until the model's clock has stopped (the motion settled).
void settle(BubbleModel& model) {
    QEventLoop loop;
    QTimer poll;
    // The check runs on a 1 ms timer inside the loop, so even a clock that has already stopped
    // costs one tick before exec returns.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!model.clock().running())
            loop.quit();
    });
    poll.start(1);
    loop.exec();
}

// Stamps of one phase's frames: the caller clears swapped and drawing before each phase, while
// clock runs for the whole benchmark.
struct Frames {
    std::vector<qint64> swapped; // ns since the start
    std::vector<qint64> drawing; // ns each frame took from synchronising to swapping
    QElapsedTimer clock;
    // -1 means no synchronise has been seen since the last swap, so such a swap adds no draw time.
    qint64 began = -1;
    std::vector<QMetaObject::Connection> connections;

    // Drops the earlier connections first, so watching the same window again does not record each
    // frame twice. DirectConnection runs the lambdas on whichever thread emits, so the stamps are
    // taken at the signal itself.
    void watch(QQuickWindow* window) {
        for (auto& c : connections)
            QObject::disconnect(c);
        connections = {QObject::connect(
                           window, &QQuickWindow::beforeSynchronizing, window,
                           [this] { began = clock.nsecsElapsed(); }, Qt::DirectConnection),
                       QObject::connect(
                           window, &QQuickWindow::frameSwapped, window,
                           [this] {
                               const qint64 now = clock.nsecsElapsed();
                               swapped.push_back(now);
                               if (began >= 0)
                                   drawing.push_back(now - began);
                               began = -1;
                           },
                           Qt::DirectConnection)};
    }
};

void BM_bubble_open_and_close(benchmark::State& state) {
    QTemporaryDir folder;
    Settings settings(folder.filePath(QStringLiteral("settings.json")),
                      std::make_unique<NoKeychain>());
    StoreOptions options{settings};
    options.folder = folder.filePath(QStringLiteral("data"));
    options.observeSleep = false;
    options.timeScale = 0;
    // Time scale 0 and no sleep watching, with settings and data in a throwaway folder.
    Store store(Demo::make("ok", systemNow(), currentCalendar()), options);
    {
        QEventLoop loop;
        auto once = [&]() -> QCoro::Task<> {
            co_await store.poll();
            loop.quit();
        };
        // exec runs only while the store still reports loading; a poll that finished before this
        // check has already called quit.
        auto running = once();
        if (store.connection() == Connection::loading)
            loop.exec();
    }

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRectF free = screen->availableGeometry();
    // With free area 0,0 1920×1040 the strip spans x 850 to 1070 and y 988 to 1032.
    const QRectF strip(free.center().x() - 110, free.bottom() - 52, 220, 44);
    BubbleController bubble(store, {});

    Frames frames;
    frames.clock.start();
    // These collect values over every phase of every iteration; firstFrame and resident keep only
    // the largest seen.
    std::vector<double> gaps;
    std::vector<double> drawing;
    double motion = 0;
    std::size_t frameCount = 0;
    double resident = 0;
    double firstFrame = 0;

    for (auto _ : state) {
        for (const bool opening : {true, false}) {
            frames.swapped.clear();
            frames.drawing.clear();
            const qint64 start = frames.clock.nsecsElapsed();
            if (opening)
                bubble.show(strip, std::nullopt, std::nullopt, screen);
            else
                bubble.hide();
            // When there is no window or it is hidden, the earlier connections stay in place.
            if (QQuickWindow* window = bubble.window(); window && window->isVisible())
                frames.watch(window);
            settle(bubble.model());
            const qint64 end = frames.clock.nsecsElapsed();
            // A phase that drew no frames adds nothing, not even to the first-frame or memory
            // figures.
            if (frames.swapped.empty())
                continue;
            // The opening's first frame also builds the views: counted on its own.
            if (opening)
                firstFrame = std::max(firstFrame, (frames.swapped.front() - start) / 1e6);
            // n frames give n − 1 gaps.
            for (std::size_t i = 1; i < frames.swapped.size(); ++i)
                gaps.push_back((frames.swapped[i] - frames.swapped[i - 1]) / 1e6);
            drawing.insert(drawing.end(), frames.drawing.begin(), frames.drawing.end());
            // Motion time runs from the first frame to the settle, so fps leaves out the first
            // frame: 61 frames over 1.0 s add 60 frames and 1 s, 60 fps.
            motion += (end - frames.swapped.front()) / 1e9;
            frameCount += frames.swapped.size() - 1;
            if (opening)
                resident = std::max(resident, residentMegabytes());
        }
    }

    const auto worst = [](const std::vector<double>& values) {
        return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    };
    // The 99th percentile tells a slow drawing from a machine that was busy for a moment.
    const auto p99 = [](std::vector<double> values) {
        if (values.empty())
            return 0.0;
        // Integer division picks the index: 250 values give 247, and nth_element on the copy puts
        // exactly the value of that rank there.
        const auto at = values.begin() + static_cast<long>(values.size() * 99 / 100);
        std::nth_element(values.begin(), at, values.end());
        return *at;
    };
    state.counters["fps"] = motion > 0 ? frameCount / motion : 0;
    state.counters["worst_gap_ms"] = worst(gaps);
    state.counters["p99_gap_ms"] = p99(gaps);
    // Draw times are in nanoseconds, so they are turned into milliseconds here; gaps already are.
    state.counters["worst_draw_ms"] = worst(drawing) / 1e6;
    state.counters["p99_draw_ms"] = p99(drawing) / 1e6;
    state.counters["first_frame_ms"] = firstFrame;
    state.counters["rss_open_mb"] = resident;
    state.counters["frames_over_25ms"] = static_cast<double>(
        std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 25; }));
}

// Ten fixed iterations, each one opening and one closing, timed by the wall clock because the work
// happens in the event loop.
BENCHMARK(BM_bubble_open_and_close)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace brindle

int main(int argc, char** argv) {
    // Both are set only when unset, and before QGuiApplication is built, since the platform plugin
    // is chosen during its construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // benchmark::Initialize sees argc and argv after QGuiApplication has removed the options it
    // recognises.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
