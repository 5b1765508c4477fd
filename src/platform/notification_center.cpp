#include "platform/notification_center.h"

#include "platform/private_files.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrlQuery>
#include <algorithm>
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
// Notifications remembered at most; a server that never says one closed would grow the list.
constexpr qsizetype kMaxPosted = 64;

// The session bus's own id: a bus started again gives out the same unique names anew.
QString busId() {
    static const QString id = [] {
        const QDBusMessage reply =
            QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString()
                                                          : QString();
    }();
    return id;
}
} // namespace

QString DBusNotificationCenter::keptFile() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/' +
           QString::fromLatin1(applicationId) + QStringLiteral(".notifications");
}

DBusNotificationCenter::DBusNotificationCenter(QObject* parent,
                                               std::chrono::milliseconds patience, QString kept)
    : NotificationCenter(parent), kept_(std::move(kept)), patience_(patience) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    adoptKept();
    // Qt hears these only from the name's owner: another program cannot forge a click.
    bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
    // A server that starts later (a desktop's own, after a failed start by the bus) is used
    // from then on; one that leaves is looked for again at the next post. The numbers the old
    // one gave are another server's now.
    auto* watcher = new QDBusServiceWatcher(kNotificationsService, bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        if (!posted_.isEmpty()) {
            posted_.clear();
            keep();
        }
        if (server_ != Server::starting)
            server_ = Server::unknown;
    });
}

void DBusNotificationCenter::adoptKept() {
    if (kept_.isEmpty())
        return;
    QFile in(kept_);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QJsonObject kept = QJsonDocument::fromJson(in.readAll()).object();
    QDBusConnectionInterface* daemon = QDBusConnection::sessionBus().interface();
    const QString server = kept.value(QLatin1String("server")).toString();
    if (!daemon || server.isEmpty() ||
        daemon->serviceOwner(kNotificationsService).value() != server ||
        kept.value(QLatin1String("bus")).toString() != busId())
        return;
    numberedBy_ = server;
    const QJsonObject posted = kept.value(QLatin1String("posted")).toObject();
    for (auto it = posted.begin(); it != posted.end(); ++it) {
        bool number = false;
        const uint id = it.key().toUInt(&number);
        const QJsonObject entry = it.value().toObject();
        if (!number)
            continue;
        posted_.insert(id, {entry.value(QLatin1String("category")).toString(),
                            entry.value(QLatin1String("info")).toObject().toVariantMap(),
                            entry.value(QLatin1String("button")).toString()});
    }
}

void DBusNotificationCenter::keep() {
    if (kept_.isEmpty())
        return;
    QJsonObject posted;
    for (auto it = posted_.cbegin(); it != posted_.cend(); ++it)
        posted.insert(QString::number(it.key()),
                      QJsonObject{{QStringLiteral("category"), it->category},
                                  {QStringLiteral("info"), QJsonObject::fromVariantMap(it->info)},
                                  {QStringLiteral("button"), it->button}});
    const QJsonObject kept{{QStringLiteral("bus"), busId()},
                           {QStringLiteral("server"), numberedBy_},
                           {QStringLiteral("posted"), posted}};
    // Lost numbers only cost a click on an old notification its effect.
    PrivateFiles::write(kept_, QJsonDocument(kept).toJson(QJsonDocument::Compact));
}

QString DBusNotificationCenter::actionKey(const QString& category, const QVariantMap& info) {
    QUrlQuery query;
    for (auto it = info.begin(); it != info.end(); ++it)
        query.addQueryItem(it.key(), it.value().toString());
    return kKeyPrefix + category + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

QString DBusNotificationCenter::markupEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

bool DBusNotificationCenter::serverReachable() const {
    QDBusConnectionInterface* daemon = QDBusConnection::sessionBus().interface();
    if (!daemon)
        return false;
    if (daemon->isServiceRegistered(kNotificationsService))
        return true;
    const QDBusReply<QStringList> startable = daemon->activatableServiceNames();
    return startable.isValid() && startable.value().contains(kNotificationsService);
}

void DBusNotificationCenter::post(const Notification& n) {
    if (!QDBusConnection::sessionBus().isConnected())
        return;
    if (server_ == Server::unknown && !serverReachable())
        server_ = Server::absent;
    switch (server_) {
    case Server::absent:
        return;
    case Server::starting:
        if (waiting_.size() < kMaxWaiting)
            waiting_.push_back(n);
        return;
    case Server::unknown:
        // One the bus has to start is tried once, by the first post.
        server_ = Server::starting;
        waiting_.push_back(n);
        askCapabilities();
        return;
    case Server::present:
        send(n);
        return;
    }
}

void DBusNotificationCenter::askCapabilities() {
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                       kNotificationsInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, static_cast<int>(patience_.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            server_ = Server::absent;
            waiting_.clear();
            return;
        }
        markup_ = reply.value().contains(QStringLiteral("body-markup"));
        server_ = Server::present;
        for (const Notification& next : std::exchange(waiting_, {}))
            send(next);
    });
}

void DBusNotificationCenter::send(const Notification& n) {
    auto bus = QDBusConnection::sessionBus();
    QDBusMessage call =
        QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                       kNotificationsInterface, QStringLiteral("Notify"));
    QStringList actions;
    const QString button = n.button ? actionKey(n.category, n.info) : QString();
    if (n.button)
        actions << button << n.actionTitle;
    actions << kDefaultAction << n.actionTitle;
    const QString id = QString::fromLatin1(applicationId);
    const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
                            {QStringLiteral("desktop-entry"), id}};
    // The body names accounts as the proxy does: a server that reads markup must not take an
    // e-mail's "<" for a tag. The summary is plain text to every server.
    call << QStringLiteral("Brindle") << uint(0) << id << n.title
         << (markup_ ? markupEscaped(n.body) : n.body) << actions << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(call, static_cast<int>(patience_.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, posted = Posted{n.category, n.info, button}](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError())
                    return;
                const QString server = reply.reply().service();
                if (server != numberedBy_) {
                    posted_.clear();
                    numberedBy_ = server;
                }
                posted_.insert(reply.value(), posted);
                // The oldest go first: servers number upwards.
                while (posted_.size() > kMaxPosted)
                    posted_.remove(*std::min_element(posted_.keyBegin(), posted_.keyEnd()));
                keep();
            });
}

void DBusNotificationCenter::actionInvoked(uint id, const QString& action) {
    // Another application's notification, or one of an earlier run: not Brindle's to act on.
    const auto it = posted_.constFind(id);
    if (it == posted_.constEnd())
        return;
    if (action == kDefaultAction || (!it->button.isEmpty() && action == it->button))
        emit responded(it->category, it->info);
}

void DBusNotificationCenter::closed(uint id, uint) {
    if (posted_.remove(id) > 0)
        keep();
}

} // namespace brindle

#include "moc_notification_center.cpp"
