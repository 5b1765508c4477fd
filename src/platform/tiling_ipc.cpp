#include "platform/tiling_ipc.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QtEndian>
#include <cstdint>

namespace brindle {

namespace {

// The i3 IPC messages that list the workspaces and subscribe to events, which sway speaks too,
// and the event of a window's change (the highest bit marks an event).
constexpr std::uint32_t kGetWorkspaces = 1;
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kWindowEvent = 0x80000003;
constexpr char kMagic[] = "i3-ipc";
constexpr int kMagicSize = 6;
constexpr int kHeaderSize = kMagicSize + 8;
// The compositor answers at once; the strip does not wait longer on one that hangs.
constexpr int kWaitMs = 250;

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

QByteArray message(std::uint32_t type, const QByteArray& payload = {}) {
    QByteArray request(kMagic, kMagicSize);
    const std::uint32_t header[2] = {qToLittleEndian(static_cast<std::uint32_t>(payload.size())),
                                     qToLittleEndian(type)};
    request.append(reinterpret_cast<const char*>(header), sizeof header);
    return request + payload;
}

} // namespace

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
    QObject::connect(socket_.get(), &QLocalSocket::readyRead, socket_.get(), [this] { read(); });
    socket_->connectToServer(path);
    // Written once connected: the socket keeps it until then.
    socket_->write(message(kSubscribe, QByteArrayLiteral("[\"window\"]")));
}

void TilingFocusWatch::stop() {
    if (socket_) {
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
        if (received_.size() < kHeaderSize + static_cast<qsizetype>(length))
            return;
        const QByteArray body = received_.mid(kHeaderSize, length);
        received_.remove(0, kHeaderSize + length);
        if (type != kWindowEvent)
            continue;
        const QJsonObject event = QJsonDocument::fromJson(body).object();
        if (event.value(QStringLiteral("change")).toString() == QLatin1String("focus") &&
            focused_) {
            // The callback may stop the watch.
            const auto focused = focused_;
            focused();
            if (!socket_)
                return;
        }
    }
}

} // namespace brindle
