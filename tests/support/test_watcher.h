#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <functional>

/// A tiny StatusNotifierWatcher on its own session-bus connection, as a panel's tray runs one:
/// it keeps the names items register and says whether a host shows them.
class TestWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    /// `connection` names the bus connection, so that a second watcher can take the place of a
    /// first one that is gone.
    explicit TestWatcher(const QString& connection = QStringLiteral("test-watcher"),
                         bool host = true);
    ~TestWatcher() override;
    bool registered() const { return registered_; }
    /// How many item registrations to turn down with an error before taking one.
    int refusals = 0;
    /// What stands between the caller's name and the path of an item registered by its path:
    /// nothing for KDE's, XFCE's and Waybar's watchers, "@" for GNOME's.
    QString between;

    QStringList items() const { return items_; }
    bool hostRegistered() const { return host_; }
    int protocolVersion() const { return 0; }
    /// Forgets an item, as a watcher does whose host failed to show it.
    void drop(const QString& item);
    /// A host starts or stops showing items.
    void setHost(bool on);
    /// The same, without the signal, as when the host registered before anyone listened.
    void setHostQuietly(bool on) { host_ = on; }

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    QString name_;
    QDBusConnection bus_;
    QStringList items_;
    bool host_;
    bool registered_ = false;
};

/// Records the signals a D-Bus object sends, by name, with their arguments.
class SignalLog : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString member;
        QList<QVariant> arguments;
    };
    QList<Entry> entries;
    int count(const QString& member) const;

public slots:
    void seen(const QDBusMessage& message);
};

/// Runs the event loop until `done` holds; a last look once the tests' patience is spent, so that
/// a test that never gets there fails rather than hangs.
bool until(const std::function<bool()>& done);
