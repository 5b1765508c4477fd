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

// The i3 IPC message that lists the workspaces, which sway speaks too.
constexpr std::uint32_t kGetWorkspaces = 1;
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

} // namespace

std::vector<QRect> tilingWorkAreas() {
    QByteArray path = qgetenv("SWAYSOCK");
    if (path.isEmpty())
        path = qgetenv("I3SOCK");
    if (path.isEmpty())
        return {};
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(path));
    if (!socket.waitForConnected(kWaitMs))
        return {};
    QByteArray request(kMagic, kMagicSize);
    const std::uint32_t header[2] = {0, qToLittleEndian(kGetWorkspaces)};
    request.append(reinterpret_cast<const char*>(header), sizeof header);
    socket.write(request);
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

} // namespace brindle
