#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brindle {

/// The shared text formats, offered to the views under the name `Fmt`.
class FmtBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Fmt)
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString percent(double x);
    Q_INVOKABLE static QString money(double dollars);
    Q_INVOKABLE static QString tokens(double count);
    Q_INVOKABLE static QString until(double date, double now);
    /// The number of a large percentage figure: `value` held within 0…`cap`; a whole number when
    /// the cap passes 100 (pace figures), else the percentage text without its "%".
    Q_INVOKABLE static QString figure(double value, double cap);
};

} // namespace brindle
