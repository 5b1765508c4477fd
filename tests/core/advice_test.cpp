/*
 * Checks the sentences and short phrases Advice builds from a Summary: the one-line status,
 * failure wording, the week's run-out estimate, pace words, per-model limits, "as of" times and
 * extra notes. The helpers set only the Summary fields a rule reads, and each gives one account so
 * the no-accounts rule does not fire. Expected strings are compared whole, so any change in
 * wording, rounding or rule order shows up here.
 */
#include <gtest/gtest.h>

#include "core/advice.h"
#include "support/time_fixtures.h"

using namespace brindle;

namespace {

// Pace, today's use, today's budget and tomorrow's budget are all in percent, on a summary holding
// one default account.
Summary withPace(double pace, double used, double budget, double tomorrow) {
    Summary s;
    s.accounts.resize(1);
    s.pace = pace;
    s.usedToday = used;
    s.dailyBudget = budget;
    s.tomorrowBudget = tomorrow;
    return s;
}

// These take the summary by value so they chain, as in nothingAhead(tomorrowOff(...)).
Summary tomorrowOff(Summary s) {
    s.tomorrowOff = true;
    return s;
}

Summary nothingAhead(Summary s) {
    s.nothingAhead = true;
    return s;
}

} // namespace

TEST(advice, the_first_rule_that_applies_wins) {
    Summary empty;
    Summary signedOut;
    signedOut.accounts.resize(1);
    signedOut.signedOut = 1;
    Summary waiting;
    waiting.accounts.resize(1);
    Summary blocked = withPace(50, 5, 10, 12);
    blocked.blocked = true;
    // 3h 5m ahead, which the sentence shows as "Back in 3h 05m" with the minutes padded to two
    // digits.
    Summary blockedUntil = blocked;
    blockedUntil.blockedUntil = now + 3 * 3600 + 300;
    // A day off has no budget and so no pace.
    Summary dayOff;
    dayOff.accounts.resize(1);
    dayOff.dayOff = true;
    Summary dayOffBlocked = dayOff;
    dayOffBlocked.blocked = true;

    struct Case {
        const char* what;
        std::optional<Summary> summary;
        bool stale;
        Connection connection;
        const char* sentence;
    };
    // Rules are tried in order: stale, a missing summary by connection, no accounts, signed out,
    // no pace, a block, a day off, then the pace. Under pace, the room is budget minus used,
    // floored at 0. Over pace, the excess is used minus budget (30 − 20 = 10). Tomorrow then
    // "drops" when smaller, is "smaller for it" when larger, and "stays" when both round to the
    // same whole percent.
    const Case cases[] = {
        {"stale wins over a pace", withPace(120, 30, 20, 12), true, Connection::offline,
         "The proxy is not answering; these are its last numbers."},
        {"first poll running", std::nullopt, false, Connection::loading, "Connecting to the proxy."},
        {"first poll failed", std::nullopt, false, Connection::offline, "The proxy is not answering."},
        {"no accounts", empty, false, Connection::live, "Add an account to start."},
        {"signed out", signedOut, false, Connection::live, "Sign in to see today."},
        {"no pace yet", waiting, false, Connection::live, "Waiting for the first numbers."},
        {"blocked until", blockedUntil, false, Connection::live,
         "Every account is at a limit. Back in 3h 05m."},
        {"blocked", blocked, false, Connection::live, "Every account is at a limit."},
        {"day off", dayOff, false, Connection::live,
         "Day off. What you use today comes out of the days ahead."},
        {"stale wins over a day off", dayOff, true, Connection::offline,
         "The proxy is not answering; these are its last numbers."},
        {"a block wins over a day off", dayOffBlocked, false, Connection::live,
         "Every account is at a limit."},
        {"a day off without accounts", empty, false, Connection::live, "Add an account to start."},
        {"under", withPace(40, 4, 10, 12), false, Connection::live,
         "4% of today's 10% used. Room for 6% more."},
        {"under, never negative room", withPace(80, 12, 10, 12), false, Connection::live,
         "12% of today's 10% used. Room for 0% more."},
        {"on", withPace(100, 10, 10, 12), false, Connection::live,
         "Today's 10% is used. Days like this end the week at 100%."},
        {"over", withPace(150, 30, 20, 12), false, Connection::live,
         "10% past today's 20%. Tomorrow's share drops to 12%."},
        {"a day off with none ahead", nothingAhead(dayOff), false, Connection::live,
         "Day off, and no day in the week ahead is a work day."},
        // Under a weighted week tomorrow's share follows its weight as much as today's use.
        {"over on a Friday before a weekend off", tomorrowOff(withPace(150, 30, 20, 0)), false,
         Connection::live, "10% past today's 20%. Tomorrow is off; later days get less."},
        {"over on a light Sunday before a heavy Monday", withPace(300, 3, 1, 14), false,
         Connection::live, "2% past today's 1%. Tomorrow's 14% is smaller for it."},
        {"over on the last work day ahead", nothingAhead(tomorrowOff(withPace(150, 30, 20, 0))),
         false, Connection::live, "10% past today's 20%. No day in the week ahead is a work day."},
        {"over, tomorrow as large as today", withPace(150, 30, 20, 20), false, Connection::live,
         "10% past today's 20%. Tomorrow's share stays at 20%."},
        // 17.46 and 16.67 both read 17%.
        {"over, tomorrow smaller but the same when shown", withPace(117, 20.46, 17.46, 16.67),
         false, Connection::live, "3% past today's 17%. Tomorrow's share stays at 17%."},
        {"over on a light day, tomorrow larger but the same when shown",
         withPace(140, 23.9, 17.4, 17.45), false, Connection::live,
         "7% past today's 17%. Tomorrow's share stays at 17%."},
        // 4.6 and 10.4 read 5% and 10%: the room is the 5% between them.
        {"under, the room between the figures shown", withPace(44, 4.6, 10.4, 12), false,
         Connection::live, "5% of today's 10% used. Room for 5% more."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No failure text is passed, so offline reads as the generic not-answering sentence.
        EXPECT_EQ(c.sentence, Advice::sentence(c.summary, c.stale, c.connection, now));
    }
}

TEST(advice, names_the_failure_the_store_holds) {
    struct Case {
        const char* failure;
        const char* offline;
        const char* stale;
    };
    // A failure text is shown as given: alone when offline, and with " These are its last
    // numbers." appended when stale. A connection failure and an empty text fall back to the
    // generic sentence, whose stale form joins with a semicolon instead.
    const Case cases[] = {
        {"The proxy wants its management key.", "The proxy wants its management key.",
         "The proxy wants its management key. These are its last numbers."},
        {"The proxy address is not a URL.", "The proxy address is not a URL.",
         "The proxy address is not a URL. These are its last numbers."},
        {"The answer at the proxy's address is not a list of accounts.",
         "The answer at the proxy's address is not a list of accounts.",
         "The answer at the proxy's address is not a list of accounts. These are its last "
         "numbers."},
        {"The proxy answered 404.", "The proxy answered 404.",
         "The proxy answered 404. These are its last numbers."},
        {"The request timed out.", "The request timed out.",
         "The request timed out. These are its last numbers."},
        // The decoder's own words about the proxy's list.
        {"bad date next tuesday", "bad date next tuesday",
         "bad date next tuesday. These are its last numbers."},
        // Nobody at the address, or nothing known: the proxy is simply not answering.
        {"Could not connect to the server.", "The proxy is not answering.",
         "The proxy is not answering; these are its last numbers."},
        {"", "The proxy is not answering.",
         "The proxy is not answering; these are its last numbers."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        EXPECT_EQ(c.offline,
                  Advice::sentence(std::nullopt, false, Connection::offline, now, c.failure));
        // The stale summary would otherwise read as on pace, so the failure wording has to take
        // precedence over it.
        EXPECT_EQ(c.stale, Advice::sentence(withPace(100, 10, 10, 12), true, Connection::offline,
                                            now, c.failure));
    }
    // While the first poll runs, an old failure is not news.
    EXPECT_EQ("Connecting to the proxy.",
              Advice::sentence(std::nullopt, false, Connection::loading, now,
                               std::string("The request timed out.")));
}

TEST(advice, when_the_week_runs_out) {
    // now is Friday 2027-01-15 08:00 UTC.
    const Calendar utc("UTC", "en_GB");
    Summary s;
    // The pool resets 2d 1h from now; with no run-out time set, the phrase is empty.
    s.week = Pool{40, 1, 0, now + 2 * 86400 + 3600};
    EXPECT_EQ("", Advice::runsOut(s, now, utc, "en_GB"));
    // 6h ahead is today 14:00, leaving 2d 1h − 6h = 1d 19h before the reset.
    s.runsOutAt = now + 6 * 3600;
    EXPECT_EQ("At today's rate the week runs out today 14:00, 1d 19h before it starts over.",
              Advice::runsOut(s, now, utc, "en_GB"));
    // 1d 30m ahead leaves 1d 0h 30m, shown without its minutes; the brief form drops the gap
    // altogether.
    s.runsOutAt = now + 86400 + 1800;
    EXPECT_EQ("At today's rate the week runs out tomorrow 08:30, 1d 0h before it starts over.",
              Advice::runsOut(s, now, utc, "en_GB"));
    EXPECT_EQ("Runs out tomorrow 08:30 at this rate", Advice::runsOutBriefly(s, now, utc, "en_GB"));
    // Beyond tomorrow, the weekday.
    s.week->nextReset = now + 5 * 86400;
    s.runsOutAt = now + 2 * 86400 + 2 * 3600;
    EXPECT_EQ("At today's rate the week runs out Sun 10:00, 2d 22h before it starts over.",
              Advice::runsOut(s, now, utc, "en_GB"));
    EXPECT_EQ("Runs out Sun 10:00 at this rate", Advice::runsOutBriefly(s, now, utc, "en_GB"));
    // Without a reset time neither phrase is given, though the run-out time is still set.
    s.week->nextReset.reset();
    EXPECT_EQ("", Advice::runsOut(s, now, utc, "en_GB"));
    EXPECT_EQ("", Advice::runsOutBriefly(s, now, utc, "en_GB"));
}

TEST(advice, pace_words_and_judgements) {
    EXPECT_EQ("under pace", Advice::paceWord(Pace::under));
    EXPECT_EQ("on pace", Advice::paceWord(Pace::on));
    EXPECT_EQ("over pace", Advice::paceWord(Pace::over));
    // No summary reads as on pace; 111 is over and 89 is under.
    EXPECT_EQ(Pace::on, Advice::todayPace(std::nullopt));
    EXPECT_EQ(Pace::over, Advice::todayPace(withPace(111, 0, 0, 0)));
    EXPECT_EQ(Pace::under, Advice::todayPace(withPace(89, 0, 0, 0)));

    Summary s;
    s.week = Pool{40, 1, 0, std::nullopt}; // 60 used
    EXPECT_EQ(Pace::on, Advice::weekPace(s)) << "no even figure";
    s.evenRemaining = 60; // even 40: 20 points over
    EXPECT_EQ(Pace::over, Advice::weekPace(s));
    s.evenRemaining = 47; // even 53: 7 points over
    EXPECT_EQ(Pace::on, Advice::weekPace(s));

    // Beside a run-out at today's rate, a week not over its pace is so only so far.
    struct Case {
        double evenRemaining;
        bool runsOutTold;
        const char* word;
    };
    // Only on and under gain "so far" once a run-out was told; over stays plain. An even remaining
    // of 30 means even use 70 against 60 used, which is 10 points under.
    for (const Case& c : {Case{47, false, "on pace"}, Case{47, true, "on pace so far"},
                          Case{30, true, "under pace so far"}, Case{60, true, "over pace"}}) {
        SCOPED_TRACE(c.word);
        s.evenRemaining = c.evenRemaining;
        EXPECT_EQ(c.word, Advice::weekWord(s, c.runsOutTold));
    }
}

TEST(advice, per_model_limits_in_a_few_words) {
    const Calendar gb("UTC", "en_GB");
    struct Case {
        ModelLimit limit;
        const char* text;
    };
    // A model id is cut to its capitalised family word when one is recognised, in any letter case,
    // and kept verbatim otherwise. "week" reads as "the week", other windows by name. At 100 the
    // phrase becomes "at its limit", followed by "until" and the reset when one is known.
    const Case cases[] = {
        {{"opus", "week", WindowState(62, now + 6 * hour)},
         "Opus: 62% of the week, resets today 14:00"},
        {{"claude-opus-4-1", "week", WindowState(100, now + 6 * day + hour)},
         "Opus: at its limit until Thu 09:00"},
        {{"claude-sonnet-4", "5h", WindowState(30, now + day)},
         "Sonnet: 30% of 5h, resets tomorrow 08:00"},
        {{"gpt-5-codex", "week", WindowState(12, std::nullopt)}, "gpt-5-codex: 12% of the week"},
        {{"HAIKU", "week", WindowState(100, std::nullopt)}, "Haiku: at its limit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Advice::modelLimit(c.limit, now, gb, "en_GB"));
}

TEST(advice, as_of_an_old_time) {
    const Calendar gb("UTC", "en_GB");
    // 1h 55m back is still today and shows the time alone; 10 hours back falls on the day before
    // and gains its weekday.
    EXPECT_EQ("as of 06:05", Advice::asOf(now - hour - 55 * 60, now, gb, "en_GB"));
    EXPECT_EQ("as of Thu 22:00", Advice::asOf(now - 10 * hour, now, gb, "en_GB"));
}

TEST(advice, notes_name_a_model_used_up_everywhere_and_old_figures) {
    const Calendar gb("UTC", "en_GB");
    // Defaults give the long model id and the week window.
    const auto opus = [](double used, std::optional<Instant> reset,
                         const char* model = "claude-opus-4-1", const char* window = "week") {
        return ModelLimit{model, window, WindowState(used, reset)};
    };
    // A row of the default provider with an update time, its model limits and a paused flag.
    const auto row = [](std::optional<Instant> updatedAt, std::vector<ModelLimit> models = {},
                        bool disabled = false, const char* provider = "claude") {
        AccountSummary r;
        r.provider = provider;
        r.updatedAt = updatedAt;
        r.models = std::move(models);
        r.disabled = disabled;
        return r;
    };
    struct Case {
        const char* what;
        bool blocked;
        std::vector<AccountSummary> rows;
        const char* notes; // each note a sentence, most pressing first
    };
    // A model note needs every counted account to have the family at 100, matched by family word
    // rather than by id. The time given is the later reset within one account and the earlier one
    // across accounts, and a blocked summary gets no model note. The age note needs every counted
    // update to be old (2h and 1h back are, 60s back is not) and names the oldest.
    const Case cases[] = {
        {"nothing to add", false, {row(now - 60, {opus(62, now + day)})}, ""},
        {"a model at its limit while the pools have room",
         false,
         {row(now - 60, {opus(100, now + 6 * day + hour)})},
         "Opus is at its limit until Thu 09:00; other models have room."},
        {"its two windows at their limits: until the later reset",
         false,
         {row(now - 60, {opus(100, now + hour), opus(100, now + 2 * hour, "opus", "5h")})},
         "Opus is at its limit until today 10:00; other models have room."},
        {"without a reset time",
         false,
         {row(now - 60, {opus(100, std::nullopt)})},
         "Opus is at its limit; other models have room."},
        {"every account at a limit says it all",
         true,
         {row(now - 60, {opus(100, now + day)})},
         ""},
        // The proxy names them apart, the words do not.
        {"Opus 4 used up beside Opus 4.1 with room",
         false,
         {row(now - 60, {opus(100, now + day, "claude-opus-4")}), row(now - 60, {opus(20, now)})},
         ""},
        {"Opus 4 used up and Opus 4.1 with room on one account",
         false,
         {row(now - 60, {opus(100, now + day, "claude-opus-4"), opus(20, now + day)})},
         ""},
        {"both used up, each with its own reset: once, at the first return",
         false,
         {row(now - 60, {opus(100, now + day, "claude-opus-4")}),
          row(now - 60, {opus(100, now + 6 * day + hour)})},
         "Opus is at its limit until tomorrow 08:00; other models have room."},
        {"an account with no Opus window serves it",
         false,
         {row(now - 60, {opus(100, now + day, "claude-opus-4")}), row(now - 60)},
         ""},
        {"accounts of another provider or paused count for nothing",
         false,
         {row(now - 60, {opus(100, now + day)}), row(now - 60, {}, false, "codex"),
          row(now - 60, {}, true)},
         "Opus is at its limit until tomorrow 08:00; other models have room."},
        {"every counted account old",
         false,
         {row(now - 2 * hour), row(now - hour), row(std::nullopt, {}, true)},
         "Figures from 06:00: Refresh Now asks the proxy for new ones."},
        {"one of them fresh", false, {row(now - 2 * hour), row(now - 60)}, ""},
        {"both",
         false,
         {row(now - 2 * hour, {opus(100, now + day)})},
         "Opus is at its limit until tomorrow 08:00; other models have room. Figures from 06:00: "
         "Refresh Now asks the proxy for new ones."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Summary s;
        s.blocked = c.blocked;
        s.accounts = c.rows;
        // Sets updatedAt to the earliest update among enabled rows, the time the age note names.
        for (const auto& r : c.rows)
            if (!r.disabled && r.updatedAt && (!s.updatedAt || *r.updatedAt < *s.updatedAt))
                s.updatedAt = r.updatedAt;
        std::string joined;
        // Notes come back as separate sentences; joining them with single spaces lets one expected
        // string check both wording and order.
        for (const std::string& note : Advice::notes(s, now, gb, "en_GB", 1800))
            joined += (joined.empty() ? "" : " ") + note;
        EXPECT_EQ(c.notes, joined);
    }
}
