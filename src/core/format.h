#pragma once

#include "core/calendar.h"

#include <string>

/// The short texts the strip, the bubble and the notifications show. Date texts come from
/// CLDR skeletons resolved for the given locale and applied in the given calendar's zone.
namespace brindle::Fmt {

std::string percent(double x);
/// The number of a large percentage figure: `value` held within 0…`cap`; a whole number when
/// the cap passes 100 (pace figures), else `percent` without its "%".
std::string figure(double value, double cap);
std::string money(double dollars);
std::string tokens(double count);
/// Time left until `date`, e.g. "3h 05m".
std::string until(Instant date, Instant now);
/// `until` within a day, else `weekdayTime`, e.g. "Tue 3:07 PM".
std::string shortReset(Instant date, Instant now, const Calendar& calendar,
                       const std::string& locale);
/// "today 15:00", "tomorrow 15:00" or "Tue, Mar 3 at 15:00".
std::string when(Instant date, Instant now, const Calendar& calendar, const std::string& locale);
std::string day(Instant date, const Calendar& calendar, const std::string& locale);
/// The locale's own time of day with its minutes ("3:07 PM", "15:07"): skeleton "jm". A
/// reset at 15:07 is never shown as a bare hour.
std::string hour(Instant date, const Calendar& calendar, const std::string& locale);
/// Weekday and time in the locale's own order and punctuation ("Tue 3:07 PM"): skeleton "EEEjm".
std::string weekdayTime(Instant date, const Calendar& calendar, const std::string& locale);
std::string format(Instant date, const std::string& skeleton, const Calendar& calendar,
                   const std::string& locale);

/// The locale the texts are formatted in, from the user's time locale (a POSIX name such as
/// "de_DE.UTF-8@euro", or "C"): the interface speaks English, so month and weekday names are
/// English while the region still decides the clock (24 hours in "en_DE"), the date order and
/// the first day of the week. "C", "POSIX" and an empty name give "en_US".
std::string interfaceLocale(const std::string& timeLocale);

} // namespace brindle::Fmt
