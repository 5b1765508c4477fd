#include "qml/fmt_bridge.h"

#include "core/format.h"

#include <algorithm>
#include <cmath>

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
    // max before min: a cap below 0 would make std::clamp undefined. A NaN reads as nothing used
    // rather than reaching the integer conversion.
    const double shown = std::min(std::max(std::isnan(value) ? 0.0 : value, 0.0), cap);
    if (cap > 100)
        return QString::number(static_cast<long long>(std::round(shown)));
    return QString::fromStdString(Fmt::percent(shown)).remove(QLatin1Char('%'));
}

} // namespace brindle
