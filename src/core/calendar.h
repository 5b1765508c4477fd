#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace brindle {

/// Seconds since 1970-01-01 00:00:00 UTC.
using Instant = double;

/// Seconds in a day the clocks do not change on.
inline constexpr double kDay = 86400;

/// Local wall-clock components of an instant. `weekday` counts from 1 = Sunday to 7 = Saturday.
struct DateParts {
    int year = 0;
    int month = 0;
    int day = 0;
    int weekday = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const DateParts&) const = default;
};

/// The user's calendar: a time zone and a locale over ICU's Gregorian calendar.
///
/// Everything that depends on local days asks one of these; nothing in the core reads the
/// system's zone. The Gregorian system is forced whatever the locale prefers, so day keys stay
/// comparable strings. Copies are independent; one object must not be used from two threads.
class Calendar {
public:
    /// Throws std::invalid_argument for a time-zone id ICU does not know.
    Calendar(const std::string& timeZone, const std::string& locale);
    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    Calendar(Calendar&&) noexcept;
    Calendar& operator=(Calendar&&) noexcept;
    ~Calendar();

    const std::string& timeZone() const { return zone_; }
    const std::string& locale() const { return locale_; }

    DateParts parts(Instant t) const;
    /// The first moment of the local day holding `t` (not always 00:00 on a day the clocks change).
    Instant startOfDay(Instant t) const;
    /// The first moment of the local day `days` days after the one holding `t` (before it when
    /// negative). Not `addingDays` from a start of day: after a midnight the clocks skip, that
    /// keeps the 01:00 the day began at.
    std::optional<Instant> startOfDay(Instant t, int days) const;
    /// The first moment of the local month holding `t`.
    std::optional<Instant> startOfMonth(Instant t) const;
    /// The first moment of the given local day; absent when the components name no day.
    std::optional<Instant> date(int year, int month, int day) const;

    /// `t` moved by whole local days or months, keeping the wall-clock time (not wrapping).
    std::optional<Instant> addingDays(Instant t, int days) const;
    std::optional<Instant> addingMonths(Instant t, int months) const;

    /// Whole local days or months from `from` to `to`, negative when `to` is earlier.
    std::optional<int> days(Instant from, Instant to) const;
    std::optional<int> months(Instant from, Instant to) const;

    /// Number of days of the month holding `t`.
    std::optional<int> daysInMonth(Instant t) const;

    /// The locale's first day of the week, 1 = Sunday … 7 = Saturday.
    int firstWeekday() const;

    /// The seven one-letter weekday names, Sunday first (as in `DateParts::weekday` − 1).
    std::vector<std::string> veryShortWeekdaySymbols() const;

    /// For the formatting code, which hands the calendar to ICU's formatters.
    const icu::Calendar& icu() const { return *calendar_; }

private:
    std::string zone_;
    std::string locale_;
    std::unique_ptr<icu::Calendar> calendar_;
};

} // namespace brindle
