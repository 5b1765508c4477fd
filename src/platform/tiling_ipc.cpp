/*
 * Reads the workspaces of an i3 or sway session over its IPC socket, found through SWAYSOCK or
 * else I3SOCK. Every message on that socket is a 14-byte header followed by the payload: the
 * magic, then the payload's length, then its type, both as little-endian 32-bit words. message
 * builds such frames, and the readers below take them apart. tilingWorkAreas asks once, with short
 * blocking waits, for the rectangles of the visible workspaces. watchTilingWorkAreas and
 * TilingFocusWatch keep a socket open, subscribe to events and call back as each event frame
 * arrives; without a socket path none of them does anything.
 */
#include "platform/tiling_ipc.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QtEndian>
#include <cstdint>
#include <memory>

namespace brindle {

namespace {

// The i3 IPC messages that list the workspaces and subscribe to events, which sway speaks too.
constexpr std::uint32_t kGetWorkspaces = 1;
constexpr std::uint32_t kSubscribe = 2;
// Events carry this bit in their type; replies do not.
constexpr std::uint32_t kEventBit = 0x80000000U;
// The event of a window's change.
constexpr std::uint32_t kWindowEvent = kEventBit | 3U;
constexpr char kMagic[] = "i3-ipc";
constexpr int kMagicSize = 6;
// 6 magic bytes, 4 for the length, 4 for the type: 14 in all.
constexpr int kHeaderSize = kMagicSize + 8;
// The compositor answers at once; the strip does not wait longer on one that hangs.
constexpr int kWaitMs = 250;

// Appends to into until it holds size bytes. It waits up to kWaitMs only when nothing is buffered,
// and that limit applies to each wait, not to the whole read; on false, into keeps whatever
// partial bytes came.
bool readExactly(QLocalSocket& socket, QByteArray& into, qsizetype size) {
    while (into.size() < size) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kWaitMs))
            return false;
        into += socket.read(size - into.size());
    }
    return true;
}

QString socketPath() {
    QByteArray path = qgetenv("SWAYSOCK");
    if (path.isEmpty())
        path = qgetenv("I3SOCK");
    return QString::fromLocal8Bit(path);
}

// For example, message(kGetWorkspaces) is "i3-ipc" followed by 00 00 00 00 (an empty payload) and
// 01 00 00 00, 14 bytes.
QByteArray message(std::uint32_t type, const QByteArray& payload = {}) {
    QByteArray request(kMagic, kMagicSize);
    const std::uint32_t header[2] = {qToLittleEndian(static_cast<std::uint32_t>(payload.size())),
                                     qToLittleEndian(type)};
    request.append(reinterpret_cast<const char*>(header), sizeof header);
    return request + payload;
}

} // namespace

// Empty on no path, a timeout or a wrong magic; a body that is not a JSON array also yields no
// areas.
std::vector<QRect> tilingWorkAreas() {
    const QString path = socketPath();
    if (path.isEmpty())
        return {};
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kWaitMs))
        return {};
    socket.write(message(kGetWorkspaces));
    if (!socket.waitForBytesWritten(kWaitMs))
        return {};
    QByteArray head;
    if (!readExactly(socket, head, kHeaderSize) || !head.startsWith(kMagic))
        return {};
    // The length word sits right after the magic; the type word after it is not looked at here.
    const auto length = qFromLittleEndian<std::uint32_t>(head.constData() + kMagicSize);
    QByteArray body;
    if (!readExactly(socket, body, length))
        return {};
    std::vector<QRect> areas;
    const QJsonArray workspaces = QJsonDocument::fromJson(body).array();
    for (const QJsonValue& value : workspaces) {
        const QJsonObject workspace = value.toObject();
        if (!workspace.value(QStringLiteral("visible")).toBool())
            continue;
        const QJsonObject rect = workspace.value(QStringLiteral("rect")).toObject();
        areas.emplace_back(rect.value(QStringLiteral("x")).toInt(),
                           rect.value(QStringLiteral("y")).toInt(),
                           rect.value(QStringLiteral("width")).toInt(),
                           rect.value(QStringLiteral("height")).toInt());
    }
    return areas;
}

// The socket is a child of owner, so it goes with it; after a disconnect or an error it deletes
// itself and the watch ends without reconnecting.
void watchTilingWorkAreas(QObject* owner, std::function<void()> changed) {
    const QString path = socketPath();
    if (path.isEmpty())
        return;
    auto* socket = new QLocalSocket(owner);
    auto received = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::connected, socket, [socket] {
        // A workspace's area changes with the outputs and with the bars' configuration; a
        // switch of workspaces may show one of another size.
        socket->write(message(kSubscribe, R"(["workspace","output","barconfig_update"])"));
    });
    QObject::connect(
        socket, &QLocalSocket::readyRead, socket, [socket, received, changed = std::move(changed)] {
            *received += socket->readAll();
            // One readyRead may carry several frames, so every complete one is taken, and changed
            // runs once per event.
            while (received->size() >= kHeaderSize) {
                if (!received->startsWith(kMagic)) {
                    socket->abort();
                    return;
                }
                const auto length =
                    qFromLittleEndian<std::uint32_t>(received->constData() + kMagicSize);
                const auto type =
                    qFromLittleEndian<std::uint32_t>(received->constData() + kMagicSize + 4);
                // A frame with a 10-byte payload needs 24 bytes buffered; with fewer, the partial
                // bytes stay in received for the next readyRead.
                if (received->size() < kHeaderSize + qsizetype{length})
                    return;
                received->remove(0, kHeaderSize + qsizetype{length});
                // The subscription's reply is no change.
                if ((type & kEventBit) != 0)
                    changed();
            }
        });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->connectToServer(path);
}

TilingFocusWatch::TilingFocusWatch() = default;

TilingFocusWatch::~TilingFocusWatch() {
    stop();
}

void TilingFocusWatch::start(std::function<void()> focused) {
    stop();
    const QString path = socketPath();
    if (path.isEmpty())
        return;
    focused_ = std::move(focused);
    socket_ = std::make_unique<QLocalSocket>();
    // The socket is the connection's context, so the handler goes with the socket.
    QObject::connect(socket_.get(), &QLocalSocket::readyRead, socket_.get(), [this] { read(); });
    socket_->connectToServer(path);
    // Written once connected: the socket keeps it until then.
    socket_->write(message(kSubscribe, QByteArrayLiteral("[\"window\"]")));
}

void TilingFocusWatch::stop() {
    if (socket_) {
        // Dropping its connections first keeps read from running on a socket that is being torn
        // down.
        socket_->disconnect();
        socket_->abort();
        // Deleted later: this may run inside the socket's own readyRead.
        socket_.release()->deleteLater();
    }
    received_.clear();
    focused_ = nullptr;
}

void TilingFocusWatch::read() {
    received_ += socket_->readAll();
    while (received_.size() >= kHeaderSize) {
        if (!received_.startsWith(kMagic)) {
            stop();
            return;
        }
        const auto length = qFromLittleEndian<std::uint32_t>(received_.constData() + kMagicSize);
        const auto type = qFromLittleEndian<std::uint32_t>(received_.constData() + kMagicSize + 4);
        // A partial frame waits in received_ until the rest arrives.
        if (received_.size() < kHeaderSize + static_cast<qsizetype>(length))
            return;
        const QByteArray body = received_.mid(kHeaderSize, length);
        received_.remove(0, kHeaderSize + length);
        // The subscription's reply and any other event are skipped.
        if (type != kWindowEvent)
            continue;
        const QJsonObject event = QJsonDocument::fromJson(body).object();
        if (event.value(QStringLiteral("change")).toString() == QLatin1String("focus") &&
            focused_) {
            // The callback may stop the watch.
            const auto focused = focused_;
            focused();
            // stop resets socket_, so a null one means the callback ended the watch and received_
            // is already cleared.
            if (!socket_)
                return;
        }
    }
}

} // namespace brindle
