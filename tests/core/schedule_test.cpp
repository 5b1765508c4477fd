#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/history.h"
#include "core/schedule.h"
#include "core/summary.h"
#include "core/wire.h"
#include "support/time_fixtures.h"

using namespace brindle;

namespace {

const Schedule everyDay;
const Schedule workDays = Schedule::workDays({1, 2, 3, 4, 5});

Schedule withDaysOff(Schedule s, std::set<std::string> days) {
    s.daysOff = std::move(days);
    return s;
}

void expectWeights(const std::array<double, 7>& expected,
                   const std::optional<std::array<double, 7>>& learned) {
    ASSERT_TRUE(learned);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(expected[i], (*learned)[i], 1e-12) << "weekday " << i;
}

Schedule allOff() {
    Schedule s;
    s.weekdays.fill(0);
    return s;
}

} // namespace

TEST(schedule, work_days_weigh_the_ticked_iso_weekdays) {
    // Sunday first: ISO 7 is index 0.
    EXPECT_EQ((std::array<double, 7>{0, 1, 1, 1, 1, 1, 0}), workDays.weekdays);
    EXPECT_EQ((std::array<double, 7>{1, 0, 0, 0, 0, 0, 1}), Schedule::workDays({6, 7}).weekdays);
    EXPECT_TRUE(everyDay.even());
    EXPECT_FALSE(workDays.even());
    EXPECT_FALSE(withDaysOff(everyDay, {"2026-06-10"}).even());
}

TEST(work_time, weighs_each_local_day_for_its_real_length) {
    // 2026-06-08 is a Monday. Berlin's clocks go forward on Sunday 2026-03-29 (23 hours) and
    // back on Sunday 2026-10-25 (25 hours). Days are prepared from `a` on.
    struct Case {
        const char* what;
        const Calendar* calendar;
        Schedule schedule;
        Instant a;
        Instant b;
        double expected;
    };
    const Case cases[] = {
        {"plain time", &utc, everyDay, at("2026-06-08T09:30:00Z"), at("2026-06-20T01:00:00Z"),
         11 * day + 15.5 * hour},
        {"backwards is nothing", &utc, workDays, at("2026-06-09T00:00:00Z"),
         at("2026-06-08T00:00:00Z"), 0},
        {"Friday noon to Monday noon, work days", &utc, workDays, at("2026-06-12T12:00:00Z"),
         at("2026-06-15T12:00:00Z"), 24 * hour},
        {"a whole week of work days", &utc, workDays, at("2026-06-10T07:00:00Z"),
         at("2026-06-17T07:00:00Z"), 5 * day},
        {"a Wednesday off", &utc, withDaysOff(workDays, {"2026-06-10"}),
         at("2026-06-08T00:00:00Z"), at("2026-06-15T00:00:00Z"), 4 * day},
        {"a 23-hour Sunday counts 23 hours", &berlin, withDaysOff(everyDay, {"1999-01-01"}),
         at("2026-03-28T12:00:00+01:00"), at("2026-03-30T12:00:00+02:00"), (12 + 23 + 12) * hour},
        {"a 25-hour Sunday counts 25 hours", &berlin, Schedule::workDays({7}),
         at("2026-10-24T12:00:00+02:00"), at("2026-10-26T12:00:00+01:00"), 25 * hour},
        {"eight weeks of work days", &utc, workDays, at("2026-01-05T00:00:00Z"),
         at("2026-03-02T00:00:00Z"), 40 * day},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WorkTime work(c.schedule, *c.calendar, c.a);
        EXPECT_EQ(c.expected, work.between(c.a, c.b));
        // Asked the other way round, from days prepared backwards.
        const WorkTime back(c.schedule, *c.calendar, c.b);
        EXPECT_EQ(c.expected, back.between(c.a, c.b));
    }
    // More than 60 days away the days count 24 hours each, by their weekday: the 25-hour
    // Sunday as 24, and a day off there as a work day.
    const Schedule sundays = withDaysOff(Schedule::workDays({7}), {"2026-10-25"});
    const WorkTime far(sundays, berlin, at("2026-06-10T12:00:00+02:00"));
    EXPECT_EQ(24 * hour,
              far.between(at("2026-10-24T12:00:00+02:00"), at("2026-10-26T12:00:00+01:00")));
}

TEST(work_time, advance_finds_the_instant_a_stretch_of_work_time_ends) {
    const WorkTime work(workDays, utc, at("2026-06-10T12:00:00Z"));
    const Instant friday = at("2026-06-12T18:00:00Z");
    const Instant limit = at("2026-06-20T00:00:00Z");
    EXPECT_EQ(at("2026-06-12T20:00:00Z"), work.advance(friday, 2 * hour, limit));
    // The weekend weighs nothing: the last six hours of Friday, then Monday's first four.
    EXPECT_EQ(at("2026-06-15T04:00:00Z"), work.advance(friday, 10 * hour, limit));
    EXPECT_EQ(std::nullopt, work.advance(friday, 10 * hour, at("2026-06-15T04:00:00Z")));
    EXPECT_EQ(friday + 10 * hour, WorkTime().advance(friday, 10 * hour, limit));
}

TEST(summary, figures_follow_the_work_time) {
    // Expected figures are worked out in hours of work time. 2026-06-08 is a Monday; every
    // window resets on Monday 2026-06-15 unless said otherwise.
    struct Case {
        const char* what;
        const Calendar* calendar;
        Schedule schedule;
        Instant now;
        double used;     // the window's use now
        Instant resetsAt;
        double startUsed; // the window's use when the day began
        std::optional<Instant> startReset;
        double share;
        double tomorrow;
        double evenRemaining;
        bool dayOff;
    };
    const Instant monday = at("2026-06-15T00:00:00Z");
    const Case cases[] = {
        // Today is one of five work days: a fifth of the week, not a seventh. Tomorrow has 95
        // over four days; 9 of the week's 120 work hours have passed.
        {"Monday morning, work days", &utc, workDays, at("2026-06-08T09:00:00Z"), 5, monday, 0,
         monday, 20, 95.0 / 4, 100 - 9.0 / 120 * 100, false},
        {"Monday morning, every day", &utc, everyDay, at("2026-06-08T09:00:00Z"), 5, monday, 0,
         monday, 100.0 / 7, 95.0 / 6, 100 - 9.0 / 168 * 100, false},
        // Friday is the last work day before the reset: all that is left is today's; the
        // weekend's tomorrow gets nothing; 6 work hours of 120 are left.
        {"Friday evening, work days", &utc, workDays, at("2026-06-12T18:00:00Z"), 70, monday, 60,
         monday, 40, 0, 100 - 114.0 / 120 * 100, false},
        {"Friday evening, every day", &utc, everyDay, at("2026-06-12T18:00:00Z"), 70, monday, 60,
         monday, 40.0 / 3, 30.0 / 2, 100 - 114.0 / 168 * 100, false},
        // Saturday weighs nothing: no share, and the week's work time has all run.
        {"Saturday, work days", &utc, workDays, at("2026-06-13T11:00:00Z"), 70, monday, 70,
         monday, 0, 0, 0, true},
        {"Saturday, every day", &utc, everyDay, at("2026-06-13T11:00:00Z"), 70, monday, 70,
         monday, 30.0 / 2, 30, 100 - 131.0 / 168 * 100, false},
        // The old window resets at 18:00 with 60 left, all of it today's; the fresh one runs
        // to next Wednesday 18:00 over 120 work hours, 6 of them today and 2 passed by now.
        // Tomorrow: 90 over Thursday, Friday, Monday, Tuesday and 18 hours of Wednesday.
        {"a reset inside today, work days", &utc, workDays, at("2026-06-10T20:00:00Z"), 10,
         at("2026-06-17T18:00:00Z"), 40, at("2026-06-10T18:00:00Z"), 60 + 100 * 6.0 / 120,
         90 * 24.0 / 114, 100 - 2.0 / 120 * 100, false},
        {"a reset inside today, every day", &utc, everyDay, at("2026-06-10T20:00:00Z"), 10,
         at("2026-06-17T18:00:00Z"), 40, at("2026-06-10T18:00:00Z"), 60 + 100 * 6.0 / 168,
         90 * 24.0 / 162, 100 - 2.0 / 168 * 100, false},
        // Wednesday off: 60 spread over Thursday and Friday; 48 of the week's 96 work hours
        // are left.
        {"a day off today", &utc, withDaysOff(workDays, {"2026-06-10"}),
         at("2026-06-10T12:00:00Z"), 40, monday, 40, monday, 0, 30, 50, true},
        // No work time at all: no share, no budget, and the week runs as plain time.
        {"every day off", &utc, allOff(), at("2026-06-08T09:00:00Z"), 5, monday, 0, monday, 0,
         0, 100 - 9.0 / 168 * 100, true},
        // Sundays and Mondays in Berlin, over the Sunday that has 23 hours: 60 over today's
        // 23 and Monday's 24. The window's 168 hours begin on Monday 23:00 and hold 1 + 23 +
        // 24 work hours, 28 of them still ahead at 20:00 on Sunday.
        {"Sunday of a daylight-saving change", &berlin, Schedule::workDays({1, 7}),
         at("2026-03-29T20:00:00+02:00"), 40, at("2026-03-31T00:00:00+02:00"), 40,
         at("2026-03-31T00:00:00+02:00"), 60 * 23.0 / 47, 60, 100 - 20.0 / 48 * 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Account a;
        a.id = "a";
        a.provider = "codex";
        a.kind = "oauth";
        a.quota.windows = {{"week", c.used, c.resetsAt, std::nullopt}};
        Ledger ledger;
        Ledger::Entry& e = ledger.entries["a"];
        e.startUsed = c.startUsed;
        e.startReset = c.startReset;
        e.since = c.calendar->startOfDay(c.now);

        const Summary s(std::vector{a}, ledger, std::nullopt, c.now, *c.calendar, c.schedule);
        EXPECT_NEAR(c.share, *s.dailyBudget, 1e-9);
        EXPECT_NEAR(c.share, ledger.share("a", c.now, *c.calendar, c.schedule), 1e-9);
        EXPECT_NEAR(c.tomorrow, *s.tomorrowBudget, 1e-9);
        EXPECT_NEAR(c.evenRemaining, *s.evenRemaining, 1e-9);
        EXPECT_EQ(c.dayOff, s.dayOff);
    }
}

TEST(summary, runs_out_at_todays_rate_of_work_time) {
    // Wednesday 10:00 after ten work hours; the pool resets on Monday 2026-06-15.
    const Instant wednesday = at("2026-06-10T00:00:00Z");
    const Instant now = wednesday + 10 * hour;
    const Instant monday = at("2026-06-15T00:00:00Z");
    struct Case {
        const char* what;
        const Schedule* schedule;
        double burned; // today, in ten hours
        double remaining;
        std::optional<Instant> reset;
        std::optional<Instant> runsOut;
    };
    const Schedule wednesdayOff = withDaysOff(workDays, {"2026-06-10"});
    const Case cases[] = {
        {"a point an hour, 20 left", &workDays, 10, 20, monday, at("2026-06-11T06:00:00Z")},
        {"two points an hour, 20 left", &workDays, 20, 20, monday, at("2026-06-10T20:00:00Z")},
        {"50 left: Friday noon", &workDays, 10, 50, monday, at("2026-06-12T12:00:00Z")},
        {"80 left: the weekend is not work time", &workDays, 10, 80, monday, std::nullopt},
        {"80 left, every day: Saturday evening", &everyDay, 10, 80, monday,
         at("2026-06-13T18:00:00Z")},
        {"reset just before it runs out", &workDays, 10, 20, at("2026-06-11T05:00:00Z"),
         std::nullopt},
        {"reset just after it runs out", &workDays, 10, 20, at("2026-06-11T07:00:00Z"),
         at("2026-06-11T06:00:00Z")},
        {"nothing used today", &workDays, 0, 20, monday, std::nullopt},
        {"nothing left", &workDays, 10, 0, monday, std::nullopt},
        {"no reset time", &workDays, 10, 20, std::nullopt, std::nullopt},
        {"a day off", &wednesdayOff, 10, 20, monday, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WorkTime work(*c.schedule, utc, now);
        EXPECT_EQ(c.runsOut, runsOutAt(c.burned, c.remaining, wednesday, now, c.reset, work));
    }
}

TEST(schedule, learns_the_weekdays_from_eight_full_weeks) {
    // en_US weeks start on Sunday; today is Wednesday 2026-06-10, so the full weeks end on
    // Saturday 2026-06-06.
    const Instant today = at("2026-06-10T12:00:00Z");
    const auto dayKey = [](Instant t) { return Ledger::dayKey(t, utc); };
    // Never on Sundays, twice as much on Tuesdays, from Monday 2026-05-11 on; the days of
    // this week count for nothing.
    History history;
    for (Instant d = at("2026-05-11T00:00:00Z"); d < at("2026-06-10T00:00:00Z"); d += day) {
        const int weekday = utc.parts(d).weekday;
        const double used = weekday == 1 ? 0 : weekday == 3 ? 20 : 10;
        history.record(dayKey(d), 1000, d >= at("2026-06-07T00:00:00Z") ? 90 : used, {}, 0);
    }
    expectWeights({0, 1, 2, 1, 1, 1, 1}, Schedule::learn(history, today, utc));

    // A mean of each week's shares, not a share of the sums: Mondays took all of one week
    // and a quarter of the other, so (1 + 1/4) / 2 × 7.
    History two;
    two.record("2026-05-24", 1, 0, {}, 0);
    two.record("2026-05-25", 1, 10, {}, 0);
    two.record("2026-06-01", 1, 10, {}, 0);
    two.record("2026-06-02", 1, 30, {}, 0);
    expectWeights({0, 1.25 / 2 * 7, 0.75 / 2 * 7, 0, 0, 0, 0}, Schedule::learn(two, today, utc));

    // Still learning: one full week since the oldest day (a week that burned nothing is no
    // week to learn from).
    History one;
    one.record("2026-05-31", 1, 10, {}, 0);
    one.record("2026-06-02", 1, 10, {}, 0);
    EXPECT_EQ(std::nullopt, Schedule::learn(one, today, utc));
    History idle = one;
    idle.record("2026-05-24", 5, 0, {}, 0);
    EXPECT_EQ(std::nullopt, Schedule::learn(idle, today, utc));
    EXPECT_EQ(std::nullopt, Schedule::learn(History{}, today, utc));
}
