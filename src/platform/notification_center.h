#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace brindle {

/// One notification to show now, with a single action button unless `button` is false (then a
/// click on the notification is the only response).
struct Notification {
    QString id;
    QString title;
    QString body;
    QString category;    // also the action's id
    QString actionTitle; // the button's label
    QVariantMap info;    // carried back with the response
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

/// org.freedesktop.Notifications on the session bus. Without a notification service (or a
/// bus) posts are dropped quietly.
class DBusNotificationCenter : public NotificationCenter {
    Q_OBJECT
public:
    explicit DBusNotificationCenter(QObject* parent = nullptr);
    void post(const Notification& notification) override;

private slots:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

private:

    struct Posted {
        QString category;
        QVariantMap info;
    };
    QHash<uint, Posted> posted_;
};

} // namespace brindle
