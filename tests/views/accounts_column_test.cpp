/*
 * Tests the accounts column QML view over AccountsModel and LoginModel, driven by a demo store or
 * by a store on a backend that a test supplies. AccountsScene publishes both models in the QML
 * context and builds the column at its own size. Tests find rows by account id and find their
 * parts by object name, then click, hover or press keys and read texts, colours, visibility and
 * the store's state. Actions run asynchronously, so checks of their outcome wait with qWaitFor or
 * settled(). ProxyStore starts and polls a Store on a custom backend, for cases the demo scenarios
 * don't cover.
 */
#include "core/format.h"
#include "proxy/demo_backend.h"
#include "proxy/failure.h"
#include "support/demo_store.h"
#include "support/patience.h"
#include "support/qt_printers.h"
#include "support/quick_scene.h"
#include "support/wait_for.h"
#include "views/accounts_model.h"
#include "views/login_model.h"

#include <QQmlContext>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace brindle {
namespace {

using test::DemoStore;

/// The accounts column over a store, in a window of its size.
class AccountsScene {
public:
    // The dashboard action only counts its calls in `dashboards`, so a test can see that a button
    // led there. The calendar and locale are read from the demo on each call.
    explicit AccountsScene(DemoStore& demo, bool dark = false)
        : accounts(
              demo.store(), BubbleActions{{}, [this] { ++dashboards; }, {}},
              [&demo] { return demo.calendar(); }, [&demo] { return demo.locale(); }),
          login(demo.store()), scene(QSize(268, 420), dark) {
        // Both models go into the root context under the names that the QML snippet below binds
        // to.
        scene.engine().rootContext()->setContextProperty(QStringLiteral("accountsModel"),
                                                         &accounts);
        scene.engine().rootContext()->setContextProperty(QStringLiteral("loginModel"), &login);
        column = scene.make(QStringLiteral("AccountsColumn { width: 268; height: 420; accounts: "
                                           "accountsModel; login: loginModel }"));
    }

    // Rows are found by their accountId property rather than by position, so the lookup follows a
    // row wherever the model sorts it.
    QQuickItem* row(const char* id) {
        return test::itemWith(column, "accountId", QString::fromLatin1(id));
    }
    QString line(const char* id) { return test::textOf(test::named(row(id), "line")); }
    QColor lineColour(const char* id) {
        return test::named(row(id), "line")->property("color").value<QColor>();
    }
    /// The title of the row's action button, or empty when it shows none.
    QString action(const char* id) {
        QQuickItem* button = test::named(row(id), "action");
        // A hidden button yields an empty string, so "no action" and "an action with no title"
        // both read as empty.
        return test::shown(button) ? test::textOf(button) : QString();
    }
    QString tally() { return test::textOf(test::named(column, "tally")); }

    /// Opens the row's "more" menu and returns its item of that name.
    QQuickItem* menuItem(const char* id, const char* name) {
        // Clicks the row's "more" button, which opens the menu, then looks up the entry by
        // objectName; null when there is no menu or no entry of that name.
        QQuickItem* r = row(id);
        test::click(scene.window(), test::named(r, "more"));
        auto* menu = r ? r->findChild<QObject*>(QStringLiteral("moreMenu")) : nullptr;
        return item(menu, name);
    }
    static QQuickItem* item(QObject* menu, const char* name) {
        if (!menu)
            return nullptr;
        const int count = menu->property("count").toInt();
        // Walks the menu's entries by index through its count property and its invokable itemAt();
        // an index for which itemAt() yields null is skipped.
        for (int i = 0; i < count; ++i) {
            QQuickItem* entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry),
                                      Q_ARG(int, i));
            if (entry && entry->objectName() == QLatin1String(name))
                return entry;
        }
        return nullptr;
    }
    void choose(const char* id, const char* name) {
        QQuickItem* entry = menuItem(id, name);
        // An ASSERT inside this helper returns only from the helper, so a missing or disabled
        // entry is reported by name, and the calling test goes on past it.
        ASSERT_TRUE(entry) << name;
        ASSERT_TRUE(entry->isEnabled()) << name;
        test::click(scene.window(), entry);
    }
    /// Waits until the row's confirmation has unfolded (or folded away) completely.
    bool unfolded(const char* id, bool open = true) {
        QQuickItem* strip = test::named(row(id), "confirmation");
        // The confirmation strip animates its height. Waiting to open means reaching its
        // fullHeight, and waiting to close means reaching zero, each within 0.01. The target is
        // read again at each poll.
        return strip && QTest::qWaitFor(
                            [&] {
                                const double target =
                                    open ? strip->property("fullHeight").toDouble() : 0;
                                return std::abs(strip->height() - target) < 0.01;
                            },
                            test::patience);
    }
    /// Waits until no action on any account runs.
    static bool settled(DemoStore& demo) {
        // The store's working set is empty only once no action on any account is still running.
        return QTest::qWaitFor([&] { return demo.store().working().empty(); }, test::patience);
    }

    // Counts the calls of the dashboard action that the constructor passes to the accounts model.
    int dashboards = 0;
    // The views go before the models they show.
    AccountsModel accounts;
    LoginModel login;
    test::QuickScene scene;
    QQuickItem* column = nullptr;
};

// One expected row. hue names one of the scene's inks; an empty action means no action button
// shows; an empty resetTime means the reset block is hidden and resetNote goes unchecked.
struct RowCase {
    const char* id;
    const char* name;
    const char* line;
    const char* hue;
    const char* action;
    const char* resetTime;
    const char* resetNote;
};

// One demo scenario: the tally text, the expected rows in model order, and whether the empty-state
// view shows.
struct ScenarioCase {
    const char* scenario;
    const char* tally;
    std::vector<RowCase> rows;
    bool empty;
};

class accounts_column_scenario : public testing::TestWithParam<ScenarioCase> {};

TEST_P(accounts_column_scenario, shows_each_account_with_its_line_and_one_action) {
    const auto& c = GetParam();
    DemoStore demo(c.scenario);
    AccountsScene view(demo);
    ASSERT_TRUE(view.column);
    EXPECT_EQ(QString::fromUtf8(c.tally), view.tally());
    // The counts must match before the loop indexes rows() by the case's position.
    ASSERT_EQ(static_cast<int>(c.rows.size()), view.accounts.rowCount());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        const RowCase& r = c.rows[i];
        SCOPED_TRACE(r.id);
        // In the summary's order.
        EXPECT_EQ(QString::fromLatin1(r.id), view.accounts.rows()[i].id);
        QQuickItem* row = view.row(r.id);
        ASSERT_TRUE(row);
        EXPECT_EQ(QString::fromUtf8(r.name), test::textOf(test::named(row, "name")));
        EXPECT_EQ(QString::fromUtf8(r.line), view.line(r.id));
        // The line's colour must match the named ink of the current theme within test::near's
        // tolerance of 1.
        EXPECT_TRUE(test::near(view.scene.ink(r.hue), view.lineColour(r.id), 1));
        EXPECT_EQ(QString::fromUtf8(r.action), view.action(r.id));
        QQuickItem* reset = test::named(row, "reset");
        // The reset block shows exactly when the case gives a reset time.
        EXPECT_EQ(*r.resetTime != '\0', test::shown(reset));
        if (*r.resetTime) {
            EXPECT_EQ(QString::fromUtf8(r.resetTime), test::textOf(test::named(row, "resetTime")));
            EXPECT_EQ(QString::fromUtf8(r.resetNote), test::textOf(test::named(row, "resetNote")));
        }
        // The more button's spoken name carries the account's name, so a screen reader can tell
        // the rows' buttons apart.
        EXPECT_EQ(QStringLiteral("More for ") + QString::fromUtf8(r.name),
                  test::spokenName(test::named(row, "more")));
    }
    // Every row whose weekly window has a reset instant must carry help text built from "Its week
    // renews " and Fmt::when, relative to the demo's start instant, in the demo's calendar and
    // en_US.
    for (const AccountsModel::Row& r : view.accounts.rows()) {
        const AccountSummary* a = nullptr;
        // A linear search by id. No match leaves a null pointer, which fails the assertion below.
        for (const AccountSummary& s : demo.store().summary()->accounts)
            a = s.id == r.id.toStdString() ? &s : a;
        ASSERT_TRUE(a);
        if (a->longWindow && a->longWindow->resetsAt) {
            EXPECT_EQ("Its week renews " + Fmt::when(*a->longWindow->resetsAt, DemoStore::start,
                                                     demo.calendar(), "en_US"),
                      r.resetHelp.toStdString());
        }
    }
    // Only the empty scenario shows the empty-state view; offline also has no rows but doesn't
    // show it. No scenario has a sign-in running, so the new-login row stays hidden.
    EXPECT_EQ(c.empty, test::shown(test::named(view.column, "empty")));
    EXPECT_FALSE(test::shown(test::named(view.column, "newLogin")));
}

INSTANTIATE_TEST_SUITE_P(
    demo, accounts_column_scenario,
    testing::Values(
        ScenarioCase{
            "ok",
            "2 Codex · 1 Claude Code · 3 resets saved",
            {{"a", "avery@example.com", "31% of the week", "secondary", "", "Sat 2:00\u202fPM", "in 3d 4h"},
             {"b", "blake@example.com", "44% of the week", "secondary", "", "Sun 3:00\u202fPM", "in 4d 5h"},
             {"c", "casey@example.com", "38% of the week", "secondary", "", "Fri 2:00\u202fPM", "in 2d 4h"}},
            false},
        ScenarioCase{
            "over",
            "2 Codex · 1 Claude Code · 3 resets saved",
            {{"a", "avery@example.com", "58% of the week", "secondary", "", "Sat 2:00\u202fPM", "in 3d 4h"},
             {"b", "blake@example.com", "66% of the week", "secondary", "", "Sun 3:00\u202fPM", "in 4d 5h"},
             // Claude's sign-ins renew themselves.
             {"c", "casey@example.com", "49% of the week", "secondary", "", "Fri 2:00\u202fPM", "in 2d 4h"}},
            false},
        ScenarioCase{
            "low",
            "2 Codex · 3 resets saved",
            {{"a", "avery@example.com", "88% of the week", "secondary", "", "21h 00m", "renews"},
             {"b", "blake@example.com", "79% of the week", "secondary", "", "Fri 8:00\u202fAM",
              "in 1d 22h"}},
            false},
        ScenarioCase{"blocked",
                     "2 Codex · 3 resets saved",
                     {{"a", "avery@example.com", "Back in 42m", "orange", "Use Reset", "", ""},
                      {"b", "blake@example.com", "Back in 1h 54m", "orange", "Use Reset", "", ""}},
                     false},
        ScenarioCase{
            "expiring",
            "2 Codex · 3 resets saved",
            {{"a", "avery@example.com", "Sign-in ends in 1d 19h", "orange", "Renew", "", ""},
             {"b", "blake@example.com", "44% of the week", "secondary", "", "Sun 3:00\u202fPM", "in 4d 5h"}},
            false},
        ScenarioCase{"expired",
                     "2 Codex",
                     {{"a", "avery@example.com", "Signed out", "secondary", "Sign In", "", ""},
                      {"b", "blake@example.com", "Signed out", "secondary", "Sign In", "", ""}},
                     false},
        ScenarioCase{"offline", "None yet", {}, false},
        ScenarioCase{"empty", "None yet", {}, true}));

TEST(accounts_column, per_model_limits_and_old_figures_show_under_their_account) {
    const QString narrow = QString::fromUtf8("\u202f"); // between the time and AM or PM
    // models and hues pair up by index. An empty asOf means the row shows no note about old
    // figures.
    struct Case {
        const char* scenario;
        const char* id;
        QStringList models;
        QStringList hues;
        QString asOf;
    };
    const Case cases[] = {
        {"ok", "a", {}, {}, {}},
        {"ok", "c", {"Opus: 62% of the week, resets Fri 2:00" + narrow + "PM"}, {"secondary"}, {}},
        {"over", "c", {"Opus: at its limit until tomorrow 4:00" + narrow + "PM"}, {"red"}, {}},
        {"over", "b", {}, {}, "as of 7:30" + narrow + "AM"},
    };
    // Each case runs in both themes, so the hue checks compare against each theme's own inks.
    for (const bool dark : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.scenario) + " " + c.id + (dark ? " dark" : " light"));
            DemoStore demo(c.scenario);
            AccountsScene view(demo, dark);
            ASSERT_TRUE(view.column);
            // The model's fields are checked first, then the QML that shows them.
            const AccountsModel::Row* model = view.accounts.row(QString::fromLatin1(c.id));
            ASSERT_TRUE(model);
            EXPECT_EQ(c.models, model->models);
            EXPECT_EQ(c.hues, model->modelHues);
            EXPECT_EQ(c.asOf, model->asOf);

            QQuickItem* row = view.row(c.id);
            ASSERT_TRUE(row);
            QQuickItem* asOf = test::named(row, "asOf");
            EXPECT_EQ(!c.asOf.isEmpty(), test::shown(asOf));
            if (!c.asOf.isEmpty()) {
                EXPECT_EQ(c.asOf, test::textOf(asOf));
                // In the secondary colour of the account's own line.
                EXPECT_EQ(view.lineColour(c.id), asOf->property("color").value<QColor>());
            }
            // The per-model block shows only when the account has per-model lines.
            QQuickItem* limits = test::named(row, "models");
            EXPECT_EQ(!c.models.isEmpty(), test::shown(limits));
            for (int i = 0; i < c.models.size(); ++i) {
                QQuickItem* line = test::itemWith(limits, "text", c.models[i]);
                ASSERT_TRUE(line) << c.models[i].toStdString();
                EXPECT_TRUE(test::shown(line));
                EXPECT_TRUE(test::near(view.scene.ink(c.hues[i].toStdString()),
                                       line->property("color").value<QColor>(), 1));
                // Below the account's own line, inside the row.
                const QPointF at = line->mapToItem(row, QPointF(0, 0));
                // Each model line must start at or below the bottom of the account's own line and
                // end within the row's height.
                EXPECT_GE(at.y(), test::named(row, "line")->mapToItem(row, QPointF(0, 0)).y() +
                                      test::named(row, "line")->height());
                EXPECT_LE(at.y() + line->height(), row->height());
            }
        }
    }
}

TEST(accounts_column, logo_is_faint_when_signed_out_or_paused_but_not_when_blocked) {
    // Account b is paused, and account a gets a cooldown entry that ends 600 s after the demo's
    // start.
    DemoStore demo("expired", [](Demo& d) {
        d.accounts[1].disabled = true;
        d.accounts[0].cooldowns["*"] = DemoStore::start + 600;
    });
    AccountsScene view(demo);
    // a: signed out but held back by the proxy; b: paused and signed out.
    QQuickItem* blocked = test::named(view.row("a"), "logo");
    QQuickItem* paused = test::named(view.row("b"), "logo");
    // The blocked row keeps full saturation and opacity; the paused row drops to 0.2 saturation
    // and half opacity.
    EXPECT_DOUBLE_EQ(1.0, blocked->property("saturation").toDouble());
    EXPECT_DOUBLE_EQ(1.0, blocked->opacity());
    EXPECT_DOUBLE_EQ(0.2, paused->property("saturation").toDouble());
    EXPECT_DOUBLE_EQ(0.5, paused->opacity());
    // Paused outranks signed out: Resume, not Sign In.
    EXPECT_EQ(QStringLiteral("Paused"), view.line("b"));
    EXPECT_EQ(QStringLiteral("Resume"), view.action("b"));
}

TEST(accounts_column, a_row_in_use_carries_the_green_dot) {
    // lastUsed 30 s before the demo's start marks row a as in use. Row b keeps its demo value and
    // shows no dot.
    DemoStore demo("ok", [](Demo& d) { d.accounts[0].lastUsed = DemoStore::start - 30; });
    AccountsScene view(demo);
    QQuickItem* dot = test::named(view.row("a"), "inUse");
    EXPECT_TRUE(test::shown(dot));
    EXPECT_TRUE(test::itemWith(dot, "text", QStringLiteral("In use now")));
    EXPECT_FALSE(test::shown(test::named(view.row("b"), "inUse")));
}

TEST(accounts_column, using_a_saved_reset_asks_first_then_spends_one) {
    DemoStore demo("ok");
    AccountsScene view(demo);
    QQuickItem* entry = view.menuItem("a", "useReset");
    ASSERT_TRUE(entry);
    EXPECT_EQ(QStringLiteral("Use a Saved Reset…"), test::textOf(entry));
    test::click(view.scene.window(), entry);

    // The first click only asks.
    ASSERT_TRUE(view.unfolded("a"));
    QQuickItem* question = test::named(view.row("a"), "question");
    EXPECT_TRUE(test::shown(question));
    // The 2 is account a's own saved resets in this scenario, not the tally's total of 3.
    EXPECT_EQ(QStringLiteral("Use 1 of 2 saved resets? It clears this account's limits now."),
              test::textOf(question));
    // Asking starts nothing: the store runs no action and the tally still counts 3.
    EXPECT_TRUE(demo.store().working().empty());
    EXPECT_EQ(QStringLiteral("2 Codex · 1 Claude Code · 3 resets saved"), view.tally());

    QQuickItem* confirm = test::named(view.row("a"), "confirm");
    EXPECT_EQ(QStringLiteral("Use Reset"), test::textOf(confirm));
    // kind 1 is the prominent button style; the Remove test below expects 2 for the destructive
    // one.
    EXPECT_EQ(static_cast<int>(1), confirm->property("kind").toInt()); // prominent
    test::click(view.scene.window(), confirm);
    // The click marks the row Working at once, with a progress indicator and no action button,
    // before the store's action finishes.
    EXPECT_EQ(QStringLiteral("Working"), view.line("a"));
    EXPECT_TRUE(test::shown(test::named(view.row("a"), "progress")));
    EXPECT_EQ(QString(), view.action("a"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.line("a") == QStringLiteral("Reset used"); },
                                test::patience));
    // The row stays green with "Reset used", the tally drops from 3 to 2 saved resets, and the
    // model clears its question.
    EXPECT_TRUE(test::near(view.scene.color("greenText"), view.lineColour("a"), 1));
    EXPECT_EQ(QStringLiteral("2 Codex · 1 Claude Code · 2 resets saved"), view.tally());
    EXPECT_TRUE(view.accounts.row(QStringLiteral("a"))->question.isEmpty());
}

TEST(accounts_column, a_blocked_account_offers_its_saved_reset_behind_a_confirmation) {
    DemoStore demo("blocked");
    AccountsScene view(demo);
    // On a blocked row the action button only opens the question.
    test::click(view.scene.window(), test::named(view.row("b"), "action"));
    ASSERT_TRUE(view.unfolded("b"));
    EXPECT_EQ(QStringLiteral("Use 1 of 1 saved resets? It clears this account's limits now."),
              test::textOf(test::named(view.row("b"), "question")));
    // While the question is open, the row's line keeps its blocked text.
    EXPECT_EQ(QStringLiteral("Back in 1h 54m"), view.line("b"));

    // Cancel clears the question and spends nothing.
    test::click(view.scene.window(), test::named(view.row("b"), "dismiss"));
    // Dismissing clears the model's question at once, while the strip folds away over its
    // animation.
    EXPECT_EQ(QString(), view.accounts.row(QStringLiteral("b"))->question);
    EXPECT_TRUE(view.unfolded("b", false));
    EXPECT_FALSE(test::shown(test::named(view.row("b"), "question")));
    EXPECT_TRUE(demo.store().working().empty());

    test::click(view.scene.window(), test::named(view.row("b"), "action"));
    ASSERT_TRUE(view.unfolded("b"));
    test::click(view.scene.window(), test::named(view.row("b"), "confirm"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.line("b") == QStringLiteral("Reset used"); },
                                test::patience));
    // Row b spends its one saved reset: the tally drops from 3 to 2 and row b reads "Reset used".
    EXPECT_EQ(QStringLiteral("2 Codex · 2 resets saved"), view.tally());
}

TEST(accounts_column, a_blocked_account_whose_resets_are_not_eligible_offers_none) {
    // With account a's saved resets marked not eligible, the row offers no action. The menu entry
    // stays, with another title, but is disabled.
    DemoStore demo("blocked", [](Demo& d) { d.accounts[0].resets->eligible = false; });
    AccountsScene view(demo);
    EXPECT_EQ(QString(), view.action("a"));
    QQuickItem* entry = view.menuItem("a", "useReset");
    ASSERT_TRUE(entry);
    EXPECT_EQ(QStringLiteral("No Saved Reset to Use"), test::textOf(entry));
    EXPECT_FALSE(entry->isEnabled());
}

TEST(accounts_column, renewing_an_expiring_sign_in_says_until_when) {
    DemoStore demo("expiring");
    AccountsScene view(demo);
    test::click(view.scene.window(), test::named(view.row("a"), "action"));
    EXPECT_EQ(QStringLiteral("Working"), view.line("a"));
    // The expected day comes from Fmt::day for 10 days past the demo's start, and it is pinned to
    // a literal as well, so a change in Fmt::day's output fails here instead of passing on both
    // sides.
    const QString renewed =
        QStringLiteral("Renewed until ") +
        QString::fromStdString(Fmt::day(DemoStore::start + 10 * 86400, demo.calendar(), "en_US"));
    EXPECT_EQ(QStringLiteral("Renewed until Sat, Mar 23"), renewed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.line("a") == renewed; }, test::patience));
    EXPECT_TRUE(test::near(view.scene.color("greenText"), view.lineColour("a"), 1));
    EXPECT_EQ(QString(), view.action("a"));
    // The notice reads whole, on a second line where the row is too narrow for it.
    QQuickItem* line = test::named(view.row("a"), "line");
    // Not truncated, and its bottom within the row: the notice wraps to a second line instead of
    // eliding.
    EXPECT_FALSE(line->property("truncated").toBool());
    EXPECT_LE(line->mapRectToItem(view.row("a"), line->boundingRect()).bottom(),
              view.row("a")->height());
}

// A name cut short shows whole in a help text while the pointer rests on it; a name that fits
// has none.
TEST(accounts_column, a_cut_name_shows_whole_on_hover) {
    DemoStore demo("blocked");
    AccountsScene view(demo);
    int cut = 0;
    // The loop walks the model, not the view, and finds each row through the value of its
    // accountId role.
    for (int i = 0; i < view.accounts.rowCount(); ++i) {
        const QString id =
            view.accounts.data(view.accounts.index(i), AccountsModel::accountIdRole).toString();
        QQuickItem* row = test::itemWith(view.column, "accountId", id);
        ASSERT_TRUE(row);
        QQuickItem* name = test::named(row, "name");
        auto* tip = row->findChild<QObject*>(QStringLiteral("nameTip"));
        ASSERT_TRUE(name && tip);
        const QString whole = row->property("name").toString();
        SCOPED_TRACE(whole.toStdString());
        // A name that fits must have an empty tip. A cut one must carry the whole name, open on
        // hover and hide once the pointer moves to (1, 1).
        if (!name->property("truncated").toBool()) {
            EXPECT_EQ(QString(), tip->property("text").toString());
            continue;
        }
        ++cut;
        EXPECT_EQ(whole, tip->property("text").toString());
        test::hover(view.scene.window(), name, QPointF(name->width() / 2, name->height() / 2));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return tip->property("opened").toBool(); }, test::patience));
        QTest::mouseMove(&view.scene.window(), QPoint(1, 1));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !tip->property("visible").toBool(); }, test::patience));
    }
    // The loop can't pass without checking a cut name: at least one name in the blocked demo must
    // be truncated.
    EXPECT_GE(cut, 1) << "the blocked demo has a name too long for its row";
}

TEST(accounts_column, removing_asks_first_and_the_row_goes) {
    DemoStore demo("ok");
    AccountsScene view(demo);
    view.choose("a", "remove");
    ASSERT_TRUE(view.unfolded("a"));
    QQuickItem* question = test::named(view.row("a"), "question");
    // The question names the account by its address, and the confirm button uses the destructive
    // kind.
    EXPECT_EQ(QStringLiteral("Remove avery@example.com from this computer?"),
              test::textOf(question));
    QQuickItem* confirm = test::named(view.row("a"), "confirm");
    EXPECT_EQ(QStringLiteral("Remove"), test::textOf(confirm));
    EXPECT_EQ(2, confirm->property("kind").toInt()); // destructive
    // Three rows before the confirm; removal is asynchronous, so the count of 2 is waited for.
    EXPECT_EQ(3, view.accounts.rowCount());
    test::click(view.scene.window(), confirm);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.accounts.rowCount() == 2; }, test::patience));
    EXPECT_FALSE(view.row("a"));
    // The row can be gone before the store's action has ended, so the test waits for the store to
    // settle too.
    EXPECT_TRUE(AccountsScene::settled(demo));
    // One saved reset is left, in the singular.
    EXPECT_EQ(QStringLiteral("1 Codex · 1 Claude Code · 1 reset saved"), view.tally());
}

TEST(accounts_column, pausing_and_resuming_from_the_menu_and_the_button) {
    DemoStore demo("ok");
    AccountsScene view(demo);
    QQuickItem* pause = view.menuItem("a", "pause");
    EXPECT_EQ(QStringLiteral("Pause"), test::textOf(pause));
    test::click(view.scene.window(), pause);
    // Right after the click, row a shows Working until the store has paused it.
    EXPECT_EQ(QStringLiteral("Working"), view.line("a"));
    ASSERT_TRUE(AccountsScene::settled(demo));
    EXPECT_EQ(QStringLiteral("Paused"), view.line("a"));
    EXPECT_EQ(QStringLiteral("Resume"), view.action("a"));
    // Paused accounts go last.
    EXPECT_EQ(QStringLiteral("a"), view.accounts.rows().back().id);
    EXPECT_EQ(QStringLiteral("Resume"), test::textOf(view.menuItem("a", "pause")));
    // Nor can a paused account spend a saved reset.
    EXPECT_FALSE(view.menuItem("a", "useReset")->isEnabled());
    // Escape closes the menu that menuItem() left open, so the next click reaches the row's own
    // button.
    QTest::keyClick(&view.scene.window(), Qt::Key_Escape);

    test::click(view.scene.window(), test::named(view.row("a"), "action"));
    ASSERT_TRUE(AccountsScene::settled(demo));
    EXPECT_EQ(QStringLiteral("31% of the week"), view.line("a"));
    // Once resumed, row a sorts back to the front.
    EXPECT_EQ(QStringLiteral("a"), view.accounts.rows().front().id);
}

TEST(accounts_column, a_reset_under_review_sends_to_the_dashboard) {
    // Marking account b's reset operation "pending" puts that row under review, in orange.
    DemoStore demo("ok", [](Demo& d) { d.accounts[1].resets->operation = "pending"; });
    AccountsScene view(demo);
    EXPECT_EQ(QStringLiteral("A reset may have been used"), view.line("b"));
    EXPECT_TRUE(test::near(view.scene.color("orangeText"), view.lineColour("b"), 1));
    EXPECT_EQ(QStringLiteral("Review"), view.action("b"));
    test::click(view.scene.window(), test::named(view.row("b"), "action"));
    // Review doesn't act on the account; it calls the dashboard action once.
    EXPECT_EQ(1, view.dashboards);
}

TEST(accounts_column, signing_in_again_shows_in_the_row_and_can_be_cancelled) {
    DemoStore demo("expired");
    AccountsScene view(demo);
    EXPECT_EQ(QStringLiteral("Sign In Again"), test::textOf(view.menuItem("a", "again")));
    // Escape closes the menu that menuItem() opened, so the click reaches the row's button.
    QTest::keyClick(&view.scene.window(), Qt::Key_Escape);
    test::click(view.scene.window(), test::named(view.row("a"), "action"));
    // The store's login is tied to account a, and only row a changes; row b still reads Signed
    // out.
    ASSERT_TRUE(demo.store().login());
    EXPECT_EQ(QStringLiteral("a"), demo.store().login()->account.value_or(QString()));
    EXPECT_EQ(QStringLiteral("Finish in your browser"), view.line("a"));
    EXPECT_EQ(QStringLiteral("Cancel"), view.action("a"));
    // The row owns it, not the new sign-in row.
    EXPECT_FALSE(test::shown(test::named(view.column, "newLogin")));
    EXPECT_EQ(QStringLiteral("Signed out"), view.line("b"));

    // Clicking the same button again cancels: the store's login is gone and the row goes back to
    // Sign In.
    test::click(view.scene.window(), test::named(view.row("a"), "action"));
    EXPECT_FALSE(demo.store().login());
    EXPECT_EQ(QStringLiteral("Signed out"), view.line("a"));
    EXPECT_EQ(QStringLiteral("Sign In"), view.action("a"));
}

TEST(accounts_column, a_notice_outranks_a_running_sign_in) {
    DemoStore demo("expired");
    AccountsScene view(demo);
    // Starts a sign-in for account a directly through the store instead of through the row's
    // button.
    demo.store().connect(QStringLiteral("codex"), QStringLiteral("a"));
    EXPECT_EQ(QStringLiteral("Finish in your browser"), view.line("a"));
    // Renewing a sign-in that has run out fails, and says so under the account.
    EXPECT_FALSE(test::waitFor(demo.store().renew(QStringLiteral("a"))));
    EXPECT_EQ(QStringLiteral("Could not renew. Sign in again."), view.line("a"));
    EXPECT_TRUE(test::near(view.scene.color("redText"), view.lineColour("a"), 1));
    // The button still belongs to the sign-in.
    EXPECT_EQ(QStringLiteral("Cancel"), view.action("a"));
}

TEST(accounts_column, a_new_account_is_added_from_the_plus) {
    DemoStore demo("ok");
    AccountsScene view(demo);
    QQuickItem* plus = test::named(view.column, "add");
    EXPECT_EQ(QStringLiteral("Add an account"), test::spokenName(plus));
    test::click(view.scene.window(), plus);
    // The menu is found as a child of the plus button, and its entries by name through item().
    auto* menu = plus->findChild<QObject*>(QStringLiteral("addMenu"));
    QQuickItem* codex = AccountsScene::item(menu, "add codex");
    QQuickItem* claude = AccountsScene::item(menu, "add claude");
    ASSERT_TRUE(codex);
    ASSERT_TRUE(claude);
    EXPECT_EQ(QStringLiteral("Add a Codex Account"), test::textOf(codex));
    EXPECT_EQ(QStringLiteral("Add a Claude Code Account"), test::textOf(claude));
    test::click(view.scene.window(), claude);

    // Choosing Claude Code shows the new-login row with a title for that provider and a cancel
    // button.
    QQuickItem* row = test::named(view.column, "newLogin");
    ASSERT_TRUE(test::shown(row));
    EXPECT_EQ(QStringLiteral("Adding Claude Code"), test::textOf(test::named(row, "title")));
    EXPECT_EQ(QStringLiteral("Finish in your browser"), test::textOf(test::named(row, "line")));
    EXPECT_TRUE(test::shown(test::named(row, "cancel")));

    // The browser page is done with once the demo proxy says so.
    demo.now += 5;
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.login.phase() == QStringLiteral("done"); },
                                test::patience));
    // The title turns into the new account's address, the cancel button gives way to the added
    // mark, and the line turns green.
    EXPECT_EQ(QStringLiteral("new4@example.com"), test::textOf(test::named(row, "title")));
    EXPECT_EQ(QStringLiteral("Added"), test::textOf(test::named(row, "line")));
    EXPECT_TRUE(test::near(view.scene.color("greenText"),
                           test::named(row, "line")->property("color").value<QColor>(), 1));
    EXPECT_TRUE(test::shown(test::named(row, "added")));
    EXPECT_FALSE(test::shown(test::named(row, "cancel")));
    // The added account makes a fourth row and raises the Claude Code count in the tally from 1 to
    // 2.
    EXPECT_EQ(4, view.accounts.rowCount());
    EXPECT_EQ(QStringLiteral("2 Codex · 2 Claude Code · 3 resets saved"), view.tally());
}

// An account that "Count" leaves out does not show as a row: the line says where it went, in
// full (on two lines where one is too short).
TEST(accounts_column, a_new_account_that_count_leaves_out_says_where_it_went) {
    struct Case {
        const char* scope; // empty: all subscriptions
        const char* provider;
        QString line;
    };
    // The line names where the account went only when Count shows the other provider. An empty
    // scope, a matching one, or a scope that counts neither provider gives just "Added".
    const Case cases[] = {
        {"", "claude", QStringLiteral("Added")},
        {"claude", "claude", QStringLiteral("Added")},
        {"codex", "claude",
         QString::fromUtf8("Added — counted under Claude Code; Count shows Codex")},
        {"claude", "codex",
         QString::fromUtf8("Added — counted under Codex; Count shows Claude Code")},
        {"gemini", "codex", QStringLiteral("Added")}, // a saved scope that counts nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scope) + " + " + c.provider);
        DemoStore demo("ok");
        AccountsScene view(demo);
        // An empty scope in the case means all subscriptions, passed as nullopt.
        demo.store().setScope(*c.scope ? std::optional<QString>(c.scope) : std::nullopt);
        // The sign-in starts through the login model, and the demo's clock then moves on so that
        // it finishes.
        view.login.add(QString::fromLatin1(c.provider));
        demo.now += 5;
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.login.phase() == QStringLiteral("done"); },
                                    test::patience));
        QQuickItem* row = test::named(view.column, "newLogin");
        QQuickItem* line = test::named(row, "line");
        (void)view.scene.grab(); // lays the row out
        EXPECT_EQ(c.line, test::textOf(line));
        EXPECT_FALSE(line->property("truncated").toBool());
        // The whole line must fit inside the new-login row, wrapped if it has to be.
        EXPECT_LE(line->y() + line->height(), row->height());
    }
}

TEST(accounts_column, a_new_sign_in_can_be_cancelled) {
    DemoStore demo("ok");
    AccountsScene view(demo);
    // Without an account id the store starts a sign-in for a new account, shown in the new-login
    // row.
    demo.store().connect(QStringLiteral("codex"));
    QQuickItem* row = test::named(view.column, "newLogin");
    ASSERT_TRUE(test::shown(row));
    EXPECT_EQ(QStringLiteral("Adding Codex"), test::textOf(test::named(row, "title")));
    test::click(view.scene.window(), test::named(row, "cancel"));
    // Cancel hides the row and drops the store's login at once.
    EXPECT_FALSE(test::shown(row));
    EXPECT_FALSE(demo.store().login());
}

// Pixels of the focus ring's colour in a band just outside the control.
int ringPixels(const QImage& image, QQuickItem* control, QColor ring) {
    // The band reaches 4 pixels past each edge and is clipped to the image. Pixels inside the
    // control's own rectangle are skipped, and a pixel counts when test::near judges it within 24
    // of the ring colour.
    const QRect inner = control->mapRectToScene(control->boundingRect()).toAlignedRect();
    const QRect outer = inner.adjusted(-4, -4, 4, 4) & image.rect();
    int found = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            found += !inner.contains(x, y) && test::near(ring, image.pixelColor(x, y), 24);
    return found;
}

// A name cut short shows whole while the pointer rests on it, beside its row: the row's status
// line and reset time stay in view.
TEST(accounts_column, a_cut_names_help_leaves_its_row_in_view) {
    // A long address in row a makes its name truncate, so the tip has something to show.
    DemoStore demo("blocked", [](Demo& d) {
        d.accounts[0].email = "someone.with.a.rather.long.name@example.com";
    });
    AccountsScene view(demo);
    QQuickItem* row = view.row("a");
    ASSERT_TRUE(row);
    QQuickItem* name = test::named(row, "name");
    ASSERT_TRUE(name->property("truncated").toBool());
    test::hover(view.scene.window(), name, QPointF(name->width() / 2, name->height() / 2));
    QObject* tip = nullptr;
    // The tip is looked up among all of the row's descendants by object name; if several match,
    // the last one found is used.
    for (QObject* child : row->findChildren<QObject*>()) {
        if (child->objectName() == QLatin1String("nameTip"))
            tip = child;
    }
    ASSERT_TRUE(tip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("opened").toBool(); }, test::patience));
    (void)view.scene.grab();
    auto* background = tip->property("background").value<QQuickItem*>();
    ASSERT_TRUE(background);
    const QRectF panel =
        background->mapRectToScene(QRectF(0, 0, background->width(), background->height()));
    // Each visible part of the row must lie clear of the tip's panel; a part that isn't shown is
    // skipped.
    for (const char* part : {"name", "line", "resetTime", "action"}) {
        QQuickItem* item = test::named(row, part);
        if (!test::shown(item))
            continue;
        const QRectF own = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_FALSE(panel.intersects(own)) << part << ": " << testing::PrintToString(own);
    }
    // The panel must also stay inside the column's 268 by 420 window.
    EXPECT_TRUE(QRectF(0, 0, 268, 420).contains(panel));
}

// Tab reaches the plus and each row's "more" with a ring that shows where the focus is, Enter
// and Space open their menus, and the arrow keys move between the rows; the spoken names stay.
TEST(accounts_column, the_keyboard_moves_between_controls_it_shows_and_opens) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DemoStore demo("ok");
        AccountsScene view(demo, dark);
        QQuickWindow& window = view.scene.window();
        // Key clicks reach the items only once the window is active, so the test waits for that
        // first.
        window.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::patience));
        const QColor ring = view.scene.color("focus");
        QQuickItem* plus = test::named(view.column, "add");
        QQuickItem* first = test::named(view.row("a"), "more");
        QQuickItem* second = test::named(view.row("b"), "more");
        ASSERT_TRUE(plus && first && second);
        // No ring shows before anything has focus, so the later counts show that the ring follows
        // the focus.
        EXPECT_EQ(0, ringPixels(view.scene.grab(), plus, ring));

        QTest::keyClick(&window, Qt::Key_Tab);
        ASSERT_TRUE(plus->hasActiveFocus());
        EXPECT_GT(ringPixels(view.scene.grab(), plus, ring), 20);
        EXPECT_EQ(QStringLiteral("Add an account"), test::spokenName(plus));
        // Return on the focused plus opens its add menu.
        QTest::keyClick(&window, Qt::Key_Return);
        auto* addMenu = plus->findChild<QObject*>(QStringLiteral("addMenu"));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return addMenu->property("opened").toBool(); }, test::patience));
        // The menu is closed through its close method, the test waits until it is hidden, and
        // focus is put back on the plus so the next Tab moves on from there.
        QMetaObject::invokeMethod(addMenu, "close");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !addMenu->property("visible").toBool(); },
                                    test::patience));
        plus->forceActiveFocus(Qt::TabFocusReason);

        QTest::keyClick(&window, Qt::Key_Tab);
        ASSERT_TRUE(first->hasActiveFocus());
        const QImage focused = view.scene.grab();
        EXPECT_GT(ringPixels(focused, first, ring), 20);
        EXPECT_EQ(0, ringPixels(focused, plus, ring)) << "the ring goes with the focus";
        // Down and Up move the focus between the rows' more buttons; Up on the first row keeps the
        // focus where it is.
        QTest::keyClick(&window, Qt::Key_Down);
        EXPECT_TRUE(second->hasActiveFocus());
        EXPECT_GT(ringPixels(view.scene.grab(), second, ring), 20);
        QTest::keyClick(&window, Qt::Key_Up);
        EXPECT_TRUE(first->hasActiveFocus());
        QTest::keyClick(&window, Qt::Key_Up);
        EXPECT_TRUE(first->hasActiveFocus()) << "nothing above the first row";
        EXPECT_FALSE(test::spokenName(first).isEmpty());

        // Space and Enter must each open the first row's menu. After each one the menu is closed
        // and focus is restored for the next key.
        for (const auto key : {Qt::Key_Space, Qt::Key_Enter}) {
            QTest::keyClick(&window, key);
            auto* more = view.row("a")->findChild<QObject*>(QStringLiteral("moreMenu"));
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return more->property("opened").toBool(); }, test::patience))
                << key;
            QMetaObject::invokeMethod(more, "close");
            ASSERT_TRUE(QTest::qWaitFor([&] { return !more->property("visible").toBool(); },
                                        test::patience));
            first->forceActiveFocus(Qt::TabFocusReason);
        }
    }
}

/// A store as it runs against a proxy, here the backend `make` builds, in UTC and en_US.
struct ProxyStore {
    // No keychain, a fixed clock at the demo's start, UTC and en_US, a prices address on the
    // loopback and no sleep observer.
    explicit ProxyStore(std::function<std::unique_ptr<Backend>()> make)
        : settings(folder.filePath(QStringLiteral("settings.json")), test::noKeychain()) {
        StoreOptions options{settings};
        options.clock = [] { return DemoStore::start; };
        options.calendar = [] { return Calendar("UTC", "en_US"); };
        options.locale = [] { return std::string("en_US"); };
        options.folder = folder.filePath(QStringLiteral("data"));
        options.pricesURL = QUrl(QStringLiteral("http://127.0.0.1:9/prices.json"));
        options.observeSleep = false;
        // Every backend the store builds comes from make, whatever address and key it is given.
        options.makeBackend = [make = std::move(make)](QString, QString) { return make(); };
        store = std::make_unique<Store>(std::nullopt, std::move(options));
        // start and then poll, each run to completion, so the store holds the backend's accounts
        // before a test reads them.
        test::waitFor(store->start());
        test::waitFor(store->poll());
    }

    QTemporaryDir folder;
    Settings settings;
    std::unique_ptr<Store> store;
};

TEST(accounts_column, without_watched_resets_neither_the_menu_nor_the_tally_mentions_them) {
    // The ok scenario's accounts, built in UTC and served by a DemoBackend; the assertion below
    // checks that this store does not watch resets.
    const Demo ok = *Demo::make("ok", DemoStore::start, Calendar("UTC", "en_US"));
    ProxyStore proxy([&] {
        return std::make_unique<DemoBackend>(
            ok.accounts, false, std::map<QString, DemoBackend::Login>{}, false,
            [] { return DemoStore::start; }, 0.01);
    });
    Store& store = *proxy.store;
    ASSERT_FALSE(store.watchesResets());
    AccountsModel accounts(
        store, {}, [] { return Calendar("UTC", "en_US"); }, [] { return std::string("en_US"); });
    LoginModel login(store);
    test::QuickScene scene(QSize(268, 300));
    scene.engine().rootContext()->setContextProperty(QStringLiteral("accountsModel"), &accounts);
    scene.engine().rootContext()->setContextProperty(QStringLiteral("loginModel"), &login);
    QQuickItem* column = scene.make(QStringLiteral(
        "AccountsColumn { width: 268; height: 300; accounts: accountsModel; login: loginModel }"));
    ASSERT_TRUE(column);
    // Without watched resets the tally lists only the account counts.
    EXPECT_EQ(QStringLiteral("2 Codex · 1 Claude Code"),
              test::textOf(test::named(column, "tally")));
    QQuickItem* row = test::itemWith(column, "accountId", QStringLiteral("a"));
    test::click(scene.window(), test::named(row, "more"));
    QObject* menu = row->findChild<QObject*>(QStringLiteral("moreMenu"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->property("opened").toBool());
    QQuickItem* reset = AccountsScene::item(menu, "useReset");
    ASSERT_TRUE(reset);
    // The saved-reset entry stays in the menu but is hidden with zero height, so it leaves no gap;
    // Pause still shows.
    EXPECT_FALSE(reset->isVisible());
    EXPECT_EQ(0, reset->height());
    EXPECT_TRUE(AccountsScene::item(menu, "pause")->isVisible());
}

// A proxy that cannot start sign-ins.
class RefusingSignIns : public DemoBackend {
public:
    using DemoBackend::DemoBackend;
    int starts = 0;

    // Counts each attempt before refusing it with a Failure. The co_return is never reached; it is
    // there so the function is a coroutine.
    QCoro::Task<LoginStart> startLogin(QString) override {
        ++starts;
        throw Failure(QStringLiteral("Signing in to Codex is switched off."));
        co_return LoginStart{};
    }
};

TEST(accounts_column, a_new_sign_in_that_failed_says_why_and_can_be_tried_again) {
    RefusingSignIns* backend = nullptr;
    ProxyStore proxy([&] {
        // The raw pointer is kept so the test can read the attempts; the unique_ptr itself goes to
        // the store.
        auto made = std::make_unique<RefusingSignIns>(std::vector<Account>{}, false);
        backend = made.get();
        return made;
    });
    Store& store = *proxy.store;
    ASSERT_TRUE(backend);
    LoginModel login(store);

    login.add(QStringLiteral("codex"));
    // The refusal reaches the login model as the failed phase, with a title, the backend's message
    // as the line and a red hue.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return login.phase() == QStringLiteral("failed"); }, test::patience));
    EXPECT_EQ(QStringLiteral("Codex was not added"), login.title());
    EXPECT_EQ(QStringLiteral("Signing in to Codex is switched off."), login.line());
    EXPECT_EQ(QStringLiteral("red"), login.lineHue());

    // The view says so, and tries again.
    test::QuickScene scene(QSize(268, 60));
    scene.engine().rootContext()->setContextProperty(QStringLiteral("loginModel"), &login);
    QQuickItem* row = scene.make(QStringLiteral("NewLogin { width: 268; login: loginModel }"));
    ASSERT_TRUE(row);
    EXPECT_EQ(QStringLiteral("Codex was not added"), test::textOf(test::named(row, "title")));
    EXPECT_TRUE(test::near(scene.color("redText"),
                           test::named(row, "line")->property("color").value<QColor>(), 1));
    // A failed sign-in offers retry instead of cancel. The retry makes a second startLogin, which
    // fails the same way.
    EXPECT_FALSE(test::shown(test::named(row, "cancel")));
    test::click(scene.window(), test::named(row, "retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->starts == 2; }, test::patience));
    EXPECT_EQ(QStringLiteral("failed"), login.phase());
    // After the retry the store's login is still for Codex, and still for a new account rather
    // than an existing one.
    EXPECT_EQ(QStringLiteral("codex"), store.login()->provider);
    EXPECT_FALSE(store.login()->account);
}

} // namespace
} // namespace brindle
