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
/// A response counts only for a notification Brindle posted, by the number the server gave it,
/// and a button only with the action key it was posted with ("brindle.renew?account=…"): the
/// server tells every application of every click, so another program's notification with a
/// button named like Brindle's must start nothing. The numbers are kept in the session's
/// runtime folder, so that a button pressed after Brindle restarted still counts, and only
/// for as long as the same server runs on the same bus: a new one numbers afresh.
///
/// What a server can do is asked once (GetCapabilities), which is also the call that has the
/// bus start one: the body is escaped for its markup when it reads markup ("body-markup"). With
/// none registered and none that the bus can start, posts are dropped; while the bus starts
/// one, posts wait (a few), and when it fails they are dropped until a server registers.
class DBusNotificationCenter : public NotificationCenter {
    Q_OBJECT
public:
    static constexpr auto applicationId = "io.github.brindle.Brindle";

    /// `patience` bounds how long a post may wait for the bus to start a server; `kept` is where
    /// the numbers of the notifications posted are kept across runs (`keptFile()`; none when
    /// empty).
    explicit DBusNotificationCenter(QObject* parent = nullptr,
                                    std::chrono::milliseconds patience = std::chrono::seconds(10),
                                    QString kept = keptFile());
    /// $XDG_RUNTIME_DIR/io.github.brindle.Brindle.notifications: it ends with the session.
    static QString keptFile();
    void post(const Notification& notification) override;

    /// The action key of a notification's button: its category and info.
    static QString actionKey(const QString& category, const QVariantMap& info);
    /// `text` for a server that reads markup: "&", "<" and ">" as entities.
    static QString markupEscaped(const QString& text);

private slots:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

private:
    enum class Server { unknown, starting, present, absent };
    void send(const Notification& notification);
    /// Whether a server is registered or the bus can start one.
    bool serverReachable() const;
    void askCapabilities();
    /// Takes up the numbers an earlier run kept, when the server it posted to still runs.
    void adoptKept();
    void keep();

    struct Posted {
        QString category;
        QVariantMap info;
        QString button; // the button's action key; empty without one
    };
    QHash<uint, Posted> posted_;
    // The unique bus name of the server that numbered `posted_`.
    QString numberedBy_;
    QString kept_;
    Server server_ = Server::unknown;
    bool markup_ = false;
    std::vector<Notification> waiting_;
    std::chrono::milliseconds patience_;
};

} // namespace brindle
