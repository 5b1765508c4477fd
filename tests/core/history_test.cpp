/*
 * Tests History, a map from day keys to daily figures (tokens, used, an optional pace, spend).
 * record() folds samples into that map, and several views are built from it: a month grid of week
 * rows (calendar), monthly sums (months), the month starts back to the oldest kept day
 * (monthStarts), the busiest day, and the JSON encode/decode pair. Grids and months are laid out
 * in a fixture Calendar's zone and first weekday. Keys come from Ledger::dayKey or are written by
 * hand as YYYY-MM-DD. Documents that cannot be read are expected to throw DecodeError.
 */
#include "core/decode_error.h"
#include "core/history.h"
#include "core/ledger.h"
#include "core/wire.h"
#include "support/time_fixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

using namespace brindle;

namespace {

using Day = History::Day;

// The optional from date() is dereferenced without a check, because every caller here passes a
// real month.
Instant first(const Calendar& cal, int year, int month) {
    return *cal.date(year, month, 1);
}

// The cells of a month that are days, in order.
std::vector<History::Cell> daysOf(const std::vector<History::Week>& weeks) {
    // Each Week is a row of seven optional cells; empty cells pad the row before the 1st and after
    // the month's last day, so flattening the rows yields the days in date order.
    std::vector<History::Cell> out;
    for (const auto& week : weeks)
        for (const auto& cell : week)
            if (cell)
                out.push_back(*cell);
    return out;
}

} // namespace

// The cases show how a day is updated. Tokens, used and spend each keep their own maximum, so a
// later smaller sample changes nothing. A given pace replaces the stored one, and a nullopt pace
// keeps it. Any NaN or infinite input leaves the matching stored value alone, including an
// infinite pace and a negative infinite spend.
TEST(history, record_keeps_the_larger_figures_and_the_last_pace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Step {
        double tokens, used;
        std::optional<double> pace;
        double spend;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Day day;
    };
    const Case cases[] = {
        {"figures only grow",
         {{1000, 5, 80, 1.5}, {300, 2, std::nullopt, 0.5}},
         {1000, 5, 80, 1.5}},
        {"each figure on its own",
         {{1000, 2, 80, 0.5}, {300, 5, std::nullopt, 1.5}},
         {1000, 5, 80, 1.5}},
        {"a given pace replaces the stored one",
         {{1000, 5, 80, 1}, {1000, 5, 60, 1}},
         {1000, 5, 60, 1}},
        {"a pace arrives later", {{1000, 5, std::nullopt, 1}, {1000, 5, 90, 1}}, {1000, 5, 90, 1}},
        {"figures that are not finite are ignored",
         {{1000, 5, 80, 1}, {inf, nan, inf, -inf}, {nan, inf, nan, nan}},
         {1000, 5, 80, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        History history;
        for (const auto& s : c.steps)
            history.record("2026-06-10", s.tokens, s.used, s.pace, s.spend);
        EXPECT_EQ((std::map<std::string, Day>{{"2026-06-10", c.day}}), history.days);
    }
}

// All-zero figures with no pace are dropped; once a pace is given, even 0, the same zeros are
// stored as a day.
TEST(history, a_day_with_nothing_in_it_is_not_recorded) {
    History history;
    history.record("2026-06-10", 0, 0, std::nullopt, 0);
    EXPECT_TRUE(history.days.empty());
    history.record("2026-06-10", 0, 0, 0, 0);
    EXPECT_EQ((Day{0, 0, 0, 0}), history.days.at("2026-06-10"));
}

// The map is capped at 400 keys. Updating a key that is already there does not evict anything. A
// new key past the cap removes the earliest key, even when that day has by far the most tokens.
// 2025-01-01 plus 399 days is 2026-02-04, so day 400 is 2026-02-05.
TEST(history, the_401st_day_removes_the_oldest_key) {
    History history;
    const Instant start = berlin.date(2025, 1, 1).value();
    // The oldest day is the busiest: the cut goes by date, not by activity.
    for (int i = 0; i < 400; ++i)
        history.record(Ledger::dayKey(*berlin.addingDays(start, i), berlin), i == 0 ? 1e9 : 5, 1,
                       std::nullopt, 0);
    ASSERT_EQ(400u, history.days.size());
    EXPECT_EQ("2025-01-01", history.days.begin()->first);
    EXPECT_EQ(1e9, history.busiest());

    history.record("2025-06-01", 6, 1, std::nullopt, 0); // an existing day
    EXPECT_EQ(400u, history.days.size());
    EXPECT_EQ("2025-01-01", history.days.begin()->first);

    history.record(Ledger::dayKey(*berlin.addingDays(start, 400), berlin), 5, 1, std::nullopt, 0);
    EXPECT_EQ(400u, history.days.size());
    EXPECT_FALSE(history.days.contains("2025-01-01"));
    EXPECT_EQ("2025-01-02", history.days.begin()->first);
    EXPECT_EQ("2026-02-05", history.days.rbegin()->first);
    // Once 1e9 is evicted, the maximum is the 6 that 2025-06-01 was raised to above.
    EXPECT_EQ(6, history.busiest());
}

TEST(history, busiest_without_days_is_zero) {
    EXPECT_EQ(0, History{}.busiest());
}

// The level is 0 when both tokens and used are 0. Otherwise it grows with tokens divided by most,
// in quarters: up to 0.25 gives 1, just past it (251 of 1000) gives 2, up to 0.75 gives 3, and
// above that gives 4, with no level above 4 (5000 gives 4). A day with only used, or any day when
// most is 0, gets level 1 when used is above 0.
TEST(history, heat_levels) {
    struct Case {
        double tokens, used;
        double most;
        int level;
    };
    const Case cases[] = {
        {1, 0, 1000, 1},   {250, 0, 1000, 1},  {251, 0, 1000, 2},  {750, 0, 1000, 3},
        {751, 0, 1000, 4}, {1000, 0, 1000, 4}, {5000, 0, 1000, 4}, {0, 3, 1000, 1},
        {500, 0, 0, 0},    {500, 2, 0, 1},     {0, 0, 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.tokens << " tokens, " << c.used << " used, most " << c.most);
        History history;
        // A pace keeps even an empty day on record.
        history.record("2026-06-10", c.tokens, c.used, 50, 0);
        // The first instant picks the month shown and the third is today, so all of June lies on
        // or before today; cell 9 is June 10.
        const auto days = daysOf(history.calendar(at("2026-06-20T12:00:00Z"), c.most,
                                                  at("2026-06-30T12:00:00Z"), berlin));
        ASSERT_EQ(30u, days.size());
        EXPECT_EQ("2026-06-10", days[9].id);
        ASSERT_TRUE(days[9].day);
        EXPECT_EQ(c.level, days[9].level);
        EXPECT_EQ(0, days[8].level); // no record
        EXPECT_FALSE(days[8].day);
    }
}

// lead is the number of blank cells before the 1st, and rows is the number of weeks. February 2026
// starts on a Sunday. A Sunday-first locale fits its 28 days in 4 rows. A Monday-first one needs 6
// leading blanks, giving 34 cells, which is 5 rows. In March, 6 blanks plus 31 days make 37 cells,
// which is 6 rows.
TEST(history, month_grid_starts_on_the_locales_first_weekday) {
    struct Case {
        const char* name;
        const Calendar* calendar;
        int year, month;
        std::size_t lead;
        std::size_t rows;
    };
    const Case cases[] = {
        // 2026-02-01 is a Sunday, 2027-02-01 a Monday, 2026-06-01 a Monday.
        {"en_US, February on a Sunday", &newYork, 2026, 2, 0, 4},
        {"de_DE, February on a Sunday", &berlin, 2026, 2, 6, 5},
        {"de_DE, February on a Monday", &berlin, 2027, 2, 0, 4},
        {"en_US, February on a Monday", &newYork, 2027, 2, 1, 5},
        {"de_DE, June on a Monday", &berlin, 2026, 6, 0, 5},
        {"en_US, leap February on a Tuesday", &newYork, 2028, 2, 2, 5},
        {"de_DE, March on a Sunday, clocks forward", &berlin, 2026, 3, 6, 6},
        {"de_DE, October on a Thursday, clocks back", &berlin, 2026, 10, 3, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Calendar& cal = *c.calendar;
        const Instant start = first(cal, c.year, c.month);
        // Any instant inside the month selects it; today is the 1st and most is 0, so no cell gets
        // a heat level.
        const auto weeks = History{}.calendar(start + 5 * 86400, 0, start, cal);
        ASSERT_EQ(c.rows, weeks.size());

        const std::size_t length = static_cast<std::size_t>(*cal.daysInMonth(start));
        for (std::size_t i = 0; i < 7 * weeks.size(); ++i) {
            const auto& cell = weeks[i / 7][i % 7];
            // Cells from lead up to lead plus the month's length are days, and all other cells
            // must be empty.
            const bool isDay = i >= c.lead && i < c.lead + length;
            ASSERT_EQ(isDay, cell.has_value()) << i;
            if (!isDay)
                continue;
            const int dayOfMonth = static_cast<int>(i - c.lead) + 1;
            char key[48];
            std::snprintf(key, sizeof key, "%04d-%02d-%02d", c.year, c.month, dayOfMonth);
            EXPECT_EQ(key, cell->id);
            EXPECT_EQ(cal.date(c.year, c.month, dayOfMonth), cell->date);
            EXPECT_EQ(0, cell->level);
        }
        // The first column is the locale's first weekday.
        const auto& firstCell = weeks[0][c.lead];
        const int lead = static_cast<int>(c.lead);
        // Stepping back lead columns from the 1st's weekday, numbered 1 to 7, gives the first
        // column's weekday. For example, Berlin in February 2026 has weekday 1 and lead 6, so (1 -
        // 6 + 6) % 7 + 1 = 2, which matches Berlin's first weekday of 2.
        EXPECT_EQ(cal.firstWeekday(), (cal.parts(firstCell->date).weekday - lead + 6) % 7 + 1);
    }
}

// In Berlin today is June 15, so June marks the 16th and later as future, May has no future days,
// and every day of July is future.
TEST(history, days_after_today_are_future) {
    const Instant today = at("2026-06-15T21:30:00Z"); // 23:30 in Berlin
    struct Case {
        const char* month;
        int futureFrom; // first future day of the month, 0 for none
    };
    const Case cases[] = {
        {"2026-06-20T12:00:00Z", 16},
        {"2026-05-20T12:00:00Z", 0},
        {"2026-07-20T12:00:00Z", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month);
        const auto days = daysOf(History{}.calendar(at(c.month), 0, today, berlin));
        for (std::size_t i = 0; i < days.size(); ++i)
            EXPECT_EQ(c.futureFrom != 0 && static_cast<int>(i) + 1 >= c.futureFrom, days[i].future)
                << days[i].id;
    }
}

// Months run newest first from the month of the given instant, and records outside that range
// (2025-05) are left out. Each month holds its id, first day, summed tokens, used and spend, and
// the count of days with activity. In May, the 3rd was recorded only through its pace with all
// figures 0, so May counts 2 active days.
TEST(history, months_sum_their_days_newest_first) {
    History history;
    history.record("2026-04-30", 100, 2, std::nullopt, 0.5);
    history.record("2026-05-01", 1000, 10, 90, 1);
    history.record("2026-05-02", 0, 3, std::nullopt, 0);
    history.record("2026-05-03", 0, 0, 50, 0);
    history.record("2026-06-01", 7, 0, std::nullopt, 0.25);
    history.record("2025-05-09", 99, 9, std::nullopt, 9);

    const auto months = history.months(3, at("2026-06-20T12:00:00Z"), berlin);
    const std::vector<History::Month> expected = {
        {"2026-06", first(berlin, 2026, 6), 7, 0, 0.25, 1},
        {"2026-05", first(berlin, 2026, 5), 1000, 13, 1, 2},
        {"2026-04", first(berlin, 2026, 4), 100, 2, 0.5, 1},
    };
    EXPECT_EQ(expected, months);

    // Across a year end, in a zone where the instant is already in the new year.
    const auto turn = History{}.months(2, at("2026-12-31T23:30:00Z"), berlin);
    ASSERT_EQ(2u, turn.size());
    EXPECT_EQ("2027-01", turn[0].id);
    EXPECT_EQ("2026-12", turn[1].id);
    EXPECT_EQ(0, turn[0].activeDays);
    EXPECT_TRUE(History{}.months(0, at("2026-06-20T12:00:00Z"), berlin).empty());
}

// The list of starts always ends with the current month. It goes back to the month of the oldest
// key that parses as a real date, is not in the future, and lies within 400 days (2025-05-16 from
// 2026-06-20), provided that gives more than `least` months. Otherwise `least` months are used,
// with a least below one counted as one.
TEST(history, month_starts_reach_back_to_the_oldest_day) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        int least;
        int oldestYear, oldestMonth;
        std::size_t count;
    };
    const Case cases[] = {
        {"no history", {}, 3, 2026, 4, 3},
        {"first record 7 months back", {"2025-11-20", "2026-05-01"}, 3, 2025, 11, 8},
        {"first record within the least", {"2026-05-01"}, 3, 2026, 4, 3},
        {"least of one", {}, 1, 2026, 6, 1},
        {"least below one counts as one", {}, 0, 2026, 6, 1},
        {"a malformed oldest key is ignored", {"2025-x-01", "2026-05-01"}, 2, 2026, 5, 2},
        {"a month that does not exist is ignored", {"2025-13-01"}, 2, 2026, 5, 2},
        {"a key with four parts is ignored", {"2025-01-01-1"}, 2, 2026, 5, 2},
        {"a future oldest day changes nothing", {"2027-01-01"}, 2, 2026, 5, 2},
        // 400 days before 2026-06-20 is 2025-05-16.
        {"a day from the year 1 is passed over", {"0001-01-01", "2025-11-20"}, 3, 2025, 11, 8},
        {"only days older than 400", {"2020-03-01", "2025-05-15"}, 3, 2026, 4, 3},
        {"the oldest day within 400", {"2025-05-16"}, 3, 2025, 5, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        History history;
        for (const auto& key : c.keys)
            history.record(key, 1, 1, std::nullopt, 0);
        // Each start is the 1st of a month in Berlin, and each start is one addingMonths step
        // after the one before it.
        const auto starts = history.monthStarts(at("2026-06-20T12:00:00Z"), c.least, berlin);
        ASSERT_EQ(c.count, starts.size());
        Instant expected = first(berlin, c.oldestYear, c.oldestMonth);
        for (const Instant s : starts) {
            EXPECT_EQ(expected, s);
            expected = *berlin.addingMonths(expected, 1);
        }
        EXPECT_EQ(first(berlin, 2026, 6), starts.back());
    }
}

// Pace is written only when present. The byte order of "spend" before "tokens" shows that keys are
// written sorted.
TEST(history, json_round_trip) {
    History history;
    history.record("2026-06-10", 123456789, 12.5, 87.25, 3.75);
    history.record("2026-06-11", 5, 0.1, std::nullopt, 0);
    const std::string bytes = history.encode();
    EXPECT_EQ(history, History::decode(bytes));
    EXPECT_EQ(History{}, History::decode(History{}.encode()));

    const auto doc = nlohmann::json::parse(bytes);
    EXPECT_EQ(87.25, doc["days"]["2026-06-10"]["pace"]);
    EXPECT_FALSE(doc["days"]["2026-06-11"].contains("pace"));
    EXPECT_LT(bytes.find("\"spend\""), bytes.find("\"tokens\""));
}

// A day object may be empty. Absent tokens, used and spend read as 0, and an absent or null pace
// reads as nullopt.
TEST(history, decoding_reads_missing_figures_as_zero) {
    const auto history = History::decode(
        R"({"days":{"2026-06-10":{},"2026-06-11":{"used":4,"pace":null},"2026-06-12":{"pace":70}}})");
    const std::map<std::string, Day> expected = {
        {"2026-06-10", {0, 0, std::nullopt, 0}},
        {"2026-06-11", {0, 4, std::nullopt, 0}},
        {"2026-06-12", {0, 0, 70, 0}},
    };
    EXPECT_EQ(expected, history.days);
}

// Each case must throw DecodeError: input that is not JSON, truncated input, a document without a
// "days" object, a day that is not an object, a figure of the wrong type, and a number too large
// for a double.
TEST(history, documents_that_are_not_a_history_fail) {
    const std::string valid = R"({"days":{"2026-06-10":{"tokens":1,"used":2,"spend":3}}})";
    ASSERT_NO_THROW(History::decode(valid));
    const std::string cases[] = {
        "",
        "nope",
        "[]",
        "{}",
        R"({"days":null})",
        R"({"days":[]})",
        R"({"days":{"2026-06-10":5}})",
        R"({"days":{"2026-06-10":null}})",
        R"({"days":{"2026-06-10":{"tokens":"1"}}})",
        R"({"days":{"2026-06-10":{"pace":true}}})",
        R"({"days":{"2026-06-10":{"used":[]}}})",
        R"({"days":{"2026-06-10":{"spend":1e999}}})",
        valid.substr(0, valid.size() / 2),
        valid.substr(0, valid.size() - 1),
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_THROW(History::decode(bytes), DecodeError);
    }
}
