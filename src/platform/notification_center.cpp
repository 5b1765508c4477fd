#include "platform/notification_center.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QUrlQuery>
#include <utility>

namespace brindle {

namespace {
const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
// Servers answer a click on the notification's body with this action key.
const QString kDefaultAction = QStringLiteral("default");
// What sets Brindle's buttons apart from other applications' on the same server.
const QString kKeyPrefix = QStringLiteral("brindle.");
// Posts that wait behind the first while the bus starts a server; more are dropped.
constexpr std::size_t kMaxWaiting = 8;
} // namespace

DBusNotificationCenter::DBusNotificationCenter(QObject* parent,
                                               std::chrono::milliseconds patience)
    : NotificationCenter(parent), patience_(patience) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
    // A server that starts later (a desktop's own, after a failed start by the bus) is used
    // from then on; one that leaves is looked for again at the next post.
    auto* watcher = new QDBusServiceWatcher(kNotificationsService, bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (server_ != Server::starting)
                    server_ = owner.isEmpty() ? Server::unknown : Server::present;
            });
}

QString DBusNotificationCenter::actionKey(const QString& category, const QVariantMap& info) {
    QUrlQuery query;
    for (auto it = info.begin(); it != info.end(); ++it)
        query.addQueryItem(it.key(), it.value().toString());
    return kKeyPrefix + category + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

void DBusNotificationCenter::lookForServer() {
    auto bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon) {
        server_ = Server::absent;
        return;
    }
    if (daemon->isServiceRegistered(kNotificationsService)) {
        server_ = Server::present;
        return;
    }
    const QDBusReply<QStringList> startable = daemon->activatableServiceNames();
    // One the bus can start is tried once, by the first post.
    server_ = startable.isValid() && startable.value().contains(kNotificationsService)
                  ? Server::unknown
                  : Server::absent;
}

void DBusNotificationCenter::post(const Notification& n) {
    if (!QDBusConnection::sessionBus().isConnected())
        return;
    if (server_ == Server::unknown)
        lookForServer();
    switch (server_) {
    case Server::absent:
        return;
    case Server::starting:
        if (waiting_.size() < kMaxWaiting)
            waiting_.push_back(n);
        return;
    case Server::unknown:
        server_ = Server::starting;
        send(n);
        return;
    case Server::present:
        send(n);
        return;
    }
}

void DBusNotificationCenter::send(const Notification& n) {
    auto bus = QDBusConnection::sessionBus();
    QDBusMessage call =
        QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                       kNotificationsInterface, QStringLiteral("Notify"));
    QStringList actions;
    if (n.button)
        actions << actionKey(n.category, n.info) << n.actionTitle;
    actions << kDefaultAction << n.actionTitle;
    const QString id = QString::fromLatin1(applicationId);
    const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
                            {QStringLiteral("desktop-entry"), id}};
    call << QStringLiteral("Brindle") << uint(0) << id << n.title << n.body << actions << hints
         << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(call, static_cast<int>(patience_.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, posted = Posted{n.category, n.info}](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                QDBusPendingReply<uint> reply = *w;
                const bool starting = server_ == Server::starting;
                if (reply.isError()) {
                    if (starting) {
                        server_ = Server::absent;
                        waiting_.clear();
                    }
                    return;
                }
                posted_.insert(reply.value(), posted);
                if (starting) {
                    server_ = Server::present;
                    for (const Notification& next : std::exchange(waiting_, {}))
                        send(next);
                }
            });
}

void DBusNotificationCenter::actionInvoked(uint id, const QString& action) {
    const auto it = posted_.find(id);
    if (action == kDefaultAction) {
        if (it != posted_.end())
            emit responded(it->category, it->info);
        return;
    }
    // A button: its key says what to do, whichever run posted it.
    const qsizetype mark = action.indexOf(QLatin1Char('?'));
    if (!action.startsWith(kKeyPrefix) || mark < 0)
        return; // another application's notification
    const QString category = action.mid(kKeyPrefix.size(), mark - kKeyPrefix.size());
    QVariantMap info;
    for (const auto& [key, value] : QUrlQuery(action.mid(mark + 1)).queryItems(QUrl::FullyDecoded))
        info.insert(key, value);
    // A key made by this class is the one it would make again; anything else is not ours.
    if (actionKey(category, info) != action)
        return;
    emit responded(category, info);
}

void DBusNotificationCenter::closed(uint id, uint) { posted_.remove(id); }

} // namespace brindle

#include "moc_notification_center.cpp"
