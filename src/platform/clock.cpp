#include "platform/clock.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace brindle {

Instant systemNow() {
    const auto real = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
    // BRINDLE_CLOCK_START (an ISO 8601 date-time) sets the clock to it at start, from where it
    // runs on: a demo or a screenshot of a chosen day of the week.
    static const Instant offset = [&] {
        const QString start = qEnvironmentVariable("BRINDLE_CLOCK_START");
        const QDateTime at = QDateTime::fromString(start, Qt::ISODate);
        return at.isValid() ? at.toMSecsSinceEpoch() / 1000.0 - real() : 0.0;
    }();
    return real() + offset;
}

Calendar currentCalendar() {
    const std::string zone = QTimeZone::systemTimeZoneId().toStdString();
    try {
        return Calendar(zone, currentLocale());
    } catch (const std::invalid_argument&) {
        // A zone the system names but ICU does not know: UTC keeps the day arithmetic sound.
        return Calendar("UTC", currentLocale());
    }
}

std::string currentLocale() {
    return QLocale::system().name().toStdString();
}

} // namespace brindle
