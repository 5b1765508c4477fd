/*
 * Tests Ledger, which keeps one Entry per account id built from polled samples. An Entry holds the
 * day's burn of the usage window, a trail of burn points, the figures at the day's start, and
 * counters for today's and the week's tokens and spend. record() takes one poll's samples keyed by
 * id, together with an instant and a Calendar. It rolls the ledger's day over when the local day
 * key changes, splits an interval across midnight in proportion to real seconds, and detects a
 * window reset from the reset time or from a fall in use. share(), trail(), burned() and
 * rebaseSpend() read or adjust that state, and encode/decode turn it into JSON and back.
 */
#include "core/decode_error.h"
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

using Sample = Ledger::Sample;
using Point = Ledger::TrailPoint;

// Seven days of 86400 seconds.
constexpr double week = 604800;

// A sample is a WindowState of percent used and an optional reset instant, plus optional
// cumulative token and spend totals that the ledger turns into deltas.
Sample sample(double used, std::optional<Instant> resetsAt = std::nullopt,
              std::optional<double> tokens = std::nullopt,
              std::optional<double> spend = std::nullopt) {
    return {WindowState(used, resetsAt), tokens, spend};
}

// Records one sample of account "a".
void poll(Ledger& ledger, const Sample& s, Instant now, const Calendar& cal = utc) {
    ledger.record({{"a", s}}, now, cal);
}

const Ledger::Entry& entryA(const Ledger& ledger) {
    return ledger.entries.at("a");
}

// Absent optionals are read as 0, so only present values are checked, along with every trail
// point.
bool allFinite(const Ledger::Entry& e) {
    for (double x : {e.burned, e.lastUsed, e.lastAt, e.startUsed, e.tokensToday, e.tokensWeek,
                     e.spendToday, e.spendWeek, e.lastReset.value_or(0), e.startReset.value_or(0),
                     e.since.value_or(0), e.lastTokens.value_or(0), e.lastSpend.value_or(0)})
        if (!std::isfinite(x))
            return false;
    for (const auto& p : e.trail)
        if (!std::isfinite(p.at) || !std::isfinite(p.burned))
            return false;
    return true;
}

} // namespace

// The key is the date in the Calendar's zone. 23:30 UTC on New Year's Eve is already January 1 in
// Berlin, and 03:00 UTC on January 1 is still December 31 in New York. The last two cases sit one
// second on either side of New York's local midnight on the day its clocks spring forward.
TEST(ledger, day_key_is_the_local_day) {
    struct Case {
        const char* instant;
        const Calendar* calendar;
        const char* key;
    };
    const Case cases[] = {
        {"2026-12-31T23:30:00Z", &utc, "2026-12-31"},
        {"2026-12-31T23:30:00Z", &berlin, "2027-01-01"},
        {"2027-01-01T03:00:00Z", &newYork, "2026-12-31"},
        {"2026-03-28T23:30:00Z", &berlin, "2026-03-29"},
        {"2026-10-24T22:30:00Z", &berlin, "2026-10-25"},
        {"2026-03-08T04:59:59Z", &newYork, "2026-03-07"},
        {"2026-03-08T05:00:00Z", &newYork, "2026-03-08"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instant);
        EXPECT_EQ(c.key, Ledger::dayKey(at(c.instant), *c.calendar));
    }
}

// A first sample burns nothing. It copies its used value and reset time into both the last and the
// start figures, and its token and spend totals become baselines, not counts.
TEST(ledger, first_sample_starts_an_entry_at_zero) {
    const Instant t0 = at("2026-06-10T09:00:00Z");
    const Instant reset = at("2026-06-14T00:00:00Z");
    Ledger ledger;
    poll(ledger, sample(42, reset, 1000, 2.5), t0);

    EXPECT_EQ("2026-06-10", ledger.day);
    const Ledger::Entry expected{
        .burned = 0,
        .lastUsed = 42,
        .lastReset = reset,
        .lastAt = t0,
        .trail = {{t0, 0}},
        .startUsed = 42,
        .startReset = reset,
        .since = t0,
        .tokensToday = 0,
        .tokensWeek = 0,
        .lastTokens = 1000,
        .spendToday = 0,
        .spendWeek = 0,
        .lastSpend = 2.5,
    };
    EXPECT_EQ(expected, entryA(ledger));
    EXPECT_EQ(0, ledger.burned("a"));
    EXPECT_EQ(0, ledger.burned("nobody"));

    // The second sample always appends, however soon it comes.
    poll(ledger, sample(43.5, reset, 1600, 3.0), t0 + 15);
    const auto& e = entryA(ledger);
    EXPECT_EQ((std::vector<Point>{{t0, 0}, {t0 + 15, 1.5}}), e.trail);
    EXPECT_EQ(1.5, e.burned);
    // Deltas from the baselines: 1600 - 1000 gives 600 tokens, 3.0 - 2.5 gives 0.5 spend, and 43.5
    // - 42 gives a burn of 1.5.
    EXPECT_EQ(600, e.tokensToday);
    EXPECT_EQ(600, e.tokensWeek);
    EXPECT_EQ(0.5, e.spendToday);
    EXPECT_EQ(1600, e.lastTokens);
    EXPECT_EQ(t0, e.since); // tracking began then, not at the start of the day
}

// Everything that grew between the last sample before midnight and the first one after it is split
// in proportion to real seconds on each side of local midnight. The day's part goes to today's
// burn and counters, and the whole amount goes to the week.
TEST(ledger, an_interval_across_midnight_is_split_in_real_seconds) {
    struct Case {
        const char* name;
        const Calendar* calendar;
        const char* last;
        const char* now;
        const char* dayStart;
        double todaysPart;
    };
    const Case cases[] = {
        {"20 minutes", &utc, "2026-06-10T23:50:00Z", "2026-06-11T00:10:00Z", "2026-06-11T00:00:00Z",
         0.5},
        // 22:00 CET to 04:00 CEST is five hours, three of them on the new day.
        {"spring forward", &berlin, "2026-03-28T22:00:00+01:00", "2026-03-29T04:00:00+02:00",
         "2026-03-29T00:00:00+01:00", 3.0 / 5},
        // 22:00 CEST to 04:00 CET is seven hours, five of them on the new day.
        {"fall back", &berlin, "2026-10-24T22:00:00+02:00", "2026-10-25T04:00:00+01:00",
         "2026-10-25T00:00:00+02:00", 5.0 / 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Instant reset = at(c.now) + 3 * 86400;
        Ledger ledger;
        // The poll 600 s earlier sets the baselines. The poll at `last` adds 100 tokens to the
        // week, so weekTokens holds the week total before midnight.
        poll(ledger, sample(10, reset, 0, 0), at(c.last) - 600, *c.calendar);
        poll(ledger, sample(10, reset, 100, 1), at(c.last), *c.calendar);
        const double weekTokens = entryA(ledger).tokensWeek;
        // Across midnight used rises by 4, tokens by 1000 and spend by 4. In the 20-minute case
        // half of each falls on the new day, giving a burn of 2 and 500 tokens.
        poll(ledger, sample(14, reset, 1100, 5), at(c.now), *c.calendar);

        const auto& e = entryA(ledger);
        EXPECT_EQ(Ledger::dayKey(at(c.now), *c.calendar), ledger.day);
        EXPECT_NEAR(4 * c.todaysPart, e.burned, 1e-9);
        // Before the poll nothing was known about midnight: its value is interpolated.
        EXPECT_NEAR(10 + 4 * (1 - c.todaysPart), e.startUsed, 1e-9);
        EXPECT_EQ(reset, e.startReset);
        EXPECT_EQ(at(c.dayStart), e.since);
        EXPECT_NEAR(1000 * c.todaysPart, e.tokensToday, 1e-6);
        // The week gets the whole step, not only today's part.
        EXPECT_EQ(weekTokens + 1000, e.tokensWeek);
        EXPECT_NEAR(4 * c.todaysPart, e.spendToday, 1e-9);
        EXPECT_EQ((std::vector<Point>{{at(c.now), e.burned}}), e.trail);
    }
}

// At the first poll of a new day every entry starts over, whether it was polled or not: today's
// burn and token count go back to 0, while the week's counters carry on.
TEST(ledger, day_change_keeps_week_counters_and_carries_accounts_not_polled) {
    const Instant day1 = at("2026-06-10T12:00:00Z");
    const Instant day2 = at("2026-06-11T12:00:00Z");
    Ledger ledger;
    ledger.record({{"a", sample(10, std::nullopt, 100)}, {"b", sample(5, std::nullopt, 1000)}},
                  day1, utc);
    ledger.record({{"a", sample(30, std::nullopt, 400)}, {"b", sample(6, std::nullopt, 1200)}},
                  day1 + hour, utc);
    ASSERT_EQ(20, ledger.burned("a"));

    // b's figures are old at the day's first poll: the store gives no sample for it.
    ledger.record({{"a", sample(30, std::nullopt, 400)}}, day2, utc);
    EXPECT_EQ("2026-06-11", ledger.day);
    const auto& e = entryA(ledger);
    EXPECT_EQ(0, e.burned);
    EXPECT_EQ(0, e.tokensToday);
    EXPECT_EQ(300, e.tokensWeek);
    EXPECT_EQ(30, e.startUsed);
    // since is the day's local midnight, here 12 hours before the noon poll.
    EXPECT_EQ(day2 - 12 * hour, e.since);
    EXPECT_EQ((std::vector<Point>{{day2, 0}}), e.trail);

    // b keeps its room for today and its week's counters, with nothing burned.
    const auto& b = ledger.entries.at("b");
    EXPECT_TRUE(b.carried());
    EXPECT_EQ(0, b.burned);
    EXPECT_EQ(6, b.startUsed);
    EXPECT_EQ(200, b.tokensWeek);
    // With no reset time, share spreads what is left of the window, 100 - 6 = 94, over a week,
    // weighted by the 24 hours of the day.
    EXPECT_DOUBLE_EQ(24 * hour * 94 / week, ledger.share("b", day2, utc));
    EXPECT_EQ(b, Ledger::decode(ledger.encode()).entries.at("b")) << "carried through a restart";

    // Fresh again two hours on: what it used while old is the week's, not today's burn, which
    // starts from these figures; today's tokens are the part of the step that fell today.
    ledger.record({{"a", sample(30, std::nullopt, 400)}, {"b", sample(15, std::nullopt, 2600)}},
                  day2 + 2 * hour, utc);
    const auto& back = ledger.entries.at("b");
    EXPECT_EQ(0, back.burned);
    EXPECT_EQ(15, back.startUsed);
    EXPECT_EQ(day2 + 2 * hour, back.since);
    EXPECT_EQ((std::vector<Point>{{day2 + 2 * hour, 0}}), back.trail);
    EXPECT_EQ(200 + 1400, back.tokensWeek);
    // b was last heard at 13:00 on day one. The 25 hours up to 14:00 on day two hold 14 hours of
    // today, so today gets 1400 × 14/25 = 784 tokens, while the week gets all 1400.
    EXPECT_DOUBLE_EQ(1400 * 14.0 / 25, back.tokensToday);
    ledger.record({{"b", sample(17, std::nullopt, 2700)}}, day2 + 3 * hour, utc);
    EXPECT_EQ(2, ledger.burned("b")) << "and counts on from there";

    // An account unheard of for more than a week goes at the next change of day.
    const Instant aLast = day2 + 2 * hour;
    // a was last heard at aLast. At exactly a week this poll still keeps it; the day change one
    // day later removes it.
    ledger.record({{"b", sample(17, std::nullopt, 2700)}}, aLast + week, utc);
    EXPECT_TRUE(ledger.entries.contains("a"));
    ledger.record({{"b", sample(17, std::nullopt, 2700)}}, aLast + week + day, utc);
    EXPECT_FALSE(ledger.entries.contains("a"));
}

// The cases show how a reset is detected. It happens when the reset time moves by an hour or more,
// or when use falls while either side has no reset time. A reset time that moves less than an hour
// is no reset; then falling use adds nothing, so the burn does not go negative. On a reset, the
// new used value is added whole.
TEST(ledger, resets_are_told_from_the_reset_time_or_a_drop_in_use) {
    const Instant t0 = at("2026-06-10T08:00:00Z");
    const Instant r = at("2026-06-12T00:00:00Z");
    struct Case {
        const char* name;
        double lastUsed;
        std::optional<Instant> lastReset;
        double used;
        std::optional<Instant> resetsAt;
        double added;
        bool reset;
    };
    const Case cases[] = {
        {"use rises", 40, r, 45, r, 5, false},
        {"use falls without reset times", 80, std::nullopt, 5, std::nullopt, 5, true},
        {"use falls, reset time given on one side only", 80, r, 5, std::nullopt, 5, true},
        {"reset time moves 59 minutes while use falls", 40, r, 30, r + 59 * 60, 0, false},
        {"reset time moves by 3599 s", 40, r, 45, r + 3599, 5, false},
        {"reset time moves by exactly an hour", 40, r, 45, r + hour, 45, true},
        {"reset time moves a week on", 40, r, 3, r + week, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ledger ledger;
        poll(ledger, sample(c.lastUsed, c.lastReset, 1000), t0);
        poll(ledger, sample(c.lastUsed, c.lastReset, 1500), t0 + hour);
        poll(ledger, sample(c.used, c.resetsAt, 1700), t0 + 2 * hour);
        const auto& e = entryA(ledger);
        EXPECT_EQ(c.added, e.burned);
        // The week counter restarts at a reset, keeping only the step that came with it (1700 -
        // 1500 = 200); today's tokens keep both steps, 500 + 200.
        EXPECT_EQ(c.reset ? 200 : 700, e.tokensWeek);
        EXPECT_EQ(700, e.tokensToday);
        EXPECT_EQ(c.used, e.lastUsed);
        EXPECT_EQ(c.resetsAt, e.lastReset);
    }
}

TEST(ledger, a_reset_across_midnight_counts_todays_part_of_the_new_window) {
    struct Case {
        const char* name;
        const char* lastReset;
        double burned;
        double startUsed;
        bool startsWithNewWindow;
    };
    // Last sample 22:00 at 60 %, next at 01:00 at 10 % with a new reset time.
    const Case cases[] = {
        // Reset at 23:00: two hours since, one of them today.
        {"reset before midnight", "2026-06-10T23:00:00Z", 5, 5, true},
        // Reset at 00:30: the new window is wholly today's; the day began in the old one.
        {"reset after midnight", "2026-06-11T00:30:00Z", 10, 60, false},
        // Reset time already passed at the last sample: the reset counts from that sample.
        {"reset time in the past", "2026-06-10T20:00:00Z", 10.0 / 3, 10 * (2.0 / 3), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Instant next = at("2026-06-17T00:00:00Z");
        Ledger ledger;
        poll(ledger, sample(60, at(c.lastReset)), at("2026-06-10T22:00:00Z"));
        // The new reset time moves by days, so this poll counts as a reset.
        poll(ledger, sample(10, next), at("2026-06-11T01:00:00Z"));
        const auto& e = entryA(ledger);
        EXPECT_NEAR(c.burned, e.burned, 1e-9);
        EXPECT_NEAR(c.startUsed, e.startUsed, 1e-9);
        EXPECT_EQ(c.startsWithNewWindow ? next : at(c.lastReset), e.startReset);
        EXPECT_EQ(at("2026-06-11T00:00:00Z"), e.since);
    }
}

// Each poll sets the reset two hours ahead of the last, a move of an hour or more, so each poll
// after the first is a reset that adds 60. The burn goes 0, 60, then would reach 120 and is capped
// at 100. Polls an hour apart each append a trail point.
TEST(ledger, burned_never_exceeds_100_however_many_resets) {
    const Instant t0 = at("2026-06-10T01:00:00Z");
    Ledger ledger;
    for (int i = 0; i < 6; ++i)
        poll(ledger, sample(60, t0 + (i + 1) * 2 * hour), t0 + i * hour);
    const auto& e = entryA(ledger);
    EXPECT_EQ(100, e.burned);
    EXPECT_EQ(6u, e.trail.size());
    EXPECT_EQ(60, e.trail[1].burned);
    EXPECT_EQ(100, e.trail[2].burned);
}

// The cases cover the token and spend totals. A fall below the last total is read as a restart, so
// the new value counts whole: 100 + 300 = 400. An absent total changes nothing. A reset that comes
// with a total starts the week at that delta (1250 - 1100 = 150). A reset with no total clears the
// week. Without a baseline a value only becomes the baseline.
TEST(ledger, counters_follow_deltas_of_the_cumulative_value) {
    const Instant t0 = at("2026-06-10T08:00:00Z");
    const Instant r = at("2026-06-12T00:00:00Z");
    const std::nullopt_t none = std::nullopt;
    struct Case {
        const char* name;
        std::optional<double> first, second;
        std::optional<Instant> secondReset;
        double today, week;
        std::optional<double> last;
        // The second comes at 10:00 on the next day, the account having been left out of the
        // polls (its figures old) when the day changed.
        bool afterAnOldSpell = false;
    };
    // The first sample sets the baseline; the second is folded in after one unchanged poll
    // that brought 100 with the first value 1000.
    const double todaysPart = 10.0 / 25; // of the 25 hours from 09:00 to 10:00 the next day
    // The other account's poll at 16 hours after t0 is local midnight, and it changes the day
    // while a is left out.
    const Case cases[] = {
        {"rises", 1000, 1250, r, 250, 250, 1250},
        {"counter started over", 1000, 300, r, 400, 400, 300},
        {"absent keeps everything", 1000, none, r, 100, 100, 1100},
        {"absent after a reset clears the week", 1000, none, r + week, 100, 0, 1100},
        {"reset starts the week at the delta", 1000, 1250, r + week, 250, 150, 1250},
        {"no baseline: only sets it", none, 1250, r, 0, 0, 1250},
        {"no baseline after a reset: only sets it", none, 1250, r + week, 0, 0, 1250},
        {"an old spell over midnight: the week keeps all", 1000, 1250, r, 150 * todaysPart, 250,
         1250, true},
        {"an old spell and a reset", 1000, 1250, r + week, 150 * todaysPart, 150, 1250, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plus100 = c.first ? std::optional<double>(*c.first + 100) : none;
        Ledger ledger;
        poll(ledger, sample(10, r, c.first, c.first), t0);
        poll(ledger, sample(10, r, plus100, plus100), t0 + hour);
        Instant second = t0 + 2 * hour;
        // a's last poll was 09:00, so the interval to 10:00 the next day is 25 hours, 10 of them
        // on the new day: today gets 150 × 0.4 = 60.
        if (c.afterAnOldSpell) {
            ledger.record({{"other", sample(1)}}, t0 + 16 * hour, utc);
            second = t0 + 26 * hour;
        }
        poll(ledger, sample(10, c.secondReset, c.second, c.second), second);
        const auto& e = entryA(ledger);
        EXPECT_EQ(c.today, e.tokensToday);
        EXPECT_EQ(c.week, e.tokensWeek);
        EXPECT_EQ(c.last, e.lastTokens);
        // Spend follows the same rule.
        EXPECT_EQ(c.today, e.spendToday);
        EXPECT_EQ(c.week, e.spendWeek);
        EXPECT_EQ(c.last, e.lastSpend);
    }
}

// The expected trail shows the spacing rule. A sample less than 300 s after the last point
// overwrites that point's burn and keeps its time: the points at 200 and 300 leave {t0+100, 3}. A
// sample 300 s or more after the last point appends one (400, then 700). The second sample appends
// regardless.
TEST(ledger, trail_points_stand_300_seconds_apart) {
    const Instant t0 = at("2026-06-10T08:00:00Z");
    Ledger ledger;
    const double offsets[] = {0, 100, 200, 300, 400, 450, 700};
    double used = 10;
    for (double dt : offsets)
        poll(ledger, sample(used++), t0 + dt);
    EXPECT_EQ((std::vector<Point>{{t0, 0}, {t0 + 100, 3}, {t0 + 400, 5}, {t0 + 700, 6}}),
              entryA(ledger).trail);
}

// The mean covers every instant found in any listed trail. At each instant, every id listed
// counts, and an id without a trail or without a point yet counts as 0. For example, at t0+100, a
// gives 0 and b gives 2, so the mean is 1.
TEST(ledger, trail_is_the_mean_over_the_ids_given) {
    const Instant t0 = at("2026-06-10T08:00:00Z");
    Ledger ledger;
    ledger.entries["a"].trail = {{t0, 0}, {t0 + 300, 4}};
    ledger.entries["b"].trail = {{t0 + 100, 2}, {t0 + 500, 6}};
    ledger.entries["empty"];

    // "missing" counts in the divisor, so a's 4 at t0+300 becomes 2.
    EXPECT_EQ((std::vector<Point>{{t0, 0}, {t0 + 300, 2}}), ledger.trail({"a", "missing"}));
    EXPECT_EQ((std::vector<Point>{{t0, 0}, {t0 + 100, 1}, {t0 + 300, 3}, {t0 + 500, 5}}),
              ledger.trail({"a", "b"}));
    EXPECT_EQ((std::vector<Point>{{t0, 0}, {t0 + 300, 2}}), ledger.trail({"empty", "a"}));
    EXPECT_TRUE(ledger.trail({}).empty());
    EXPECT_TRUE(ledger.trail({"missing", "empty"}).empty());

    // A trail out of order (the clock went back) gives, at each instant, its last point in
    // list order that is not later.
    ledger.entries["b"].trail = {{t0 + 500, 6}, {t0 + 100, 2}, {t0 + 700, 8}};
    EXPECT_EQ((std::vector<Point>{{t0 + 100, 2}, {t0 + 500, 2}, {t0 + 700, 8}}),
              ledger.trail({"b"}));
}

// The cases show the formula. Share is the time counted of the local day (from `since` when set,
// else from midnight, over 23, 24 or 25 real hours) times what is left of the window (100 -
// startUsed), divided by the seconds until the reset, or by a week when there is no reset. A reset
// within the day releases all that is left, and a fresh 100 is spread over the rest of the day. A
// reset time before the day counts as none.
TEST(ledger, share_spreads_what_is_left_over_the_day) {
    const Instant berlinSpring = at("2026-03-29T00:00:00+01:00");
    const Instant berlinAutumn = at("2026-10-25T00:00:00+02:00");
    const Instant noon = at("2026-06-10T12:00:00Z");
    struct Case {
        const char* name;
        const Calendar* calendar;
        Instant now;
        double startUsed;
        std::optional<Instant> startReset;
        std::optional<Instant> since;
        double share;
    };
    const Case cases[] = {
        {"tracked since noon, no reset time", &utc, noon + hour, 40, std::nullopt, noon,
         12 * hour * 60 / week},
        {"23-hour day", &berlin, berlinSpring + 12 * hour, 30, std::nullopt, std::nullopt,
         23 * hour * 70 / week},
        {"25-hour day", &berlin, berlinAutumn + 12 * hour, 30, std::nullopt, std::nullopt,
         25 * hour * 70 / week},
        {"reset within a 23-hour day", &berlin, berlinSpring + 12 * hour, 30,
         berlinSpring + 10 * hour, std::nullopt, 70 + 13 * hour * 100 / week},
        {"reset in three days", &berlin, berlinSpring + 12 * hour, 30, berlinSpring + 72 * hour,
         std::nullopt, 23 * hour * 70 / (72 * hour)},
        {"reset exactly at the end of the day", &utc, noon, 30, noon + 12 * hour, noon, 70},
        {"reset time before the day", &utc, noon, 30, noon - 13 * hour, std::nullopt,
         24 * hour * 70 / week},
        {"window used up", &utc, noon, 100, std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ledger ledger;
        ledger.entries["a"].startUsed = c.startUsed;
        ledger.entries["a"].startReset = c.startReset;
        ledger.entries["a"].since = c.since;
        EXPECT_NEAR(c.share, ledger.share("a", c.now, *c.calendar), 1e-9);
        // An id with no entry has no share.
        EXPECT_EQ(0, ledger.share("b", c.now, *c.calendar));
        // Every day weighing 1 through the weighted path (a day off long ago): the same bits.
        Schedule everyDay;
        everyDay.daysOff = {"1999-01-01"};
        EXPECT_EQ(ledger.share("a", c.now, *c.calendar),
                  ledger.share("a", c.now, *c.calendar, everyDay));
    }
}

// rebaseSpend clears the spend baseline and leaves the token baseline as it is.
TEST(ledger, rebase_spend_only_sets_a_new_baseline) {
    const Instant t0 = at("2026-06-10T08:00:00Z");
    Ledger ledger;
    poll(ledger, sample(10, std::nullopt, 100, 1.0), t0);
    poll(ledger, sample(10, std::nullopt, 200, 1.5), t0 + hour);
    ledger.rebaseSpend();
    EXPECT_EQ(std::nullopt, entryA(ledger).lastSpend);
    EXPECT_EQ(200, entryA(ledger).lastTokens);

    // The jump from 1.5 to 9.0 only sets the new baseline; the step to 9.25 adds 0.25, so today's
    // and the week's spend are 0.5 + 0.25.
    poll(ledger, sample(10, std::nullopt, 300, 9.0), t0 + 2 * hour); // repriced
    poll(ledger, sample(10, std::nullopt, 400, 9.25), t0 + 3 * hour);
    const auto& e = entryA(ledger);
    EXPECT_EQ(0.75, e.spendToday);
    EXPECT_EQ(0.75, e.spendWeek);
    EXPECT_EQ(300, e.tokensToday);

    // Without a baseline a sample only sets one, even when the window started over.
    ledger.rebaseSpend();
    // Use falls from 10 to 2 with no reset times, which is a reset, so the token week restarts at
    // 450 - 400 = 50. The spend week keeps 0.75, because without a baseline the 20 only becomes
    // one.
    poll(ledger, sample(2, std::nullopt, 450, 20), t0 + 4 * hour);
    EXPECT_EQ(0.75, entryA(ledger).spendWeek);
    EXPECT_EQ(20, entryA(ledger).lastSpend);
    EXPECT_EQ(50, entryA(ledger).tokensWeek);
}

TEST(ledger, values_that_are_not_finite_never_reach_the_ledger) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Instant t0 = at("2026-06-10T08:00:00Z");
    Ledger ledger;
    poll(ledger, sample(10, t0 + 86400, 100, 1), t0);
    const Ledger before = ledger;

    // Fields set past WindowState's constructor.
    Sample bad = sample(0);
    bad.window.used = nan;
    // A sample whose used value is NaN or infinite is dropped whole, even for an id the ledger
    // does not know yet.
    ledger.record({{"a", bad}, {"b", bad}}, t0 + hour, utc);
    bad.window.used = inf;
    ledger.record({{"a", bad}, {"b", bad}}, t0 + hour, utc);
    EXPECT_EQ(before, ledger);

    ledger.record({{"a", sample(10, t0 + 86400, 100, 1)}}, nan, utc);
    EXPECT_EQ(before, ledger);

    // Values that are not finite inside a sample are dropped one by one. The NaN reset becomes
    // nullopt, the infinite total leaves a's token baseline at 100, and 150 percent is clamped to
    // 100. b gets a new entry from such a sample.
    Sample odd = sample(0, nan, inf, nan);
    odd.window.used = 150;
    ledger.record({{"a", odd}, {"b", odd}}, t0 + hour, utc);
    for (const char* id : {"a", "b"}) {
        SCOPED_TRACE(id);
        const auto& e = ledger.entries.at(id);
        EXPECT_TRUE(allFinite(e));
        EXPECT_EQ(100, e.lastUsed);
        EXPECT_EQ(std::nullopt, e.lastReset);
    }
    EXPECT_EQ(100, entryA(ledger).lastTokens);
    EXPECT_EQ(ledger, Ledger::decode(ledger.encode()));
}

// t0 is 23:00 on March 28 in Berlin. The poll at t0 + 7200 is 01:00 on the 29th, which changes the
// day and restarts the trail there, and the point 600 s later follows it.
TEST(ledger, json_round_trip) {
    const Instant t0 = at("2026-03-28T22:00:00Z");
    Ledger ledger;
    ledger.record({{"a", sample(10, t0 + 86400, 100, 1)}, {"b", sample(3)}}, t0, berlin);
    ledger.record({{"a", sample(12.25, t0 + 86400, 350, 1.125)}, {"b", sample(4)}}, t0 + 1800,
                  berlin);
    ledger.record({{"a", sample(20, t0 + 86400, 900, 2)}, {"b", sample(1)}}, t0 + 7200, berlin);
    ledger.record({{"a", sample(21.5, t0 + 86400, 950, 2.5)}, {"b", sample(2)}}, t0 + 7800, berlin);
    // b's samples carry no reset time and no totals.
    ASSERT_EQ(std::nullopt, ledger.entries.at("b").lastReset);
    ASSERT_EQ(std::nullopt, ledger.entries.at("b").lastTokens);
    ASSERT_EQ(2u, ledger.entries.at("a").trail.size());

    const std::string bytes = ledger.encode();
    EXPECT_EQ(ledger, Ledger::decode(bytes));
    EXPECT_EQ(Ledger{}, Ledger::decode(Ledger{}.encode()));

    const auto doc = nlohmann::json::parse(bytes);
    // Instants are written as UTC text: since is Berlin midnight on the 29th, that is 23:00 UTC
    // the day before.
    EXPECT_EQ("2026-03-29", doc["day"]);
    const auto& a = doc["entries"]["a"];
    EXPECT_EQ("2026-03-29T00:00:00Z", a["trail"][0]["at"]);
    EXPECT_EQ("2026-03-29T00:10:00Z", a["lastAt"]);
    EXPECT_EQ("2026-03-28T23:00:00Z", a["since"]);
    const auto& b = doc["entries"]["b"];
    for (const char* absent : {"lastReset", "startReset", "lastTokens", "lastSpend"})
        EXPECT_FALSE(b.contains(absent)) << absent;
    // Written with sorted keys.
    EXPECT_LT(bytes.find("\"burned\""), bytes.find("\"lastAt\""));
    EXPECT_LT(bytes.find("\"day\""), bytes.find("\"entries\""));
}

// Instants are written in whole seconds, so the 0.75 s is lost on the way back.
TEST(ledger, a_round_trip_truncates_fractions_of_a_second) {
    Ledger ledger;
    ledger.day = "2026-06-10";
    auto& e = ledger.entries["a"];
    e.lastAt = at("2026-06-10T08:00:00Z") + 0.75;
    e.trail = {{e.lastAt, 1}};
    const auto back = Ledger::decode(ledger.encode());
    EXPECT_EQ(at("2026-06-10T08:00:00Z"), back.entries.at("a").lastAt);
    EXPECT_EQ(at("2026-06-10T08:00:00Z"), back.entries.at("a").trail[0].at);
}

// An entry with only the three required fields and a reset gets start figures derived on reading.
// startUsed is lastUsed minus burned, floored at 0 (2 - 5 gives 0), and startReset copies
// lastReset. The counters are 0, the trail is empty, and since stays unset. A null lastTokens
// reads as nullopt.
TEST(ledger, decoding_fills_the_defaults_of_older_files) {
    struct Case {
        double burned, lastUsed, startUsed;
    };
    const Case cases[] = {{3, 50, 47}, {5, 2, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastUsed);
        const nlohmann::json doc = {
            {"day", "2026-06-10"},
            {"entries",
             {{"a",
               {{"burned", c.burned},
                {"lastUsed", c.lastUsed},
                {"lastAt", "2026-06-10T08:00:00Z"},
                {"lastReset", "2026-06-12T00:00:00Z"},
                {"lastTokens", nullptr}}}}},
        };
        const auto ledger = Ledger::decode(doc.dump());
        const Ledger::Entry expected{
            .burned = c.burned,
            .lastUsed = c.lastUsed,
            .lastReset = at("2026-06-12T00:00:00Z"),
            .lastAt = at("2026-06-10T08:00:00Z"),
            .trail = {},
            .startUsed = c.startUsed,
            .startReset = at("2026-06-12T00:00:00Z"),
            .since = std::nullopt,
            .tokensToday = 0,
            .tokensWeek = 0,
            .lastTokens = std::nullopt,
            .spendToday = 0,
            .spendWeek = 0,
            .lastSpend = std::nullopt,
        };
        EXPECT_EQ("2026-06-10", ledger.day);
        EXPECT_EQ(expected, ledger.entries.at("a"));
    }
}

TEST(ledger, documents_that_are_not_a_ledger_fail) {
    const std::string entry = R"("burned":1,"lastUsed":2,"lastAt":"2026-06-10T08:00:00Z")";
    auto withEntry = [](const std::string& body) {
        return R"({"day":"2026-06-10","entries":{"a":{)" + body + "}}}";
    };
    const std::string valid =
        withEntry(entry + R"(,"trail":[{"at":"2026-06-10T08:00:00Z","burned":1}])");
    ASSERT_NO_THROW(Ledger::decode(valid));

    // Each case must throw DecodeError. The cases include input that is not JSON or not an object,
    // a missing or mistyped day or entries, and an entry missing burned, lastUsed or lastAt.
    // Others give lastAt as a number or text that does not parse, a trail that is not an array of
    // points with both fields, mistyped optional fields, a number out of range, and truncated
    // input.
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        "null",
        R"({"day":"2026-06-10"})",
        R"({"entries":{}})",
        R"({"day":20260610,"entries":{}})",
        R"({"day":"2026-06-10","entries":[]})",
        R"({"day":"2026-06-10","entries":{"a":null}})",
        R"({"day":"2026-06-10","entries":{"a":7}})",
        withEntry(R"("lastUsed":2,"lastAt":"2026-06-10T08:00:00Z")"),
        withEntry(R"("burned":1,"lastAt":"2026-06-10T08:00:00Z")"),
        withEntry(R"("burned":1,"lastUsed":2)"),
        withEntry(R"("burned":"1","lastUsed":2,"lastAt":"2026-06-10T08:00:00Z")"),
        withEntry(R"("burned":1,"lastUsed":2,"lastAt":1781078400)"),
        withEntry(R"("burned":1,"lastUsed":2,"lastAt":"yesterday")"),
        withEntry(entry + R"(,"trail":{})"),
        withEntry(entry + R"(,"trail":[{"burned":1}])"),
        withEntry(entry + R"(,"trail":[{"at":"2026-06-10T08:00:00Z"}])"),
        withEntry(entry + R"(,"trail":[3])"),
        withEntry(entry + R"(,"lastTokens":"5")"),
        withEntry(entry + R"(,"startUsed":true)"),
        withEntry(entry + R"(,"since":"today")"),
        withEntry(entry + R"(,"spendWeek":[])"),
        withEntry(entry + R"(,"burned":1e400)"),
        valid.substr(0, valid.size() / 2),
        valid.substr(0, valid.size() - 1),
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_THROW(Ledger::decode(bytes), DecodeError);
    }
}

// The path names the member that failed, with dotted names and bracketed array indexes.
TEST(ledger, decode_errors_say_where) {
    try {
        Ledger::decode(R"({"day":"d","entries":{"a":{"burned":1,"lastUsed":2,
            "lastAt":"2026-06-10T08:00:00Z","trail":[{"at":"2026-06-10T08:00:00Z","burned":"x"}]}}})");
        FAIL() << "decoded";
    } catch (const DecodeError& e) {
        EXPECT_EQ("entries.a.trail[0].burned", e.path());
    }
}

// 02:00 UTC on June 10 starts a new day while no reset time is known; the reset arrives at 04:00.
TEST(ledger, a_day_begun_without_a_reset_time_reads_back_unchanged) {
    // The day starts while the proxy knows no reset time; a later poll brings one. The start
    // of the day keeps no reset time, the last sample has one.
    const Instant t0 = at("2026-06-09T20:00:00Z");
    Ledger ledger;
    poll(ledger, sample(40), t0);
    poll(ledger, sample(42), t0 + 6 * hour);
    poll(ledger, sample(45, t0 + 2 * 86400), t0 + 8 * hour);
    const auto& e = entryA(ledger);
    // The round trip keeps startReset unset; it does not take lastReset's value as the older-file
    // defaults do.
    ASSERT_EQ(std::nullopt, e.startReset);
    ASSERT_TRUE(e.lastReset);

    const auto back = Ledger::decode(ledger.encode());
    EXPECT_EQ(ledger, back);
    const Instant now = t0 + 9 * hour;
    EXPECT_EQ(ledger.share("a", now, utc), back.share("a", now, utc));
}

TEST(ledger, a_long_trail_out_of_order_is_read_in_one_pass) {
    // A crafted file: half a million points, then half a million more that all lie before the
    // first half. Each instant's value is the newest point not later than it; reading it point
    // by point backwards from the end would take some 10^11 steps.
    const std::size_t half = 500000;
    const Instant late = at("2026-06-10T08:00:00Z");
    // The early run ends half seconds before the late one begins, so it lies wholly before it.
    const Instant early = late - 2.0 * static_cast<double>(half);
    Ledger ledger;
    auto& trail = ledger.entries["a"].trail;
    trail.reserve(2 * half);
    for (std::size_t i = 0; i < half; ++i)
        trail.push_back({late + static_cast<double>(i), static_cast<double>(i)});
    for (std::size_t i = 0; i < half; ++i)
        trail.push_back({early + static_cast<double>(i), static_cast<double>(half + i)});

    // "missing" counts as 0, so each mean is half of a's value.
    const auto mean = ledger.trail({"a", "missing"});
    ASSERT_EQ(2 * half, mean.size());
    // Before the late run only the early points count; within it the early run's last point
    // is newer than every late one.
    EXPECT_EQ((Point{early, half / 2.0}), mean.front());
    EXPECT_EQ((Point{early + (half - 1), (2 * half - 1) / 2.0}), mean[half - 1]);
    EXPECT_EQ((Point{late, (2 * half - 1) / 2.0}), mean[half]);
    EXPECT_EQ((Point{late + (half - 1), (2 * half - 1) / 2.0}), mean.back());
}
