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
/// The user's locale id for formatting, e.g. "en_US".
std::string currentLocale();

} // namespace brindle
