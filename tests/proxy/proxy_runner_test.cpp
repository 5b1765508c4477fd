#include "fake_proxy.h"
#include "proxy/proxy_runner.h"
#include "support/env_guard.h"
#include "support/patience.h"
#include "support/qt_printers.h"
#include "support/reserved_port.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace brindle {
namespace {

using namespace std::chrono_literals;

QString read(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

/// A runner over temporary folders and the stand-in proxy program, configured for a free port
/// that counts as the built-in address. Stops its child at the end.
struct Rig {
    QTemporaryDir folder;
    test::ReservedPort reserved;
    int port = reserved;
    QString address = QString("http://127.0.0.1:%1").arg(port);
    QString home = folder.filePath("home/.ferry-lane");
    QString logFolder = folder.filePath("state/Brindle");
    QString log = logFolder + "/proxy.log";
    QString binary = BRINDLE_PROXY_BINARY;
    bool runsProxy = true;
    QString baseURL = address;
    std::unique_ptr<ProxyRunner> runner;

    Rig() {
        QDir().mkpath(home);
        configure(port);
        ProxyRunnerSetup setup;
        setup.binary = [this] { return ProxyRunner::executableAt(binary); };
        setup.home = home;
        setup.logFolder = logFolder;
        setup.builtInAddress = address;
        setup.probeWait = 20ms;
        runner = std::make_unique<ProxyRunner>([this] { return runsProxy; },
                                               [this] { return baseURL; }, setup);
    }
    ~Rig() { runner->terminate(); }

    /// The port the child will listen on.
    void configure(int childPort) {
        write(home + "/config.yaml", QString("port: %1\n").arg(childPort).toUtf8());
    }
    void start() { test::waitFor(runner->startIfNeeded()); }
    /// Runs a stand-in proxy that ignores SIGTERM, so only a kill ends it.
    void useStubbornProxy() {
        binary = folder.filePath("stubborn");
        write(binary, "#!/bin/sh\ntrap '' TERM\necho stubborn\nexec sleep 60\n");
        QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool running() const {
        return runner->process() && runner->process()->state() == QProcess::Running;
    }
    /// The log once it holds `line`: the child may answer /healthz before it has written it.
    /// The caller judges what it reads, the line there or not.
    QString logWith(const QString& line) const {
        // The caller's expectation tells of a line that never came, with the log.
        (void)QTest::qWaitFor([&] { return read(log).contains(line); }, test::patience);
        return read(log);
    }
};

TEST(proxy_runner, launches_the_proxy_when_nothing_answers) {
    Rig rig;
    rig.start();

    ASSERT_TRUE(rig.running());
    const QString log = rig.logWith("brindle-proxy: serving on " + rig.address);
    EXPECT_TRUE(log.contains("brindle-proxy: serving on " + rig.address)) << log;
    // stderr shares the log; the child got its config, working directory and worker count.
    EXPECT_TRUE(log.contains(QString("brindle-proxy: config %1/config.yaml, working directory %1, "
                                     "TOKIO_WORKER_THREADS=4")
                                 .arg(QDir(rig.home).canonicalPath())))
        << log;
    EXPECT_EQ((QStringList{"--config", rig.home + "/config.yaml", "serve"}),
              rig.runner->process()->arguments());
    EXPECT_EQ(rig.binary, rig.runner->process()->program());
}

TEST(proxy_runner, creates_a_private_home_and_the_log_folder) {
    // Whatever the umask says: the log names accounts.
    const test::UmaskGuard umask(022);
    Rig rig;
    QDir(rig.home).removeRecursively();
    rig.start();

    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777)
                                                                      : -1;
    };
    ASSERT_TRUE(QFileInfo(rig.home).isDir());
    EXPECT_EQ(0700, mode(rig.home));
    EXPECT_EQ(0700, mode(QFileInfo(rig.logFolder).path())) << "the state folder, made too";
    EXPECT_EQ(0700, mode(rig.logFolder));
    EXPECT_EQ(0600, mode(rig.log));
    // Without its config the stand-in says so in the log and exits.
    const QString log = rig.logWith("cannot read");
    EXPECT_TRUE(log.contains("cannot read")) << log;
}

TEST(proxy_runner, launches_nothing_when_the_user_runs_the_proxy_elsewhere) {
    Rig rig;
    rig.runsProxy = false;
    rig.start();
    EXPECT_EQ(nullptr, rig.runner->process());
    EXPECT_FALSE(QFile::exists(rig.log));
}

TEST(proxy_runner, launches_nothing_for_another_address) {
    Rig rig;
    for (const QString& other :
         {QString("http://127.0.0.1:%1").arg(rig.port + 1), rig.address + "/",
          QString("http://localhost:%1").arg(rig.port), rig.address + "/api",
          QString("https://127.0.0.1:%1").arg(rig.port)}) {
        rig.baseURL = other;
        rig.start();
        EXPECT_EQ(nullptr, rig.runner->process()) << other;
    }
    EXPECT_FALSE(QFile::exists(rig.log));
}

TEST(proxy_runner, launches_nothing_without_an_executable) {
    Rig rig;
    for (const QString& binary :
         {rig.folder.filePath("missing"), rig.home + "/config.yaml", rig.home}) {
        rig.binary = binary;
        rig.start();
        EXPECT_EQ(nullptr, rig.runner->process()) << binary;
    }
}

TEST(proxy_runner, a_proxy_that_already_answers_is_left_alone) {
    Rig rig;
    FakeProxy proxy(rig.port);
    rig.start();
    EXPECT_EQ(nullptr, rig.runner->process());
    EXPECT_EQ(1u, proxy.requests("GET", "/healthz").size());
    EXPECT_FALSE(QFile::exists(rig.log));
}

TEST(proxy_runner, turning_it_off_during_the_health_check_launches_nothing) {
    struct Case {
        const char* change;
        std::function<void(Rig&)> apply;
    };
    const Case cases[] = {
        {"Run the Proxy turned off", [](Rig& rig) { rig.runsProxy = false; }},
        {"another address chosen", [](Rig& rig) { rig.baseURL = "http://127.0.0.1:1"; }},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Nothing serves the address: the check fails after its connection is refused, while
        // the user's change lands in between.
        auto running = rig.runner->startIfNeeded();
        c.apply(rig);
        test::waitFor(std::move(running));
        EXPECT_EQ(nullptr, rig.runner->process()) << c.change;
        EXPECT_FALSE(QFile::exists(rig.log)) << c.change;
    }
}

TEST(proxy_runner, health_other_than_200_is_probed_thirty_times) {
    Rig rig;
    FakeProxy proxy(rig.port);
    proxy.setHealth(204);
    const test::ReservedPort elsewhere;
    rig.configure(elsewhere); // the child serves there; the address keeps answering 204
    rig.start();

    EXPECT_TRUE(rig.running());
    // One check before the launch, then the thirty probes.
    EXPECT_EQ(31u, proxy.requests("GET", "/healthz").size());
}

TEST(proxy_runner, failed_launch_leaves_no_process) {
    Rig rig;
    rig.binary = rig.folder.filePath("not-a-program");
    write(rig.binary, "\x7f garbage");
    QFile::setPermissions(rig.binary, QFile::ReadOwner | QFile::ExeOwner);
    rig.start();
    EXPECT_EQ(nullptr, rig.runner->process());
}

TEST(proxy_runner, log_holds_only_the_new_childs_output) {
    Rig rig;
    QDir().mkpath(rig.logFolder);
    write(rig.log, "output of an earlier proxy\n");
    rig.start();
    ASSERT_TRUE(rig.running());
    const qint64 first = rig.runner->process()->processId();

    // The proxy dies; the next call starts a new one, which alone fills the log.
    rig.runner->process()->kill();
    rig.runner->process()->waitForFinished();
    rig.start();
    ASSERT_TRUE(rig.running());
    const qint64 second = rig.runner->process()->processId();
    EXPECT_NE(first, second);

    const QString log =
        rig.logWith(QString("brindle-proxy: starting (pid %1)").arg(second));
    EXPECT_FALSE(log.contains("earlier proxy")) << log;
    EXPECT_FALSE(log.contains(QString("(pid %1)").arg(first))) << log;
    EXPECT_TRUE(log.contains(QString("brindle-proxy: starting (pid %1)").arg(second))) << log;
}

TEST(proxy_runner, calls_in_quick_succession_launch_one_child) {
    Rig rig;
    auto first = rig.runner->startIfNeeded();
    auto second = rig.runner->startIfNeeded();
    test::waitFor(std::move(second));
    test::waitFor(std::move(first));
    auto third = rig.runner->startIfNeeded(); // while the first child runs
    test::waitFor(std::move(third));

    ASSERT_TRUE(rig.running());
    const QString log = rig.logWith("brindle-proxy: serving on");
    EXPECT_EQ(1, log.count("brindle-proxy: starting")) << log;
    EXPECT_FALSE(log.contains("cannot listen")) << log;
}

TEST(proxy_runner, terminate_stops_the_child) {
    Rig rig;
    rig.start();
    ASSERT_TRUE(rig.running());
    rig.runner->terminate();
    EXPECT_FALSE(rig.running());
    EXPECT_NE(nullptr, rig.runner->process()); // the handle stays until the next launch
    const QString log = rig.logWith("stopping on signal 15");
    EXPECT_TRUE(log.contains("stopping on signal 15")) << log;
}

TEST(proxy_runner, stopping_lets_the_event_loop_run_and_kills_a_child_that_stays) {
    Rig rig;
    // The whole grace passes before the kill.
    rig.useStubbornProxy();
    rig.start();
    ASSERT_TRUE(rig.running());

    // Queued before the stop: it runs at the event loop's next turn, which comes while the child
    // is still within its grace only when stopping does not block.
    std::optional<bool> runningAtNextTurn;
    QTimer::singleShot(0, [&] { runningAtNextTurn = rig.running(); });
    test::waitFor(rig.runner->stop(300ms));

    ASSERT_TRUE(runningAtNextTurn.has_value());
    EXPECT_TRUE(*runningAtNextTurn);
    EXPECT_FALSE(rig.running());
    EXPECT_EQ(QProcess::CrashExit, rig.runner->process()->exitStatus()); // killed
}

TEST(proxy_runner, stopping_without_a_child_does_nothing) {
    Rig rig;
    test::waitFor(rig.runner->stop());
    EXPECT_EQ(nullptr, rig.runner->process());
}

TEST(proxy_runner, terminating_kills_a_child_that_ignores_the_request) {
    Rig rig;
    rig.useStubbornProxy();
    rig.start();
    ASSERT_TRUE(rig.running());

    rig.runner->terminate(300ms);
    EXPECT_FALSE(rig.running());
    ASSERT_NE(nullptr, rig.runner->process());
    EXPECT_EQ(QProcess::CrashExit, rig.runner->process()->exitStatus());
    EXPECT_EQ(SIGKILL, rig.runner->process()->exitCode()) << "killed, not ended by the request";
}

TEST(proxy_runner, standard_places) {
    {
        test::EnvGuard state("XDG_STATE_HOME", "/tmp/brindle-state");
        EXPECT_EQ("/tmp/brindle-state/Brindle", ProxyRunner::logFolder());
    }
    test::EnvGuard state("XDG_STATE_HOME", "");
    EXPECT_EQ(QDir::homePath() + "/.local/state/Brindle", ProxyRunner::logFolder());
    EXPECT_EQ(QDir::homePath() + "/.ferry-lane", ProxyRunner::home());
    EXPECT_EQ("http://127.0.0.1:8317", ProxyRunnerSetup::standard().builtInAddress);
}

} // namespace
} // namespace brindle
