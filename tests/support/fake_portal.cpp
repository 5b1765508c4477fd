/*
 * Serves the portal's Settings reads from the values table, on a privately named session-bus
 * connection. Each Read looks up the (group, key) pair. A missing pair gets the NotFound error
 * reply, and a found one is returned wrapped twice in a variant.
 */
#include "fake_portal.h"

#include <QDBusError>

namespace {
const QString kName = QStringLiteral("fake-portal");
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
} // namespace

FakePortal::FakePortal() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kName)) {
    // Only slots are exported, as this object sends no signals.
    registered_ = bus_.isConnected() &&
                  bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
                  bus_.registerService(kService);
}

FakePortal::~FakePortal() {
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(kName);
}

QDBusVariant FakePortal::Read(const QString& group, const QString& key) {
    const auto found = values.constFind({group, key});
    if (found == values.cend()) {
        // Through QDBusContext the caller receives this error, and the empty value returned below
        // is not sent.
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        return {};
    }
    // The inner QDBusVariant is wrapped in a QVariant and then in an outer QDBusVariant, which
    // gives the variant inside a variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(*found)));
}

#include "moc_fake_portal.cpp"
