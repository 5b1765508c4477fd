#pragma once

#include "core/calendar.h"
#include "core/wire.h"

// The instants, spans and calendars that the logic's tests read their cases in.

/// The instant an internet date names (one with a zone, as the proxy writes them).
inline brindle::Instant at(const char* text) {
    return *brindle::Wire::date(text);
}

inline constexpr double hour = 3600;
inline constexpr double day = 86400;

/// The moment the cases that need no particular day are judged at: Friday 2027-01-15 08:00 UTC.
inline constexpr brindle::Instant now = 1'800'000'000;

inline const brindle::Calendar utc("UTC", "en_US");
inline const brindle::Calendar berlin("Europe/Berlin", "de_DE");
inline const brindle::Calendar newYork("America/New_York", "en_US");
