/*
 * Checks how `Summary` turns metered accounts and a usage `Ledger` into sorted rows, pools, daily
 * and tomorrow budgets, pace, blocked state, counts and staleness, and checks the helpers that sit
 * beside it: `Summary::pool`, the pace and tone bands, `figuresOld` and `proxyLag`. Small
 * factories build `Account`, `QuotaWindow` and `Ledger::Entry` values around a fixed UTC day with
 * `noon` as the default clock. Every summary is made through `summarize`, which builds it twice,
 * with the plain calendar and with a weighted `Schedule`, and expects the two to be equal before
 * returning one. The per-account figures are read from `AccountSummary`, and the free functions
 * are called directly.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/summary.h"
#include "core/wire.h"
#include "support/time_fixtures.h"

using namespace brindle;

namespace {

// Seconds. An `Instant` moves by seconds here: the cool-down test treats `noon + 45` as 45 seconds
// on, and `inUse` switches between 119 and 120.
constexpr double minute = 60;

// Midnight UTC of the test day; `share` and the tomorrow budget count their days from here.
const Instant today = at("2026-06-10T00:00:00Z");
const Instant tomorrow = today + day;
// The default "now" for `summarize`, so by default half of today has already run.
const Instant noon = today + 12 * hour;

// An account-wide window named "week". A `std::nullopt` model in the fourth field is what lets a
// window feed the row and the pools. The tests read "week" as the long window.
QuotaWindow weekly(double used, std::optional<Instant> resetsAt = std::nullopt) {
    return {"week", used, resetsAt, std::nullopt};
}

// A "5h" window, which the tests read as the short window of a row.
QuotaWindow hours(double used, std::optional<Instant> resetsAt = std::nullopt) {
    return {"5h", used, resetsAt, std::nullopt};
}

// Kind "oauth" makes the account metered. An "api_key" account gives nothing, as the first test
// shows. The default is one weekly window at 10 used, with no reset time.
Account account(const std::string& id, const std::string& provider = "codex",
                std::vector<QuotaWindow> windows = {weekly(10)}) {
    Account a;
    a.id = id;
    a.provider = provider;
    a.kind = "oauth";
    a.quota.windows = std::move(windows);
    return a;
}

// Takes the account by value and returns a changed copy, so the same base can be used enabled in
// one call and disabled in another.
Account disabled(Account a) {
    a.disabled = true;
    return a;
}

// `burned` is what the account used today. `startUsed` and `startReset` are its window at the
// start of the tracked span. `since` is when that span began, and when it is absent the whole day
// counts. The share tests below trace how these four turn into a daily share.
Ledger::Entry entry(double burned, double startUsed = 0,
                    std::optional<Instant> startReset = std::nullopt,
                    std::optional<Instant> since = std::nullopt) {
    Ledger::Entry e;
    e.burned = burned;
    e.startUsed = startUsed;
    e.startReset = startReset;
    e.since = since;
    return e;
}

// Every day weighs 1, but a day off long ago sends every figure through the weighted path.
Schedule everyDayWeighted() {
    Schedule s;
    s.daysOff = {"1999-01-01"};
    return s;
}

// Every table here runs under both, which must agree to the bit.
Summary summarize(const std::vector<Account>& accounts, const Ledger& ledger = {},
                  const std::optional<std::string>& scope = std::nullopt, Instant at = noon,
                  const Calendar& calendar = utc) {
    // A failed equality here is reported but does not stop the test. The caller still checks the
    // figures of the even build.
    Summary even(accounts, ledger, scope, at, calendar);
    EXPECT_EQ(even, Summary(accounts, ledger, scope, at, calendar, everyDayWeighted()));
    return even;
}

// Ids in row order, so a test can assert both which rows are kept and how they are sorted.
std::vector<std::string> ids(const Summary& s) {
    std::vector<std::string> out;
    for (const auto& r : s.accounts)
        out.push_back(r.id);
    return out;
}

} // namespace

TEST(summary, no_metered_accounts_give_the_empty_summary) {
    // The model-scoped window has 50 used and a reset time, so it would add figures if an API-key
    // account were metered.
    Account apiKey = account("key", "openai", {{"week", 50, noon + day, "gpt-5"}});
    apiKey.kind = "api_key";
    // Both an empty list and a list with only the API-key account must give a summary equal to the
    // default one, with every optional figure empty.
    for (const auto& accounts : {std::vector<Account>{}, std::vector<Account>{apiKey}}) {
        const Summary s = summarize(accounts);
        EXPECT_EQ(Summary(), s);
        EXPECT_TRUE(s.accounts.empty());
        EXPECT_FALSE(s.week);
        EXPECT_FALSE(s.usedToday);
        EXPECT_FALSE(s.tomorrowBudget);
        EXPECT_FALSE(s.blocked);
    }
}

TEST(summary, rows_take_the_windows_the_account_names) {
    struct Case {
        const char* what;
        std::vector<QuotaWindow> windows;
        std::optional<WindowState> shortWindow;
        std::optional<WindowState> longWindow;
    };
    const Case cases[] = {
        {"long window reset a minute ago", {weekly(80, noon - minute)}, {}, WindowState(0, {})},
        {"h and 12hours are long, 12h short",
         {{"h", 20, {}, {}}, {"12hours", 30, {}, {}}, {"12h", 40, noon + hour, {}}},
         WindowState(40, noon + hour),
         WindowState(30, {})},
        {"the most used long window",
         {weekly(30, noon + day), weekly(70, noon + 2 * day)},
         {},
         WindowState(70, noon + 2 * day)},
        {"model windows never count",
         {{"week", 90, {}, "gpt-5"}, hours(5)},
         WindowState(5, {}),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Summary s = summarize({account("a", "codex", c.windows)});
        ASSERT_EQ(1u, s.accounts.size());
        EXPECT_EQ(c.shortWindow, s.accounts[0].shortWindow);
        EXPECT_EQ(c.longWindow, s.accounts[0].longWindow);
    }
}

TEST(summary, rows_copy_the_account) {
    Account a = account("id-1", "claude", {weekly(10), hours(20)});
    // With no label set, the row's name is expected to come from this field.
    a.email = "me@example.com";
    a.quota.plan = "max";
    a.lastUsed = noon - minute;
    // Sign-in expired a day before `noon`, which the row reports as `SignIn::expired()`.
    a.expiresAt = noon - day;
    a.resets = Resets{};
    a.resets->available = 3;
    a.lastError = "";
    // `at(0)` throws if there is no row, which stops the test instead of reading past the end.
    const AccountSummary r = summarize({a}).accounts.at(0);
    EXPECT_EQ("id-1", r.id);
    EXPECT_EQ("me@example.com", r.name);
    EXPECT_EQ("claude", r.provider);
    EXPECT_EQ("max", r.plan);
    EXPECT_EQ(SignIn::expired(), r.signIn);
    EXPECT_EQ(a.resets, r.resets);
    EXPECT_EQ(a.lastUsed, r.lastUsed);
    EXPECT_EQ(std::nullopt, r.error); // an empty error is no error

    a.lastError = "quota exceeded";
    EXPECT_EQ("quota exceeded", summarize({a}).accounts.at(0).error);
}

TEST(summary, whole_account_cooldown_blocks_only_beyond_45_seconds) {
    struct Case {
        const char* scope;
        double endsIn;
        bool blocked;
    };
    // Only the "*" key is a whole-account cool-down. It blocks only when it ends strictly more
    // than 45 seconds ahead: 45 does not block and 46 does. A model key such as "gpt-5" never
    // blocks the row, even an hour out.
    const Case cases[] = {
        {"*", 40, false}, {"*", 45, false}, {"*", 46, true}, {"gpt-5", 3600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scope) + " " + std::to_string(c.endsIn));
        Account a = account("a");
        a.cooldowns[c.scope] = noon + c.endsIn;
        const Summary s = summarize({a});
        const AccountSummary& r = s.accounts.at(0);
        EXPECT_EQ(c.blocked, r.blocked);
        // When there is no block there is also no end time. The single row's block is also the
        // summary's block.
        EXPECT_EQ(c.blocked ? std::optional(noon + c.endsIn) : std::nullopt, r.blockedUntil);
        EXPECT_EQ(c.blocked, s.blocked);
        EXPECT_EQ(r.blockedUntil, s.blockedUntil);
    }
}

TEST(summary, blocked_until_the_latest_end) {
    struct Case {
        const char* what;
        std::vector<QuotaWindow> windows;
        std::optional<Instant> cooldown;
        bool blocked;
        std::optional<Instant> until;
    };
    const Case cases[] = {
        {"cool-down outlasts the short window",
         {hours(100, noon + hour), weekly(50)},
         noon + 3 * hour,
         true,
         noon + 3 * hour},
        {"short window outlasts the cool-down",
         {hours(100, noon + hour), weekly(50)},
         noon + 10 * minute,
         true,
         noon + hour},
        {"both windows used up",
         {hours(100, noon + hour), weekly(100, noon + 2 * day)},
         {},
         true,
         noon + 2 * day},
        {"used up without a reset time", {weekly(100)}, {}, true, {}},
        {"99.9 is not used up", {weekly(99.9, noon + day)}, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Account a = account("a", "codex", c.windows);
        if (c.cooldown)
            a.cooldowns["*"] = *c.cooldown;
        const AccountSummary r = summarize({a}).accounts.at(0);
        EXPECT_EQ(c.blocked, r.blocked);
        EXPECT_EQ(c.until, r.blockedUntil);
        // For these enabled accounts, `ready()` is exactly the opposite of `blocked`.
        EXPECT_EQ(!c.blocked, r.ready());
    }
}

TEST(summary, blocked_when_every_enabled_account_is_until_the_earliest_end) {
    const Account soon = account("soon", "codex", {weekly(100, noon + hour)});
    const Account late = account("late", "codex", {weekly(100, noon + day)});
    const Account undated = account("undated", "codex", {weekly(100)});
    const Account free = account("free", "codex", {weekly(10)});

    // Every enabled account is used up, so the summary is blocked. The end is the earliest dated
    // one, an hour on, and the undated account adds no time.
    Summary s = summarize({late, soon, undated});
    EXPECT_TRUE(s.blocked);
    EXPECT_EQ(noon + hour, s.blockedUntil);

    // One account with room is enough to lift the block for the whole summary.
    s = summarize({late, free});
    EXPECT_FALSE(s.blocked);
    EXPECT_EQ(std::nullopt, s.blockedUntil);

    // A disabled account neither lifts nor adds a block.
    s = summarize({late, disabled(free), disabled(soon)});
    EXPECT_TRUE(s.blocked);
    EXPECT_EQ(noon + day, s.blockedUntil);

    // When no blocked account has an end time, the summary is blocked with no end.
    s = summarize({undated});
    EXPECT_TRUE(s.blocked);
    EXPECT_EQ(std::nullopt, s.blockedUntil);

    // With no enabled account at all, the summary is not blocked.
    EXPECT_FALSE(summarize({disabled(late)}).blocked);
}

TEST(summary, pace_needs_a_daily_budget_above_five_hundredths) {
    // Fifty accounts, one of which holds the whole budget: the mean of its share.
    struct Case {
        double share;
        bool paced;
    };
    for (const Case& c : {Case{2.5, false}, Case{3.0, true}}) {
        SCOPED_TRACE(c.share);
        std::vector<Account> accounts;
        Ledger ledger;
        // Each account starts the day with 100 used and its reset at tomorrow's midnight, so it
        // has nothing left and a share of 0.
        for (int i = 0; i < 50; ++i) {
            const std::string id = "a" + std::to_string(100 + i);
            accounts.push_back(account(id, "codex", {weekly(10)}));
            // With its reset at the end of today, the share is all that was left at the start:
            // nothing for the others.
            ledger.entries[id] = entry(0, 100, tomorrow, today);
        }
        // Only `a100` has room at the start of the day, and all of it is due today. Its share
        // equals `c.share`, and it burned exactly that much.
        ledger.entries["a100"] = entry(c.share, 100 - c.share, tomorrow, today);
        const Summary s = summarize(accounts, ledger);
        ASSERT_TRUE(s.dailyBudget);
        // The budget is a mean over all 50 accounts: 2.5 / 50 = 0.05, which is not above the bar,
        // so there is no pace; 3 / 50 = 0.06 is above it, so there is a pace.
        EXPECT_EQ(c.share / 50, *s.dailyBudget);
        EXPECT_EQ(c.share / 50, *s.usedToday);
        EXPECT_EQ(c.paced, s.pace.has_value());
        if (s.pace) {
            // Used today over the daily budget, times 100: the same share over the same share, so
            // 100.
            EXPECT_NEAR(100, *s.pace, 1e-9);
        }
    }
}

TEST(summary, daily_figures_are_means_over_enabled_accounts_with_a_long_window) {
    Ledger ledger;
    // a had 60 left at midnight and no reset time, so the 60 is spread at a weekly rate over the
    // 24 hours from its start to the end of the day.
    ledger.entries["a"] = entry(6, 40, std::nullopt, today);   // share 24 h × 60 / 1 week
    // b started at noon with 20 left, so only the 12 hours to midnight count.
    ledger.entries["b"] = entry(2, 80, std::nullopt, noon);     // share 12 h × 20 / 1 week
    ledger.entries["short"] = entry(50, 0, std::nullopt, noon); // no long window: no share
    ledger.entries["off"] = entry(90, 0, std::nullopt, noon);
    // Token counts are set only on the row that has no long window, to show that they add up
    // anyway.
    ledger.entries["short"].tokensToday = 7;
    const Summary s = summarize({account("a", "codex", {weekly(40, noon + 3.5 * day)}),
                                 account("b", "codex", {weekly(80)}),
                                 account("short", "codex", {hours(10)}), disabled(account("off"))},
                                ledger);

    // `Summary::weekLength` is in the same seconds as `day` and `hour`, so hours × points / week
    // gives points.
    const double shareA = day * 60 / Summary::weekLength;
    const double shareB = 12 * hour * 20 / Summary::weekLength;
    // Rows keep their input order here; the disabled row still gets a row and sits last.
    ASSERT_EQ((std::vector<std::string>{"a", "b", "short", "off"}), ids(s));
    EXPECT_DOUBLE_EQ(shareA, s.accounts[0].share);
    EXPECT_DOUBLE_EQ(shareB, s.accounts[1].share);
    EXPECT_EQ(0, s.accounts[2].share);
    EXPECT_EQ(0, s.accounts[2].usedToday);
    EXPECT_EQ(7, s.accounts[2].tokensToday); // counters do not need a long window
    EXPECT_EQ(7, s.tokensToday);

    // The mean burn over the two accounts with a long window: (6 + 2) / 2 = 4. The short-only and
    // disabled accounts are left out.
    EXPECT_DOUBLE_EQ(4, *s.usedToday);
    EXPECT_DOUBLE_EQ((shareA + shareB) / 2, *s.dailyBudget);
    // The pace of the summary is its mean burn against its mean budget. The row pace on the next
    // line is the same sum for a alone.
    EXPECT_DOUBLE_EQ(4 / ((shareA + shareB) / 2) * 100, *s.pace);
    EXPECT_DOUBLE_EQ(6 / shareA * 100, *s.accounts[0].pace());
    // Only the window with a reset time says how far its week has run: half of it.
    EXPECT_DOUBLE_EQ(50, *s.evenRemaining);

    // With no long window there is no used-today figure, and with no reset time there is no even
    // mark.
    EXPECT_FALSE(summarize({account("a", "codex", {hours(10)})}).usedToday);
    EXPECT_FALSE(summarize({account("a", "codex", {weekly(10)})}).evenRemaining);
}

TEST(summary, an_account_whose_figures_went_old_keeps_its_room_today) {
    // Wednesday 2026-12-16 10:00 in Berlin; both weeks start over on Monday the 21st at
    // midnight, 120 hours after today began. The evening before, a and b were polled at
    // 20:00 and 21:00; b's figures have not been refreshed since.
    const Calendar berlinUS("Europe/Berlin", "en_US");
    const Instant wednesday = at("2026-12-16T00:00:00+01:00");
    // This is the same instant as `wednesday + 10 * hour`; the assert below ties the two together.
    const Instant now = 1797411600;
    ASSERT_EQ(wednesday + 10 * hour, now);
    const Instant monday = at("2026-12-21T00:00:00+01:00");
    // Every sample shares the window's reset at Monday midnight, so all four polls fall in one
    // week.
    const auto windowAt = [&](double used, double tokens) {
        return Ledger::Sample{WindowState(used, monday), tokens, std::nullopt};
    };
    struct Case {
        const char* what;
        bool bTracked;    // the ledger of the day before holds b
        bool bFreshToday; // the store feeds b's samples today
        double usedToday;
        double dailyBudget;
        double tomorrowBudget;
        double tokensWeek;
    };
    // a burns 8 of the 38 points it had left at midnight, today's share of them 38 × 24 / 120;
    // b, 41% used, holds 59 points. Tomorrow each has what is left over the four days to Monday.
    const double shareA = 38 * 24.0 / 120;
    const double shareB = 59 * 24.0 / 120;
    const Case cases[] = {
        {"b fresh all along, using nothing", true, true, 8 / 2.0, (shareA + shareB) / 2,
         (30 + 59) / 4.0 / 2, 4500 + 1000},
        // The day's first poll leaves b out; its room and its week's tokens stay.
        {"b's figures old since the evening before", true, false, 8 / 2.0,
         (shareA + shareB) / 2, (30 + 59) / 4.0 / 2, 4500 + 1000},
        // Never seen with fresh figures, b has no today at all.
        {"b never tracked", false, false, 8, shareA, 30 / 4.0, 4500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ledger ledger;
        // b's tokens, when the store feeds b's figures.
        const auto poll = [&](Instant at, double aUsed, double aTokens, bool withB,
                              double bTokens) {
            std::map<std::string, Ledger::Sample> samples{{"a", windowAt(aUsed, aTokens)}};
            if (withB)
                samples["b"] = windowAt(41, bTokens);
            ledger.record(samples, at, berlinUS);
        };
        // The evening polls at 20:00 and 21:00. b is in them only when the case says the ledger
        // tracked b the day before.
        poll(wednesday - 4 * hour, 60, 1000, c.bTracked, 3000);
        poll(wednesday - 3 * hour, 62, 1500, c.bTracked, 4000);
        // The midnight poll gives a 62 used with 1500 tokens, and the last poll gives 70 with
        // 5500. So a burned 8 today and counted 4000 tokens today.
        poll(wednesday, 62, 1500, c.bFreshToday, 4000);
        poll(now, 70, 5500, c.bFreshToday, 4000);

        Account a = account("a", "codex", {weekly(70, monday)});
        a.quota.updatedAt = now - 60;
        Account b = account("b", "codex", {weekly(41, monday)});
        // A stale `updatedAt` marks b's figures as old since 21:00, while the ledger still holds
        // b's room from the evening polls.
        b.quota.updatedAt = c.bFreshToday ? now - 60 : wednesday - 3 * hour;
        const Summary s = summarize({a, b}, ledger, std::nullopt, now, berlinUS);
        EXPECT_DOUBLE_EQ(c.usedToday, *s.usedToday);
        EXPECT_DOUBLE_EQ(c.dailyBudget, *s.dailyBudget);
        EXPECT_DOUBLE_EQ(c.usedToday / c.dailyBudget * 100, *s.pace);
        EXPECT_DOUBLE_EQ(c.tomorrowBudget, *s.tomorrowBudget);
        EXPECT_EQ(std::nullopt, s.runsOutAt);
        // Only a's tokens moved today, from 1500 to 5500; b stayed at 4000.
        EXPECT_EQ(4000, s.tokensToday);
        // A week's tokens are the rise over all polls: 4500 for a (1000 to 5500), plus 1000 for b
        // (3000 to 4000) when b was tracked.
        EXPECT_EQ(c.tokensWeek, s.tokensWeek);
        // The week's even mark counts every weekly window, tracked or not: 110 of its 168
        // hours are still ahead.
        EXPECT_DOUBLE_EQ(100 - (1 - 110.0 / 168) * 100, *s.evenRemaining);
    }
}

TEST(summary, share_spreads_what_was_left_until_the_reset) {
    struct Case {
        const char* what;
        Ledger::Entry entry;
        double share;
    };
    const double week = Summary::weekLength;
    const Case cases[] = {
        {"created at noon, no reset time", entry(0, 40, std::nullopt, noon), 12 * hour * 60 / week},
        {"no start known: the whole day", entry(0, 40), day * 60 / week},
        {"reset in three days", entry(0, 40, today + 3 * day, today), 60.0 / 3},
        {"reset this evening, then a fresh window", entry(0, 40, today + 18 * hour, today),
         60 + 6 * hour * 100 / week},
        {"reset before the start", entry(0, 40, today - hour, today), day * 60 / week},
        {"more than used up", entry(0, 120, std::nullopt, today), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ledger ledger;
        ledger.entries["a"] = c.entry;
        const double share = summarize({account("a")}, ledger).accounts.at(0).share;
        EXPECT_DOUBLE_EQ(c.share, share);
        // The row's share must match what `Ledger::share` gives for the same account, time and
        // calendar.
        EXPECT_DOUBLE_EQ(ledger.share("a", noon, utc), share);
    }
    // An account with no ledger entry has a share of 0.
    EXPECT_EQ(0, summarize({account("a")}).accounts.at(0).share); // no entry
}

TEST(summary, share_agrees_with_the_ledger_on_short_days) {
    // The clocks go forward on this Sunday in Berlin: the day has 23 hours.
    const Calendar berlin("Europe/Berlin", "de_DE");
    const Instant sunday = at("2026-03-29T00:00:00+01:00");
    const Instant evening = at("2026-03-29T20:00:00+02:00");
    // Each entry must agree with the ledger on the 23-hour day: no start, a start at 02:00, a
    // reset three days on, and resets at 22 and 23 hours, the second of which falls right at the
    // day's end.
    const Ledger::Entry entries[] = {entry(0, 40), entry(0, 40, std::nullopt, sunday + 2 * hour),
                                     entry(0, 40, sunday + 3 * day, sunday),
                                     entry(0, 40, sunday + 22 * hour, sunday),
                                     entry(0, 40, sunday + 23 * hour, sunday)};
    for (const auto& e : entries) {
        Ledger ledger;
        ledger.entries["a"] = e;
        const Summary s = summarize({account("a")}, ledger, std::nullopt, evening, berlin);
        EXPECT_DOUBLE_EQ(ledger.share("a", evening, berlin), s.accounts.at(0).share);
    }
    Ledger ledger;
    ledger.entries["a"] = entries[0];
    // A whole-day share on this Sunday counts 23 hours, not 24.
    EXPECT_DOUBLE_EQ(
        23 * hour * 60 / Summary::weekLength,
        summarize({account("a")}, ledger, std::nullopt, evening, berlin).accounts.at(0).share);
}

TEST(summary, tomorrow_budget_spreads_the_rest_over_the_days_to_the_reset) {
    struct Case {
        const char* what;
        std::optional<Instant> resetsAt;
        double budget;
    };
    const Case cases[] = {
        {"12 hours after tomorrow starts", tomorrow + 12 * hour, 60},
        {"3 days after tomorrow starts", tomorrow + 3 * day, 20},
        {"no reset time", std::nullopt, 100.0 / 7},
        {"resets before tomorrow", noon + hour, 100.0 / 7},
        {"resets as tomorrow starts", tomorrow, 100.0 / 7},
    };
    // Tomorrow's share is taken over the accounts the ledger tracks, as today's is.
    Ledger ledger;
    ledger.entries["a"] = entry(0, 40);
    ledger.entries["b"] = entry(0, 40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Summary s = summarize({account("a", "codex", {weekly(40, c.resetsAt)})}, ledger);
        ASSERT_TRUE(s.tomorrowBudget);
        EXPECT_DOUBLE_EQ(c.budget, *s.tomorrowBudget);
    }
    const Summary two = summarize({account("a", "codex", {weekly(40, tomorrow + 3 * day)}),
                                   account("b", "codex", {weekly(40)})},
                                  ledger);
    // The mean of a's 20 and b's 100 / 7, since both are in the ledger.
    EXPECT_DOUBLE_EQ((20 + 100.0 / 7) / 2, *two.tomorrowBudget);
    // The ledger has no entry for c, so there is no tomorrow budget even though c has a long
    // window.
    EXPECT_EQ(std::nullopt, summarize({account("c", "codex", {weekly(40)})}, ledger).tomorrowBudget)
        << "an account the ledger does not track";
}

TEST(summary, tomorrow_starts_at_the_next_local_midnight) {
    // The clocks go forward on this Sunday in Berlin: Monday starts 23 hours after it.
    const Calendar berlin("Europe/Berlin", "de_DE");
    const Instant monday = at("2026-03-30T00:00:00+02:00");
    Ledger ledger;
    ledger.entries["a"] = entry(0, 40);
    const Summary s = summarize({account("a", "codex", {weekly(40, monday + 2 * day)})}, ledger,
                                std::nullopt, at("2026-03-29T20:00:00+02:00"), berlin);
    // From Monday midnight to the reset is two days, so 60 / 2 = 30 per day.
    EXPECT_DOUBLE_EQ(30, *s.tomorrowBudget);
}

TEST(summary, scope_narrows_rows_and_counts_but_not_providers) {
    Account gemini = account("g", "gemini", {{"week", 50, {}, "gemini-pro"}});
    gemini.kind = "api_key"; // not metered
    const std::vector<Account> accounts = {account("x1", "codex"), account("c1", "claude"),
                                           account("x2", "codex"), gemini};
    struct Case {
        std::optional<std::string> scope;
        std::vector<std::string> ids;
        std::map<std::string, int> counts;
    };
    const Case cases[] = {
        {std::nullopt, {"c1", "x1", "x2"}, {{"claude", 1}, {"codex", 2}}},
        {"codex", {"x1", "x2"}, {{"codex", 2}}},
        {"claude", {"c1"}, {{"claude", 1}}},
        {"gemini", {"c1", "x1", "x2"}, {{"claude", 1}, {"codex", 2}}},
        {"nobody", {"c1", "x1", "x2"}, {{"claude", 1}, {"codex", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope.value_or("none"));
        const Summary s = summarize(accounts, {}, c.scope);
        // `providers` always lists every metered provider in sorted order, whatever the scope.
        EXPECT_EQ((std::vector<std::string>{"claude", "codex"}), s.providers);
        EXPECT_EQ(c.ids, ids(s));
        EXPECT_EQ(c.counts, s.counts);
        // The weekly pool counts exactly the rows kept by the scope.
        EXPECT_EQ(static_cast<int>(c.ids.size()), s.week->count);
    }
}

TEST(summary, rows_sort_enabled_first_then_by_name_keeping_the_proxy_order) {
    auto named = [](const std::string& id, const std::string& label) {
        Account a = account(id);
        a.label = label;
        return a;
    };
    const Summary s = summarize({named("1", "beta"), disabled(named("2", "Alpha")),
                                 named("3", "alpha"), named("4", "Beta"), named("5", "beta"),
                                 disabled(named("6", "Alpha")), named("7", "alpha")});
    // Enabled rows come first, then rows sort by name compared byte by byte: "Beta" comes before
    // "alpha". Equal names keep their input order (3 before 7, 1 before 5, 2 before 6).
    EXPECT_EQ((std::vector<std::string>{"4", "3", "7", "1", "5", "2", "6"}), ids(s));

    // Enough rows that a sort which is not stable would show it.
    std::vector<Account> many;
    const char* labels[] = {"carol", "alice", "bob"};
    for (int i = 0; i < 60; ++i) {
        // `i * 7 % 3` cycles through the three labels, so every name repeats many times, and every
        // fourth account is disabled.
        Account a = named(std::to_string(100 + i), labels[i * 7 % 3]);
        a.disabled = i % 4 == 0;
        many.push_back(a);
    }
    const Summary m = summarize(many);
    ASSERT_EQ(60u, m.accounts.size());
    for (std::size_t i = 1; i < m.accounts.size(); ++i) {
        const AccountSummary& x = m.accounts[i - 1];
        const AccountSummary& y = m.accounts[i];
        SCOPED_TRACE(x.id + " " + y.id);
        EXPECT_TRUE(!x.disabled || y.disabled);
        if (x.disabled == y.disabled) {
            EXPECT_LE(x.name, y.name);
            if (x.name == y.name) {
                // Ids grow with the input position, so rising ids among equal names show that
                // input order was kept.
                EXPECT_LT(x.id, y.id);
            }
        }
    }
}

TEST(summary, disabled_rows_count_only_in_counts) {
    Account on = account("on", "codex", {weekly(20, noon + day), hours(10, noon + hour)});
    on.resets = Resets{};
    on.resets->available = 1;
    Account off = account("off", "claude", {weekly(100, noon + 2 * hour), hours(100, noon + hour)});
    off.disabled = true;
    off.expiresAt = noon - day;
    off.resets = Resets{};
    off.resets->available = 5;
    Ledger ledger;
    ledger.entries["on"] = entry(4, 20, std::nullopt, today);
    ledger.entries["off"] = entry(9, 20, std::nullopt, today);
    for (auto* e : {&ledger.entries["on"], &ledger.entries["off"]}) {
        // Each entry's tokens and spend are ten times its burn, so on's 4 gives 40, and any
        // spill-over from off would show.
        e->tokensToday = e->tokensWeek = e->spendToday = e->spendWeek = e->burned * 10;
    }

    const Summary s = summarize({off, on}, ledger);
    // off came first in the input, but the disabled row sorts after the enabled one.
    EXPECT_EQ((std::vector<std::string>{"on", "off"}), ids(s));
    EXPECT_EQ((std::map<std::string, int>{{"claude", 1}, {"codex", 1}}), s.counts);
    EXPECT_EQ((std::vector<std::string>{"claude", "codex"}), s.providers);
    // Both pools hold only on's windows; off's used-up windows are not in them.
    EXPECT_EQ(Summary::pool({WindowState(20, noon + day)}, noon), s.week);
    EXPECT_EQ(Summary::pool({WindowState(10, noon + hour)}, noon), s.shortPool);
    EXPECT_EQ(4, *s.usedToday);
    EXPECT_EQ(40, s.tokensToday);
    EXPECT_EQ(40, s.tokensWeek);
    EXPECT_EQ(40, s.spendToday);
    EXPECT_EQ(40, s.spendWeek);
    // Totals, saved resets and the blocked state come from on alone: off's 5 resets, expired
    // sign-in and full windows add nothing.
    EXPECT_EQ(1, s.resets);
    EXPECT_EQ(0, s.signedOut);
    EXPECT_FALSE(s.blocked);
    // The disabled row itself still carries its own figures.
    EXPECT_EQ(9, s.accounts[1].usedToday);
    EXPECT_TRUE(s.accounts[1].blocked);
}

TEST(summary, saved_resets_of_enabled_accounts_unless_a_redeem_is_unsettled) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> available;
        std::optional<std::string> operation;
        std::int64_t counted;
    };
    const Case cases[] = {
        {"pending", 2, "pending", 0},      {"unknown", 2, "unknown", 0},
        {"applied", 2, "applied", 2},      {"no operation", 3, std::nullopt, 3},
        {"negative", -1, std::nullopt, 0}, {"absent", std::nullopt, "applied", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Account a = account("a");
        a.resets = Resets{};
        a.resets->available = c.available;
        a.resets->operation = c.operation;
        Account b = account("b");
        b.resets = Resets{};
        b.resets->available = 1;
        // b always adds 1 and "none" has no resets, so the expected total is `c.counted + 1`.
        EXPECT_EQ(c.counted + 1, summarize({a, b, account("none")}).resets);
    }
}

TEST(summary, saved_reset_counts_stop_at_the_largest_count) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    Account a = account("a");
    a.resets = Resets{};
    a.resets->available = most;
    Account b = account("b");
    b.resets = Resets{};
    b.resets->available = 1;
    // The sum stops at the largest int64 value instead of wrapping, whatever the order and however
    // often a count repeats.
    EXPECT_EQ(most, summarize({a, b}).resets);
    EXPECT_EQ(most, summarize({b, a, b}).resets);
    a.resets->available = most - 1;
    // `most - 1` plus 1 lands exactly on the largest value.
    EXPECT_EQ(most, summarize({a, b}).resets);
}

TEST(summary, sign_in_counts_over_enabled_accounts) {
    auto expiring = [](const std::string& id, Instant expiresAt) {
        Account a = account(id, "codex");
        a.expiresAt = expiresAt;
        return a;
    };
    const Summary s = summarize({expiring("gone", noon - day), expiring("soon", noon + hour),
                                 expiring("soon2", noon + day), expiring("fine", noon + 30 * day),
                                 disabled(expiring("off", noon - day)), account("plain")});
    // Only the enabled account whose sign-in has already expired counts as signed out. Those due
    // in an hour and in a day count as renewing soon, the one due in 30 days does not, and the
    // disabled one counts in neither.
    EXPECT_EQ(1, s.signedOut);
    EXPECT_EQ(2, s.renewSoon);
    // The assert pins which row is the expired one before its flags are read.
    ASSERT_EQ("gone", s.accounts.at(1).id);
    EXPECT_TRUE(s.accounts.at(1).signedOut());
    EXPECT_FALSE(s.accounts.at(1).ready());
    EXPECT_FALSE(s.accounts.at(0).signedOut());
}

TEST(summary, pool_of_windows) {
    struct Case {
        const char* what;
        std::vector<WindowState> windows;
        std::optional<Pool> pool;
    };
    const Case cases[] = {
        {"no windows", {}, std::nullopt},
        {"mean of what is left",
         {WindowState(20, {}), WindowState(100, {}), WindowState(30, {})},
         Pool{50, 3, 1, std::nullopt}},
        {"earliest reset of a used window",
         {WindowState(0.4, noon + hour), WindowState(80, noon + 3 * hour),
          WindowState(0.5, noon + 2 * hour)},
         Pool{100 - (0.4 + 80 + 0.5) / 3, 3, 0, noon + 2 * hour}},
        {"none used: earliest of all",
         {WindowState(0, noon + 3 * hour), WindowState(0.4, noon + hour), WindowState(90, {})},
         Pool{100 - (0.4 + 90) / 3, 3, 0, noon + hour}},
        {"past resets are no resets",
         {WindowState(50, noon), WindowState(50, noon - hour)},
         Pool{50, 2, 0, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pool = Summary::pool(c.windows, noon);
        ASSERT_EQ(c.pool.has_value(), pool.has_value());
        if (!pool)
            continue;
        EXPECT_DOUBLE_EQ(c.pool->remaining, pool->remaining);
        // `used()` is 100 minus `remaining`.
        EXPECT_DOUBLE_EQ(100 - c.pool->remaining, pool->used());
        EXPECT_EQ(c.pool->count, pool->count);
        EXPECT_EQ(c.pool->exhausted, pool->exhausted);
        EXPECT_EQ(c.pool->nextReset, pool->nextReset);
    }
}

TEST(account_summary, derived_figures) {
    AccountSummary r;
    r.usedToday = 3;
    r.share = 0.05;
    // A share of 0.05 is not above the bar, so there is no pace. With a share of 6, 3 / 6 × 100 =
    // 50.
    EXPECT_EQ(std::nullopt, r.pace());
    r.share = 6;
    EXPECT_DOUBLE_EQ(50, *r.pace());

    // A use up to 119 seconds ago means "in use"; at 120 seconds it does not, and no last use
    // means not in use.
    r.lastUsed = noon - 119;
    EXPECT_TRUE(r.inUse(noon));
    r.lastUsed = noon - 120;
    EXPECT_FALSE(r.inUse(noon));
    r.lastUsed.reset();
    EXPECT_FALSE(r.inUse(noon));

    EXPECT_TRUE(r.ready());
    r.disabled = true;
    EXPECT_FALSE(r.ready());
}

TEST(account_summary, week_elapsed_and_pace) {
    struct Case {
        const char* what;
        std::optional<WindowState> longWindow;
        std::optional<double> elapsed;
        std::optional<Pace> pace;
    };
    const Case cases[] = {
        {"no long window", std::nullopt, std::nullopt, std::nullopt},
        {"no reset time", WindowState(50, {}), std::nullopt, std::nullopt},
        {"half way, on pace", WindowState(57, noon + 3.5 * day), 50, Pace::on},
        {"half way, 7.5 ahead", WindowState(57.5, noon + 3.5 * day), 50, Pace::over},
        {"half way, 7.5 behind", WindowState(42.5, noon + 3.5 * day), 50, Pace::under},
        {"reset further than a week", WindowState(0, noon + 8 * day), 0, Pace::on},
        {"resetting now", WindowState(100, noon), 100, Pace::on},
        {"reset passed", WindowState(95, noon - day), 100, Pace::on},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AccountSummary r;
        r.longWindow = c.longWindow;
        const auto elapsed = r.weekElapsed(noon);
        ASSERT_EQ(c.elapsed.has_value(), elapsed.has_value());
        if (elapsed) {
            EXPECT_DOUBLE_EQ(*c.elapsed, *elapsed);
        }
        EXPECT_EQ(c.pace, r.weekPace(noon));
    }
}

TEST(pace, bands) {
    struct Case {
        double value;
        Pace day;
        Pace week; // of a use of `value` against an even 50
    };
    const Case cases[] = {
        {42.99, Pace::under, Pace::under}, {43, Pace::under, Pace::on},
        {57, Pace::under, Pace::on},       {57.01, Pace::under, Pace::over},
        {89.99, Pace::under, Pace::over},  {90, Pace::on, Pace::over},
        {110, Pace::on, Pace::over},       {110.01, Pace::over, Pace::over},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.day, paceOfDay(c.value));
        EXPECT_EQ(c.week, paceOfWeek(c.value, 50));
    }
}

TEST(tone, of_remaining) {
    struct Case {
        double remaining;
        Tone tone;
    };
    // `err` covers 5 and below, including negative values, `warn` runs above 5 up to 25, and
    // `normal` is anything above 25.
    const Case cases[] = {{-1, Tone::err},  {5, Tone::err},        {5.01, Tone::warn},
                          {25, Tone::warn}, {25.01, Tone::normal}, {100, Tone::normal}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remaining);
        EXPECT_EQ(c.tone, toneOfRemaining(c.remaining));
    }
}

TEST(summary, per_model_windows_show_on_the_row_and_count_in_no_pool) {
    const auto model = [](const char* name, double used, std::optional<Instant> reset) {
        return QuotaWindow{"week", used, reset, std::string(name)};
    };
    struct Case {
        const char* what;
        std::vector<QuotaWindow> extra;
        std::vector<ModelLimit> rows;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one below its limit",
         {model("opus", 62, tomorrow)},
         {{"opus", "week", WindowState(62, tomorrow)}}},
        {"one at its limit while the pools have room",
         {model("claude-opus-4-1", 100, tomorrow)},
         {{"claude-opus-4-1", "week", WindowState(100, tomorrow)}}},
        {"a model of a name nobody knows, kept as given",
         {model("x-7 preview", 30, std::nullopt)},
         {{"x-7 preview", "week", WindowState(30, std::nullopt)}}},
        {"one that started over reads as fresh",
         {model("opus", 100, noon - minute)},
         {{"opus", "week", WindowState(0, std::nullopt)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case adds its model windows after the same account-wide windows, so the pools must
        // stay as these two say: 60 left, one account.
        std::vector<QuotaWindow> windows = {weekly(40, tomorrow + day), hours(10, noon + hour)};
        windows.insert(windows.end(), c.extra.begin(), c.extra.end());
        const Summary s = summarize({account("a", "claude", windows)});
        ASSERT_EQ(1u, s.accounts.size());
        const AccountSummary& r = s.accounts[0];
        EXPECT_EQ(c.rows, r.models);
        // The account and its pools are what its own windows say.
        EXPECT_FALSE(r.blocked);
        EXPECT_FALSE(s.blocked);
        EXPECT_EQ(WindowState(40, tomorrow + day), r.longWindow);
        ASSERT_TRUE(s.week);
        EXPECT_DOUBLE_EQ(60, s.week->remaining);
        EXPECT_EQ(1, s.week->count);
        EXPECT_EQ(c.rows.size(), s.models.size());
    }
}

TEST(summary, model_pools_gather_one_family_over_the_enabled_accounts) {
    const auto opus = [](double used, std::optional<Instant> reset,
                         const char* model = "claude-opus-4-1") {
        return QuotaWindow{"week", used, reset, std::string(model)};
    };
    // A disabled account with a model window of the same family, used at 0; it must never count in
    // the pool.
    const Account pausedC = disabled(account("c", "claude", {weekly(10), opus(0, noon)}));
    struct Case {
        const char* what;
        std::vector<Account> accounts;
        int count;
        int without;
        bool atLimit;
        std::optional<Instant> nextReset;
    };
    const Case cases[] = {
        {"used up on both, the earliest return",
         {account("a", "claude", {weekly(10), opus(100, tomorrow)}),
          account("b", "claude", {weekly(10), opus(100, noon + hour)}), pausedC},
         2, 0, true, noon + hour},
        {"another account still serves the model",
         {account("a", "claude", {weekly(10), opus(100, tomorrow)}),
          account("b", "claude", {weekly(10), opus(50, tomorrow)})},
         2, 0, false, tomorrow},
        // The proxy's names differ, the words do not: one pool of Opus.
        {"Opus 4 used up beside Opus 4.1 with room",
         {account("c1", "claude", {weekly(10), opus(100, tomorrow, "claude-opus-4")}),
          account("c2", "claude", {weekly(10), opus(20, noon + hour)})},
         2, 0, false, noon + hour},
        {"both used up, each with its own reset",
         {account("c1", "claude", {weekly(10), opus(100, tomorrow, "claude-opus-4")}),
          account("c2", "claude", {weekly(10), opus(100, noon + hour)})},
         2, 0, true, noon + hour},
        {"an account without an Opus window serves it",
         {account("c1", "claude", {weekly(10), opus(100, tomorrow, "claude-opus-4")}),
          account("c3", "claude", {weekly(10)})},
         1, 1, false, tomorrow},
        {"an account of another provider does not",
         {account("c1", "claude", {weekly(10), opus(100, tomorrow, "claude-opus-4")}),
          account("x", "codex", {weekly(10)})},
         1, 0, true, tomorrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Summary s = summarize(c.accounts);
        ASSERT_EQ(1u, s.models.size());
        const ModelPool& m = s.models[0];
        EXPECT_EQ("Opus", m.model);
        EXPECT_EQ("week", m.window);
        EXPECT_EQ(c.count, m.pool.count);
        EXPECT_EQ(c.without, m.without);
        EXPECT_EQ(c.atLimit, m.atLimit());
        EXPECT_EQ(c.nextReset, m.pool.nextReset);
    }
}

TEST(summary, how_old_the_figures_of_each_account_are) {
    Account fresh = account("a");
    fresh.quota.updatedAt = noon - 5 * minute;
    Account old = account("b");
    old.quota.updatedAt = noon - 2 * hour;
    Account older = account("c");
    older.quota.updatedAt = noon - 3 * hour;
    Account unknown = account("d");
    const Account pausedOldest = [] {
        Account a = disabled(account("e"));
        a.quota.updatedAt = noon - 9 * hour;
        return a;
    }();

    const Summary mixed = summarize({fresh, old, pausedOldest});
    // The summary's stamp is the oldest among the enabled accounts. The disabled one, nine hours
    // old, is ignored.
    EXPECT_EQ(noon - 2 * hour, mixed.updatedAt) << "the oldest of the enabled accounts";
    // Old means older than the limit in seconds: 5 minutes against 30 is fresh, 2 hours is old.
    EXPECT_FALSE(mixed.accounts[0].figuresOld(noon, 1800));
    EXPECT_TRUE(mixed.accounts[1].figuresOld(noon, 1800));
    // The summary is old only when every stamped enabled account is; one fresh account is enough
    // to keep it fresh.
    EXPECT_FALSE(mixed.figuresOld(noon, 1800));

    const Summary allOld = summarize({old, older, pausedOldest});
    EXPECT_EQ(noon - 3 * hour, allOld.updatedAt);
    EXPECT_TRUE(allOld.figuresOld(noon, 1800));
    EXPECT_FALSE(allOld.figuresOld(noon, 4 * hour));

    // An account that does not say how old its figures are is never called old.
    EXPECT_FALSE(summarize({old, unknown}).figuresOld(noon, 1800));
    EXPECT_FALSE(summarize({unknown}).accounts[0].figuresOld(noon, 1800));
    EXPECT_FALSE(Summary().figuresOld(noon, 1800));

    // The proxy's clock may run five minutes behind this one; a stamp ahead of it is new.
    struct Case {
        double age;
        bool old;
    };
    for (const Case& c : {Case{34 * minute, false}, Case{35 * minute, false},
                          Case{36 * minute, true}, Case{-3 * hour, false}}) {
        SCOPED_TRACE(c.age);
        EXPECT_EQ(c.old, figuresOld(noon - c.age, noon, 30 * minute));
    }
}

TEST(summary, the_lag_of_the_proxys_clock_shows_in_stamps_that_move_on) {
    const auto stamped = [](const std::string& id, std::optional<Instant> updatedAt) {
        Account a = account(id);
        a.quota.updatedAt = updatedAt;
        return a;
    };
    const Instant asked = noon - minute; // when the earlier answer was asked for
    struct Case {
        const char* what;
        std::vector<Account> after;
        std::optional<double> lag;
    };
    const std::vector<Account> before{stamped("a", noon - 2 * hour), stamped("b", noon - hour),
                                      stamped("c", std::nullopt)};
    const Case cases[] = {
        {"nothing moved on", before, std::nullopt},
        {"refreshed, 40 minutes behind",
         {stamped("a", noon - 40 * minute), stamped("b", noon - hour)},
         39 * minute},
        {"the largest of two lags",
         {stamped("a", noon - 40 * minute), stamped("b", noon - 10 * minute)},
         39 * minute},
        {"a clock that agrees", {stamped("a", noon - 20)}, 0},
        {"a stamp that went back says nothing", {stamped("a", noon - 3 * hour)}, std::nullopt},
        {"an account first seen says nothing", {stamped("d", noon - hour), stamped("c", noon)},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `before` is the earlier answer, `asked` when it was asked for, and `after` the newer
        // answer.
        EXPECT_EQ(c.lag, proxyLag(before, asked, c.after));
    }
}
