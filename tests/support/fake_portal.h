#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QPair>

/// A stand-in desktop portal on its own session-bus connection, serving the Settings interface
/// from a table of values. It answers Read as the real portal does, with the value wrapped in a
/// second variant, and unknown keys with the portal's NotFound error.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    FakePortal();
    ~FakePortal() override;
    bool registered() const { return registered_; }

    QHash<QPair<QString, QString>, QVariant> values;

public slots:
    QDBusVariant Read(const QString& group, const QString& key);

private:
    QDBusConnection bus_;
    bool registered_ = false;
};
