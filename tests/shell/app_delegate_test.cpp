#include "bubble/bubble_controller.h"
#include "bubble/bubble_model.h"
#include "fake_proxy.h"
#include "indicator/indicator.h"
#include "platform/login_item.h"
#include "shell/app_delegate.h"
#include "strip/floating_panel.h"
#include "strip/strip_controller.h"
#include "strip/strip_ui.h"
#include "support/fake_notification_server.h"
#include "support/patience.h"
#include "support/qt_printers.h"
#include "support/reserved_port.h"
#include "support/test_watcher.h"
#include "support/wait_for.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>

// The application shell as the program runs it: the store, the proxy runner, the notifier, the
// strip and the menu wired together, against the stand-in proxy over loopback HTTP and a
// notification server on the private session bus.

namespace brindle {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

/// An OAuth sign-in that runs out `seconds` from now (the shell reads the system clock).
json signIn(const std::string& id, const std::string& provider, qint64 seconds,
            bool disabled = false) {
    const QString at = QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODate);
    return {{"id", id},
            {"provider", provider},
            {"kind", "oauth"},
            {"email", id + "@example.com"},
            {"expires_at", at.toStdString()},
            {"disabled", disabled}};
}

QAction* item(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->text() == title)
            return action;
    ADD_FAILURE() << "no menu item " << title.toStdString();
    return nullptr;
}

/// Whether the notification server answered a call of the test's own: sent after the
/// application's on the same connection, it is answered after them.
bool answersIn() {
    QDBusMessage sentinel = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(sentinel));
    bool answered = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
    return QTest::qWaitFor([&] { return answered; }, test::patience);
}

/// The shell over a stand-in proxy, with Brindle's own proxy left out unless a test asks.
struct Shell {
    explicit Shell(const json& accounts, int port = 0) : proxy(std::make_unique<FakeProxy>(port)) {
        proxy->setAccounts(accounts.dump());
        app = std::make_unique<AppDelegate>(std::nullopt, false, std::nullopt);
        app->settings().setBaseURL(QString::fromStdString(proxy->baseURL()));
        app->settings().setRunsProxy(false);
        app->settings().setAutoRenew(false);
    }
    ~Shell() {
        app->leave();
        app.reset();
    }

    void launch() {
        app->launched();
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->store().connection() == Connection::live; },
                                    test::patience))
            << "the first poll never came back";
    }
    /// Quits and starts again over the same proxy and settings.
    void restart() {
        app->leave();
        app.reset();
        app = std::make_unique<AppDelegate>(std::nullopt, false, std::nullopt);
        launch();
    }
    std::size_t renewals(const std::string& id) const {
        return proxy->requests("POST", "/api/accounts/" + id + "/refresh").size();
    }
    void trigger(const QString& title) {
        std::unique_ptr<QMenu> menu(app->menu());
        ASSERT_TRUE(menu);
        QAction* action = item(menu.get(), title);
        ASSERT_TRUE(action);
        action->trigger();
        QCoreApplication::processEvents(); // the item's work runs once the menu has closed
    }

    std::unique_ptr<FakeProxy> proxy;
    std::unique_ptr<AppDelegate> app;
};

// The id of the tray menu's item labelled `label`, depth first; -1 when there is none.
int trayItem(const DBusMenuLayout& layout, const QString& label) {
    for (const DBusMenuLayout& child : layout.children) {
        if (child.properties.value("label").toString() == label)
            return child.id;
        if (const int id = trayItem(child, label); id >= 0)
            return id;
    }
    return -1;
}

bool onBus(const QString& service) {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(service).value();
}

TEST(app_shell, where_a_tray_runs_and_nothing_stands_along_the_bottom_brindle_shows_in_the_tray) {
    auto watcher = std::make_unique<TestWatcher>();
    ASSERT_TRUE(watcher->registered()) << "needs a session bus";
    Shell shell(json::array({signIn("fine", "codex", 30 * 86400)}));
    shell.launch();
    Indicator& indicator = *shell.app->indicator();
    StripController& strip = *shell.app->strip();
    // The offscreen screen has no panel: Automatic puts Brindle in the tray, and the strip goes.
    ASSERT_TRUE(until([&] { return indicator.isShown() && !watcher->items().isEmpty(); }));
    const QString service = indicator.item().service();
    EXPECT_EQ(QStringList{service + "/StatusNotifierItem"}, watcher->items());
    EXPECT_FALSE(strip.panel().isVisible());

    // A click on the indicator opens the bubble hung below it; a second closes it.
    auto activate = [&](int x, int y) {
        auto message = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                      "org.kde.StatusNotifierItem", "Activate");
        message << x << y;
        QDBusConnection::sessionBus().call(message, QDBus::BlockWithGui);
    };
    activate(700, 6);
    ASSERT_TRUE(until([&] { return strip.isOpen(); }));
    QQuickWindow* bubble = strip.bubble().window();
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(until([&] { return bubble->isVisible(); }));
    const QRectF shelf = strip.bubble().model().shelf().translated(bubble->position());
    EXPECT_EQ(6 + 12 + 8, shelf.top()) << "8 below the band of a panel that reserves nothing";
    EXPECT_LE(shelf.right(), bubble->screen()->geometry().right() + 1 - 12);
    EXPECT_FALSE(strip.ui().open()) << "the strip, hidden, is not the one pressed";
    activate(700, 6);
    EXPECT_TRUE(until([&] { return !strip.isOpen(); }));

    // "Show In" → "Strip" from the tray's own menu: kept in settings.json, the strip back, the
    // indicator off the bus.
    ExportedMenu& menu = indicator.menu();
    menu.refresh();
    const int pick = trayItem(menu.layout(0, -1, {}), "Strip");
    ASSERT_GE(pick, 0);
    ASSERT_TRUE(menu.click(pick));
    ASSERT_TRUE(until([&] { return shell.app->settings().showIn() == "strip"; }));
    QFile file(shell.app->settings().file());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ("strip", QJsonDocument::fromJson(file.readAll()).object().value("showIn").toString());
    EXPECT_TRUE(until([&] { return strip.panel().isVisible() && !onBus(service); }));
    EXPECT_FALSE(indicator.isShown());

    // "Both", and the tray's watcher restarts: the item registers with the new one.
    const int both = trayItem(menu.layout(0, -1, {}), "Both");
    ASSERT_GE(both, 0);
    ASSERT_TRUE(menu.click(both));
    ASSERT_TRUE(until([&] { return indicator.isShown() && strip.panel().isVisible(); }));
    // The panel restarts: its watcher goes, and a new one takes the name.
    watcher.reset();
    ASSERT_TRUE(until([&] { return !indicator.hostAvailable(); }));
    EXPECT_TRUE(strip.panel().isVisible()) << "without a tray the strip stays";
    watcher = std::make_unique<TestWatcher>(QStringLiteral("second-watcher"));
    ASSERT_TRUE(watcher->registered());
    EXPECT_TRUE(until([&] {
        return watcher->items() == QStringList{indicator.item().service() + "/StatusNotifierItem"};
    }));
}

// Every item of the tray's menu by its label, depth first.
void labelled(const DBusMenuLayout& layout, std::map<QString, int>& out) {
    for (const DBusMenuLayout& child : layout.children) {
        if (const QString label = child.properties.value("label").toString(); !label.isEmpty())
            out[label] = child.id;
        labelled(child, out);
    }
}

// "Look for Saved Resets" shows only while the proxy answers. Numbered by position, its coming
// moved every item below it, and a panel's click meant for "Open at Login" reached another.
TEST(app_shell, the_tray_menus_items_keep_their_numbers_as_the_proxy_comes_and_goes) {
    const test::ReservedPort port;
    Shell shell(json::array({signIn("fine", "codex", 30 * 86400)}), port);
    shell.launch();
    ExportedMenu& menu = shell.app->indicator()->menu();
    const auto numbers = [&] {
        menu.refresh();
        std::map<QString, int> out;
        labelled(menu.layout(0, -1, {}), out);
        return out;
    };
    const std::map<QString, int> live = numbers();
    ASSERT_TRUE(live.contains("Look for Saved Resets"));
    const int resets = live.at("Look for Saved Resets");

    shell.proxy.reset();
    // One miss may be a hiccup; the second says the proxy is gone.
    test::waitFor(shell.app->store().poll());
    test::waitFor(shell.app->store().poll());
    ASSERT_NE(Connection::live, shell.app->store().connection());
    std::map<QString, int> offline = numbers();
    EXPECT_FALSE(offline.contains("Look for Saved Resets"));
    offline.insert({"Look for Saved Resets", resets});
    EXPECT_EQ(live, offline) << "every other item keeps its number";
    // A click on the number of the item that went is refused: nothing asks the proxy.
    EXPECT_FALSE(menu.click(resets));

    shell.proxy = std::make_unique<FakeProxy>(port);
    shell.proxy->setAccounts(json::array({signIn("fine", "codex", 30 * 86400)}).dump());
    test::waitFor(shell.app->store().poll());
    ASSERT_EQ(Connection::live, shell.app->store().connection());
    EXPECT_EQ(live, numbers()) << "the item comes back under its number";

    // The number "Open at Login" had while the proxy was away still reaches it, and asks the
    // proxy for nothing. Built in a folder others may write to (/tmp), the item is greyed and
    // takes no click: there its number alone was checked, above.
    if (LoginItem::exposedFolder(QCoreApplication::applicationFilePath()))
        GTEST_SKIP() << "Open at Login is not offered to a program in a shared folder";
    const bool wasOn = LoginItem::isEnabled();
    ASSERT_TRUE(menu.click(offline.at("Open at Login")));
    EXPECT_TRUE(until([&] { return LoginItem::isEnabled() != wasOn; }));
    EXPECT_TRUE(shell.proxy->requests("GET", "/api/config/settings").empty());
}

TEST(app_shell, a_poll_renews_only_the_sign_ins_running_out_and_only_when_asked) {
    Shell shell(
        json::array({signIn("soon", "codex", 5 * 3600), signIn("paused", "codex", 5 * 3600, true),
                     signIn("busy", "codex", 5 * 3600), signIn("fine", "codex", 30 * 86400),
                     signIn("claude", "claude", 5 * 3600)}));
    // A renewal already under way answers late: the poll must not start a second one.
    FakeProxy::Answer late;
    late.body = R"({"ok": true})";
    late.delay = 6s;
    shell.proxy->answer("POST", "/api/accounts/busy/refresh", late);
    shell.launch();

    // The setting is off: polls renew nothing.
    test::waitFor(shell.app->store().poll());
    for (const char* id : {"soon", "paused", "busy", "fine", "claude"})
        EXPECT_EQ(0u, shell.renewals(id)) << id;

    auto busy = shell.app->store().renew(QStringLiteral("busy"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.renewals("busy") == 1; }, test::patience));
    ASSERT_TRUE(shell.app->store().working().contains(QStringLiteral("busy")));

    // Turned on from the menu, it renews at once from the last poll.
    shell.trigger(QStringLiteral("Renew Sign-ins Automatically"));
    EXPECT_TRUE(shell.app->settings().autoRenew());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.renewals("soon") == 1; }, test::patience));
    EXPECT_EQ(0u, shell.renewals("paused")) << "a paused account is left alone";
    EXPECT_EQ(1u, shell.renewals("busy")) << "one renewal at a time";
    EXPECT_EQ(0u, shell.renewals("fine"));
    EXPECT_EQ(0u, shell.renewals("claude")) << "Claude sign-ins renew themselves";

    // And again on the next poll, once that renewal is over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !shell.app->store().working().contains(QStringLiteral("soon")); },
        test::patience));
    test::waitFor(shell.app->store().poll());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.renewals("soon") == 2; }, test::patience));
    // The late renewal ends before the test does (its outcome is the store's affair).
    test::waitFor(std::move(busy));
}

TEST(app_shell, a_notifications_buttons_renew_and_sign_in_and_open_the_bubble_after_a_restart) {
    FakeNotificationServer server;
    ASSERT_TRUE(server.registered()) << "needs a session bus";
    Shell shell(json::array({signIn("soon", "codex", 5 * 3600), signIn("gone", "codex", -86400)}));
    shell.launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() == 2; }, test::patience));

    // The notifier learns each notification's number from the server's answer.
    ASSERT_TRUE(answersIn());

    uint renew = 0;
    QString renewKey;
    uint signInAgain = 0;
    for (const auto& call : server.calls) {
        if (call.actions.value(0).startsWith("brindle.renew?")) {
            renew = call.id;
            renewKey = call.actions.value(0);
        }
        if (call.actions.value(0).startsWith("brindle.signin?"))
            signInAgain = call.id;
    }
    ASSERT_NE(0u, renew);
    ASSERT_NE(0u, signInAgain);

    // The button is pressed after Brindle was restarted: the new run never posted it. (Once the
    // bus answered a call of the test's own, it routes the server's signals to the new run.)
    shell.restart();
    ASSERT_TRUE(answersIn());
    server.invoke(renew, renewKey);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.renewals("soon") == 1; }, test::patience));
    EXPECT_FALSE(shell.app->strip()->ui().open());
    EXPECT_EQ(2, server.calls.size()) << "the restart told nothing again";

    // A click on the body of a notification of this run.
    server.calls.clear();
    shell.proxy->setAccounts(json::array({signIn("gone", "codex", -86400)}).dump());
    shell.app->settings().setAnnounced({});
    test::waitFor(shell.app->store().poll());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() == 1; }, test::patience));
    signInAgain = server.calls[0].id;
    ASSERT_TRUE(answersIn());
    server.invoke(signInAgain, QStringLiteral("default"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !shell.proxy->requests("POST", "/api/login/codex").empty(); },
                        test::patience));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.app->strip()->ui().open(); }, test::patience))
        << "the bubble opens on the sign-in";
    EXPECT_EQ(0u, shell.renewals("gone"));
}

// Any program of the session may call Brindle's object: Connect takes only a provider Brindle
// signs in to, and answers anything else with an error at once, before the proxy hears of it.
TEST(app_shell, connect_on_the_bus_takes_only_the_providers_brindle_signs_in_to) {
    Shell shell(json::array({signIn("soon", "codex", 5 * 3600)}));
    shell.launch();
    InstanceService service(instanceActions(shell.app));
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString path = QString::fromLatin1(SingleInstance::path);
    ASSERT_TRUE(bus.registerObject(path, &service, QDBusConnection::ExportAllSlots));
    const auto unregister = qScopeGuard([&] { bus.unregisterObject(path); });
    QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "caller");
    const auto connect = [&](const QString& provider) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            bus.baseService(), path, QString::fromLatin1(appId), QStringLiteral("Connect"));
        call << provider;
        return caller.call(call, QDBus::BlockWithGui, test::patience);
    };

    for (const char* provider : {"../x", "codex/../../accounts", "", "Claude", "gemini"}) {
        SCOPED_TRACE(provider);
        const QDBusMessage reply = connect(QString::fromLatin1(provider));
        EXPECT_EQ(QDBusMessage::ErrorMessage, reply.type());
        EXPECT_EQ("org.freedesktop.DBus.Error.InvalidArgs", reply.errorName().toStdString())
            << reply.errorMessage().toStdString();
    }
    // The one that counts comes last: once the proxy has it, any before it would have arrived.
    EXPECT_EQ(QDBusMessage::ReplyMessage, connect(QStringLiteral("claude")).type());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !shell.proxy->requests("POST", "/api/login/claude").empty(); },
        test::patience));
    std::vector<std::string> logins;
    for (const auto& request : shell.proxy->requests())
        if (request.target.starts_with("/api/login"))
            logins.push_back(request.method + " " + request.target);
    EXPECT_EQ(std::vector<std::string>{"POST /api/login/claude"}, logins);
}

TEST(app_shell, count_narrows_the_figures_not_the_sign_ins_told_about_or_renewed) {
    FakeNotificationServer server;
    ASSERT_TRUE(server.registered()) << "needs a session bus";
    for (const char* scope : {"codex", "claude"}) {
        SCOPED_TRACE(scope);
        server.calls.clear();
        Shell shell(
            json::array({signIn("soon", "codex", 5 * 3600), signIn("gone", "claude", -86400)}));
        shell.app->settings().setAnnounced({});
        shell.app->settings().setAutoRenew(true);
        shell.app->store().setScope(QString::fromLatin1(scope));
        shell.launch();

        // Whichever provider the strip counts, both sign-ins are told about…
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() == 2; }, test::patience));
        QStringList titles;
        for (const auto& call : server.calls)
            titles << call.summary;
        titles.sort();
        EXPECT_EQ("Claude Code sign-in ran out", titles.value(0));
        EXPECT_TRUE(titles.value(1).startsWith("Codex sign-in runs out in")) << titles.value(1);
        // …and the one running out is renewed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell.renewals("soon") >= 1; }, test::patience));
    }
}

TEST(app_shell, the_demo_posts_nothing_and_leaves_the_users_settings_alone) {
    FakeNotificationServer server;
    ASSERT_TRUE(server.registered()) << "needs a session bus";
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/Brindle/settings.json");
    Settings().setLook(QStringLiteral("dark")); // the user's own choice
    const auto bytes = [&] {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    ASSERT_FALSE(before.isEmpty());

    AppDelegate app(Demo::make("expired", systemNow(), currentCalendar()), false, std::nullopt);
    app.launched();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.store().connection() == Connection::live; },
                                test::patience));
    EXPECT_EQ("auto", app.settings().look()) << "the demo starts from the defaults";

    std::unique_ptr<QMenu> menu(app.menu());
    QAction* renew = item(menu.get(), QStringLiteral("Renew Sign-ins Automatically"));
    ASSERT_TRUE(renew);
    renew->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(app.settings().autoRenew());
    app.store().setScope(QStringLiteral("codex"));
    test::waitFor(app.store().poll());
    ASSERT_TRUE(answersIn()); // a notice posted meanwhile would have reached the server

    EXPECT_TRUE(server.calls.isEmpty()) << server.calls.value(0).summary.toStdString();
    EXPECT_EQ(before, bytes());
    app.leave();
}

// Answers the address dialog once it shows, or, when none has come up within the tests'
// patience, fails the test and dismisses every dialog.
void answerAddress(const QString& address, const QString& key,
                   QDeadlineTimer deadline = QDeadlineTimer(test::patience)) {
    QTimer::singleShot(10, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (!deadline.hasExpired())
                return answerAddress(address, key, deadline);
            ADD_FAILURE() << "no dialog came up";
            for (auto* widget : QApplication::topLevelWidgets())
                if (auto* other = qobject_cast<QDialog*>(widget))
                    other->reject();
            return;
        }
        auto* addressField = dialog->findChild<QLineEdit*>("address");
        auto* keyField = dialog->findChild<QLineEdit*>("key");
        if (!addressField || !keyField) {
            ADD_FAILURE() << "the dialog lacks its fields";
            dialog->reject();
            return;
        }
        addressField->setText(address);
        keyField->setText(key);
        for (auto* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "Save") {
                button->click();
                return;
            }
        ADD_FAILURE() << "the dialog has no Save button";
        dialog->reject();
    });
}

TEST(app_shell, a_saved_address_and_key_reconnect_to_the_new_proxy) {
    Shell shell(json::array({signIn("old", "codex", 30 * 86400)}));
    shell.launch();

    FakeProxy other;
    other.setKey("second key");
    other.setAccounts(json::array({signIn("new", "claude", 30 * 86400)}).dump());
    const QString address = QString::fromStdString(other.baseURL());
    answerAddress(address, QStringLiteral("second key"));
    shell.trigger(QStringLiteral("Proxy Address…"));

    // The new proxy is asked, with the new key, and its accounts are shown.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& summary = shell.app->store().summary();
            return summary && summary->accounts.size() == 1 &&
                   summary->accounts.front().id == "new";
        },
        test::patience));
    EXPECT_EQ(address, shell.app->settings().baseURL());
    EXPECT_EQ("second key", test::waitFor(shell.app->settings().managementKey()));
    const auto asked = other.requests("GET", "/api/accounts");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ("Bearer second key", asked.back().header("authorization").value_or(""));
    EXPECT_EQ(Connection::live, shell.app->store().connection());
}

TEST(app_shell, a_failed_poll_starts_the_proxy_that_brindle_runs) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const test::ReservedPort reserved;
    const int port = reserved.port();
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QString home = folder.filePath(QStringLiteral("home/.ferry-lane"));
    ASSERT_TRUE(QDir().mkpath(home));
    {
        QFile config(home + QStringLiteral("/config.yaml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("port: %1\n").arg(port).toUtf8());
    }
    ProxyRunnerSetup setup;
    setup.binary = [] { return ProxyRunner::executableAt(QStringLiteral(BRINDLE_PROXY_BINARY)); };
    setup.home = home;
    setup.logFolder = folder.filePath(QStringLiteral("state/Brindle"));
    setup.builtInAddress = address;
    setup.probeWait = 20ms;

    // Another proxy answers at the built-in address at first: there is nothing to start.
    Shell shell(json::array({signIn("a", "codex", 30 * 86400)}), port);
    shell.app->useProxySetup(setup);
    shell.app->settings().setBaseURL(address);
    shell.app->settings().setRunsProxy(true);
    shell.launch();
    EXPECT_EQ(nullptr, shell.app->proxy().process());

    // It goes away: the next poll fails, and the shell starts Brindle's own.
    shell.proxy.reset();
    test::waitFor(shell.app->store().poll());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QProcess* child = shell.app->proxy().process();
            return child && child->state() == QProcess::Running;
        },
        test::patience));
    EXPECT_EQ(QStringLiteral(BRINDLE_PROXY_BINARY), shell.app->proxy().process()->program());
}

} // namespace
} // namespace brindle
