#include "platform/notification_center.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace brindle {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Servers answer a click on the notification's body with this action key.
const QString kDefaultAction = QStringLiteral("default");
} // namespace

DBusNotificationCenter::DBusNotificationCenter(QObject* parent) : NotificationCenter(parent) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(closed(uint, uint)));
}

void DBusNotificationCenter::post(const Notification& n) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("Notify"));
    QStringList actions;
    if (n.button)
        actions << n.category << n.actionTitle;
    actions << kDefaultAction << n.actionTitle;
    const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
                            {QStringLiteral("desktop-entry"), QStringLiteral("brindle")}};
    call << QStringLiteral("Brindle") << uint(0) << QString() << n.title << n.body << actions
         << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, posted = Posted{n.category, n.info}](QDBusPendingCallWatcher* w) {
                QDBusPendingReply<uint> reply = *w;
                if (!reply.isError())
                    posted_.insert(reply.value(), posted);
                w->deleteLater();
            });
}

void DBusNotificationCenter::actionInvoked(uint id, const QString& action) {
    auto it = posted_.find(id);
    if (it == posted_.end())
        return; // another application's notification
    if (action == it->category || action == kDefaultAction)
        emit responded(it->category, it->info);
}

void DBusNotificationCenter::closed(uint id, uint) { posted_.remove(id); }

} // namespace brindle
