#include <gtest/gtest.h>

#include "core/advice.h"
#include "support/time_fixtures.h"

using namespace brindle;

namespace {

Summary withPace(double pace, double used, double budget, double tomorrow) {
    Summary s;
    s.accounts.resize(1);
    s.pace = pace;
    s.usedToday = used;
    s.dailyBudget = budget;
    s.tomorrowBudget = tomorrow;
    return s;
}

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
         "10% past today's 20%. Tomorrow's share drops to 20%."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.sentence, Advice::sentence(c.summary, c.stale, c.connection, now));
    }
}

TEST(advice, when_the_week_runs_out) {
    // now is Friday 2027-01-15 08:00 UTC.
    const Calendar utc("UTC", "en_GB");
    Summary s;
    s.week = Pool{40, 1, 0, now + 2 * 86400 + 3600};
    EXPECT_EQ("", Advice::runsOut(s, now, utc, "en_GB"));
    s.runsOutAt = now + 6 * 3600;
    EXPECT_EQ("At today's rate the week runs out today 14:00, 1d 19h before it starts over.",
              Advice::runsOut(s, now, utc, "en_GB"));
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
    s.week->nextReset.reset();
    EXPECT_EQ("", Advice::runsOut(s, now, utc, "en_GB"));
    EXPECT_EQ("", Advice::runsOutBriefly(s, now, utc, "en_GB"));
}

TEST(advice, pace_words_and_judgements) {
    EXPECT_EQ("under pace", Advice::paceWord(Pace::under));
    EXPECT_EQ("on pace", Advice::paceWord(Pace::on));
    EXPECT_EQ("over pace", Advice::paceWord(Pace::over));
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
}
