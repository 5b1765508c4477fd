#include "app/launcher.h"

#include <cstdio>

#include <QCoreApplication>
#include <QCoroTask>

#include "app/clock.h"
#include "app/command_line.h"
#include "app/demo.h"
#include "app/settings.h"
#include "app/snapshot.h"
#include "app/snapshot.h"
#include "app/status.h"
#include "app/store.h"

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

    auto once = [&]() -> QCoro::Task<> {
        if (store.isDemo())
            co_await store.poll();
        else
            co_await store.reconnect();
        QCoreApplication::quit();
    };
    auto running = once();
    if (store.connection() == Connection::loading)
        QCoreApplication::exec();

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

} // namespace

int launch(int argc, char** argv) {
    const CommandLine line = CommandLine::parse(arguments(argc, argv));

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

    std::fprintf(stderr, "brindle: the strip is not built yet; try --status\n");
    return 1;
}

} // namespace brindle
