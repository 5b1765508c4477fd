/*
 * Checks the zone- and locale-aware Calendar against clock changes, month lengths, skipped
 * midnights and locale conventions. Instants come from at(), given ISO 8601 strings with explicit
 * offsets. They are compared as whole instants, so an hour lost or gained fails a test.
 */
#include <gtest/gtest.h>

#include "core/calendar.h"
#include "core/wire.h"
#include "support/time_fixtures.h"

using brindle::Calendar;
using brindle::Instant;

TEST(calendar, start_of_day_on_days_the_clocks_change) {
    struct Case {
        const char* instant;
        const char* start;
        int hoursToNextDay;
    };
    // Each day start is local midnight under the offset then in force. On a clock-change day the
    // step to the next day is 23 or 25 hours, yet days() still counts one.
    const Case cases[] = {
        {"2026-03-29T15:00:00+02:00", "2026-03-29T00:00:00+01:00", 23}, // spring forward
        {"2026-10-25T15:00:00+01:00", "2026-10-25T00:00:00+02:00", 25}, // fall back
        {"2026-06-01T00:00:00+02:00", "2026-06-01T00:00:00+02:00", 24},
        {"2026-06-01T23:59:59+02:00", "2026-06-01T00:00:00+02:00", 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instant);
        const Instant start = berlin.startOfDay(at(c.instant));
        EXPECT_EQ(at(c.start), start);
        const auto next = berlin.addingDays(start, 1);
        ASSERT_TRUE(next);
        // The difference of two instants is compared as seconds, hence hours times 3600.0.
        EXPECT_EQ(c.hoursToNextDay * 3600.0, *next - start);
        EXPECT_EQ(1, berlin.days(start, *next));
    }
}

TEST(calendar, parts_follow_the_zone) {
    const Instant t = at("2026-12-31T23:30:00Z");
    // Half past eleven UTC is already the next year in Berlin and still evening in New York; every
    // field follows the local wall clock.
    EXPECT_EQ((brindle::DateParts{2027, 1, 1, 6, 0, 30, 0}), berlin.parts(t));
    EXPECT_EQ((brindle::DateParts{2026, 12, 31, 5, 18, 30, 0}), newYork.parts(t));
}

TEST(calendar, first_weekday_and_symbols_follow_the_locale) {
    // The locale decides the first weekday: an en_GB calendar in UTC starts on the same day as
    // Berlin. The very short symbols keep one order whatever the first weekday, and only their
    // letters follow the language.
    EXPECT_EQ(2, berlin.firstWeekday());
    EXPECT_EQ(1, newYork.firstWeekday());
    EXPECT_EQ(2, Calendar("UTC", "en_GB").firstWeekday());
    EXPECT_EQ((std::vector<std::string>{"S", "M", "T", "W", "T", "F", "S"}),
              newYork.veryShortWeekdaySymbols());
    EXPECT_EQ((std::vector<std::string>{"S", "M", "D", "M", "D", "F", "S"}),
              berlin.veryShortWeekdaySymbols());
}

TEST(calendar, months_and_their_lengths) {
    EXPECT_EQ(28, berlin.daysInMonth(at("2026-02-10T12:00:00Z")));
    EXPECT_EQ(29, berlin.daysInMonth(at("2028-02-10T12:00:00Z")));
    EXPECT_EQ(31, berlin.daysInMonth(at("2026-10-25T12:00:00Z")));
    // One second before local midnight is still the old month in Berlin; the next second starts
    // the new one.
    EXPECT_EQ(at("2026-10-01T00:00:00+02:00"), berlin.startOfMonth(at("2026-10-31T22:59:59Z")));
    EXPECT_EQ(at("2026-11-01T00:00:00+01:00"), berlin.startOfMonth(at("2026-10-31T23:00:00Z")));
    // Adding a month keeps the wall time: 00:00 in winter is still 00:00 in summer.
    EXPECT_EQ(at("2026-04-01T00:00:00+02:00"), berlin.addingMonths(at("2026-03-01T00:00:00+01:00"), 1));
    EXPECT_EQ(at("2025-12-01T00:00:00+01:00"), berlin.addingMonths(at("2026-03-01T00:00:00+01:00"), -3));
    // Whole calendar units are counted between two instants, negative when the second instant is
    // earlier, even across a clock change.
    EXPECT_EQ(7, berlin.months(at("2026-01-01T00:00:00+01:00"), at("2026-08-01T00:00:00+02:00")));
    EXPECT_EQ(-2, berlin.days(at("2026-03-30T00:00:00+02:00"), at("2026-03-28T00:00:00+01:00")));
}

TEST(calendar, date_from_components) {
    EXPECT_EQ(at("2026-03-29T00:00:00+01:00"), berlin.date(2026, 3, 29));
    // Impossible components give an empty optional rather than rolling over.
    EXPECT_FALSE(berlin.date(2026, 2, 29));
    EXPECT_FALSE(berlin.date(2026, 13, 1));
    EXPECT_FALSE(berlin.date(2026, 4, 0));
}

TEST(calendar, a_midnight_the_clocks_skip_starts_the_day_at_the_next_valid_moment) {
    // Santiago moved its clocks from 00:00 to 01:00 on 2022-09-11.
    const Calendar santiago("America/Santiago", "es_CL");
    const Instant start = santiago.startOfDay(at("2022-09-11T12:00:00-03:00"));
    EXPECT_EQ(at("2022-09-11T01:00:00-03:00"), start);
    EXPECT_EQ(11, santiago.parts(start).day);
}

TEST(calendar, start_of_a_day_some_days_away) {
    // Santiago skips the midnight that begins Sunday 2026-09-06: that day begins at 01:00, the
    // next one at 00:00 again.
    const Calendar santiago("America/Santiago", "es_CL");
    struct Case {
        const Calendar* calendar;
        const char* from;
        int days;
        const char* start;
    };
    // The day count moves by calendar days, not 24-hour steps, so it lands on the Santiago day
    // that begins at 01:00 and on the normal midnight after it. A count of 0 gives today's start,
    // and month and year ends roll over.
    const Case cases[] = {
        {&santiago, "2026-09-05T12:00:00-04:00", 1, "2026-09-06T01:00:00-03:00"},
        {&santiago, "2026-09-05T12:00:00-04:00", 2, "2026-09-07T00:00:00-03:00"},
        {&santiago, "2026-09-06T01:00:00-03:00", 1, "2026-09-07T00:00:00-03:00"},
        {&santiago, "2026-09-07T00:00:00-03:00", -1, "2026-09-06T01:00:00-03:00"},
        {&santiago, "2026-09-07T00:00:00-03:00", -2, "2026-09-05T00:00:00-04:00"},
        {&utc, "2026-01-31T23:59:59Z", 1, "2026-02-01T00:00:00Z"},
        {&utc, "2026-03-01T05:00:00Z", -1, "2026-02-28T00:00:00Z"},
        {&utc, "2026-12-31T12:00:00Z", 1, "2027-01-01T00:00:00Z"},
        {&utc, "2026-06-10T12:00:00Z", 0, "2026-06-10T00:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.days));
        EXPECT_EQ(at(c.start), c.calendar->startOfDay(at(c.from), c.days));
    }
}

TEST(calendar, copies_are_independent) {
    // Assignment replaces zone and locale in the copy and leaves the source untouched.
    Calendar copy = berlin;
    copy = newYork;
    EXPECT_EQ("America/New_York", copy.timeZone());
    EXPECT_EQ("Europe/Berlin", berlin.timeZone());
    EXPECT_EQ(1, copy.firstWeekday());
}

TEST(calendar, unknown_zone_is_an_error) {
    // A zone name unknown to the time zone database throws at construction.
    EXPECT_THROW(Calendar("Mars/Olympus_Mons", "en_US"), std::invalid_argument);
}
