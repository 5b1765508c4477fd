/*
 * Checks the bubble's today column and the TodayModel behind it. makeColumn instantiates
 * TodayColumn from inline QML with a Store as its initial property, and the column exposes its
 * model through the today property. Tests either let the model follow the store, or push a Summary
 * in directly with show(summary, stale, connection, now) and read named parts afterwards. Demo
 * scenarios check the column against the store's own summary, and against a strip showing the same
 * face over a week of polls. Summaries built by paced() pin down words, colours, advice sentences,
 * and the spend, short-window and week lines. The last tests drive TodayModel alone, without a
 * view.
 */
#include "core/advice.h"
#include "core/format.h"
#include "core/summary.h"
#include "support/demo_store.h"
#include "support/env_guard.h"
#include "support/patience.h"
#include "support/quick_scene.h"
#include "support/strip_scene.h"
#include "views/today_model.h"

#include <QQmlComponent>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace brindle {
namespace {

// The today column, as the shelf lays it out.
QQuickItem* makeColumn(test::QuickScene& scene, Store& store) {
    // The component is given a URL under qrc:/test so it has a location. On failure its errors
    // become a test failure and null is returned, which every caller asserts on. processEvents
    // lets bindings settle before the first reads.
    QQmlComponent component(&scene.engine());
    component.setData("import Brindle\nTodayColumn { width: 186; height: 186 }",
                      QUrl(QStringLiteral("qrc:/test/Column.qml")));
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("store"), QVariant::fromValue<QObject*>(&store)}});
    auto* column = qobject_cast<QQuickItem*>(object);
    if (!column) {
        ADD_FAILURE() << component.errorString().toStdString();
        delete object;
        return nullptr;
    }
    column->setParentItem(scene.window().contentItem());
    QCoreApplication::processEvents();
    return column;
}

// Records a failure naming the part when it is missing, so the helpers below can return empty
// values without hiding the miss.
QQuickItem* part(QQuickItem* column, const char* name) {
    QQuickItem* item = test::QuickScene::child(column, name);
    EXPECT_TRUE(item) << name;
    return item;
}

QString textOf(QQuickItem* column, const char* name) {
    QQuickItem* item = part(column, name);
    return item ? item->property("text").toString() : QString();
}

QColor colourOf(QQuickItem* column, const char* name) {
    QQuickItem* item = part(column, name);
    return item ? item->property("color").value<QColor>() : QColor();
}

// A missing part counts as hidden, after part() has already recorded the failure.
bool shown(QQuickItem* column, const char* name) {
    QQuickItem* item = part(column, name);
    return item && item->isVisible();
}

// Null-tolerant, like the other helpers, for a column that failed to build.
TodayModel* modelOf(QQuickItem* column) {
    return column ? column->property("today").value<TodayModel*>() : nullptr;
}

class today_column_demo : public testing::TestWithParam<std::string> {};

// Each expectation is derived from the store's summary, so one test holds for every scenario. The
// figure and the word show exactly when there is a pace, the spend line when at least one token
// was used today, and the week figure and word when there is a week pool.
TEST_P(today_column_demo, shows_the_stores_day_and_week) {
    test::BubbleDemoStore demo(GetParam());
    test::QuickScene scene(QSize(200, 200));
    QQuickItem* column = makeColumn(scene, demo.store());
    ASSERT_TRUE(column);
    const Store& store = demo.store();
    const auto& summary = store.summary();

    // Which sentence fits which day is the advice's own affair, worked out by hand in its
    // tests; the column shows one, and for these states the one they call for.
    EXPECT_FALSE(textOf(column, "advice").isEmpty());
    if (GetParam() == "offline") {
        EXPECT_EQ("The proxy is not answering.", textOf(column, "advice"));
    }
    if (GetParam() == "empty") {
        EXPECT_EQ("Add an account to start.", textOf(column, "advice"));
    }

    const bool paced = summary && summary->pace;
    EXPECT_EQ(paced, shown(column, "figure"));
    EXPECT_EQ(paced, shown(column, "word"));
    EXPECT_EQ(!paced, shown(column, "dash"));
    if (paced) {
        // Which word and colours go with which pace is worked out by hand in the table below;
        // the ring wears the word's colour (the word its text shade).
        if (summary->blocked) {
            EXPECT_EQ("at a limit", textOf(column, "word"));
        }
        // The figure's value is the raw pace, not its rounded text.
        EXPECT_DOUBLE_EQ(*summary->pace, part(column, "figure")->property("value").toDouble());
    } else {
        EXPECT_TRUE(test::near(scene.color("secondary"), colourOf(column, "ring"), 1));
        EXPECT_TRUE(test::near(scene.color("secondary"), colourOf(column, "dash"), 1));
        EXPECT_EQ("–", textOf(column, "dash"));
    }

    const bool spent = summary && summary->tokensToday >= 1;
    EXPECT_EQ(spent, shown(column, "spend"));
    if (spent) {
        EXPECT_EQ(QString::fromStdString(Fmt::tokens(summary->tokensToday)) + " tokens",
                  textOf(column, "tokens"));
        EXPECT_EQ(" today", textOf(column, "when"));
    }

    const bool weekly = summary && summary->week;
    EXPECT_EQ(weekly, shown(column, "weekFigure"));
    EXPECT_EQ(weekly, shown(column, "weekWord"));
    if (weekly) {
        // The week figure shows the used share: a pool with 60 remaining shows 40.
        EXPECT_DOUBLE_EQ(100 - summary->week->remaining,
                         part(column, "weekFigure")->property("value").toDouble());
    }
    // Without a summary the note says there is no usage. With a summary but under one token this
    // week, it says no tokens have gone through the proxy.
    if (!summary) {
        EXPECT_EQ("No usage yet", textOf(column, "weekNote"));
    } else if (summary->tokensWeek < 1) {
        EXPECT_EQ("No tokens through the proxy yet", textOf(column, "weekNote"));
    }
    EXPECT_EQ(summary && summary->tokensWeek >= 1, shown(column, "weekSpend"));
    EXPECT_EQ(summary && summary->shortPool.has_value(), shown(column, "shortLeft"));
}

// The advice, the tokens and the week stand one below the other, whatever the sentence and the
// width of the locale's times: the advice takes the lines that are free and tells the rest in its
// tip.
TEST_P(today_column_demo, lines_never_stand_over_one_another) {
    // Runs under two locales whose times format to different widths.
    for (const char* locale : {"en_US.UTF-8", "en_GB.UTF-8"}) {
        SCOPED_TRACE(locale);
        const test::EnvGuard language("LC_ALL", locale);
        test::BubbleDemoStore demo(GetParam());
        test::QuickScene scene(QSize(200, 200));
        QQuickItem* column = makeColumn(scene, demo.store());
        ASSERT_TRUE(column);
        QQuickItem* advice = part(column, "advice");
        QQuickItem* spend = part(column, "spend");
        QQuickItem* week = part(column, "week");
        ASSERT_TRUE(advice && spend && week);
        // Each part's top and bottom are mapped into column coordinates. The advice must end above
        // the spend line when that shows, and both above the week block.
        const auto bottom = [&](QQuickItem* item) {
            return column->mapFromItem(item, QPointF(0, item->height())).y();
        };
        const auto top = [&](QQuickItem* item) { return column->mapFromItem(item, {}).y(); };
        const double above = spend->isVisible() ? bottom(spend) : bottom(advice);
        SCOPED_TRACE(textOf(column, "advice").toStdString());
        if (spend->isVisible()) {
            EXPECT_LE(bottom(advice), top(spend));
        }
        EXPECT_LE(above, top(week));
        if (advice->property("truncated").toBool()) {
            // Cut short, the whole sentence is one hover away.
            QQuickItem* help = advice->childItems().isEmpty() ? nullptr : advice->childItems().last();
            ASSERT_TRUE(help);
            EXPECT_EQ(modelOf(column)->advice(), help->property("text").toString());
        }
    }
}

// Every demo scenario runs through all three parameterised tests of this suite, including the one
// defined after this instantiation.
INSTANTIATE_TEST_SUITE_P(scenarios, today_column_demo, testing::ValuesIn(Demo::scenarios()));

// The strip and the bubble, side by side, show one pace and one week figure for each moment,
// over a week of moments.
TEST_P(today_column_demo, shows_the_figures_the_strip_shows) {
    test::DemoStore demo(GetParam());
    test::QuickScene scene(QSize(200, 200));
    QQuickItem* column = makeColumn(scene, demo.store());
    ASSERT_TRUE(column);
    test::StripScene strip(demo.store().face().face());
    ASSERT_TRUE(strip.strip);
    int paced = 0;
    // 168 steps of 3607 seconds walk the demo clock over about a week. After each poll the strip
    // gets the store's new face, and wherever the column shows a figure, the strip must show the
    // same text.
    for (int step = 0; step < 7 * 24; ++step) {
        demo.now = test::DemoStore::start + step * 3607;
        demo.poll();
        strip.faces.setFace(demo.store().face().face());
        const auto& summary = demo.store().summary();
        SCOPED_TRACE(summary && summary->pace ? *summary->pace : -1);
        if (shown(column, "figure")) {
            ++paced;
            EXPECT_TRUE(strip.part("paceFigure")->isVisible());
            EXPECT_EQ(textOf(column, "figure"), textOf(strip.strip, "paceFigure"));
        }
        if (shown(column, "weekFigure")) {
            EXPECT_EQ(textOf(column, "weekFigure"), textOf(strip.strip, "weekFigure"));
        }
    }
    // The ok scenario must have shown a pace at least once, so there the comparison cannot pass
    // with nothing compared.
    if (GetParam() == "ok") {
        EXPECT_GT(paced, 0);
    }
}

// A summary of one day that is on its way; the cases change what they need.
Summary paced(double pace) {
    // 60 of the week remains, so 40 is used; 12 has been used today against a budget of 14, and
    // tomorrow's budget is 13.
    Summary s;
    s.accounts.push_back(AccountSummary{});
    s.week = Pool{60, 1, 0, std::nullopt};
    s.usedToday = 12;
    s.dailyBudget = 14;
    s.pace = pace;
    s.tomorrowBudget = 13;
    return s;
}

TEST(today_column, names_the_pace_and_colours_it) {
    struct Case {
        double pace;
        bool blocked;
        const char* word;
        const char* wordColour;
        const char* figureColour;
    };
    // Under below 90 %, on pace from 90 % to 110 % both included, over above; a blocked day is
    // at a limit whatever its pace.
    const Case cases[] = {
        {0, false, "under pace", "blue", "primary"},
        {89.9, false, "under pace", "blue", "primary"},
        {90, false, "on pace", "green", "primary"},
        {110, false, "on pace", "green", "primary"},
        {110.1, false, "over pace", "orange", "orange"},
        {250, false, "over pace", "orange", "orange"},
        {40, true, "at a limit", "red", "red"},
        {150, true, "at a limit", "red", "red"},
    };
    test::BubbleDemoStore demo("ok");
    test::QuickScene scene(QSize(200, 200));
    QQuickItem* column = makeColumn(scene, demo.store());
    ASSERT_TRUE(column);
    // One column is reused for every case, so each show() must replace the words and colours left
    // by the previous one.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pace << (c.blocked ? " blocked" : ""));
        Summary summary = paced(c.pace);
        summary.blocked = c.blocked;
        modelOf(column)->show(summary, false, Connection::live, 0);
        EXPECT_EQ(c.word, textOf(column, "word"));
        // The word uses its role's text shade and the ring the role's fill colour. The figure
        // stays primary until the pace is over, then turns orange, or red when blocked.
        EXPECT_TRUE(test::near(scene.ink(c.wordColour), colourOf(column, "word"), 1));
        EXPECT_TRUE(test::near(scene.color(c.wordColour), colourOf(column, "ring"), 1));
        EXPECT_TRUE(test::near(scene.ink(c.figureColour), colourOf(column, "figure"), 1));
    }
}

TEST(today_column, stale_numbers_are_said_to_be_old_while_they_still_show) {
    test::BubbleDemoStore demo("ok");
    test::QuickScene scene(QSize(200, 200));
    QQuickItem* column = makeColumn(scene, demo.store());
    ASSERT_TRUE(column);
    // With the stale flag set and the proxy offline, the advice says the numbers are old, but the
    // pace figure and word keep showing from the summary.
    modelOf(column)->show(paced(95), true, Connection::offline, 0);
    EXPECT_EQ("The proxy is not answering; these are its last numbers.", textOf(column, "advice"));
    EXPECT_EQ("on pace", textOf(column, "word"));
    EXPECT_TRUE(shown(column, "figure"));
}

TEST(today_column, without_numbers_says_what_it_waits_for) {
    test::BubbleDemoStore demo("ok");
    test::QuickScene scene(QSize(200, 200));
    QQuickItem* column = makeColumn(scene, demo.store());
    ASSERT_TRUE(column);
    TodayModel* model = modelOf(column);
    // With no summary while loading, the column shows the dash and hides the week figure and the
    // spend line.
    model->show(std::nullopt, false, Connection::loading, 0);
    EXPECT_EQ("Connecting to the proxy.", textOf(column, "advice"));
    EXPECT_EQ("No usage yet", textOf(column, "weekNote"));
    EXPECT_FALSE(shown(column, "weekFigure"));
    EXPECT_FALSE(shown(column, "spend"));
    EXPECT_TRUE(shown(column, "dash"));
    // Without a week pool the bar stands empty, at the even pace's colour.
    QQuickItem* bar = part(column, "weekBar");
    EXPECT_DOUBLE_EQ(0, bar->property("used").toDouble());
    EXPECT_FALSE(bar->property("hasEven").toBool());
    EXPECT_TRUE(test::near(scene.color("green"), bar->property("color").value<QColor>(), 1));

    // An empty Summary with no accounts switches the advice to adding an account. Its tokensWeek
    // is below 1, so the note says no tokens yet.
    model->show(Summary{}, false, Connection::live, 0);
    EXPECT_EQ("Add an account to start.", textOf(column, "advice"));
    EXPECT_EQ("No tokens through the proxy yet", textOf(column, "weekNote"));
}

TEST(today_column, tells_under_the_week_bar_when_the_week_runs_out_at_todays_rate) {
    // The column tells times in the user's locale, the model below in the one it is given.
    const test::EnvGuard locale("LC_ALL", "en_GB.UTF-8");
    // Wednesday 2024-03-13, 10:00 UTC. One account with 90% of its week used, some of them since
    // midnight, 10 hours ago, before the week starts over in 100 hours.
    struct Case {
        double burned;
        const char* full;
        // What the column shows: the few words, or fewer where they do not fit.
        const char* shown;
    };
    const Case cases[] = {
        // At 0.8 points an hour the last 10 last 12.5 hours.
        {8, "Runs out today 22:30 at this rate", "Runs out today 22:30 at this rate"},
        // At 0.4 points an hour, 25 hours: the day's name leaves no room for the rest.
        {4, "Runs out tomorrow 11:00 at this rate", "Runs out tomorrow 11:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        const Instant start = test::DemoStore::start;
        const Instant reset = start + 100 * 3600;
        // The edit gives one account a week window at 90 used, resetting 100 hours from start, and
        // a ledger entry whose trail rises by burned over the 10 hours since midnight. That is
        // burned/10 points an hour, so the 10 left last 100/burned hours: 12.5 for 8 and 25 for 4.
        test::DemoStore demo("ok", [&](Demo& d) {
            d.accounts.resize(1);
            d.accounts[0].quota.windows = {{"week", 90, reset, std::nullopt}};
            Ledger::Entry e;
            e.burned = c.burned;
            e.lastUsed = 90;
            e.lastReset = reset;
            e.lastAt = start;
            e.trail = {{start - 10 * 3600, 0}, {start, c.burned}};
            e.startUsed = 90 - c.burned;
            e.startReset = reset;
            e.since = start - 10 * 3600;
            d.ledger.entries = {{d.accounts[0].id, e}};
        });
        // This model is given a UTC calendar and the en_GB locale directly, so its full sentence
        // is fixed. The column below formats times under the locale set by the guard.
        TodayModel model([] { return Calendar("UTC", "en_GB"); },
                         [] { return std::string("en_GB"); });
        model.setStore(&demo.store());
        EXPECT_EQ(c.full, model.runsOut());

        test::QuickScene scene(QSize(200, 240));
        QQuickItem* column = makeColumn(scene, demo.store());
        ASSERT_TRUE(column);
        EXPECT_TRUE(shown(column, "runsOut"));
        EXPECT_EQ(c.shown, textOf(column, "runsOut"));
        // Whole, not cut short.
        QQuickItem* line = test::QuickScene::child(column, "runsOut");
        ASSERT_TRUE(line);
        // The shorter text is chosen to fit, so the line must not report being cut.
        EXPECT_FALSE(line->property("truncated").toBool());
    }
}

TEST(today_column, an_over_pace_day_names_the_overshoot_and_tomorrows_share) {
    test::BubbleDemoStore demo("ok");
    test::QuickScene scene(QSize(200, 200));
    QQuickItem* column = makeColumn(scene, demo.store());
    ASSERT_TRUE(column);
    // 30 used against a budget of 20 is 10 past. All three percents go through Fmt::percent, so
    // the expected sentence follows that formatter.
    Summary s = paced(150);
    s.usedToday = 30;
    s.dailyBudget = 20;
    s.tomorrowBudget = 12;
    modelOf(column)->show(s, false, Connection::live, 0);
    EXPECT_EQ(QString::fromStdString(Fmt::percent(10) + " past today's " + Fmt::percent(20) +
                                     ". Tomorrow's share drops to " + Fmt::percent(12) + "."),
              textOf(column, "advice"));
    EXPECT_EQ("over pace", textOf(column, "word"));
    EXPECT_TRUE(test::near(scene.ink("orange"), colourOf(column, "figure"), 1));
    EXPECT_TRUE(test::near(scene.color("orange"), colourOf(column, "ring"), 1));
}

struct SpendCase {
    double dollars;
    // An empty money string means the money text is empty and the item hidden.
    QString money;
};

class today_spend : public testing::TestWithParam<SpendCase> {};

// With tokensWeek at 54000, the week note gives way to the week spend line, which carries the same
// money text as today's.
TEST_P(today_spend, shows_the_cost_from_half_a_cent) {
    const auto& c = GetParam();
    test::BubbleDemoStore demo("ok");
    test::QuickScene scene(QSize(200, 200));
    QQuickItem* column = makeColumn(scene, demo.store());
    ASSERT_TRUE(column);
    Summary s = paced(80);
    s.tokensToday = 1200;
    s.spendToday = c.dollars;
    s.tokensWeek = 54000;
    s.spendWeek = c.dollars;
    modelOf(column)->show(s, false, Connection::live, 0);
    QQuickItem* spend = part(column, "spend");
    ASSERT_TRUE(spend);
    EXPECT_TRUE(spend->isVisible());
    EXPECT_EQ(QString::fromStdString(Fmt::tokens(1200)) + " tokens",
              test::QuickScene::child(spend, "tokens")->property("text").toString());
    QQuickItem* money = test::QuickScene::child(spend, "money");
    EXPECT_EQ(c.money, money->property("text").toString());
    EXPECT_EQ(!c.money.isEmpty(), money->isVisible());
    QQuickItem* week = part(column, "weekSpend");
    EXPECT_EQ(c.money, test::QuickScene::child(week, "money")->property("text").toString());
    EXPECT_FALSE(shown(column, "weekNote"));
    EXPECT_EQ("What these tokens would have cost bought through the Anthropic and OpenAI APIs, at "
              "LiteLLM's published prices. A subscription is not billed this way.",
              spend->property("help").toString());
}

INSTANTIATE_TEST_SUITE_P(
    cases, today_spend,
    testing::Values(
        SpendCase{0.004, ""},
        SpendCase{0.005, QString::fromUtf8("  ≈ ") + QString::fromStdString(Fmt::money(0.005))},
        SpendCase{12.5, QString::fromUtf8("  ≈ ") + QString::fromStdString(Fmt::money(12.5))}));

TEST(today_column, hovering_the_spend_line_explains_the_cost) {
    test::BubbleDemoStore demo("ok");
    test::QuickScene scene(QSize(200, 200));
    QQuickItem* column = makeColumn(scene, demo.store());
    ASSERT_TRUE(column);
    Summary s = paced(80);
    s.tokensToday = 1200;
    modelOf(column)->show(s, false, Connection::live, 0);
    QQuickItem* spend = part(column, "spend");
    ASSERT_TRUE(spend);
    QObject* tip = spend->findChild<QObject*>(QStringLiteral("help"));
    ASSERT_TRUE(tip);
    EXPECT_FALSE(tip->property("visible").toBool());
    // The pointer goes 10 in from the spend line's left edge at mid-height. The tip, hidden until
    // then, must show within test::patience with the line's help text.
    const QPointF inside = spend->mapToScene(QPointF(10, spend->height() / 2));
    QTest::mouseMove(&scene.window(), inside.toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->property("visible").toBool(); }, test::patience));
    EXPECT_EQ(spend->property("help"), tip->property("text"));
}

struct ShortCase {
    double remaining;
    const char* role;
};

class today_short_window : public testing::TestWithParam<ShortCase> {};

TEST_P(today_short_window, colours_what_is_left_by_its_tone) {
    const auto& c = GetParam();
    test::BubbleDemoStore demo("ok");
    test::QuickScene scene(QSize(200, 200));
    QQuickItem* column = makeColumn(scene, demo.store());
    ASSERT_TRUE(column);
    Summary s = paced(80);
    s.shortPool = Pool{c.remaining, 1, 0, std::nullopt};
    modelOf(column)->show(s, false, Connection::live, 0);
    // The line reads "5h", the remaining percent, then "left".
    EXPECT_EQ("5h " + QString::fromStdString(Fmt::percent(c.remaining)) + " left",
              textOf(column, "shortLeft"));
    EXPECT_TRUE(test::near(scene.ink(c.role), colourOf(column, "shortLeft"), 1));
    EXPECT_TRUE(shown(column, "shortLeft"));
}

// The cases put 0 and 5 in red, 25 in orange, and 26 and 80 in the secondary shade, so 25 is the
// last orange value.
INSTANTIATE_TEST_SUITE_P(cases, today_short_window,
                         testing::Values(ShortCase{5, "red"}, ShortCase{25, "orange"},
                                         ShortCase{26, "secondary"}, ShortCase{0, "red"},
                                         ShortCase{80, "secondary"}));

TEST(today_column, the_week_word_and_bar_follow_the_even_pace) {
    test::BubbleDemoStore demo("ok");
    test::QuickScene scene(QSize(200, 200));
    QQuickItem* column = makeColumn(scene, demo.store());
    ASSERT_TRUE(column);
    TodayModel* model = modelOf(column);
    struct Case {
        std::optional<double> evenRemaining;
        const char* word;
        const char* role;
        // Today's rate runs the week out before it starts over, as the line under the bar says.
        bool runsOut = false;
    };
    // The week has 40 % used; an even spread would have used 100 − evenRemaining.
    for (const Case& c :
         {Case{std::nullopt, "on pace", "green"}, Case{70, "over pace", "orange"},
          Case{53, "on pace", "green"}, Case{52, "under pace", "blue"},
          // The longer words take the room of "used".
          Case{53, "on pace so far", "green", true}, Case{52, "under pace so far", "blue", true},
          Case{70, "over pace", "orange", true}}) {
        SCOPED_TRACE(c.word);
        Summary s = paced(80);
        s.evenRemaining = c.evenRemaining;
        if (c.runsOut) {
            // A run-out at one day, before the reset at two days, makes the week run out early.
            // Only the over-pace case keeps "used" shown then.
            s.week->nextReset = 2 * 86400.0;
            s.runsOutAt = 86400.0;
        }
        model->show(s, false, Connection::live, 0);
        EXPECT_EQ(c.word, textOf(column, "weekWord"));
        // Beside the figure, and "used" where there is room for it, clear of both.
        EXPECT_EQ(!c.runsOut || c.evenRemaining == 70, shown(column, "used"));
        QQuickItem* left = test::QuickScene::child(column, shown(column, "used") ? "used"
                                                                                 : "weekFigure");
        QQuickItem* word = test::QuickScene::child(column, "weekWord");
        ASSERT_TRUE(left && word);
        // Whichever item stands to the word's left, the word must start at least 4 to the right of
        // it.
        EXPECT_LE(left->mapToScene({left->width(), 0}).x() + 4, word->mapToScene({0, 0}).x());
        EXPECT_TRUE(test::near(scene.ink(c.role), colourOf(column, "weekWord"), 1));
        QQuickItem* bar = part(column, "weekBar");
        EXPECT_TRUE(test::near(scene.color(c.role), bar->property("color").value<QColor>(), 1));
        EXPECT_DOUBLE_EQ(40, bar->property("used").toDouble());
        // today mirrors the summary's usedToday of 12.
        EXPECT_DOUBLE_EQ(12, bar->property("today").toDouble());
        EXPECT_EQ(c.evenRemaining.has_value(), bar->property("hasEven").toBool());
        if (c.evenRemaining) {
            EXPECT_DOUBLE_EQ(100 - *c.evenRemaining, bar->property("even").toDouble());
        }
    }
}

TEST(today_column, a_blocked_day_is_red_and_says_when_it_comes_back) {
    test::BubbleDemoStore demo("ok");
    test::QuickScene scene(QSize(200, 200));
    QQuickItem* column = makeColumn(scene, demo.store());
    ASSERT_TRUE(column);
    Summary s = paced(80);
    s.blocked = true;
    // The block lifts 2 h 5 min after now, which is 1000. The sentence takes its wait from
    // Fmt::until with the same now.
    s.blockedUntil = 1000 + 2 * 3600 + 5 * 60;
    modelOf(column)->show(s, false, Connection::live, 1000);
    EXPECT_EQ(QString::fromStdString("Every account is at a limit. Back in " +
                                     Fmt::until(*s.blockedUntil, 1000) + "."),
              textOf(column, "advice"));
    EXPECT_EQ("at a limit", textOf(column, "word"));
    for (const char* name : {"word", "figure"})
        EXPECT_TRUE(test::near(scene.ink("red"), colourOf(column, name), 1)) << name;
    EXPECT_TRUE(test::near(scene.color("red"), colourOf(column, "ring"), 1));
}

TEST(today_column, a_day_off_says_off_in_the_strips_neutral_colour) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::BubbleDemoStore demo("ok");
        test::QuickScene scene(QSize(200, 200), dark);
        QQuickItem* column = makeColumn(scene, demo.store());
        ASSERT_TRUE(column);
        // The day off is set on the store under today's ledger key. The column must follow through
        // the store alone, with no show() call.
        const std::string today = Ledger::dayKey(demo.store().now(), demo.calendar());
        demo.store().setDayOff(today, true);
        ASSERT_TRUE(demo.store().summary() && demo.store().summary()->dayOff);
        EXPECT_TRUE(shown(column, "dash"));
        EXPECT_FALSE(shown(column, "figure"));
        EXPECT_EQ("Off", textOf(column, "dash"));
        // The strip's "Off", on the same day in the same look.
        Face off = Face(demo.store().summary(), false);
        ASSERT_TRUE(off.dayOff);
        test::StripScene strip(off, dark);
        ASSERT_TRUE(strip.strip);
        EXPECT_EQ("Off", strip.part("noPace")->property("text").toString());
        EXPECT_EQ(strip.part("noPace")->property("color").value<QColor>(),
                  colourOf(column, "dash"));
        EXPECT_EQ(strip.part("ring")->property("color").value<QColor>(), colourOf(column, "ring"));
        // Back to a work day: the pace returns and the word goes.
        demo.store().setDayOff(today, false);
        EXPECT_TRUE(shown(column, "figure"));
        EXPECT_FALSE(shown(column, "dash"));
    }
    // A work day without a pace keeps the dash.
    TodayModel model;
    Summary waiting;
    waiting.accounts.resize(1);
    model.show(waiting, false, Connection::live, 0);
    EXPECT_EQ("–", model.noPace());
}

TEST(today_model, a_model_used_up_everywhere_or_old_figures_take_the_advices_place) {
    // Times carry a narrow no-break space before AM or PM, so the expected strings build it in.
    const QString narrow = QString::fromUtf8("\u202f");
    // Moves every account's quota update to 2 h 5 min before now, so its figures count as old.
    const auto old = [](Demo& d) {
        for (Account& a : d.accounts)
            a.quota.updatedAt = d.now - 2 * 3600 - 300;
    };
    const QString opus =
        "Opus is at its limit until tomorrow 4:00" + narrow + "PM; other models have room.";
    const QString figures =
        "Figures from 7:55" + narrow + "AM: Refresh Now asks the proxy for new ones.";
    struct Case {
        const char* scenario;
        std::function<void(Demo&)> edit;
        QString advice; // empty: the pace's own sentence
        // The empty default prefix matches any advice.
        const char* starts = "";
    };
    const Case cases[] = {
        {"ok", {}, {}},
        {"over", {}, opus},
        {"ok", old, figures},
        // One sentence fits: the model, which stops requests, before the figures' age.
        {"over", old, opus},
        // Every account at a limit says so, old figures or not.
        {"blocked", old, {}, "Every account is at a limit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        test::DemoStore demo(c.scenario, c.edit);
        TodayModel model([&] { return demo.calendar(); }, [&] { return demo.locale(); });
        model.setStore(&demo.store());
        // The advice's own sentence for the same summary; cases with an empty advice expect the
        // model to pass it through unchanged.
        const QString plain = QString::fromStdString(
            Advice::sentence(demo.store().summary(), false, Connection::live, demo.store().now()));
        if (!c.advice.isEmpty())
            EXPECT_EQ(c.advice, model.advice());
        else
            EXPECT_EQ(plain, model.advice());
        EXPECT_TRUE(model.advice().startsWith(c.starts)) << model.advice().toStdString();
    }
}

TEST(today_model, publishes_only_real_changes) {
    TodayModel model;
    int changes = 0;
    QObject::connect(&model, &TodayModel::changed, [&] { ++changes; });
    // The second identical show() emits nothing. Only the changed pace emits, and 95 reads on
    // pace.
    model.show(paced(80), false, Connection::live, 0);
    model.show(paced(80), false, Connection::live, 0);
    EXPECT_EQ(1, changes);
    model.show(paced(95), false, Connection::live, 0);
    EXPECT_EQ(2, changes);
    EXPECT_EQ("on pace", model.word());
}

TEST(today_model, follows_the_store_as_it_polls) {
    test::BubbleDemoStore demo("offline", false);
    TodayModel model;
    model.setStore(&demo.store());
    // Before the first poll the model shows the connecting sentence. After the offline scenario
    // polls, it switches to the not-answering one without any show() call.
    EXPECT_EQ("Connecting to the proxy.", model.advice());
    demo.poll();
    EXPECT_EQ("The proxy is not answering.", model.advice());
}

} // namespace
} // namespace brindle
