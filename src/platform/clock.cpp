#include "platform/clock.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace brindle {

Instant systemNow() {
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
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
