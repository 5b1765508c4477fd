/*
 * Forwards each call to the matching core Fmt function and turns its std::string result into a
 * QString, so QML gets the core's text formats unchanged.
 */
#include "views/fmt_bridge.h"

#include "core/format.h"

namespace brindle {

QString FmtBridge::percent(double x) {
    return QString::fromStdString(Fmt::percent(x));
}

QString FmtBridge::money(double dollars) {
    return QString::fromStdString(Fmt::money(dollars));
}

QString FmtBridge::tokens(double count) {
    return QString::fromStdString(Fmt::tokens(count));
}

QString FmtBridge::until(double date, double now) {
    return QString::fromStdString(Fmt::until(date, now));
}

QString FmtBridge::figure(double value, double cap) {
    return QString::fromStdString(Fmt::figure(value, cap));
}

} // namespace brindle

#include "moc_fmt_bridge.cpp"
