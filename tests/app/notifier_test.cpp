#include "app/notifier.h"
#include "app/platform/notification_center.h"
#include "app/settings.h"
#include "core/ledger.h"
#include "core/wire.h"
#include "fake_notification_server.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace brindle;

namespace {

const Calendar utc("UTC", "en_US");
const Instant now = *Wire::date("2026-12-12T12:00:00Z");

// Tests vary only expiresAt and disabled to move an account between fine, soon to run out and
// already ran out; the email is derived from the id.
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

class NotifierTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Every call in these tests goes over the session bus, so the fake server must be
        // registered there first.
        ASSERT_TRUE(server.registered()) << "needs a session bus";
    }

    void check(const std::vector<Account>& accounts, Instant at = now) {
        // One call is one poll: a Summary with an empty Ledger, the optional argument left empty,
        // UTC and the en_US locale, all taken at the same instant `at`.
        notifier.check(Summary(accounts, Ledger{}, std::nullopt, at, utc), at, utc, "en_US");
    }

    // Posting is asynchronous. A call of the test's own, sent after the notifier's on the same
    // connection, reaches the server after them: once it is in, so is every call the notifier
    // made, one too many included. It is taken out again.
    void expectCalls(int count) {
        QDBusMessage sentinel = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        // Notify takes eight arguments: app name, replaced id, icon, summary, body, actions, hints
        // and timeout. The app name "sentinel" is what the wait below looks for.
        sentinel << QStringLiteral("sentinel") << uint(0) << QString() << QString() << QString()
                 << QStringList() << QVariantMap() << int(-1);
        QDBusConnection::sessionBus().asyncCall(sentinel);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !server.calls.isEmpty() && server.calls.back().appName == "sentinel"; },
            5000))
            << "the server never saw the test's own call";
        server.calls.removeLast();
        ASSERT_EQ(count, server.calls.size());
    }

    QTemporaryDir dir;
    Settings settings{dir.filePath("settings.json")};
    FakeNotificationServer server;
    DBusNotificationCenter center;
    Notifier notifier{settings, center};
};

} // namespace

TEST_F(NotifierTest, a_sign_in_running_out_is_announced_once) {
    // Three polls 30 s apart share the same expiry and so the same key; only the first one posts.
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
    EXPECT_EQ((QStringList{"renew", "Renew Now", "default", "Renew Now"}), call.actions);
    // The key joins the account id, the state and the expiry in whole hours (until / 3600), so a
    // renewal that moves the expiry into another hour gives a new key.
    const QString key = "a|soon|" + QString::number(static_cast<long long>(until / 3600));
    EXPECT_EQ(QStringList{key}, settings.announced());
}

TEST_F(NotifierTest, a_renewed_sign_in_that_runs_short_again_is_announced_again) {
    check({oauth("a", "codex", now + 5 * 3600)});
    // The same account with a different expiry hour gives a second key, so both polls post and
    // both keys are kept.
    check({oauth("a", "codex", now + 30 * 3600)});
    expectCalls(2);
    EXPECT_EQ(2, settings.announced().size());
}

TEST_F(NotifierTest, expired_then_fine_then_expired_is_announced_twice) {
    check({oauth("a", "claude", now - 600)});
    check({oauth("a", "claude", now - 600)});
    check({oauth("a", "claude", now + 30 * 86400)});
    // A poll in which the sign-in is fine removes its earlier key, which is why the later expiry
    // is posted again.
    EXPECT_TRUE(settings.announced().isEmpty());
    check({oauth("a", "claude", now - 600)});
    expectCalls(2);
    EXPECT_EQ("Claude Code sign-in ran out", server.calls[0].summary);
    EXPECT_EQ("a@example.com needs to sign in again before it can answer.",
              server.calls[0].body);
    EXPECT_EQ((QStringList{"signin", "Sign In", "default", "Sign In"}), server.calls[0].actions);
}

TEST_F(NotifierTest, disabled_accounts_are_left_alone) {
    // The stored key of a disabled account stays untouched, and neither disabled account posts,
    // even b, whose sign-in has run out.
    settings.setAnnounced({"a|expired"});
    check({oauth("a", "codex", now + 30 * 86400, true), oauth("b", "codex", now - 600, true)});
    expectCalls(0);
    EXPECT_EQ(QStringList{"a|expired"}, settings.announced());
}

TEST_F(NotifierTest, the_announced_list_keeps_the_newest_sixty) {
    QStringList old;
    for (int i = 0; i < 60; ++i)
        old << QString("old%1|expired").arg(i);
    settings.setAnnounced(old);
    // With 60 keys already stored, adding a new one drops the oldest, old0, so the list stays at
    // 60 with the newest last.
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
    notifier.start();
    // start() comes before any action is invoked. The two lambdas record which callback fires and
    // with which provider and account.
    check({oauth("soon", "codex", now + 3600), oauth("gone", "claude", now - 600)});
    expectCalls(2);

    // Rows come sorted by name: "gone" was posted first.
    ASSERT_TRUE(server.calls[0].summary.contains("ran out"));
    // calls[1] is "soon", the Codex account, so its "renew" action reaches onRenew with the
    // account id.
    server.invoke(server.calls[1].id, "renew");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !renewed.isEmpty(); }, 5000));
    EXPECT_EQ("soon", renewed);

    // A click on the notification's body acts like its button.
    server.invoke(server.calls[0].id, "default");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !signInAccount.isEmpty(); }, 5000));
    EXPECT_EQ("claude", signInProvider);
    EXPECT_EQ("gone", signInAccount);
}

TEST_F(NotifierTest, other_applications_actions_are_ignored) {
    int calls = 0;
    notifier.onRenew = [&](const QString&) { ++calls; };
    notifier.onSignIn = [&](const QString&, const QString&) { ++calls; };
    notifier.start();
    check({oauth("a", "codex", now + 3600)});
    expectCalls(1);
    // Signals reach the notifier in the order the server sends them: once the answer to its
    // own notification is in, the others have been seen, and ignored.
    server.invoke(4242, "default");
    // Invokes for id 4242, which the notifier never posted, must leave both callbacks alone; only
    // the third invoke counts, so calls ends at 1.
    server.invoke(4242, "renew");
    server.invoke(server.calls[0].id, "renew");
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
    EXPECT_EQ(1, calls);
}

TEST(notifier, provider_names) {
    const std::pair<const char*, const char*> cases[] = {
        {"codex", "Codex"}, {"claude", "Claude Code"}, {"gemini", "Gemini"},
        {"open router", "Open Router"}, {"", ""}, {"Codex", "Codex"}};
    // Known ids map to fixed names; other text gets the first letter of each word capitalised.
    // Empty text stays empty, and already capitalised text is unchanged.
    for (const auto& [provider, name] : cases)
        EXPECT_EQ(name, Notifier::providerName(provider)) << provider;
}
