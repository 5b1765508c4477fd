/*
 * Drives Notifier and DBusNotificationCenter against a FakeNotificationServer on the session bus,
 * which records each call and can send clicks and closes back. Sign-in tests pass accounts through
 * check(), which builds a Summary, then read what the server got and the keys Settings keeps in
 * announced. Usage tests build per-provider figures with usageByProvider and feed them to
 * checkUsage poll by poll, then read the posts and announcedUsage. Posting is asynchronous, so
 * tests post a notice of their own after the notifier's and wait for it; its arrival shows that
 * the earlier posts arrived. Further tests cover markup escaping, ids kept across runs, and a
 * server that fails to start.
 */
#include "core/ledger.h"
#include "core/wire.h"
#include "platform/notification_center.h"
#include "state/notifier.h"
#include "state/settings.h"
#include "support/fake_notification_server.h"
#include "support/patience.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace brindle;

namespace {

// A UTC calendar and a fixed now keep rendered times, and the hour numbers inside keys, the same
// on every run.
const Calendar utc("UTC", "en_US");
const Instant now = *Wire::date("2026-12-12T12:00:00Z");

// The email is built from the id, and the expected bodies rely on it naming the account.
Account oauth(const std::string& id, const std::string& provider, Instant expiresAt,
              bool disabled = false) {
    Account a;
    a.id = id;
    a.provider = provider;
    a.kind = "oauth";
    a.email = id + "@example.com";
    a.expiresAt = expiresAt;
    a.disabled = disabled;
    return a;
}

// Each test gets a fresh temporary settings file, center and notifier, while sharing the session
// bus with the fake server.
class NotifierTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // registered() is false without a session bus, and every test here depends on the fake
        // server receiving calls.
        ASSERT_TRUE(server.registered()) << "needs a session bus";
    }

    // Builds a Summary from the accounts with an empty Ledger at the given instant, then lets the
    // notifier decide what to post and remember.
    void check(const std::vector<Account>& accounts, Instant at = now) {
        notifier.check(Summary(accounts, Ledger{}, std::nullopt, at, utc), at, utc, "en_US");
    }

    // Posting is asynchronous. A notice of the test's own, posted after the notifier's through
    // the same center, reaches the server after them: once it is in, so is every call the
    // notifier made, one too many included. It is taken out again.
    void expectCalls(int count) {
        center.post({"sentinel", "sentinel", {}, "sentinel", "sentinel", {}, false});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !server.calls.isEmpty() && server.calls.back().summary == "sentinel"; },
            test::patience))
            << "the server never saw the test's own call";
        // Removed so that later indexes into server.calls see only the notifier's posts.
        server.calls.removeLast();
        ASSERT_EQ(count, server.calls.size());
    }

    // Members are built in declaration order and destroyed in reverse. Settings needs dir's path,
    // and the Notifier is given settings and center, so those are declared before it and outlive
    // it.
    QTemporaryDir dir;
    Settings settings{dir.filePath("settings.json")};
    FakeNotificationServer server;
    DBusNotificationCenter center;
    Notifier notifier{settings, center};
};

TEST_F(NotifierTest, a_sign_in_running_out_is_announced_once) {
    // Three polls 30 seconds apart see the same expiry, five hours ahead. Only the first posts.
    const Instant until = now + 5 * 3600;
    for (int poll = 0; poll < 3; ++poll)
        check({oauth("a", "codex", until)}, now + poll * 30);
    expectCalls(1);
    const auto& call = server.calls.front();
    EXPECT_EQ("Brindle", call.appName);
    EXPECT_EQ("Codex sign-in runs out in 5h 00m", call.summary);
    // ICU puts a narrow no-break space before "PM" from version 72 on, a plain one before.
    QString body = call.body;
    body.replace(QChar(0x202f), QLatin1Char(' '));
    EXPECT_EQ("a@example.com stops answering today 5:00 PM. Renew it now to keep going.", body);
    EXPECT_EQ((QStringList{"brindle.renew?account=a&provider=codex", "Renew Now", "default",
                           "Renew Now"}),
              call.actions);
    // The installed application's identity: servers show its name and icon and apply its
    // per-application settings.
    EXPECT_EQ("io.github.brindle.Brindle", call.hints.value("desktop-entry").toString());
    EXPECT_EQ("io.github.brindle.Brindle", call.appIcon);
    // The key is id|soon|expiry hour. The hour is the expiry in epoch seconds divided by 3600, so
    // a renewal landing in another hour makes a new key, as the next test shows.
    const QString key = "a|soon|" + QString::number(static_cast<long long>(until / 3600));
    EXPECT_EQ(QStringList{key}, settings.announced());
}

TEST_F(NotifierTest, a_renewed_sign_in_that_runs_short_again_is_announced_again) {
    // The 30-hour expiry falls in a different hour, so it yields a second key and a second post.
    check({oauth("a", "codex", now + 5 * 3600)});
    check({oauth("a", "codex", now + 30 * 3600)});
    expectCalls(2);
    EXPECT_EQ(2, settings.announced().size());
}

TEST_F(NotifierTest, expired_then_fine_then_expired_is_announced_twice) {
    // Two expired polls post once. The renewal far ahead empties the remembered list, so the next
    // expiry posts again.
    check({oauth("a", "claude", now - 600)});
    check({oauth("a", "claude", now - 600)});
    check({oauth("a", "claude", now + 30 * 86400)});
    EXPECT_TRUE(settings.announced().isEmpty());
    check({oauth("a", "claude", now - 600)});
    expectCalls(2);
    EXPECT_EQ("Claude Code sign-in ran out", server.calls[0].summary);
    EXPECT_EQ("a@example.com needs to sign in again before it can answer.",
              server.calls[0].body);
    EXPECT_EQ((QStringList{"brindle.signin?account=a&provider=claude", "Sign In", "default",
                           "Sign In"}),
              server.calls[0].actions);
}

TEST_F(NotifierTest, disabled_accounts_are_left_alone) {
    // Disabled accounts neither post nor touch the list. a's old expired key stays even though a
    // is now fine, and b's expiry is ignored.
    settings.setAnnounced({"a|expired"});
    check({oauth("a", "codex", now + 30 * 86400, true), oauth("b", "codex", now - 600, true)});
    expectCalls(0);
    EXPECT_EQ(QStringList{"a|expired"}, settings.announced());
}

TEST_F(NotifierTest, the_announced_list_keeps_the_newest_sixty) {
    // With 60 keys already stored, adding one drops the oldest (old0). The list stays at 60 with
    // the newest last.
    QStringList old;
    for (int i = 0; i < 60; ++i)
        old << QString("old%1|expired").arg(i);
    settings.setAnnounced(old);
    check({oauth("a", "codex", now - 600)});
    const QStringList stored = settings.announced();
    ASSERT_EQ(60, stored.size());
    EXPECT_EQ("old1|expired", stored.front());
    EXPECT_EQ("a|expired", stored.back());
}

TEST_F(NotifierTest, responses_reach_the_callbacks) {
    QString renewed, signInProvider, signInAccount;
    notifier.onRenew = [&](const QString& account) { renewed = account; };
    notifier.onSignIn = [&](const QString& provider, const QString& account) {
        signInProvider = provider;
        signInAccount = account;
    };
    // The callbacks are set before start() and before any click is sent.
    notifier.start();
    check({oauth("soon", "codex", now + 3600), oauth("gone", "claude", now - 600)});
    expectCalls(2);

    // Rows come sorted by name: "gone" was posted first.
    ASSERT_TRUE(server.calls[0].summary.contains("ran out"));
    // actions[0] of a renew notice is the brindle.renew key carrying account and provider.
    // Invoking it calls onRenew with the account id.
    server.invoke(server.calls[1].id, server.calls[1].actions[0]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !renewed.isEmpty(); }, test::patience));
    EXPECT_EQ("soon", renewed);

    // A click on the notification's body acts like its button.
    server.invoke(server.calls[0].id, "default");
    // The "default" key stands for a click on the body. For the expired notice it calls onSignIn
    // with provider and account.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !signInAccount.isEmpty(); }, test::patience));
    EXPECT_EQ("claude", signInProvider);
    EXPECT_EQ("gone", signInAccount);
}

// Clicks are checked against this run's notifications: the id must be one the server gave this
// center, and the action must be that notification's exact key or default.
TEST_F(NotifierTest, only_this_runs_notifications_are_acted_on) {
    QStringList acted;
    notifier.onRenew = [&](const QString& account) { acted << "renew " + account; };
    notifier.onSignIn = [&](const QString&, const QString& account) {
        acted << "sign in " + account;
    };
    notifier.start();
    check({oauth("soon", "codex", now + 3600), oauth("gone", "codex", now - 600)});
    expectCalls(2);
    // Rows come sorted by name.
    const auto& gone = server.calls[0];
    const auto& soon = server.calls[1];
    ASSERT_TRUE(soon.summary.contains("runs out")) << soon.summary.toStdString();

    // The server tells every application of every click. Signals reach the notifier in the
    // order the server sends them: once the answer to the last, which counts, is in, the
    // others have been seen.
    const struct {
        uint id;
        QString action;
    } ignored[] = {
        {4242, "default"},            // another program's notification
        {4242, soon.actions[0]},      // … with a button named as Brindle's
        {soon.id, "renew"},           // a key Brindle never made
        {soon.id, gone.actions[0]},   // another notification's button
        {soon.id, soon.actions[0] + "&extra"},
    };
    for (const auto& click : ignored)
        server.invoke(click.id, click.action);
    // The one valid click, sent last. Since signals arrive in order, a non-empty list means the
    // five ignored clicks were already handled and added nothing.
    server.invoke(soon.id, soon.actions[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !acted.isEmpty(); }, test::patience));
    EXPECT_EQ(QStringList{"renew soon"}, acted);

    // Closed, a notification's number may be given to another program's.
    emit server.NotificationClosed(gone.id, 2);
    // After NotificationClosed, gone's id no longer maps to it, so its default click adds nothing.
    // soon's default click still renews, which the wait relies on.
    server.invoke(gone.id, "default");
    server.invoke(soon.id, "default");
    ASSERT_TRUE(QTest::qWaitFor([&] { return acted.size() > 1; }, test::patience));
    EXPECT_EQ((QStringList{"renew soon", "renew soon"}), acted);
}

TEST_F(NotifierTest, a_button_from_an_earlier_run_still_reaches_its_account) {
    check({oauth("soon", "codex", now + 3600)});
    expectCalls(1);
    // Copied, because the later center and notifier must be able to answer a click on this exact
    // id and key.
    const auto call = server.calls[0];
    // The number is kept once the server's answer is in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Waits until the kept file holds the renew key, since it is written only after the
            // server returns the id.
            QFile kept(DBusNotificationCenter::keptFile());
            return kept.open(QIODevice::ReadOnly) &&
                   kept.readAll().contains(call.actions[0].toUtf8());
        },
        test::patience));

    // The next run: a center and a notifier that never saw the notification.
    DBusNotificationCenter nextCenter;
    // A second center and notifier on the same settings stand in for the next launch. They learn
    // of the old notification only through the kept file.
    Notifier next(settings, nextCenter);
    QString renewed;
    next.onRenew = [&](const QString& account) { renewed = account; };
    next.start();
    server.invoke(call.id, call.actions[0]);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !renewed.isEmpty(); }, test::patience));
    EXPECT_EQ("soon", renewed);
}

// A server that took over numbers its notifications afresh: what an earlier run kept of the
// one before names other programs' notifications now.
TEST(notification_center, kept_numbers_count_only_while_the_server_that_gave_them_runs) {
    // replaced says whether the server is swapped between the two centers. responses lists the
    // accounts whose clicks must be honoured, in order.
    struct Case {
        const char* what;
        bool replaced;
        QStringList responses;
    };
    const Case cases[] = {
        {"the same server", false, {"first", "second"}},
        {"a server started since", true, {"second"}},
    };
    const auto notice = [](const QString& account) {
        return Notification{account, "Codex sign-in runs out in 1h 00m", "…", "renew",
                            "Renew Now", {{"account", account}}};
    };
    // Each case uses its own kept file. The earlier center posts "first" and is destroyed once the
    // file exists, then a new center on the same file posts "second". When the server has been
    // replaced, first's kept id must no longer count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString kept = dir.filePath("kept");
        auto server = std::make_unique<FakeNotificationServer>();
        ASSERT_TRUE(server->registered()) << "needs a session bus";
        {
            // No parent, a ten-second duration, and the kept path. The block destroys this center
            // before the next one is made.
            DBusNotificationCenter earlier(nullptr, std::chrono::seconds(10), kept);
            earlier.post(notice("first"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(kept); }, test::patience));
        }
        // Copied by value before the server may be reset, since a reference into its calls would
        // dangle.
        const auto first = server->calls[0];
        if (c.replaced) {
            server.reset();
            server = std::make_unique<FakeNotificationServer>();
            ASSERT_TRUE(server->registered());
        }

        DBusNotificationCenter center(nullptr, std::chrono::seconds(10), kept);
        QStringList responses;
        QObject::connect(&center, &NotificationCenter::responded,
                         [&](const QString&, const QVariantMap& info) {
                             responses << info.value("account").toString();
                         });
        center.post(notice("second"));
        // Waits for a non-empty kept file and for the server to hold the expected calls: one on
        // the new server, two on the same one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(kept).size() > 0 &&
                                                 server->calls.size() == (c.replaced ? 1 : 2); },
                                    test::patience));
        const auto second = server->calls.back();
        server->invoke(first.id, first.actions[0]);
        server->invoke(second.id, second.actions[0]);
        // Waits for "second" only. The first click was sent earlier, so by then it has been
        // handled if it counts at all, and the list is complete.
        ASSERT_TRUE(QTest::qWaitFor([&] { return responses.contains("second"); }, test::patience));
        EXPECT_EQ(c.responses, responses);
    }
}

// Only a server listing body-markup among its capabilities gets the body with <, > and & escaped.
// Quotes stay as written.
TEST(notification_center, a_body_is_escaped_only_for_a_server_that_reads_markup) {
    struct Case {
        QStringList capabilities;
        QString body;
    };
    const QString written = "<b>a&b</b>@example.com <img src=\"http://127.0.0.1:1/p.png\">";
    const Case cases[] = {
        {{"actions", "body", "sound"}, written},
        {{"actions", "body", "body-markup", "body-hyperlinks"},
         "&lt;b&gt;a&amp;b&lt;/b&gt;@example.com &lt;img src=\"http://127.0.0.1:1/p.png\"&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities.join(' ').toStdString());
        FakeNotificationServer server;
        ASSERT_TRUE(server.registered()) << "needs a session bus";
        server.capabilities = c.capabilities;
        DBusNotificationCenter center;
        center.post({"a|expired", "Codex <sign-in> ran out", written, "signin", "Sign In", {}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() == 1; }, test::patience));
        EXPECT_EQ(c.body, server.calls[0].body);
        // The summary is plain text to every server.
        EXPECT_EQ("Codex <sign-in> ran out", server.calls[0].summary);
    }
}

// Known ids map to display names, and other lowercase ones are title-cased word by word. An empty
// id stays empty and a capitalised one is left as it is.
TEST(notifier, provider_names) {
    const std::pair<const char*, const char*> cases[] = {
        {"codex", "Codex"}, {"claude", "Claude Code"}, {"gemini", "Gemini"},
        {"open router", "Open Router"}, {"", ""}, {"Codex", "Codex"}};
    for (const auto& [provider, name] : cases)
        EXPECT_EQ(name, Notifier::providerName(provider)) << provider;
}

// ---- Usage alerts ----

const Instant later = *Wire::date("2026-12-13T18:00:00Z");
// Weekly resets: Codex's first and second window, and Claude's week.
const Instant codexReset = *Wire::date("2026-12-13T17:00:00Z");
// Codex's second weekly window starts exactly one week after the first.
const Instant codexNextReset = codexReset + 7 * 86400;
const Instant claudeReset = *Wire::date("2026-12-16T09:00:00Z");

// A window named "5h" with the given percent used and an optional reset.
QuotaWindow hours(double used, std::optional<Instant> resetsAt) {
    return {"5h", used, resetsAt, std::nullopt};
}

// Adds a week window and optionally a five-hour one. paused becomes the account's disabled flag.
// The sign-in expiry lies far past every step, so no sign-in notice mixes with the usage posts.
Account metered(const std::string& id, const std::string& provider, double week, Instant weekReset,
                std::optional<QuotaWindow> fiveHours = std::nullopt, bool paused = false) {
    Account a = oauth(id, provider, *Wire::date("2027-06-01T00:00:00Z"), paused);
    a.quota.windows.push_back({"week", week, weekReset, std::nullopt});
    if (fiveHours)
        a.quota.windows.push_back(*fiveHours);
    return a;
}

// What one post showed. Comparing title and body lets whole polls be checked as vectors.
struct Posted {
    QString title;
    QString body;
    bool operator==(const Posted&) const = default;
};

// gtest finds PrintTo by argument-dependent lookup and uses it to show Posted values in failure
// messages.
void PrintTo(const Posted& p, std::ostream* os) {
    *os << '"' << p.title.toStdString() << "\" / \"" << p.body.toStdString() << '"';
}

// restart rebuilds settings, center and notifier before the poll. posted lists, in order, what
// that poll must post.
struct Step {
    const char* what;
    Instant at;
    std::vector<Account> accounts;
    std::vector<Posted> posted;
    bool restart = false;
    /// The "Usage Alerts" setting, changed before the poll.
    std::optional<bool> alerts = std::nullopt;
};

// Expected bodies are written with a plain space before AM or PM. This turns it into the narrow
// no-break space the formatted times carry.
QString pm(const char* text) {
    return QString::fromUtf8(text).replace(" PM", "\u202fPM").replace(" AM", "\u202fAM");
}

/// Codex burns through its week (one account), Claude's two accounts hit their five-hour
/// limits, and of Gemini's two accounts one is paused.
std::vector<Step> usageSteps() {
    const auto codex = [](double week, Instant reset = codexReset) {
        return metered("a", "codex", week, reset);
    };
    const auto claude = [](double week, std::optional<QuotaWindow> b,
                           std::optional<QuotaWindow> c) {
        return std::vector{metered("b", "claude", week, claudeReset, b),
                           metered("c", "claude", week, claudeReset, c)};
    };
    const auto world = [](Account codexAccount, std::vector<Account> claudeAccounts,
                          std::vector<Account> gemini) {
        // Codex first, then Claude's two accounts, then Gemini's two, as each step lists them.
        std::vector<Account> all{std::move(codexAccount)};
        all.insert(all.end(), claudeAccounts.begin(), claudeAccounts.end());
        all.insert(all.end(), gemini.begin(), gemini.end());
        return all;
    };
    const auto gemini = [](std::optional<QuotaWindow> g1, std::optional<QuotaWindow> g2,
                           double week = 50, double pausedWeek = 20) {
        return std::vector{metered("g1", "gemini", week, claudeReset, g1),
                           metered("g2", "gemini", pausedWeek, claudeReset, g2, true)};
    };
    // calm has both Claude weeks at 10 with no five-hour window. geminiCalm has g1 at 50 and
    // paused g2 at 20.
    const auto calm = claude(10, std::nullopt, std::nullopt);
    const auto geminiCalm = gemini(std::nullopt, std::nullopt);
    // Both Claude accounts used up: b resets two hours after later, c three hours after.
    const auto claudeBlocked =
        claude(10, hours(100, later + 2 * 3600), hours(100, later + 3 * 3600));
    // b's window is empty and its reset already passed a minute ago, while c stays used up, so
    // Claude has one account answering.
    const auto claudeOneBack = claude(10, hours(0, later - 60), hours(100, later + 3 * 3600));
    // g1 is used up with no known reset and g2 is paused, so the one enabled Gemini account is at
    // its limit.
    const auto geminiStopped = gemini(hours(100, std::nullopt), std::nullopt);

    // Walkthrough: restarts repeat nothing that was already told, crossing both thresholds at once
    // posts a single notice, and paused accounts neither count toward the week nor keep a provider
    // at its limit. "Back in 1h 50m" comes from b's earlier reset: 7200 − 600 = 6600 seconds.
    // "Today's room: 5%" is Codex's even share of 8 minus the 3 burned in codexLedger.
    return {
        {"under 80%", now, world(codex(70), calm, geminiCalm), {}},
        {"crossing 80%",
         now + 600,
         world(codex(82), calm, geminiCalm),
         {{"Codex week 82% used", pm("18% left until tomorrow 5:00 PM. Today's room: 5%.")}}},
        {"still past 80%", now + 1200, world(codex(85), calm, geminiCalm), {}},
        {"after a restart", now + 1800, world(codex(90), calm, geminiCalm), {}, true},
        {"crossing 95%",
         now + 2400,
         world(codex(96), calm, geminiCalm),
         {{"Codex week 96% used", pm("4% left until tomorrow 5:00 PM. Today's room: 5%.")}}},
        {"the week starts over", later, world(codex(10, codexNextReset), calm, geminiCalm), {}},
        {"both thresholds in one poll",
         later + 600,
         world(codex(97, codexNextReset), calm, geminiCalm),
         {{"Codex week 97% used", pm("3% left until Sun, Dec 20 at 5:00 PM. Today's room: 5%.")}}},
        {"every Claude account at a limit",
         later + 600,
         world(codex(97, codexNextReset), claudeBlocked, geminiCalm),
         {{"Claude Code is at its limit", "Back in 1h 50m."}}},
        {"a restart at the limit",
         later + 1200,
         world(codex(97, codexNextReset), claudeBlocked, geminiCalm),
         {},
         true},
        {"one Claude account back",
         later + 1800,
         world(codex(97, codexNextReset), claudeOneBack, geminiCalm),
         {{"Claude Code is back", "b@example.com can answer again."}}},
        {"still back",
         later + 2400,
         world(codex(97, codexNextReset), claudeOneBack, geminiCalm),
         {}},
        // Counted, the paused account would take the week to 85%.
        {"the paused account used up counts for nothing",
         later + 2400,
         world(codex(97, codexNextReset), calm,
               gemini(std::nullopt, hours(100, later + 3600), 70, 100)),
         {}},
        {"the one enabled account at a limit",
         later + 3000,
         world(codex(97, codexNextReset), calm, geminiStopped),
         {{"Gemini is at its limit", "Every account is at a limit."}}},
        {"alerts off: Claude's week passes 80%",
         later + 3600,
         world(codex(97, codexNextReset), claude(85, std::nullopt, std::nullopt), geminiStopped),
         {},
         false,
         false},
        // The ledger has never seen Claude's accounts: no room is known for them today.
        {"alerts on again",
         later + 4200,
         world(codex(97, codexNextReset), claude(85, std::nullopt, std::nullopt), geminiStopped),
         {{"Claude Code week 85% used", pm("15% left until Wed, Dec 16 at 9:00 AM.")}},
         false,
         true},
        {"Gemini back",
         later + 4800,
         world(codex(97, codexNextReset), claude(85, std::nullopt, std::nullopt), geminiCalm),
         {{"Gemini is back", "g1@example.com can answer again."}}},
    };
}

/// Codex's one account burned 3 points today of an even share of 8 (56 points left at the
/// start of the day, spread over the 7 days of the week), as the poll at `at` leaves it.
Ledger codexLedger(Instant at) {
    // The day key comes from at, so each poll's ledger is for the poll's own day. Only account a
    // has an entry, so only Codex gets a room figure.
    Ledger ledger;
    ledger.day = Ledger::dayKey(at, utc);
    Ledger::Entry entry;
    entry.burned = 3;
    entry.startUsed = 44;
    ledger.entries["a"] = entry;
    return ledger;
}

// Unlike NotifierTest, settings, center and notifier sit behind pointers so a step can rebuild
// them mid-test as a restart.
class UsageAlertsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.registered()) << "needs a session bus";
        launch();
    }

    /// Brindle starting: its settings, notification centre and notifier made afresh.
    void launch() {
        // The notifier is destroyed before the center and settings it was given, then everything
        // is rebuilt in the opposite order, so it never outlives them.
        notifier.reset();
        center.reset();
        // Same settings file as before, so what was announced before the restart is read back.
        settings = std::make_unique<Settings>(dir.filePath("settings.json"));
        center = std::make_unique<DBusNotificationCenter>();
        notifier = std::make_unique<Notifier>(*settings, *center);
    }

    /// What one poll posts: the posts reach the server in order, so once a marker posted after
    /// them has arrived, every one of them has.
    std::vector<Posted> poll(const std::vector<Account>& accounts, Instant at,
                             const Schedule& schedule = {}) {
        // Index of the first call this poll can add. Everything from it up to, but not including,
        // the marker belongs to this poll.
        const qsizetype before = server.calls.size();
        notifier->checkUsage(
            Notifier::usageByProvider(accounts, codexLedger(at), at, utc, schedule), at, utc,
            "en_US");
        // A marker numbered per poll, so the wait cannot be met by an earlier poll's marker still
        // at the end of calls.
        const QString marker = QStringLiteral("marker %1").arg(++polls);
        center->post({marker, marker, {}, "marker", "marker", {}});
        const bool arrived = QTest::qWaitFor(
            [&] { return !server.calls.isEmpty() && server.calls.back().summary == marker; },
            test::patience);
        EXPECT_TRUE(arrived) << "the notification server never saw the marker";
        std::vector<Posted> posted;
        // i + 1 < size stops before the marker, which is the last call. Earlier markers lie before
        // `before` and are never read.
        for (qsizetype i = before; i + 1 < server.calls.size(); ++i)
            posted.push_back({server.calls[i].summary, server.calls[i].body});
        return posted;
    }

    QTemporaryDir dir;
    FakeNotificationServer server;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<DBusNotificationCenter> center;
    std::unique_ptr<Notifier> notifier;
    int polls = 0;
};

// Usage keys name a window's reset as whole hours since the epoch.
QString hourOf(Instant t) {
    return QString::number(static_cast<long long>(t / 3600));
}

TEST_F(UsageAlertsTest, thresholds_limits_and_the_toggle_poll_by_poll) {
    for (const Step& step : usageSteps()) {
        SCOPED_TRACE(step.what);
        if (step.restart)
            launch();
        if (step.alerts)
            settings->setUsageAlerts(*step.alerts);
        // Snapshot taken before the poll. While alerts are off, announcedUsage must not change.
        const QStringList remembered = settings->announcedUsage();
        EXPECT_EQ(step.posted, poll(step.accounts, step.at));
        if (step.alerts == false) {
            EXPECT_EQ(remembered, settings->announcedUsage()) << "the memory is kept while off";
        }
    }
    // One key per threshold and weekly window; the spells at a limit are over.
    EXPECT_EQ(
        (QStringList{"codex|week|80|" + hourOf(codexReset), "codex|week|95|" + hourOf(codexReset),
                     "codex|week|80|" + hourOf(codexNextReset),
                     "codex|week|95|" + hourOf(codexNextReset),
                     "claude|week|80|" + hourOf(claudeReset)}),
        settings->announcedUsage());
    EXPECT_EQ(QStringList(), settings->announced()) << "the sign-ins' list has a room of its own";
}

TEST_F(UsageAlertsTest, a_models_own_limit_is_told_once_each_and_named) {
    // Two Claude accounts whose weeks have room; each has a weekly window of its own for Opus.
    // b's window may be for another model of the family, or none at all.
    const auto claude = [](double opusB, double opusC, Instant resetB = claudeReset,
                           std::optional<std::string> modelB = "claude-opus-4-1") {
        // b's Opus window can take its own reset and model name, or be left out when modelB is
        // nullopt. c always has one at the week's reset.
        Account b = metered("b", "claude", 10, claudeReset);
        if (modelB)
            b.quota.windows.push_back({"week", opusB, resetB, modelB});
        Account c = metered("c", "claude", 10, claudeReset);
        c.quota.windows.push_back({"week", opusC, claudeReset, "claude-opus-4-1"});
        return std::vector{b, c};
    };
    struct ModelStep {
        const char* what;
        std::vector<Account> accounts;
        std::vector<Posted> posted;
        bool restart = false;
    };
    // Two accounts crossing 80% together give one notice for the family. The limit is told only
    // when every account is used up, and with the earliest reset. "Opus is back" is told once an
    // account has room or has no Opus window at all. Restarts repeat nothing.
    const ModelStep steps[] = {
        {"below 80%", claude(70, 70), {}},
        {"crossing 80%",
         claude(85, 85),
         {{"Claude Code Opus week 85% used", pm("15% left until Wed, Dec 16 at 9:00 AM.")}}},
        {"still past 80%", claude(90, 88), {}},
        {"used up on both accounts",
         claude(100, 100),
         {{"Claude Code Opus is at its limit",
           pm("Back Wed, Dec 16 at 9:00 AM. Other models have room.")}}},
        {"a restart at the limit", claude(100, 100), {}, true},
        {"one account's window starts over",
         claude(0, 100, claudeReset + 7 * 86400),
         {{"Claude Code Opus is back", "Opus can answer again."}}},
        {"still back", claude(0, 100, claudeReset + 7 * 86400), {}},
        // The family the words name is one pool, whatever the proxy's names.
        {"Opus 4 used up beside Opus 4.1 with room",
         claude(100, 20, claudeReset + 7 * 86400, "claude-opus-4"),
         {}},
        {"both used up, each with its own reset: back at the first",
         claude(100, 100, claudeReset + 7 * 86400, "claude-opus-4"),
         {{"Claude Code Opus is at its limit",
           pm("Back Wed, Dec 16 at 9:00 AM. Other models have room.")}}},
        {"an account without an Opus window serves it",
         claude(0, 100, claudeReset, std::nullopt),
         {{"Claude Code Opus is back", "Opus can answer again."}}},
    };
    // Every poll runs at now. Only the accounts' figures change from step to step.
    for (const ModelStep& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.restart)
            launch();
        EXPECT_EQ(step.posted, poll(step.accounts, now));
    }
    // The provider's own week never passed a threshold.
    for (const QString& key : settings->announcedUsage())
        EXPECT_TRUE(key.startsWith("claude|model|Opus|week|")) << key.toStdString();
}

// What a week alert says agrees with the figures beside it: the week as the account shows it,
// and no room on a day that weighs nothing (12 December 2026 is a Saturday).
TEST_F(UsageAlertsTest, the_texts_agree_with_the_figures) {
    struct Case {
        const char* what;
        double week;
        Schedule schedule;
        Posted posted;
    };
    // On this Saturday the work-days schedule weighs today as zero, so the body says "Day off
    // today" in place of a room figure.
    const Case cases[] = {
        {"past 80%",
         86,
         {},
         {"Codex week 86% used", pm("14% left until tomorrow 5:00 PM. Today's room: 5%.")}},
        {"a Saturday under Work Days",
         86,
         Schedule::workDays({1, 2, 3, 4, 5}),
         {"Codex week 86% used", pm("14% left until tomorrow 5:00 PM. Day off today.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what was announced, so each case crosses 80% afresh in the shared fixture.
        settings->setAnnouncedUsage({});
        EXPECT_EQ(std::vector<Posted>{c.posted},
                  poll({metered("a", "codex", c.week, codexReset)}, now, c.schedule));
    }
}

TEST_F(UsageAlertsTest, a_click_opens_the_bubble_and_there_is_no_button) {
    int opened = 0;
    notifier->onOpen = [&] { ++opened; };
    notifier->onSignIn = [&](const QString&, const QString&) { ADD_FAILURE() << "not a sign-in"; };
    notifier->start();
    const auto posted = poll({metered("a", "codex", 99, codexReset, hours(100, now + 600))}, now);
    // At 99% with the five-hour window used up, one poll posts two notices, the second being the
    // limit. The limit notice has only a default action, labelled Open Brindle, which calls
    // onOpen. "Back in 10m" is its reset 600 seconds after now.
    ASSERT_EQ(2u, posted.size());
    const auto& limit = server.calls[1];
    EXPECT_EQ("Codex is at its limit", limit.summary);
    EXPECT_EQ("Back in 10m.", limit.body);
    EXPECT_EQ((QStringList{"default", "Open Brindle"}), limit.actions);
    server.invoke(limit.id, "default");
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened > 0; }, test::patience));
    EXPECT_EQ(1, opened);
}

TEST_F(UsageAlertsTest, every_provider_counts_whatever_the_scope) {
    const std::vector<Account> accounts{metered("a", "codex", 50, codexReset),
                                        metered("b", "claude", 90, claudeReset)};
    // One entry per provider present, each week showing its single account's figure. Only Claude,
    // at 90, is past 80%.
    const auto providers = Notifier::usageByProvider(accounts, Ledger{}, now, utc);
    ASSERT_EQ(2u, providers.size());
    ASSERT_TRUE(providers.at("claude").week);
    EXPECT_DOUBLE_EQ(90, providers.at("claude").week->used());
    EXPECT_DOUBLE_EQ(50, providers.at("codex").week->used());
    EXPECT_EQ((std::vector<Posted>{{"Claude Code week 90% used",
                                    pm("10% left until Wed, Dec 16 at 9:00 AM.")}}),
              poll(accounts, now));
}

// ---- A session whose notification server the bus can start, but that never comes up ----

TEST(notification_center, a_server_that_fails_to_start_is_tried_once) {
    // A service file of the test's own, ahead of the system's: each start runs it, it leaves a
    // line and fails, as a server without a display does.
    const QString services = qEnvironmentVariable("XDG_DATA_HOME") + "/dbus-1/services";
    // The session bus searches this directory for service files ahead of the system's, so this
    // file decides what starting the name runs.
    ASSERT_TRUE(QDir().mkpath(services));
    const QString starts = services + "/starts";
    QFile service(services + "/org.freedesktop.Notifications.service");
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    // Each start appends one line to starts and exits 1, so the number of lines counts start
    // attempts.
    service.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/sh -c 'echo >> " +
                  starts.toUtf8() + "; exit 1'\n");
    service.close();
    // ReloadConfig makes the bus rescan its service files so the new one takes effect.
    const QDBusMessage reload = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig"));
    ASSERT_NE(QDBusMessage::ErrorMessage, reload.type()) << reload.errorMessage().toStdString();
    const auto startCount = [&] {
        QFile in(starts);
        return in.open(QIODevice::ReadOnly) ? in.readAll().count('\n') : 0;
    };

    DBusNotificationCenter center;
    const Notification notice{"a|expired", "Codex sign-in ran out", "…", "signin", "Sign In", {}};
    // Five posts at once. The first one makes the bus try a start, and the others wait behind it.
    for (int i = 0; i < 5; ++i)
        center.post(notice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return startCount() > 0; }, test::patience));
    QTest::qWait(500); // the bus reports the failure; posts waiting behind it are dropped

    // A second batch after the failure must not make the bus try again, so the count stays at one.
    for (int i = 0; i < 5; ++i)
        center.post(notice);
    QTest::qWait(500);
    EXPECT_EQ(1, startCount()) << "one attempt to start a server, not one per notice";
}

} // namespace
