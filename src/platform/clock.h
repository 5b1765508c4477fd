#pragma once

#include "core/calendar.h"

#include <functional>

namespace brindle {

/// The time source of the application layer; tests pass a controllable one.
using Clock = std::function<Instant()>;

/// The system's wall clock.
Instant systemNow();

/// The user's calendar as the desktop has it now: the system time zone and locale.
Calendar currentCalendar();
/// The locale the texts are formatted in: English in the region of the user's time locale
/// (LC_ALL, LC_TIME, LANG), e.g. "en_GB" for en_GB.UTF-8, "en_DE" for de_DE.UTF-8.
std::string currentLocale();

} // namespace brindle
