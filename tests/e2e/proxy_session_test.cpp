#include "accessible_tree.h"
#include "desktop_session.h"
#include "support/reserved_port.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

// The real program against the stand-in proxy program, as a person runs it: the proxy going
// away and coming back, a restart that keeps what was learnt, and Quit from the menu.

namespace brindle::test {
namespace {

const QString kStale = QStringLiteral("The proxy is not answering; these are its last numbers.");

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class WithProxy : public DesktopSession {
protected:
    void SetUp() override {
        DesktopSession::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(tree.connected()) << "no accessibility bus";
        // One metered account whose use moves on, so that days and tokens are recorded.
        write(home.filePath(QStringLiteral("proxy/accounts.json")), R"([
  {"id": "acc-1", "provider": "codex", "kind": "oauth", "email": "one@example.com",
   "quota": {"windows": [{"name": "5h", "used": 20}, {"name": "week", "used": 40}]},
   "counters": {"input_tokens": 1000}}
])");
        write(home.filePath(QStringLiteral("proxy/config.yaml")),
              QStringLiteral("port: %1\naccounts: accounts.json\ndrift: 300\n").arg(port).toUtf8());
        write(home.filePath(QStringLiteral("config/Brindle/settings.json")),
              QStringLiteral(R"({"baseURL": "http://127.0.0.1:%1", "runsProxy": false})")
                  .arg(port)
                  .toUtf8());
        // Polls come every few hundred milliseconds instead of every half minute.
        environment.insert(QStringLiteral("BRINDLE_TICK_MS"), QStringLiteral("250"));
    }
    void TearDown() override {
        stopProxy();
        DesktopSession::TearDown();
    }

    void startProxy() {
        proxy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proxy.start(QStringLiteral(BRINDLE_PROXY),
                    {QStringLiteral("--config"), home.filePath(QStringLiteral("proxy/config.yaml")),
                     QStringLiteral("serve")});
        ASSERT_TRUE(proxy.waitForReadyRead(patience)) << "the proxy did not start";
    }
    void stopProxy() {
        if (proxy.state() == QProcess::NotRunning)
            return;
        proxy.terminate();
        if (!proxy.waitForFinished(5000))
            proxy.kill();
        proxy.waitForFinished(5000);
    }

    /// Opens the bubble with a click on the strip (whatever it says, its first button);
    /// false when it does not come.
    bool openBubble() {
        std::optional<Accessible> strip;
        if (!waitUntil([&] {
                strip = tree.find(kApp, QStringLiteral("push button"), QString(), true);
                return strip.has_value();
            }))
            return false;
        click(strip->frame.center());
        return waitUntil([&] { return shown(QStringLiteral("Add an account")); });
    }
    /// The strip's own element: the button that speaks the day's pace.
    std::optional<Accessible> stripButton() const {
        return tree.find(kApp, QStringLiteral("push button"), QStringLiteral("Daily pace"), true);
    }
    bool shown(const QString& name, const QString& role = QStringLiteral("push button")) const {
        return tree.find(kApp, role, name).has_value();
    }
    /// The label that starts with `start`, when one shows.
    std::optional<QString> label(const QString& start) const {
        const auto found = tree.find(kApp, QStringLiteral("label"), start, true);
        return found ? std::optional(found->name) : std::nullopt;
    }
    /// The month's caption in the bubble: its tokens, spend and days.
    std::optional<QString> monthCaption() const {
        for (const Accessible& element : tree.elements(kApp))
            if (element.role == QLatin1String("label") && element.name.contains(" tokens · "))
                return element.name;
        return std::nullopt;
    }

    ReservedPort reserved;
    int port = reserved.port();
    QProcess proxy;
    AccessibleTree tree;
};

TEST_F(WithProxy, the_proxy_going_away_turns_the_numbers_stale_and_its_return_makes_them_live) {
    startProxy();
    start({});
    ASSERT_TRUE(openBubble());
    // Live: the week's figure and no word of a missing proxy.
    ASSERT_TRUE(waitUntil([&] { return monthCaption().has_value(); }));
    EXPECT_FALSE(label(kStale));

    stopProxy();
    EXPECT_TRUE(waitUntil([&] { return label(kStale).has_value(); }))
        << "the bubble never said the numbers were old";
    // The last numbers stay on the strip meanwhile.
    EXPECT_TRUE(waitUntil([&] { return stripButton().has_value(); }));

    startProxy();
    EXPECT_TRUE(waitUntil([&] { return !label(kStale); })) << "the numbers stayed stale";
    EXPECT_TRUE(waitUntil([&] { return stripButton().has_value(); }));
    EXPECT_EQ(0, terminate());
}

TEST_F(WithProxy, a_refused_key_is_named_as_such_not_as_a_missing_proxy) {
    write(home.filePath(QStringLiteral("proxy/config.yaml")),
          QStringLiteral("port: %1\naccounts: accounts.json\nkey: secret\n").arg(port).toUtf8());
    startProxy();
    start({});
    ASSERT_TRUE(openBubble());
    EXPECT_TRUE(waitUntil([&] {
        return label(QStringLiteral("The proxy wants its management key.")).has_value();
    })) << "the bubble did not say what the proxy wants";
    EXPECT_FALSE(label(QStringLiteral("The proxy is not answering")));
    EXPECT_EQ(0, terminate());
}

TEST_F(WithProxy, the_ledger_and_history_survive_a_restart) {
    startProxy();
    start({});
    const QString ledger = home.filePath(QStringLiteral("data/Brindle/ledger.json"));
    const QString history = home.filePath(QStringLiteral("data/Brindle/history.json"));
    // Until a day with tokens is saved.
    ASSERT_TRUE(waitUntil([&] {
        const QJsonObject days =
            QJsonDocument::fromJson(contents(history)).object().value("days").toObject();
        for (const QJsonValue day : days)
            if (day.toObject().value("tokens").toDouble() > 0)
                return true;
        return false;
    })) << contents(history).toStdString();
    EXPECT_EQ(0, terminate());
    stopProxy();
    const QByteArray ledgerBefore = contents(ledger);
    const QByteArray historyBefore = contents(history);
    ASSERT_FALSE(ledgerBefore.isEmpty());

    // Back without its proxy: the month it shows comes from the saved history alone, and
    // nothing it saved is written over.
    start({});
    ASSERT_TRUE(openBubble());
    EXPECT_TRUE(
        waitUntil([&] { return label(QStringLiteral("The proxy is not answering")).has_value(); }));
    const auto caption = monthCaption();
    ASSERT_TRUE(caption) << "the month shows nothing: the history was not read";
    EXPECT_EQ(0, terminate());
    EXPECT_EQ(ledgerBefore, contents(ledger));
    EXPECT_EQ(historyBefore, contents(history));
}

TEST_F(WithProxy, quit_from_the_menu_ends_the_program) {
    startProxy();
    start({});
    const auto strip = stripWindow();
    ASSERT_TRUE(strip);
    std::optional<Accessible> button;
    ASSERT_TRUE(waitUntil([&] {
        button = stripButton();
        return button.has_value();
    }));
    ASSERT_TRUE(waitForStripAt(button->frame.center()));
    click(button->frame.center(), 3);
    ASSERT_TRUE(waitUntil([&] { return windows().size() == 2; })) << "no menu";
    // The last item of the menu, chosen with the keyboard as a person may.
    xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(brindle->waitForFinished(patience)) << "it did not quit";
    EXPECT_EQ(QProcess::NormalExit, brindle->exitStatus());
    EXPECT_EQ(0, brindle->exitCode());
}

} // namespace
} // namespace brindle::test
