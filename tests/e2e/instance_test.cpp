#include "desktop_session.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>

// One Brindle per desktop session: later starts hand their request to the running one over the
// private session bus that each test gets, or meet its lock file where there is no bus.

namespace brindle::test {
namespace {

const QString kName = QStringLiteral("io.github.brindle.Brindle");

class OneInstance : public DesktopSession {
protected:
    struct Ran {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };

    // Another start of the program, beside the running one, until it ends.
    Ran again(const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral(BRINDLE_EXECUTABLE), arguments);
        if (!p.waitForFinished(patience)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    bool running() const { return brindle && brindle->state() == QProcess::Running; }
    // The bubble stands above the strip as a second window.
    bool bubbleOpen() { return windows().size() == 2; }
    bool bubbleClosed() { return windows().size() == 1; }
};

TEST_F(OneInstance, a_second_start_hands_over_and_exits_while_one_strip_stays) {
    start();
    ASSERT_TRUE(stripWindow());

    Ran r = again({QStringLiteral("--demo"), QStringLiteral("ok")});
    EXPECT_EQ(0, r.status) << r.err.toStdString();
    EXPECT_EQ("Brindle is already running.\n", r.out.toStdString());
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(running());
    EXPECT_EQ(1u, windows().size());

    // --open is handed over: the running one opens its bubble, which says all there is to say.
    r = again({QStringLiteral("--open")});
    EXPECT_EQ(0, r.status) << r.err.toStdString();
    EXPECT_EQ("", r.out.toStdString());
    EXPECT_TRUE(waitUntil([&] { return bubbleOpen(); }));
    EXPECT_TRUE(running());
    EXPECT_EQ(0, terminate());
}

TEST_F(OneInstance, connect_is_handed_over_and_opens_the_bubble) {
    start();
    ASSERT_TRUE(stripWindow());
    const Ran r = again({QStringLiteral("--connect"), QStringLiteral("claude")});
    EXPECT_EQ(0, r.status) << r.err.toStdString();
    EXPECT_EQ("", r.out.toStdString());
    EXPECT_TRUE(waitUntil([&] { return bubbleOpen(); }));
    EXPECT_EQ(0, terminate());
}

TEST_F(OneInstance, toggle_opens_and_closes_the_running_ones_bubble) {
    start();
    ASSERT_TRUE(stripWindow());
    for (const bool open : {true, false, true}) {
        const Ran r = again({QStringLiteral("--toggle")});
        EXPECT_EQ(0, r.status) << r.err.toStdString();
        // A status bar's click handler has nothing to read.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(waitUntil([&] { return open ? bubbleOpen() : bubbleClosed(); })) << open;
    }
    EXPECT_EQ(0, terminate());
}

TEST_F(OneInstance, toggle_starts_brindle_with_the_bubble_open_when_none_runs) {
    start({QStringLiteral("--toggle"), QStringLiteral("--demo"), QStringLiteral("ok")});
    EXPECT_TRUE(waitUntil([&] { return bubbleOpen(); }));
    EXPECT_EQ(0, terminate());
}

TEST_F(OneInstance, status_and_snapshot_run_beside_it_and_quit_ends_it) {
    start();
    ASSERT_TRUE(stripWindow());
    Ran r = again({QStringLiteral("--status"), QStringLiteral("--demo"), QStringLiteral("ok")});
    EXPECT_EQ(0, r.status) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Daily pace: ")) << r.out.toStdString();
    const QString picture = home.filePath(QStringLiteral("snapshot.png"));
    r = again(
        {QStringLiteral("--snapshot"), picture, QStringLiteral("--demo"), QStringLiteral("ok")});
    EXPECT_EQ(0, r.status) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(picture).size() > 0);
    EXPECT_TRUE(running());

    // Quit, as a script on the session bus would ask for it.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        kName, QStringLiteral("/io/github/brindle/Brindle"), kName, QStringLiteral("Quit")));
    EXPECT_NE(QDBusMessage::ErrorMessage, reply.type()) << reply.errorMessage().toStdString();
    ASSERT_TRUE(brindle->waitForFinished(patience));
    EXPECT_EQ(QProcess::NormalExit, brindle->exitStatus());
    EXPECT_EQ(0, brindle->exitCode());
}

TEST_F(OneInstance, without_a_session_bus_the_lock_file_keeps_a_second_one_out) {
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    start();
    ASSERT_TRUE(stripWindow());
    const QString pid = QString::number(brindle->processId());

    Ran r = again({});
    EXPECT_EQ(0, r.status) << r.err.toStdString();
    EXPECT_EQ("Brindle is already running (process " + pid.toStdString() + ").\n",
              r.out.toStdString());
    // Its bubble is out of reach without a bus: that is said, and is a failure.
    r = again({QStringLiteral("--open")});
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(r.err.contains("cannot be asked to open its bubble")) << r.err.toStdString();
    EXPECT_TRUE(running());
    EXPECT_TRUE(bubbleClosed());

    // The lock left behind by a Brindle that was killed does not keep the next one out.
    brindle->kill();
    ASSERT_TRUE(brindle->waitForFinished(patience));
    start();
    ASSERT_TRUE(stripWindow());
    EXPECT_EQ(0, terminate());
}

} // namespace
} // namespace brindle::test
