/*
 * Checks the demo scenarios that Demo::make builds at a fixed instant on Berlin's calendar, and
 * the DemoBackend that serves a Demo's accounts through coroutine calls. Backend tests wrap it in
 * Bench, whose clock is a field the test moves forward, so timed steps such as a sign-in finish by
 * advancing `now` rather than by waiting. Each task runs to completion through test::waitFor, and
 * a refused call arrives as a thrown Failure, which failureOf turns into its message.
 */
#include <gtest/gtest.h>

#include "support/wait_for.h"

#include "core/summary.h"
#include "core/wire.h"
#include "proxy/demo.h"
#include "proxy/demo_backend.h"
#include "proxy/failure.h"

using namespace brindle;


namespace brindle {
// Lets gtest print a LoginStatus when a comparison fails; the kind's integer value indexes the
// names, so they must follow the enumerators' order.
void PrintTo(const LoginStatus& s, std::ostream* os) {
    static const char* kinds[] = {"done", "failed", "waiting"};
    *os << kinds[static_cast<int>(s.kind)] << "(" << s.message.toStdString() << ")";
}
} // namespace brindle

namespace {

// Every scenario is built on this calendar and instant, so the expected day strings and day starts
// below follow from them.
const Calendar berlin("Europe/Berlin", "de_DE");
const Instant start = *Wire::date("2026-12-12T15:00:00+01:00");

// On an unknown name this records a failure and hands back an empty Demo, so the calling test goes
// on instead of crashing.
Demo demo(const std::string& name) {
    auto d = Demo::make(name, start, berlin);
    EXPECT_TRUE(d) << name;
    return d ? *d : Demo{};
}

// A demo backend on a clock the test moves, with its waits a hundred times shorter.
struct Bench {
    // The clock lambda captures `this` and reads `now` on each call, so a Bench must stay where it
    // was built and not be copied or moved.
    explicit Bench(const Demo& d) : backend(d.accounts, d.offline, {}, true, [this] { return now; }, 0.01) {}
    Instant now = start;
    DemoBackend backend;
};

// Yields "no failure" when the task completes, so a test can compare the outcome as a string
// either way.
QString failureOf(QCoro::Task<> task) {
    try {
        test::waitFor(std::move(task));
    } catch (const Failure& f) {
        return f.message();
    }
    return "no failure";
}

} // namespace

TEST(demo, scenarios_and_their_accounts) {
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        bool offline;
    };
    // Rows follow the expected account ids in order; the count checked at the end must match the
    // number of rows here.
    const Case cases[] = {
        {"ok", {"a", "b", "c"}, false},   {"over", {"a", "b", "c"}, false},
        {"low", {"a", "b"}, false},       {"blocked", {"a", "b"}, false},
        {"expiring", {"a", "b"}, false},  {"expired", {"a", "b"}, false},
        {"offline", {}, true},            {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Demo d = demo(c.name);
        std::vector<std::string> ids;
        for (const auto& a : d.accounts)
            ids.push_back(a.id);
        EXPECT_EQ(c.ids, ids);
        EXPECT_EQ(c.offline, d.offline);
        EXPECT_EQ(start, d.now);
    }
    EXPECT_FALSE(Demo::make("nope", start, berlin));
    EXPECT_FALSE(Demo::make("", start, berlin));
    EXPECT_EQ(8u, Demo::scenarios().size());
}

TEST(demo, ok_accounts) {
    const Demo d = demo("ok");
    const Account& a = d.accounts[0];
    EXPECT_EQ("codex", a.provider);
    EXPECT_EQ("oauth", a.kind);
    EXPECT_EQ("pro", a.quota.plan);
    ASSERT_EQ(2u, a.quota.windows.size());
    // The 5h window resets 3.4 hours after start, that is 12240 seconds.
    EXPECT_EQ((QuotaWindow{"5h", 22, start + 3.4 * 3600, std::nullopt}), a.quota.windows[0]);
    EXPECT_EQ((QuotaWindow{"week", 31, start + 76 * 3600, std::nullopt}), a.quota.windows[1]);
    EXPECT_EQ(start + 8 * 86400, a.expiresAt);
    ASSERT_TRUE(a.resets);
    EXPECT_EQ(2, a.resets->available);
    EXPECT_EQ((Resets::Grant{"g0", "Subscription reset", 2, start + 9 * 86400, true}),
              a.resets->grants.at(0));
    EXPECT_EQ(start + 15 * 86400, d.accounts[1].resets->grants.at(0).expiresAt);
    EXPECT_EQ(0, d.accounts[2].resets->available);
    EXPECT_TRUE(d.accounts[2].resets->grants.empty());

    // Distinct addresses, and a Claude sign-in that runs out in hours still reads as fine.
    EXPECT_NE(d.accounts[0].name(), d.accounts[1].name());
    EXPECT_NE(d.accounts[1].name(), d.accounts[2].name());
    EXPECT_EQ("claude", d.accounts[2].provider);
    EXPECT_EQ(SignIn::State::fine, d.accounts[2].signIn(start).state);
    EXPECT_EQ(SignIn::State::renewSoon, demo("expiring").accounts[0].signIn(start).state);
}

TEST(demo, the_claude_account_has_a_weekly_opus_limit_and_over_has_old_figures) {
    const Demo ok = demo("ok");
    ASSERT_EQ(3u, ok.accounts[2].quota.windows.size());
    EXPECT_EQ((QuotaWindow{"week", 62, start + 52 * 3600, "opus"}),
              ok.accounts[2].quota.windows[2]);
    for (const Account& a : ok.accounts)
        EXPECT_EQ(start, a.quota.updatedAt) << a.id;

    const Demo over = demo("over");
    EXPECT_EQ((QuotaWindow{"week", 100, start + 30 * 3600, "opus"}),
              over.accounts[2].quota.windows.back());
    // The account's own week keeps its figure: the model's limit is not the account's.
    EXPECT_EQ(49, over.accounts[2].window(false, start)->used);
    // The over scenario's second account carries figures from 9000 seconds before start.
    EXPECT_EQ(start - 2.5 * 3600, over.accounts[1].quota.updatedAt);
    for (const char* other : {"low", "blocked", "expiring"})
        for (const Account& a : demo(other).accounts)
            EXPECT_EQ(2u, a.quota.windows.size()) << other << " " << a.id;
}

TEST(demo, expired_accounts_have_no_windows_and_no_resets) {
    for (const Account& a : demo("expired").accounts) {
        EXPECT_EQ(SignIn::State::expired, a.signIn(start).state);
        EXPECT_TRUE(a.quota.windows.empty());
        EXPECT_FALSE(a.quota.plan);
        EXPECT_FALSE(a.resets);
    }
    EXPECT_TRUE(demo("expired").ledger.entries.empty());
}

TEST(demo, blocked_accounts_are_held_until_their_short_window_resets) {
    for (const Account& a : demo("blocked").accounts)
        EXPECT_EQ(a.quota.windows.front().resetsAt, a.cooldowns.at("*"));
    EXPECT_TRUE(demo("ok").accounts.front().cooldowns.empty());
}

TEST(demo, ledger_of_today) {
    const Demo d = demo("ok");
    // Start is 15:00 local time, so the day has run 15 hours at start.
    const Instant dayStart = berlin.startOfDay(start);
    EXPECT_EQ("2026-12-12", d.ledger.day);
    const Ledger::Entry& e = d.ledger.entries.at("b");
    EXPECT_EQ(14, e.burned);
    EXPECT_EQ(44, e.lastUsed);
    EXPECT_EQ(start + 101 * 3600, e.lastReset);
    EXPECT_EQ(30, e.startUsed);
    EXPECT_EQ(dayStart, e.since);
    EXPECT_DOUBLE_EQ(14 * 41'300'000.0, e.tokensToday);
    EXPECT_DOUBLE_EQ(44 * 41'300'000.0 * 0.00000045, e.spendWeek);
    EXPECT_FALSE(e.lastTokens);
    EXPECT_FALSE(e.lastSpend);
    // The trail runs from the day's start with burned 0 to start with the full burn of 14.
    ASSERT_EQ(25u, e.trail.size());
    EXPECT_EQ((Ledger::TrailPoint{dayStart, 0}), e.trail.front());
    EXPECT_EQ((Ledger::TrailPoint{start, 14}), e.trail.back());
    // Point 6 lies a quarter of the way through those 15 hours, at 03:45, and 14 × 0.08 × 0.25 /
    // 0.4 gives a burn of 0.7.
    EXPECT_DOUBLE_EQ(14 * 0.08 * 0.25 / 0.4, e.trail[6].burned); // the slow morning
    EXPECT_EQ(dayStart + 0.25 * (start - dayStart), e.trail[6].at);
    // Just after midnight the curve still spans ten minutes.
    const Demo early = *Demo::make("ok", dayStart + 60, berlin);
    EXPECT_EQ(dayStart + 600, early.ledger.entries.at("a").trail.back().at);
}

TEST(demo, history_is_the_same_every_time) {
    const Demo first = demo("ok");
    const Demo second = demo("ok");
    // Two builds of the same scenario must give equal histories, so the history depends on no
    // random source.
    EXPECT_EQ(first.history, second.history);
    EXPECT_GT(first.history.days.size(), 80u);
    EXPECT_LE(first.history.days.size(), 150u);
    EXPECT_FALSE(first.history.days.count("2026-12-12")); // today is the ledger's
    EXPECT_TRUE(first.history.days.count("2026-12-11") || first.history.days.count("2026-12-10"));
    // The account count scales tokens, not the points used.
    const auto& [key, day] = *first.history.days.begin();
    const History::Day& two = demo("low").history.days.at(key);
    EXPECT_DOUBLE_EQ(day.used, two.used);
    // The low scenario has two accounts against ok's three, so its tokens are two thirds as large
    // while the points used stay the same.
    EXPECT_DOUBLE_EQ(day.tokens * 2 / 3, two.tokens);
    EXPECT_DOUBLE_EQ(day.used / 14.3 * 100, *day.pace);
}

TEST(demo_backend, offline_refuses_every_listing) {
    Bench b(demo("offline"));
    // Runs twice so the second listing is refused as well, not only the first.
    for (int i = 0; i < 2; ++i) {
        try {
            test::waitFor(b.backend.accounts());
            FAIL() << "listed";
        } catch (const Failure& f) {
            EXPECT_EQ("Could not connect to the server.", f.message());
        }
    }
}

TEST(demo_backend, listing_keeps_the_rows) {
    Bench b(demo("ok"));
    const auto first = test::waitFor(b.backend.accounts());
    EXPECT_EQ(3u, first.size());
    EXPECT_EQ(first, test::waitFor(b.backend.accounts()));
    EXPECT_EQ(first, b.backend.rows());
}

TEST(demo_backend, renew) {
    Bench expired(demo("expired"));
    EXPECT_EQ("Could not validate your refresh token. Please try signing in again.",
              failureOf(expired.backend.renew("a")));

    Bench ok(demo("expiring"));
    ok.now += 100;
    test::waitFor(ok.backend.renew("a"));
    // A renewal lasts 864000 seconds, ten days, counted from the moved clock and not from start.
    EXPECT_EQ(ok.now + 864000, ok.backend.rows()[0].expiresAt);
    // Renewing an unknown id completes without a failure and leaves the rows as they were.
    test::waitFor(ok.backend.renew("nobody"));
    EXPECT_EQ(2u, ok.backend.rows().size());
}

TEST(demo_backend, pause_and_remove) {
    Bench b(demo("ok"));
    test::waitFor(b.backend.setDisabled("b", true));
    EXPECT_TRUE(b.backend.rows()[1].disabled);
    test::waitFor(b.backend.remove("b"));
    const auto rows = test::waitFor(b.backend.accounts());
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ("c", rows[1].id);
}

TEST(demo_backend, sign_ins_renew_expired_accounts_then_add_new_ones) {
    Bench b(demo("expired"));
    // Each call polls before and after the 2.2 second mark. Once it has reported done, the same
    // state is forgotten and reads as an unknown login.
    auto signIn = [&]() {
        const LoginStart start = test::waitFor(b.backend.startLogin("codex"));
        EXPECT_TRUE(start.url.isEmpty());
        EXPECT_EQ(LoginStatus::waiting(), test::waitFor(b.backend.loginStatus(start.state)));
        b.now += 2.1; // still within the 2.2 seconds a sign-in takes
        EXPECT_EQ(LoginStatus::waiting(), test::waitFor(b.backend.loginStatus(start.state)));
        b.now += 0.5;
        const LoginStatus done = test::waitFor(b.backend.loginStatus(start.state));
        EXPECT_EQ(LoginStatus::failed("unknown login"),
                  test::waitFor(b.backend.loginStatus(start.state)));
        return std::make_pair(start.state, done);
    };

    // The first two sign-ins renew the expired accounts in order. Only the third adds a row, whose
    // id is that login's state.
    EXPECT_EQ(LoginStatus::done("avery@example.com"), signIn().second);
    const Account& a = b.backend.rows()[0];
    EXPECT_EQ("pro", a.quota.plan);
    EXPECT_EQ(SignIn::State::fine, a.signIn(b.now).state);
    // The renewed week window resets 540000 seconds, 150 hours, after the moment of sign-in.
    EXPECT_EQ((QuotaWindow{"week", 12, b.now + 540000, std::nullopt}), a.quota.windows[1]);

    EXPECT_EQ(LoginStatus::done("blake@example.com"), signIn().second);

    const auto [state, third] = signIn();
    EXPECT_EQ(LoginStatus::done("new3@example.com"), third);
    ASSERT_EQ(3u, b.backend.rows().size());
    const Account& added = b.backend.rows()[2];
    EXPECT_EQ(state.toStdString(), added.id);
    EXPECT_EQ("plus", added.quota.plan);
    EXPECT_EQ("new3@example.com", added.label);
}

TEST(demo_backend, saved_resets) {
    Bench b(demo("ok"));
    EXPECT_EQ("Reset used", test::waitFor(b.backend.useReset("a")));
    const Account& a = b.backend.rows()[0];
    EXPECT_EQ(1, a.resets->available);
    // A reset zeroes both windows and restarts them at their full lengths: 18000 seconds for 5h
    // and 604800 seconds for a week.
    EXPECT_EQ((QuotaWindow{"5h", 0, b.now + 18000, std::nullopt}), a.quota.windows[0]);
    EXPECT_EQ((QuotaWindow{"week", 0, b.now + 604800, std::nullopt}), a.quota.windows[1]);
    EXPECT_EQ("Reset used", test::waitFor(b.backend.useReset("a")));
    EXPECT_EQ(0, b.backend.rows()[0].resets->available);

    auto use = [&](QString id) -> QCoro::Task<> { co_await b.backend.useReset(id); };
    // Account a has run out of resets, c never had any, and zz does not exist, yet all three give
    // the same message.
    EXPECT_EQ("No reset can be used right now.", failureOf(use("a")));
    EXPECT_EQ("No reset can be used right now.", failureOf(use("c")));
    EXPECT_EQ("No reset can be used right now.", failureOf(use("zz")));

    Bench blocked(demo("blocked"));
    test::waitFor(blocked.backend.useReset("a"));
    // Using a reset also lifts the account's cooldown.
    EXPECT_TRUE(blocked.backend.rows()[0].cooldowns.empty());

    // A model's own window starts over as that model's, and the figures are new.
    Demo over = demo("over");
    // The over scenario's third account is given one reset so that its model window can be tried.
    over.accounts[2].resets->available = 1;
    Bench models(over);
    test::waitFor(models.backend.useReset("b"));
    EXPECT_EQ(models.now, models.backend.rows()[1].quota.updatedAt);
    test::waitFor(models.backend.useReset("c"));
    EXPECT_EQ((QuotaWindow{"week", 0, models.now + 604800, "opus"}),
              models.backend.rows()[2].quota.windows.back());
}

TEST(demo_backend, watching_saved_resets) {
    Bench b(demo("ok"));
    // Watching resets is on by default, and turning it off shows in the next read.
    EXPECT_TRUE(test::waitFor(b.backend.watchesResets()));
    test::waitFor(b.backend.setWatchesResets(false));
    EXPECT_FALSE(test::waitFor(b.backend.watchesResets()));
}
