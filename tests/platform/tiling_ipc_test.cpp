#include "platform/tiling_ipc.h"
#include "support/patience.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>

// The subscription to a tiling compositor's events, against a stand-in compositor that speaks
// the i3 IPC on a socket of its own.

namespace brindle {
namespace {

QByteArray message(std::uint32_t type, const QByteArray& payload) {
    QByteArray bytes("i3-ipc");
    const std::uint32_t header[2] = {qToLittleEndian(static_cast<std::uint32_t>(payload.size())),
                                     qToLittleEndian(type)};
    bytes.append(reinterpret_cast<const char*>(header), sizeof header);
    return bytes + payload;
}

// The compositor's side: takes one client and keeps what it asked.
struct Compositor {
    Compositor() {
        server.listen(dir.filePath(QStringLiteral("ipc")));
        qputenv("I3SOCK", server.fullServerName().toLocal8Bit());
        qunsetenv("SWAYSOCK");
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            client = server.nextPendingConnection();
            QObject::connect(client, &QLocalSocket::readyRead,
                             [this] { asked += client->readAll(); });
        });
    }
    ~Compositor() { qunsetenv("I3SOCK"); }

    QTemporaryDir dir;
    QLocalServer server;
    QLocalSocket* client = nullptr;
    QByteArray asked;
};

constexpr std::uint32_t kWorkspaceEvent = 0x80000000U;
constexpr std::uint32_t kOutputEvent = 0x80000001U;
constexpr std::uint32_t kSubscribeReply = 2;

TEST(tiling_ipc, hears_the_compositors_events_and_not_its_replies) {
    Compositor compositor;
    ASSERT_TRUE(compositor.server.isListening());
    QObject owner;
    int changes = 0;
    watchTilingWorkAreas(&owner, [&] { ++changes; });

    const QByteArray subscribe = message(2, R"(["workspace","output","barconfig_update"])");
    ASSERT_TRUE(QTest::qWaitFor([&] { return compositor.asked == subscribe; }, test::patience))
        << compositor.asked.toStdString();

    // A reply, an event cut in two, then an event and a reply together; then the compositor
    // quits, and the watcher, having read all, lets its socket go.
    const QByteArray workspace = message(kWorkspaceEvent, R"({"change":"focus"})");
    const QByteArray sent[] = {
        message(kSubscribeReply, R"({"success":true})"),
        workspace.left(9),
        workspace.mid(9),
        message(kOutputEvent, R"({"change":"unspecified"})") +
            message(kSubscribeReply, R"({"success":true})"),
    };
    for (const QByteArray& bytes : sent) {
        compositor.client->write(bytes);
        ASSERT_TRUE(compositor.client->waitForBytesWritten(test::patience));
        QCoreApplication::processEvents();
    }
    compositor.client->disconnectFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.children().isEmpty(); }, test::patience));
    EXPECT_EQ(2, changes) << "each event once, and no reply";
}

} // namespace
} // namespace brindle
