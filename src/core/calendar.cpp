/*
 * Answers local-date questions for one time zone and locale by driving a single ICU Gregorian
 * calendar. Each method either sets that calendar to an instant or to wall-clock fields, then
 * reads back fields or a time. Every call therefore changes the shared ICU object, even through
 * const methods, so no method relies on the state a previous call left. Instants are seconds and
 * ICU works in milliseconds, so values are scaled on the way in and out. ICU failures come back as
 * nullopt or fallback values; only construction throws.
 */
#include "core/calendar.h"

#include <stdexcept>

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace brindle {

namespace {

constexpr double kMillis = 1000.0;

// ICU hands back its "Unknown" zone rather than null for an id it does not recognise, so both
// cases are rejected. `tz.release()` passes ownership of the zone to the Gregorian calendar.
std::unique_ptr<icu::Calendar> makeCalendar(const std::string& zone, const std::string& locale) {
    std::unique_ptr<icu::TimeZone> tz(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    if (!tz || *tz == icu::TimeZone::getUnknown())
        throw std::invalid_argument("unknown time zone " + zone);

    icu::Locale loc(locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    auto cal = std::make_unique<icu::GregorianCalendar>(tz.release(), loc, status);
    if (U_FAILURE(status))
        throw std::invalid_argument("no calendar for locale " + locale);
    // Lenient arithmetic with the first valid moment for wall times the clocks skip or repeat:
    // that is what "start of day" means on a day that begins at 01:00.
    cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // A wall time that occurs twice on a fall-back day resolves to its earlier occurrence.
    cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return cal;
}

// Reads one field, giving 0 when ICU reports a failure, so `parts` never throws.
int field(icu::Calendar& cal, UCalendarDateFields f) {
    UErrorCode status = U_ZERO_ERROR;
    int v = cal.get(f, status);
    return U_SUCCESS(status) ? v : 0;
}

std::optional<Instant> timeOf(icu::Calendar& cal) {
    UErrorCode status = U_ZERO_ERROR;
    UDate ms = cal.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return ms / kMillis;
}

} // namespace

// `makeCalendar` may throw; `zone_` and `locale_` are initialised first because they are declared
// first.
Calendar::Calendar(const std::string& timeZone, const std::string& locale)
    : zone_(timeZone), locale_(locale), calendar_(makeCalendar(timeZone, locale)) {}

// `clone` gives an independent ICU calendar, with its own zone and current time, so the two
// objects never disturb each other.
Calendar::Calendar(const Calendar& other)
    : zone_(other.zone_), locale_(other.locale_), calendar_(other.calendar_->clone()) {}

// Copies into a temporary and move-assigns it, so the ICU calendar is replaced in one step.
Calendar& Calendar::operator=(const Calendar& other) {
    if (this != &other)
        *this = Calendar(other);
    return *this;
}

// A moved-from Calendar holds no ICU calendar and may only be assigned to or destroyed.
Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;
// Defined here, where icu::Calendar is a complete type, because the unique_ptr must delete it.
Calendar::~Calendar() = default;

// ICU numbers months from 0, hence the +1. UCAL_DAY_OF_WEEK already runs from 1 = Sunday.
DateParts Calendar::parts(Instant t) const {
    auto& cal = *calendar_;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(t * kMillis, status);
    return {field(cal, UCAL_YEAR),        field(cal, UCAL_MONTH) + 1, field(cal, UCAL_DATE),
            field(cal, UCAL_DAY_OF_WEEK), field(cal, UCAL_HOUR_OF_DAY), field(cal, UCAL_MINUTE),
            field(cal, UCAL_SECOND)};
}

Instant Calendar::startOfDay(Instant t) const {
    const DateParts p = parts(t);
    // Midnight of the same local date. Where midnight is skipped, the calendar's option gives the
    // first valid moment, e.g. 01:00. The instant itself is returned only when the date cannot be
    // built.
    return date(p.year, p.month, p.day).value_or(t);
}

std::optional<Instant> Calendar::startOfDay(Instant t, int days) const {
    const DateParts p = parts(t);
    auto& cal = *calendar_;
    // Clears the fields left by the preceding `setTime`, so only the date and time set here decide
    // the result.
    cal.clear();
    // Lenient: a day past the month's end is one of the next month (and before its first,
    // one of the month before); a skipped midnight gives the first moment after it.
    cal.set(p.year, p.month - 1, p.day + days, 0, 0, 0);
    cal.set(UCAL_MILLISECOND, 0);
    return timeOf(cal);
}

std::optional<Instant> Calendar::startOfMonth(Instant t) const {
    const DateParts p = parts(t);
    return date(p.year, p.month, 1);
}

// Midnight of a date, checked by converting it back into parts.
std::optional<Instant> Calendar::date(int year, int month, int day) const {
    auto& cal = *calendar_;
    cal.clear();
    cal.set(year, month - 1, day, 0, 0, 0);
    cal.set(UCAL_MILLISECOND, 0);
    auto t = timeOf(cal);
    if (!t)
        return std::nullopt;
    // Lenient ICU rolls 2025-02-30 into March; such a date does not exist.
    const DateParts p = parts(*t);
    // Example: 2025-02-30 rolls to 2 March and is rejected; month 13 fails the same way. A skipped
    // midnight still lands on the same date, so it passes.
    if (p.year != year || p.month != month || p.day != day)
        return std::nullopt;
    return t;
}

std::optional<Instant> Calendar::addingDays(Instant t, int days) const {
    auto& cal = *calendar_;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(t * kMillis, status);
    // `add` moves the date and keeps the wall-clock time. A failure in `setTime` makes `add` do
    // nothing, and the single check below catches either call.
    cal.add(UCAL_DATE, days, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return timeOf(cal);
}

std::optional<Instant> Calendar::addingMonths(Instant t, int months) const {
    auto& cal = *calendar_;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(t * kMillis, status);
    // ICU pins the day to the end of a shorter month: 31 January plus one month gives 28 or 29
    // February.
    cal.add(UCAL_MONTH, months, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return timeOf(cal);
}

namespace {

// Whole units of `f` that can be added to `from` without passing `to`, negative when `to` is
// earlier. Example: from 31 January to 1 March is 1 month.
std::optional<int> difference(icu::Calendar& cal, Instant from, Instant to,
                              UCalendarDateFields f) {
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(from * kMillis, status);
    int n = cal.fieldDifference(to * kMillis, f, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return n;
}

} // namespace

std::optional<int> Calendar::days(Instant from, Instant to) const {
    return difference(*calendar_, from, to, UCAL_DATE);
}

std::optional<int> Calendar::months(Instant from, Instant to) const {
    return difference(*calendar_, from, to, UCAL_MONTH);
}

std::optional<int> Calendar::daysInMonth(Instant t) const {
    auto& cal = *calendar_;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(t * kMillis, status);
    // The length of the month holding `t`, e.g. 29 for February 2024.
    int n = cal.getActualMaximum(UCAL_DATE, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return n;
}

int Calendar::firstWeekday() const {
    UErrorCode status = U_ZERO_ERROR;
    int day = calendar_->getFirstDayOfWeek(status);
    // Falls back to Sunday when ICU fails.
    return U_SUCCESS(status) ? day : 1;
}

std::vector<std::string> Calendar::veryShortWeekdaySymbols() const {
    UErrorCode status = U_ZERO_ERROR;
    // The names come from the locale string alone, not from the calendar object.
    icu::DateFormatSymbols symbols(icu::Locale(locale_.c_str()), status);
    std::vector<std::string> out;
    if (U_FAILURE(status))
        return {"S", "M", "T", "W", "T", "F", "S"};
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT,
                                                          icu::DateFormatSymbols::NARROW);
    // ICU's array is indexed by UCAL_SUNDAY (1) … UCAL_SATURDAY (7); slot 0 is empty.
    for (int i = UCAL_SUNDAY; i <= UCAL_SATURDAY && i < count; ++i) {
        std::string s;
        names[i].toUTF8String(s);
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace brindle
