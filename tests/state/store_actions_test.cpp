/*
 * Tests the store's per-account actions (renew, pause and resume, remove, use a reset) and its
 * browser sign-in flow against a scripted proxy driven through the test rig. Each test builds a
 * Live fixture whose script records every proxy call by name, can hold named calls until they are
 * released, injects failures by operation name, and keeps notice and sign-in sleeps pending until
 * the test wakes them by index. Assertions read the recorded call list, the store's working set
 * and notices map, the recorded sleep lengths and the URLs the rig opened. This lets a test check
 * the order of proxy calls and whether a notice appears before or after the poll that follows an
 * action.
 */
#include "core/format.h"
#include "proxy/demo.h"
#include "support/store_rig.h"
#include "support/wait_for.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace brindle;
using namespace brindle::test;

namespace {

// Account ids shared by the tests; they match the ids of the rows Live scripts, so a is the first
// row and b the second.
const QString a = QStringLiteral("a");
const QString b = QStringLiteral("b");

/// A live store over accounts "a" and "b" whose notices stay until the test wakes their sleep.
struct Live {
    // Calls are cleared after started(), so the startup poll never shows up in a test's expected
    // call list. sleepsPass is turned off afterwards, so every later sleep, such as a notice timer
    // or a sign-in wait, stays pending until the test calls wake.
    Live() {
        rig.script.rows = {account("a", 30), account("b", 40, "claude")};
        store = &rig.started();
        rig.script.calls.clear();
        rig.script.sleepsPass = false;
    }
    // Returns a copy of the notice for id, or nullopt when the store has none, so tests can
    // compare it with EXPECT_EQ or check that it is absent.
    std::optional<Notice> notice(const QString& id) const {
        const auto found = store->notices().find(id);
        if (found == store->notices().end())
            return std::nullopt;
        return found->second;
    }

    Rig rig;
    // Refers to the store the rig started; it is only used while this fixture, and with it the
    // rig, is alive.
    Store* store = nullptr;
};

} // namespace

// ---- The per-account guard ----

TEST(store_actions, a_second_action_on_a_busy_account_does_nothing) {
    // Each entry names a second action and runs it on account a while a first renew on a is still
    // held. Only renew's result is checked for false; the other actions are just awaited.
    const std::vector<std::pair<const char*, std::function<void(Store&)>>> seconds = {
        {"renew", [](Store& s) { EXPECT_FALSE(test::waitFor(s.renew(a))); }},
        {"pause", [](Store& s) { test::waitFor(s.setDisabled(a, true)); }},
        {"remove", [](Store& s) { test::waitFor(s.disconnect(a)); }},
        {"use a reset", [](Store& s) { test::waitFor(s.useReset(a)); }},
    };
    for (const auto& [name, second] : seconds) {
        SCOPED_TRACE(name);
        Live live;
        // Holding renew keeps the first action in flight, so a stays in the working set while the
        // second action runs.
        live.rig.script.held = {QStringLiteral("renew")};
        auto first = live.store->renew(a);
        ASSERT_EQ(std::set<QString>{a}, live.store->working());

        // The second action must be turned away without any proxy call and without a notice, which
        // the next two checks confirm.
        second(*live.store);

        EXPECT_EQ(QStringList{"renew a"}, live.rig.script.calls);
        EXPECT_TRUE(live.store->notices().empty());
        // Releasing lets the first renew finish. It must still succeed and remove a from the
        // working set, which shows the refused second action left nothing behind in the guard.
        live.rig.script.release(QStringLiteral("renew"));
        EXPECT_TRUE(test::waitFor(std::move(first)));
        EXPECT_TRUE(live.store->working().empty());
    }
}

// The guard is per account: while a's renew is held, pausing b goes through and only a stays in
// the working set.
TEST(store_actions, actions_on_different_accounts_run_together) {
    Live live;
    live.rig.script.held = {QStringLiteral("renew")};
    auto first = live.store->renew(a);

    test::waitFor(live.store->setDisabled(b, true));

    EXPECT_EQ(std::set<QString>{a}, live.store->working());
    // Index 1 is b, in the order the rows were scripted.
    EXPECT_TRUE(live.store->accounts()[1].disabled);
    live.rig.script.release(QStringLiteral("renew"));
    test::waitFor(std::move(first));
    EXPECT_TRUE(live.store->working().empty());
}

// ---- Outcomes and notices ----

TEST(store_actions, renewed_notice_names_the_new_expiry_day_when_there_is_one) {
    // Runs once with an expiry on a's row and once without, to cover both notice texts.
    for (const bool expires : {true, false}) {
        SCOPED_TRACE(expires);
        Live live;
        // Twelve days after the rig's start, counted in seconds.
        const Instant until = Rig::start + 12 * 86400;
        if (expires)
            live.rig.script.rows[0].expiresAt = until;
        else
            live.rig.script.rows[0].expiresAt.reset();

        EXPECT_TRUE(test::waitFor(live.store->renew(a)));

        // The expected text is built with the same day formatter, in UTC and en_US, so the test
        // follows whatever format Fmt::day gives.
        const QString text =
            expires ? "Renewed until " + QString::fromStdString(Fmt::day(until, utc(), "en_US"))
                    : QStringLiteral("Renewed");
        EXPECT_EQ((Notice{text, true}), live.notice(a));
        // A successful renew is followed by a poll of accounts and then a watchesResets query, in
        // that order.
        EXPECT_EQ((QStringList{"renew a", "accounts", "watchesResets"}), live.rig.script.calls);
        EXPECT_TRUE(live.store->working().empty());
    }
}

// Table of outcomes. Each case may inject one failure by operation name, runs one action, and
// gives the expected notice prefix, whether the notice is good, and the single sleep length in
// milliseconds before the notice is cleared.
TEST(store_actions, each_outcome_shows_its_notice_for_its_time) {
    struct Case {
        const char* name;
        std::optional<std::pair<QString, QString>> failure; // operation, text
        std::function<void(Store&)> act;
        Notice notice;
        long long milliseconds;
    };
    // The proxy's failure text. Pause and remove show it as is, while a failed renew shows its own
    // fixed text instead.
    const QString proxy = QStringLiteral("The proxy answered 500.");
    const Case cases[] = {
        {"renewed", {}, [](Store& s) { test::waitFor(s.renew(a)); }, {"Renewed until", true}, 3000},
        {"renew failed",
         std::pair{QStringLiteral("renew"), proxy},
         [](Store& s) { test::waitFor(s.renew(a)); },
         {"Could not renew. Sign in again.", false},
         5000},
        {"pause failed",
         std::pair{QStringLiteral("setDisabled"), proxy},
         [](Store& s) { test::waitFor(s.setDisabled(a, true)); },
         {proxy, false},
         6000},
        {"remove failed",
         std::pair{QStringLiteral("remove"), proxy},
         [](Store& s) { test::waitFor(s.disconnect(a)); },
         {proxy, false},
         6000},
        {"reset used",
         {},
         [](Store& s) { test::waitFor(s.useReset(a)); },
         {"Reset used: the window starts over", true},
         4000},
        {"reset failed",
         std::pair{QStringLiteral("useReset"), QStringLiteral("No reset can be used right now.")},
         [](Store& s) { test::waitFor(s.useReset(a)); },
         {"No reset can be used right now.", false},
         8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Live live;
        // The script answers a used reset with this message, and the store shows it as the good
        // notice.
        live.rig.script.resetMessage = QStringLiteral("Reset used: the window starts over");
        if (c.failure)
            live.rig.script.failures[c.failure->first] = c.failure->second;

        c.act(*live.store);

        const auto shown = live.notice(a);
        ASSERT_TRUE(shown);
        // Only a prefix is compared, because the renewed text goes on with the expiry day.
        EXPECT_TRUE(shown->text.startsWith(c.notice.text)) << shown->text.toStdString();
        EXPECT_EQ(c.notice.good, shown->good);
        // Each outcome starts exactly one notice timer, and its length is the case's time: 3000
        // for a renew, up to 8000 for a failed reset.
        EXPECT_EQ(std::vector<long long>{c.milliseconds}, live.rig.script.sleeps);
        EXPECT_TRUE(live.store->working().empty());

        // Waking the only pending sleep ends the timer, and the notice must be gone afterwards.
        live.rig.script.wake(0);
        EXPECT_FALSE(live.notice(a));
    }
}

// Two failed pauses in a row each start their own timer. Waking the first must not remove the
// second notice that replaced it; only the second timer clears it.
TEST(store_actions, a_newer_notice_outlives_the_older_timer) {
    Live live;
    live.rig.script.failures[QStringLiteral("setDisabled")] = QStringLiteral("first");
    test::waitFor(live.store->setDisabled(a, true));
    live.rig.script.failures[QStringLiteral("setDisabled")] = QStringLiteral("second");
    test::waitFor(live.store->setDisabled(a, true));
    ASSERT_EQ(2u, live.rig.script.sleeps.size());

    live.rig.script.wake(0);
    EXPECT_EQ((Notice{"second", false}), live.notice(a));

    live.rig.script.wake(1);
    EXPECT_FALSE(live.notice(a));
}

// A successful pause and a successful remove each trigger one poll, two accounts calls in all, and
// they leave no notice and start no timer.
TEST(store_actions, pause_and_removal_poll_and_say_nothing_when_they_succeed) {
    Live live;
    test::waitFor(live.store->setDisabled(a, true));
    EXPECT_TRUE(live.store->accounts()[0].disabled);

    test::waitFor(live.store->disconnect(b));
    ASSERT_EQ(1u, live.store->accounts().size());
    EXPECT_EQ("a", live.store->accounts()[0].id);

    EXPECT_EQ(2, live.rig.script.count("accounts"));
    EXPECT_TRUE(live.store->notices().empty());
    EXPECT_TRUE(live.rig.script.sleeps.empty());
}

// Checks both directions. The row starts in the opposite state and a poll loads it. setDisabled
// must then set exactly the state asked for, with one poll and no remove call.
TEST(store_actions, pause_and_resume_set_the_state_asked_for) {
    for (const bool disabled : {true, false}) {
        SCOPED_TRACE(disabled);
        Live live;
        live.rig.script.rows[0].disabled = !disabled;
        test::waitFor(live.store->poll());
        live.rig.script.calls.clear();

        test::waitFor(live.store->setDisabled(a, disabled));

        EXPECT_EQ(disabled, live.store->accounts()[0].disabled);
        EXPECT_EQ(1, live.rig.script.count("accounts"));
        EXPECT_EQ(0, live.rig.script.count("remove a"));
        EXPECT_TRUE(live.store->working().empty());
    }
}

// A failed renew shows the fixed sign-in text rather than the proxy's text, and no call follows
// the renew.
TEST(store_actions, a_failed_renew_neither_polls_nor_shows_the_proxy_text) {
    Live live;
    live.rig.script.failures[QStringLiteral("renew")] = QStringLiteral("The token was revoked.");
    EXPECT_FALSE(test::waitFor(live.store->renew(a)));
    EXPECT_EQ(QStringList{"renew a"}, live.rig.script.calls);
    EXPECT_EQ((Notice{"Could not renew. Sign in again.", false}), live.notice(a));
}

// onCall records, at each accounts call, whether a notice already exists. A single false proves
// the poll runs before the notice is set. A used reset also refreshes a's quota before that poll.
TEST(store_actions, a_used_reset_refreshes_the_quota_and_polls_before_it_tells) {
    Live live;
    std::vector<bool> noticeAtPoll;
    live.rig.script.onCall = [&](const QString& call) {
        if (call == "accounts")
            noticeAtPoll.push_back(live.notice(a).has_value());
    };
    test::waitFor(live.store->useReset(a));
    EXPECT_EQ((QStringList{"useReset a", "refreshQuota a", "accounts", "watchesResets"}),
              live.rig.script.calls);
    EXPECT_EQ(std::vector<bool>{false}, noticeAtPoll);
    EXPECT_EQ((Notice{"Reset used", true}), live.notice(a));
}

// A failed reset skips the quota refresh but still polls before showing the proxy's text as the
// notice.
TEST(store_actions, a_failed_reset_polls_before_the_error_is_shown) {
    Live live;
    live.rig.script.failures[QStringLiteral("useReset")] =
        QStringLiteral("The reset may or may not have been used. Settle it on the dashboard "
                       "before trying again.");
    std::vector<bool> noticeAtPoll;
    live.rig.script.onCall = [&](const QString& call) {
        if (call == "accounts")
            noticeAtPoll.push_back(live.notice(a).has_value());
    };
    test::waitFor(live.store->useReset(a));
    EXPECT_EQ((QStringList{"useReset a", "accounts", "watchesResets"}), live.rig.script.calls);
    EXPECT_EQ(std::vector<bool>{false}, noticeAtPoll);
    EXPECT_EQ(live.rig.script.failures[QStringLiteral("useReset")], live.notice(a)->text);
}

// Uses the demo proxy instead of the script; timeScale 0.01 shortens the demo's own delays so the
// test runs quickly.
TEST(store_actions, renewing_a_demo_account_moves_its_expiry) {
    Rig rig;
    rig.script.sleepsPass = false;
    StoreOptions options = rig.options();
    options.timeScale = 0.01; // the demo's own delays
    Store& store = rig.make(options, Demo::make("expiring", Rig::start, utc()));
    test::waitFor(store.start());
    EXPECT_TRUE(test::waitFor(store.renew(a)));
    // 864000 seconds is ten days after the rig's start, the expiry the demo's renew is expected to
    // set.
    const QString day = QString::fromStdString(Fmt::day(Rig::start + 864000, utc(), "en_US"));
    EXPECT_EQ((Notice{"Renewed until " + day, true}), store.notices().at(a));
}

// ---- Browser sign-in ----

TEST(store_signin, opens_the_page_and_ends_with_the_proxy_message_after_a_poll) {
    // sleepsPass is turned back on, so the 1500 ms status waits return at once and the whole flow
    // runs to its end inside connect.
    Live live;
    live.rig.script.sleepsPass = true;
    // The proxy answers waiting once and then done with the account name, so the flow asks for
    // status twice.
    live.rig.script.statuses = {LoginStatus::waiting(), LoginStatus::done("new@example.com")};
    std::vector<LoginFlow::Phase::Kind> phaseAtPoll;
    // Records the flow's phase at the poll. It must still be waiting, so the done phase is
    // published only after the poll.
    live.rig.script.onCall = [&](const QString& call) {
        if (call == "accounts")
            phaseAtPoll.push_back(live.store->login()->phase.kind);
    };

    live.store->connect(QStringLiteral("codex"));

    // No account is passed to connect, so the flow's account is nullopt. url is the one carried by
    // the script's start answer.
    const LoginFlow expected{"codex", std::nullopt,
                             LoginFlow::Phase::done(QStringLiteral("new@example.com")),
                             live.rig.script.start.url};
    EXPECT_EQ(expected, live.store->login());
    EXPECT_EQ(std::vector<QUrl>{QUrl(live.rig.script.start.url)}, live.rig.opened);
    EXPECT_EQ((QStringList{"startLogin codex", "loginStatus state-1", "loginStatus state-1",
                           "accounts", "watchesResets"}),
              live.rig.script.calls);
    EXPECT_EQ(std::vector<LoginFlow::Phase::Kind>{LoginFlow::Phase::Kind::waiting}, phaseAtPoll);
    EXPECT_EQ((std::vector<long long>{1500, 1500}), live.rig.script.sleeps);
}

// Each case ends the flow in failed: a failed status, a failing start, or a failing status call.
// The account passed to connect stays in the flow, and no poll is made.
TEST(store_signin, ends_as_the_proxy_says) {
    struct Case {
        const char* name;
        std::optional<std::pair<QString, QString>> failure;
        std::deque<LoginStatus> statuses;
        LoginFlow::Phase phase;
    };
    const QString key = QStringLiteral("The proxy wants its management key.");
    const Case cases[] = {
        {"failed",
         {},
         {LoginStatus::failed("Access denied.")},
         LoginFlow::Phase::failed("Access denied.")},
        {"start fails",
         std::pair{QStringLiteral("startLogin"), key},
         {},
         LoginFlow::Phase::failed(key)},
        {"status fails",
         std::pair{QStringLiteral("loginStatus"),
                   QStringLiteral("Could not connect to the server.")},
         {},
         LoginFlow::Phase::failed(QStringLiteral("Could not connect to the server."))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Live live;
        live.rig.script.sleepsPass = true;
        live.rig.script.statuses = c.statuses;
        if (c.failure)
            live.rig.script.failures[c.failure->first] = c.failure->second;
        // Passes b as the account to sign in again.
        live.store->connect(QStringLiteral("claude"), b);
        ASSERT_TRUE(live.store->login());
        EXPECT_EQ(c.phase, live.store->login()->phase);
        EXPECT_EQ(std::optional<QString>(b), live.store->login()->account);
        EXPECT_EQ(0, live.rig.script.count("accounts"));
    }
}

// With no statuses scripted, every status answer is waiting. The flow stops after 400 waits of
// 1500 ms each, in a failed phase.
TEST(store_signin, gives_up_after_four_hundred_waiting_answers) {
    Live live;
    live.rig.script.sleepsPass = true;
    live.store->connect(QStringLiteral("codex"));
    EXPECT_EQ(LoginFlow::Phase::failed(QStringLiteral("The sign-in page was left open too long.")),
              live.store->login()->phase);
    EXPECT_EQ(400, live.rig.script.count("loginStatus state-1"));
    EXPECT_EQ(std::vector<long long>(400, 1500), live.rig.script.sleeps);
}

// The flow keeps the start URL whatever it is, but the rig opens it only for well-formed http or
// https addresses, whatever the case of the scheme.
TEST(store_signin, the_browser_opens_only_a_valid_web_address) {
    struct Case {
        QString url;
        bool opens;
    };
    const Case cases[] = {{"https://auth.example.com/authorize?state=1", true},
                          {"", false},
                          {"not an address", false},
                          {"http://[::1", false},
                          {"http://127.0.0.1:8317/oauth/callback?x=1", true},
                          {"HTTPS://auth.example.com/", true},
                          {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false},
                          {"ftp://example.com/sign-in", false},
                          {"mailto:someone@example.com", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        Live live;
        live.rig.script.start.url = c.url;
        live.store->connect(QStringLiteral("codex"));
        EXPECT_EQ(c.url, live.store->login()->url);
        EXPECT_EQ(c.opens ? std::vector<QUrl>{QUrl(c.url)} : std::vector<QUrl>{}, live.rig.opened);
    }
}

// The sign-in is left on its first 1500 ms sleep. Ending it and then waking that sleep must not
// ask for status, and loginChanged fires once, for the end.
TEST(store_signin, ending_during_the_sleep_stops_silently) {
    Live live;
    live.store->connect(QStringLiteral("codex"));
    ASSERT_EQ(1u, live.rig.script.sleeps.size());
    QSignalSpy changed(live.store, &Store::loginChanged);

    live.store->endLogin();
    live.rig.script.wake(0);

    EXPECT_FALSE(live.store->login());
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ(0, live.rig.script.count("loginStatus state-1"));
}

// The start call is held, the flow is ended, and only then is start released. The late answer must
// not open a page or begin waiting.
TEST(store_signin, ending_while_the_proxy_starts_it_opens_no_page) {
    Live live;
    live.rig.script.held = {QStringLiteral("startLogin")};
    live.store->connect(QStringLiteral("codex"));
    live.store->endLogin();
    live.rig.script.release(QStringLiteral("startLogin"));

    EXPECT_FALSE(live.store->login());
    EXPECT_TRUE(live.rig.opened.empty());
    EXPECT_TRUE(live.rig.script.sleeps.empty());
}

// Two connects leave two pending sleeps; the first belongs to the replaced flow and the second to
// the new one.
TEST(store_signin, a_new_sign_in_replaces_the_running_one) {
    Live live;
    live.store->connect(QStringLiteral("codex"));
    live.store->connect(QStringLiteral("claude"), b);
    ASSERT_EQ(2u, live.rig.script.sleeps.size());
    // Set after both starts, so only the surviving flow can receive this done answer.
    live.rig.script.statuses = {LoginStatus::done("")};

    live.rig.script.wake(0); // the replaced sign-in stops without asking
    EXPECT_EQ(0, live.rig.script.count("loginStatus state-1"));
    // Waking the second sleep lets the new flow ask for status once and finish done with an empty
    // name.
    live.rig.script.wake(1);

    const LoginFlow expected{"claude", b, LoginFlow::Phase::done(QString()),
                             live.rig.script.start.url};
    EXPECT_EQ(expected, live.store->login());
    EXPECT_EQ(1, live.rig.script.count("loginStatus state-1"));
}
