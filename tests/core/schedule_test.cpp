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
// Clocks skip the midnight that begins Sunday 2026-09-06 in Santiago and Sunday 2026-03-29 in
// Beirut: those days begin at 01:00 and last 23 hours.
const Calendar santiago("America/Santiago", "es_CL");
const Calendar beirut("Asia/Beirut", "ar_LB");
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
        {"a Wednesday off", &utc, withDaysOff(workDays, {"2026-06-10"}), at("2026-06-08T00:00:00Z"),
         at("2026-06-15T00:00:00Z"), 4 * day},
        {"a 23-hour Sunday counts 23 hours", &berlin, withDaysOff(everyDay, {"1999-01-01"}),
         at("2026-03-28T12:00:00+01:00"), at("2026-03-30T12:00:00+02:00"), (12 + 23 + 12) * hour},
        {"a 25-hour Sunday counts 25 hours", &berlin, Schedule::workDays({7}),
         at("2026-10-24T12:00:00+02:00"), at("2026-10-26T12:00:00+01:00"), 25 * hour},
        {"eight weeks of work days", &utc, workDays, at("2026-01-05T00:00:00Z"),
         at("2026-03-02T00:00:00Z"), 40 * day},
        // The day after a skipped midnight begins at 00:00 again, where its day off is found.
        {"Santiago: a Monday off after the short Sunday", &santiago,
         withDaysOff(everyDay, {"2026-09-07"}), at("2026-09-05T12:00:00-04:00"),
         at("2026-09-08T12:00:00-03:00"), (12 + 23 + 12) * hour},
        {"Santiago: a Saturday off before the short Sunday", &santiago,
         withDaysOff(everyDay, {"2026-09-05"}), at("2026-09-04T12:00:00-04:00"),
         at("2026-09-07T12:00:00-03:00"), (12 + 23 + 12) * hour},
        {"Santiago: the Monday after it has 24 hours", &santiago, Schedule::workDays({1}),
         at("2026-09-06T12:00:00-03:00"), at("2026-09-08T12:00:00-03:00"), 24 * hour},
        {"Beirut: a Monday off after the short Sunday", &beirut,
         withDaysOff(workDays, {"2026-03-30"}), at("2026-03-27T12:00:00+02:00"),
         at("2026-04-01T12:00:00+03:00"), (12 + 24 + 12) * hour},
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
    // this week count for nothing (but Monday and Tuesday's).
    History history;
    for (Instant d = at("2026-05-11T00:00:00Z"); d < at("2026-06-10T00:00:00Z"); d += day) {
        const int weekday = utc.parts(d).weekday;
        const double used = weekday == 1 ? 0 : weekday == 3 ? 20 : 10;
        history.record(dayKey(d), 1000, d >= at("2026-06-08T00:00:00Z") ? 90 : used, {}, 0);
    }
    expectWeights({0, 1, 2, 1, 1, 1, 1}, Schedule::learn(history, today, utc));
    // Once a Sunday has been worked on, even this week, Sundays are no longer days off.
    history.record("2026-06-07", 1000, 5, {}, 0);
    expectWeights({0.2, 1, 2, 1, 1, 1, 1}, Schedule::learn(history, today, utc));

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

TEST(summary, yesterdays_ledger_burned_nothing_today) {
    // The ledger rolls over at its next sample; until then, a few seconds after midnight, it
    // still holds the evening's burn. Today then has burned nothing and runs out at no rate,
    // and its share is the one the next sample will give.
    const Instant evening = at("2026-06-09T23:59:40Z");
    const Instant midnight = at("2026-06-10T00:00:05Z");
    const Instant monday = at("2026-06-15T00:00:00Z");
    Account a;
    a.id = "a";
    a.provider = "codex";
    a.kind = "oauth";
    a.quota.windows = {{"week", 40, monday, std::nullopt}};
    const Ledger::Sample sample{WindowState(40, monday), 5000, 2};
    for (const Schedule* schedule : {&everyDay, &workDays}) {
        Ledger ledger;
        ledger.record({{"a", {WindowState(28, monday), 1000, 1}}}, evening - 10 * hour, utc);
        ledger.record({{"a", sample}}, evening, utc);
        ASSERT_EQ(12, ledger.entries.at("a").burned);

        const Summary stale(std::vector{a}, ledger, std::nullopt, midnight, utc, *schedule);
        EXPECT_EQ(0, *stale.usedToday);
        EXPECT_EQ(0, stale.tokensToday);
        EXPECT_EQ(0, stale.spendToday);
        EXPECT_EQ(std::nullopt, stale.runsOutAt);
        EXPECT_EQ(0, *stale.pace);

        ledger.record({{"a", sample}}, midnight, utc);
        const Summary rolled(std::vector{a}, ledger, std::nullopt, midnight, utc, *schedule);
        EXPECT_DOUBLE_EQ(*rolled.dailyBudget, *stale.dailyBudget);
        EXPECT_EQ(rolled.usedToday, stale.usedToday);
    }
}

TEST(summary, projects_the_week_only_from_an_hour_of_work_over_its_pace) {
    // Wednesday 2026-06-10, the window resets on Monday: 60 points left at midnight over five
    // days make today's share 12.
    const Instant wednesday = at("2026-06-10T00:00:00Z");
    const Instant monday = at("2026-06-15T00:00:00Z");
    Schedule learned;
    learned.weekdays = {1.4, 1.4, 1.4, 0.003, 1.4, 1.397, 0};
    // Ten weeks of 10 points on Mondays, Tuesdays, Thursdays and Fridays: Wednesday holds the
    // floor for today's use, the weekend was never worked on.
    Schedule floored;
    floored.weekdays = {0, 1.75, 1.75, 0.2, 1.75, 1.75, 0};
    Schedule halfDay = floored;
    halfDay.weekdays[3] = 0.5;
    struct Case {
        const char* what;
        const Schedule* schedule;
        Instant now;
        double burned;
        std::optional<Instant> runsOut;
        double startUsed = 40;
        // The day's first sample, when it came after midnight.
        std::optional<Instant> since = std::nullopt;
    };
    const Case cases[] = {
        {"a point in the first 25 seconds", &everyDay, wednesday + 25, 1, std::nullopt},
        {"over pace, but only for minutes", &everyDay, wednesday + 30 * 60, 14, std::nullopt},
        {"an ordinary morning, under pace", &everyDay, wednesday + 9 * hour, 7.2, std::nullopt},
        {"on pace at noon", &everyDay, wednesday + 12 * hour, 13, std::nullopt},
        {"a learned day that hardly weighs", &learned, wednesday + 17 * hour, 1, std::nullopt},
        // 46 left at 14 points in 12 hours.
        {"over pace at noon", &everyDay, wednesday + 12 * hour, 14,
         wednesday + 12 * hour + 46 * 12.0 / 14 * hour},
        {"over pace after an hour", &everyDay, wednesday + hour, 14,
         wednesday + hour + 46 / 14.0 * hour},
        // Started at 14:00 with 40 used: 20 points in two hours, 40 left at that rate.
        {"a first start at 14:00, two hours watched", &everyDay, wednesday + 16 * hour, 20,
         wednesday + 20 * hour, 40, wednesday + 14 * hour},
        {"a first start half an hour ago", &everyDay, wednesday + 16 * hour, 10, std::nullopt, 40,
         wednesday + 15.5 * hour},
        // 8 points by 15:00 on a day at the floor: three hours of work time, but at a rate
        // 8.75 times as heavy on Thursday.
        {"a learned day at the floor", &floored, wednesday + 15 * hour, 8, std::nullopt, 22},
        // Half an even day: 15 points in 7.5 hours of work time; the 63 left need 31.5 more,
        // 4.5 of them this evening and the rest on Thursday.
        {"a learned day of half an even day", &halfDay, wednesday + 15 * hour, 15,
         wednesday + day + (63 * 7.5 / 15 - 9 * 0.5) / 1.75 * hour, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Account a;
        a.id = "a";
        a.provider = "codex";
        a.kind = "oauth";
        a.quota.windows = {{"week", c.startUsed + c.burned, monday, std::nullopt}};
        Ledger ledger;
        Ledger::Entry& e = ledger.entries["a"];
        e.burned = c.burned;
        e.startUsed = c.startUsed;
        e.startReset = monday;
        e.since = c.since.value_or(wednesday);
        const Summary s(std::vector{a}, ledger, std::nullopt, c.now, utc, *c.schedule);
        ASSERT_TRUE(s.runsOutAt.has_value() == c.runsOut.has_value())
            << (s.runsOutAt ? Wire::utcString(*s.runsOutAt) : "none");
        if (c.runsOut) {
            EXPECT_NEAR(*c.runsOut, *s.runsOutAt, 1e-6);
        }
    }
}

TEST(schedule, a_weekday_once_worked_never_learns_to_be_off) {
    // Eight weeks before the one holding Wednesday 2026-06-10 that ran out on Tuesday, after
    // two ordinary weeks from Monday to Friday: Wednesday to Friday learn nothing, but the
    // person has worked on them.
    const Instant today = at("2026-06-10T12:00:00Z");
    History history;
    for (Instant d = at("2026-03-29T00:00:00Z"); d < at("2026-06-07T00:00:00Z"); d += day) {
        const int weekday = utc.parts(d).weekday; // 1 = Sunday
        const bool cutShort = d >= at("2026-04-12T00:00:00Z");
        double used = weekday == 1 || weekday == 7 ? 0 : 20;
        if (cutShort)
            used = weekday == 2 || weekday == 3 ? 50 : 0;
        history.record(Ledger::dayKey(d, utc), used > 0 ? 1000 : 0, used, {}, 0);
    }
    expectWeights({0, 3.5, 3.5, 0.2, 0.2, 0.2, 0}, Schedule::learn(history, today, utc));

    // Days off stay off: the weekend was never worked on.
    Schedule learned;
    learned.weekdays = *Schedule::learn(history, today, utc);
    const Summary s({}, Ledger{}, std::nullopt, today, utc, learned);
    EXPECT_FALSE(s.dayOff);
    EXPECT_TRUE(
        Summary({}, Ledger{}, std::nullopt, at("2026-06-13T12:00:00Z"), utc, learned).dayOff);
}

TEST(schedule, a_negative_day_in_the_history_counts_as_nothing) {
    // Two weeks before Wednesday 2026-06-10; an edited file says Tuesday 2026-06-02 used less
    // than nothing.
    const History history = History::decode(R"({"days": {"2026-05-24": {"used": 0},
        "2026-05-25": {"used": 10}, "2026-05-26": {"used": 10},
        "2026-06-01": {"used": 10}, "2026-06-02": {"used": -6.5, "tokens": -3, "spend": -1}}})");
    const History::Day& tuesday = history.days.at("2026-06-02");
    EXPECT_EQ((History::Day{0, 0, std::nullopt, 0}), tuesday);
    // Monday took half of one week and all of the other.
    expectWeights({0, 1.5 / 2 * 7, 0.5 / 2 * 7, 0, 0, 0, 0},
                  Schedule::learn(history, at("2026-06-10T12:00:00Z"), utc));
}

TEST(summary, knows_whether_tomorrow_and_the_week_ahead_weigh_anything) {
    // 2026-06-12 is a Friday.
    struct Case {
        const char* what;
        Schedule schedule;
        Instant now;
        bool tomorrowOff;
        bool nothingAhead;
    };
    const Case cases[] = {
        {"Friday, work days", workDays, at("2026-06-12T12:00:00Z"), true, false},
        {"Thursday, work days", workDays, at("2026-06-11T12:00:00Z"), false, false},
        {"Friday, every day", everyDay, at("2026-06-12T12:00:00Z"), false, false},
        {"Friday, and the next week off", withDaysOff(workDays, {"2026-06-15", "2026-06-16",
                                                                 "2026-06-17", "2026-06-18",
                                                                 "2026-06-19"}),
         at("2026-06-12T12:00:00Z"), true, true},
        {"every day off", allOff(), at("2026-06-12T12:00:00Z"), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Summary s({}, Ledger{}, std::nullopt, c.now, utc, c.schedule);
        EXPECT_EQ(c.tomorrowOff, s.tomorrowOff);
        EXPECT_EQ(c.nothingAhead, s.nothingAhead);
    }
}
