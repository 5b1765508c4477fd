/*
 * Acts as a notifications server on a privately named session-bus connection. The constructor
 * exports this object with its slots and signals and then claims the service name, and the
 * destructor undoes both. Notify records each call with an id counting up from 1.
 * CloseNotification and invoke let a test send the signals a server would.
 */
#include "fake_notification_server.h"

namespace {
const QString kName = QStringLiteral("fake-notification-server");
}

FakeNotificationServer::FakeNotificationServer()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kName)) {
    // registered_ is true only if the connection, the object and the name all succeed; the &&
    // stops at the first failure.
    registered_ = bus_.isConnected() &&
                  bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                      QDBusConnection::ExportAllSlots |
                                          QDBusConnection::ExportAllSignals) &&
                  bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

// Drops the name first, then the object, then the named connection itself.
FakeNotificationServer::~FakeNotificationServer() {
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(kName);
}

uint FakeNotificationServer::Notify(const QString& appName, uint, const QString& appIcon,
                                    const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap& hints, int) {
    // Post-increment hands out 1, 2, 3… in call order.
    const uint id = next_++;
    calls.push_back({id, appName, appIcon, summary, body, actions, hints});
    return id;
}

QStringList FakeNotificationServer::GetCapabilities() {
    return capabilities;
}

// Answers at once for any id, whether or not Notify ever returned it.
void FakeNotificationServer::CloseNotification(uint id) { emit NotificationClosed(id, 3); }

void FakeNotificationServer::invoke(uint id, const QString& action) {
    emit ActionInvoked(id, action);
}

#include "moc_fake_notification_server.cpp"
