#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <vector>

namespace brindle {

/// One notification to show now, with a single action button unless `button` is false (then a
/// click on the notification is the only response).
struct Notification {
    QString id;
    QString title;
    QString body;
    QString category;    // what the response is
    QString actionTitle; // the button's label
    QVariantMap info;    // carried back with the response; strings only
    bool button = true;
};

/// The desktop's notification service. A response (the action button or a click on the
/// notification's body) comes back as `responded`.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void post(const Notification& notification) = 0;

signals:
    void responded(const QString& category, const QVariantMap& info);
};

/// org.freedesktop.Notifications on the session bus, as the installed application
/// "io.github.brindle.Brindle" with its icon.
///
/// The button's action key carries the response itself ("brindle.renew?account=…"), so that a button
/// of a notification posted by an earlier run still reaches its account wherever the server
/// sends the signal to. A click on the body ("default" to every server) is known by the
/// notification's number, for this run's notifications.
///
/// Whether a server is there is asked once: with none registered and none that the bus can
/// start, posts are dropped; while the first post waits for the bus to start one, the next
/// posts wait behind it (a few), and when it fails they are dropped until a server registers.
class DBusNotificationCenter : public NotificationCenter {
    Q_OBJECT
public:
    static constexpr auto applicationId = "io.github.brindle.Brindle";

    /// `patience` bounds how long a post may wait for the bus to start a server.
    explicit DBusNotificationCenter(QObject* parent = nullptr,
                                    std::chrono::milliseconds patience = std::chrono::seconds(10));
    void post(const Notification& notification) override;

    /// The action key of a notification's button: its category and info.
    static QString actionKey(const QString& category, const QVariantMap& info);

private slots:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

private:
    enum class Server { unknown, starting, present, absent };
    void send(const Notification& notification);
    void lookForServer();

    struct Posted {
        QString category;
        QVariantMap info;
    };
    QHash<uint, Posted> posted_;
    Server server_ = Server::unknown;
    std::vector<Notification> waiting_;
    std::chrono::milliseconds patience_;
};

} // namespace brindle
