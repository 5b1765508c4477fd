#include "platform/clock.h"

#include "core/format.h"

#include <QDateTime>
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
    // The C library's order: LC_ALL over LC_TIME over LANG. Qt's system locale follows
    // LC_NUMERIC instead, so "LANG=en_US.UTF-8 LC_TIME=en_GB.UTF-8" would start weeks on Sunday.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"})
        if (const QString value = qEnvironmentVariable(name); !value.isEmpty())
            return Fmt::interfaceLocale(value.toStdString());
    return Fmt::interfaceLocale({});
}

} // namespace brindle
