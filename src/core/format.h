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
/// `until` within a day, else weekday and compact hour, e.g. "Tue 3PM".
std::string shortReset(Instant date, Instant now, const Calendar& calendar,
                       const std::string& locale);
/// "today 15:00", "tomorrow 15:00" or "Tue, Mar 3 at 15:00".
std::string when(Instant date, Instant now, const Calendar& calendar, const std::string& locale);
std::string day(Instant date, const Calendar& calendar, const std::string& locale);
/// The locale's hour alone ("3PM"), or hour and minutes where the day has 24 hours.
std::string hour(Instant date, const Calendar& calendar, const std::string& locale);
std::string format(Instant date, const std::string& skeleton, const Calendar& calendar,
                   const std::string& locale);

} // namespace brindle::Fmt
