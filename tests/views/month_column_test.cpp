#include "core/format.h"
#include "core/ledger.h"
#include "support/demo_store.h"
#include "support/patience.h"
#include "support/qt_printers.h"
#include "support/quick_scene.h"
#include "views/month_model.h"

#include <QQmlContext>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace brindle {
namespace {

using test::DemoStore;

constexpr Instant day = 86400;

/// The month column over a store, in a window of its size.
class MonthScene {
public:
    explicit MonthScene(DemoStore& demo, bool dark = false)
        : model(
              demo.store(), [&demo] { return demo.calendar(); }, [&demo] { return demo.locale(); }),
          scene(QSize(180, 200), dark) {
        scene.engine().rootContext()->setContextProperty(QStringLiteral("monthModel"), &model);
        column = scene.make(QStringLiteral("MonthColumn { month: monthModel }"));
    }

    QQuickItem* tile(const std::string& key) { return test::named(column, ("day " + key).c_str()); }
    QColor fill(const std::string& key) {
        return test::named(tile(key), "fill")->property("color").value<QColor>();
    }
    QString caption() { return test::textOf(test::named(column, "caption")); }
    QQuickItem* back() { return test::named(column, "back"); }
    /// Waits until the pager rests on the month shown.
    bool settled() {
        QQuickItem* pager = test::named(column, "pager");
        return QTest::qWaitFor(
            [&] {
                return std::abs(pager->property("contentX").toDouble() -
                                pager->width() * model.current()) < 0.5;
            },
            test::patience);
    }
    QQuickItem* forward() { return test::named(column, "forward"); }

    // The views go before the model they show.
    MonthModel model;
    test::QuickScene scene;
    QQuickItem* column = nullptr;
};

std::string key(Instant t) {
    return Ledger::dayKey(t, Calendar("UTC", "en_US"));
}

class month_column_scenario : public testing::TestWithParam<const char*> {};

TEST_P(month_column_scenario, shows_this_month_with_its_summary_heat_and_today) {
    DemoStore demo(GetParam());
    MonthScene view(demo);
    ASSERT_TRUE(view.column);
    const History& history = demo.store().history();
    const Calendar utc("UTC", "en_US");

    EXPECT_EQ("MARCH", test::textOf(test::named(view.column, "title")).toStdString());
    // The current month opens; the months ahead follow it.
    EXPECT_TRUE(view.forward()->isEnabled());
    EXPECT_TRUE(view.back()->isEnabled());
    EXPECT_EQ("2024-03", key(view.model.month()).substr(0, 7));
    EXPECT_TRUE(view.settled());

    // The caption's wording is worked out by hand in its own test below.
    const History::Month march = history.months(1, DemoStore::start, utc).front();
    EXPECT_EQ(march.tokens <= 0, view.caption() == "Nothing yet") << view.caption().toStdString();
    const test::QuickScene& scene = view.scene;

    // A past day without a record is the faint tile; days after today are left clear.
    for (Instant t = DemoStore::start - 12 * day; t < DemoStore::start; t += day) {
        if (!history.days.contains(key(t))) {
            EXPECT_TRUE(
                test::near(test::faded(scene.color("primary"), 0.07), view.fill(key(t)), 1));
        }
    }
    EXPECT_EQ(0, view.fill(key(DemoStore::start + day)).alpha());
    EXPECT_EQ(0, view.fill("2024-03-31").alpha());

    // Today carries the strong outline, in bold.
    auto* today = view.tile("2024-03-13");
    ASSERT_TRUE(today);
    auto* outline = test::named(today, "outline");
    EXPECT_TRUE(outline->isVisible());
    EXPECT_NEAR(1.25, outline->property("border").value<QObject*>()->property("width").toDouble(),
                1e-9);
    EXPECT_TRUE(test::near(
        test::faded(scene.color("primary"), 0.55),
        outline->property("border").value<QObject*>()->property("color").value<QColor>(), 1));
    EXPECT_FALSE(test::named(view.tile("2024-03-12"), "outline")->isVisible());
    EXPECT_EQ(QFont::Bold, test::named(today, "number")->property("font").value<QFont>().weight());
    EXPECT_EQ(QStringLiteral("13"), test::textOf(test::named(today, "number")));

    // The busiest day of all is at the top of the scale, in whichever month it lies: the
    // column steps back to it.
    std::string busiest;
    for (const auto& [k, d] : history.days) {
        if (d.tokens > 0 && d.tokens == history.busiest())
            busiest = k;
    }
    if (busiest.empty())
        return; // no day with tokens: nothing is at the top
    ASSERT_EQ("2024-", busiest.substr(0, 5));
    const int monthsBack = 3 - std::stoi(busiest.substr(5, 2));
    ASSERT_GE(monthsBack, 0);
    ASSERT_LT(monthsBack, view.model.rowCount()) << busiest;
    for (int i = 0; i < monthsBack; ++i)
        test::click(view.scene.window(), view.back());
    ASSERT_TRUE(view.settled());
    EXPECT_TRUE(test::near(scene.color("green"), view.fill(busiest), 1)) << busiest;
}

TEST(month_column, the_caption_sums_the_shown_month) {
    struct Case {
        const char* name;
        std::vector<std::tuple<const char*, double, double>> days; // key, tokens, spend
        const char* caption;
    };
    // February's days never count in March's caption.
    const Case cases[] = {
        {"two days with spend",
         {{"2024-03-02", 1000, 1.25}, {"2024-03-05", 2500, 2.0}, {"2024-02-28", 9000, 5}},
         "3.5K tokens · ≈ $3.25 · 2 days"},
        {"one day, spend too small to say", {{"2024-03-10", 1200, 0.004}}, "1.2K tokens · 1 day"},
        {"only last month", {{"2024-02-10", 700, 1}}, "Nothing yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemoStore demo("offline", [&](Demo& d) {
            d.history = {};
            for (const auto& [key, tokens, spend] : c.days)
                d.history.record(key, tokens, 1, std::nullopt, spend);
        });
        MonthScene view(demo);
        ASSERT_TRUE(view.column);
        EXPECT_EQ(QString::fromUtf8(c.caption), view.caption());
    }
}

TEST(month_column, the_busiest_day_is_darkest_in_an_earlier_month_too) {
    DemoStore demo("offline", [](Demo& d) {
        d.history = {};
        d.history.record("2024-02-28", 4000, 10, std::nullopt, 0);
        d.history.record("2024-03-04", 1000, 10, std::nullopt, 0);
    });
    MonthScene view(demo);
    ASSERT_TRUE(view.column);
    EXPECT_FALSE(test::near(view.scene.color("green"), view.fill("2024-03-04"), 1));
    test::click(view.scene.window(), view.back());
    ASSERT_TRUE(view.settled());
    EXPECT_TRUE(test::near(view.scene.color("green"), view.fill("2024-02-28"), 1));
}

INSTANTIATE_TEST_SUITE_P(demo, month_column_scenario,
                         testing::Values("ok", "over", "low", "blocked", "expiring", "expired",
                                         "offline", "empty"));

struct HeatCase {
    double tokens;
    double used;
    int level;
    const char* colour;
    double share;
    bool blackNumber;
};

class month_column_heat : public testing::TestWithParam<HeatCase> {};

// With the busiest day at 1000 tokens, each level has its own tint.
TEST_P(month_column_heat, tints_a_day_by_its_level) {
    const auto& c = GetParam();
    DemoStore demo("offline", [&](Demo& d) {
        d.history = {};
        d.history.record("2024-03-01", 1000, 10, std::nullopt, 0);
        d.history.record("2024-03-04", c.tokens, c.used, std::nullopt, 0);
    });
    for (bool dark : {false, true}) {
        MonthScene view(demo, dark);
        const QColor expected = test::faded(view.scene.color(c.colour), c.share);
        EXPECT_TRUE(test::near(expected, view.fill("2024-03-04"), 1)) << "level " << c.level;
        const QColor number =
            test::named(view.tile("2024-03-04"), "number")->property("color").value<QColor>();
        // Black on the bright greens, in either look, so that it reads.
        EXPECT_TRUE(
            test::near(c.blackNumber ? QColor(Qt::black) : view.scene.color("primary"), number, 1));

        // And the pixels show it, away from the number.
        const QImage pixels = view.scene.grab();
        const QPointF corner = view.tile("2024-03-04")->mapToScene(QPointF(4, 9));
        const QColor background = dark ? QColor(24, 24, 26) : QColor(Qt::white);
        EXPECT_TRUE(
            test::near(test::over(expected, background), pixels.pixelColor(corner.toPoint()), 4))
            << "level " << c.level << (dark ? " dark" : " light");
    }
}

INSTANTIATE_TEST_SUITE_P(levels, month_column_heat,
                         testing::Values(HeatCase{0, 0, 0, "primary", 0.07, false},
                                         HeatCase{0, 3, 1, "green", 0.30, false},
                                         HeatCase{250, 1, 1, "green", 0.30, false},
                                         HeatCase{251, 1, 2, "green", 0.52, false},
                                         HeatCase{750, 1, 3, "green", 0.76, true},
                                         HeatCase{751, 1, 4, "green", 1.0, true}));

TEST(month_column, without_history_shows_three_empty_months_and_nothing_yet) {
    DemoStore demo("offline", [](Demo& d) { d.history = {}; });
    MonthScene view(demo);
    ASSERT_TRUE(view.column);
    // March and the two months before it, then those ahead.
    EXPECT_EQ(2, view.model.current());
    EXPECT_EQ(QStringLiteral("Nothing yet"), view.caption());
    for (int d = 1; d <= 12; ++d) {
        EXPECT_TRUE(test::near(
            test::faded(view.scene.color("primary"), 0.07),
            view.fill(QStringLiteral("2024-03-%1").arg(d, 2, 10, QLatin1Char('0')).toStdString()),
            1));
    }

    // Back to January: the oldest month, so the left arrow gives up.
    test::click(view.scene.window(), view.back());
    EXPECT_EQ(QStringLiteral("FEBRUARY"), test::textOf(test::named(view.column, "title")));
    EXPECT_TRUE(view.forward()->isEnabled());
    test::click(view.scene.window(), view.back());
    EXPECT_EQ(QStringLiteral("JANUARY"), test::textOf(test::named(view.column, "title")));
    EXPECT_FALSE(view.back()->isEnabled());
    test::click(view.scene.window(), view.back());
    EXPECT_EQ(QStringLiteral("JANUARY"), test::textOf(test::named(view.column, "title")));
    EXPECT_EQ(QStringLiteral("Nothing yet"), view.caption());
    // The pager follows the stepper.
    auto* pager = test::named(view.column, "pager");
    EXPECT_TRUE(view.settled());
    EXPECT_NEAR(0, pager->property("contentX").toDouble(), 0.5);
    // A disabled arrow is drawn faint.
    auto* chevron = view.back()->property("contentItem").value<QQuickItem*>()->childItems().at(0);
    EXPECT_TRUE(test::near(test::faded(view.scene.color("secondary"), 0.3),
                           chevron->property("color").value<QColor>(), 1));
}

TEST(month_column, steps_back_to_the_month_of_the_oldest_day_and_no_further) {
    DemoStore demo("ok");
    MonthScene view(demo);
    ASSERT_TRUE(view.column);
    const std::string oldest = demo.store().history().days.begin()->first;
    int steps = 0;
    while (view.back()->isEnabled() && steps < 30) {
        test::click(view.scene.window(), view.back());
        ++steps;
    }
    EXPECT_EQ(view.model.rowCount() - 1 - 13, steps) << "13 months ahead of March";
    EXPECT_EQ(0, view.model.current());
    // The oldest recorded day is on the first page.
    EXPECT_TRUE(view.tile(oldest));
    EXPECT_TRUE(view.settled());
    test::click(view.scene.window(), view.forward());
    EXPECT_EQ(1, view.model.current());
}

TEST(month_column, a_day_with_points_but_no_tokens_shows_in_the_grid_not_in_the_summary) {
    DemoStore demo("offline", [](Demo& d) {
        d.history = {};
        d.history.record("2024-02-05", 0, 2, std::nullopt, 0);
    });
    MonthScene view(demo);
    test::click(view.scene.window(), view.back());
    EXPECT_EQ(QStringLiteral("FEBRUARY"), test::textOf(test::named(view.column, "title")));
    EXPECT_EQ(QStringLiteral("Nothing yet"), view.caption());
    ASSERT_TRUE(view.settled());
    EXPECT_TRUE(
        test::near(test::faded(view.scene.color("green"), 0.30), view.fill("2024-02-05"), 1));

    QQuickItem* tile = view.tile("2024-02-05");
    test::hover(view.scene.window(), tile, QPointF(tile->width() / 2, tile->height() / 2));
    EXPECT_EQ(QStringLiteral("Feb 5 · 0"), view.caption());
    EXPECT_TRUE(test::near(view.scene.color("primary"),
                           test::named(view.column, "caption")->property("color").value<QColor>(),
                           1));
    // A day without a record says so.
    QQuickItem* other = view.tile("2024-02-06");
    test::hover(view.scene.window(), other, QPointF(other->width() / 2, other->height() / 2));
    EXPECT_EQ(QStringLiteral("Feb 6 · nothing"), view.caption());
}

struct ActiveDaysCase {
    int days;
    const char* caption;
};

class month_column_active_days : public testing::TestWithParam<ActiveDaysCase> {};

TEST_P(month_column_active_days, counts_days_in_the_singular_and_plural) {
    const auto& c = GetParam();
    DemoStore demo("offline", [&](Demo& d) {
        d.history = {};
        for (int i = 0; i < c.days; ++i)
            d.history.record("2024-03-0" + std::to_string(i + 1), 1500, 3, std::nullopt, 0.25);
    });
    MonthScene view(demo);
    EXPECT_EQ(QString::fromUtf8(c.caption), view.caption());
}

INSTANTIATE_TEST_SUITE_P(counts, month_column_active_days,
                         testing::Values(ActiveDaysCase{1, "1.5K tokens · ≈ $0.25 · 1 day"},
                                         ActiveDaysCase{2, "3K tokens · ≈ $0.50 · 2 days"}));

TEST(month_column, hovering_a_day_shows_it_and_outlines_it_while_today_stays_strongest) {
    DemoStore demo("offline", [](Demo& d) {
        d.history = {};
        d.history.record("2024-03-05", 1234567, 8, 87.4, 0.5);
        d.history.record("2024-03-06", 2000, 1, std::nullopt, 0.004);
    });
    MonthScene view(demo);
    const QString summary = view.caption();
    QQuickItem* tile = view.tile("2024-03-05");
    test::hover(view.scene.window(), tile, QPointF(5, 5));
    EXPECT_EQ(QStringLiteral("Mar 5 · 1.23M · ≈ $0.50 · pace 87%"), view.caption());
    auto* outline = test::named(tile, "outline");
    EXPECT_TRUE(outline->isVisible());
    EXPECT_TRUE(test::near(
        test::faded(view.scene.color("primary"), 0.35),
        outline->property("border").value<QObject*>()->property("color").value<QColor>(), 1));
    auto* todayOutline = test::named(view.tile("2024-03-13"), "outline");
    EXPECT_TRUE(todayOutline->isVisible());
    EXPECT_TRUE(test::near(
        test::faded(view.scene.color("primary"), 0.55),
        todayOutline->property("border").value<QObject*>()->property("color").value<QColor>(), 1));

    // Little spend is left out, and so is an absent pace.
    QQuickItem* next = view.tile("2024-03-06");
    test::hover(view.scene.window(), next, QPointF(5, 5));
    EXPECT_EQ(QStringLiteral("Mar 6 · 2K"), view.caption());
    EXPECT_FALSE(outline->isVisible());

    // Blanks before the first of the month (a Friday) leave the month's summary.
    QQuickItem* first = view.tile("2024-03-01");
    test::hover(view.scene.window(), first, QPointF(-3 * first->width(), 5));
    EXPECT_EQ(summary, view.caption());
    EXPECT_FALSE(view.model.hovering());

    // Leaving the grid drops the day.
    test::hover(view.scene.window(), tile, QPointF(5, 5));
    EXPECT_TRUE(view.model.hovering());
    QTest::mouseMove(&view.scene.window(), QPoint(90, 2));
    EXPECT_EQ(summary, view.caption());
    EXPECT_TRUE(test::near(view.scene.color("secondary"),
                           test::named(view.column, "caption")->property("color").value<QColor>(),
                           1));
}

// Stepped back and forth again, the pager shows its month alone: not a column of the month
// before it, even where its edge falls inside a pixel (as the bubble lays it out).
TEST(month_column, the_pager_shows_nothing_of_the_month_beside_it) {
    DemoStore demo("ok");
    MonthScene view(demo);
    view.scene.window().setWidth(200);
    view.column->setX(10.9);
    ASSERT_TRUE(view.settled());
    test::click(view.scene.window(), view.back());
    ASSERT_TRUE(view.settled());
    test::click(view.scene.window(), view.forward());
    QQuickItem* pager = test::named(view.column, "pager");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return pager->property("contentX").toDouble() == pager->width() * view.model.current();
        },
        test::patience));
    // March 2024 begins on a Friday: its first row is blank from Sunday to Thursday, where the
    // last column of February (its Saturdays) would show at the pager's left edge.
    const QPointF topLeft = pager->mapToScene(QPointF(0, 0));
    const QImage image = view.scene.grab();
    for (int x = static_cast<int>(topLeft.x()) - 1; x <= topLeft.x() + 1; ++x)
        for (int y = static_cast<int>(topLeft.y()) + 2; y < topLeft.y() + 16; ++y)
            EXPECT_TRUE(test::near(QColor(Qt::white), image.pixelColor(x, y), 2))
                << "at " << x << ", " << y << ": " << image.pixelColor(x, y).name().toStdString();
}

TEST(month_column, a_right_click_marks_today_or_a_later_day_off) {
    // The demo's today is 2024-03-13.
    DemoStore demo("offline", [](Demo& d) {
        d.history = {};
        d.history.record("2024-03-05", 1234567, 8, 87.4, 0.5);
    });
    MonthScene view(demo);
    // The menu of the month's own grid, the parent of its tiles.
    auto* menu = view.tile("2024-03-15")->parentItem()->findChild<QObject*>("dayMenu");
    ASSERT_TRUE(menu);
    auto* item = menu->findChild<QObject*>("dayOff");
    ASSERT_TRUE(item);
    const auto rightClick = [&](const std::string& day) {
        QQuickItem* tile = view.tile(day);
        QTest::mouseClick(&view.scene.window(), Qt::RightButton, {},
                          tile->mapToScene(QPointF(5, 5)).toPoint());
    };
    const auto mark = [&](const std::string& day) {
        return test::named(view.tile(day), "dayOffMark")->isVisible();
    };

    // An earlier day offers nothing.
    rightClick("2024-03-05");
    EXPECT_FALSE(menu->property("visible").toBool());

    rightClick("2024-03-15");
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, test::patience));
    EXPECT_FALSE(item->property("checked").toBool());
    QMetaObject::invokeMethod(item, "triggered");
    EXPECT_EQ((std::set<std::string>{"2024-03-15"}), demo.store().daysOff());
    EXPECT_TRUE(mark("2024-03-15"));
    EXPECT_FALSE(mark("2024-03-14"));
    test::hover(view.scene.window(), view.tile("2024-03-15"), QPointF(5, 5));
    EXPECT_EQ(QStringLiteral("Mar 15 · Day off"), view.caption());

    // Again, checked now, to unmark.
    QMetaObject::invokeMethod(menu, "close");
    rightClick("2024-03-15");
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, test::patience));
    EXPECT_TRUE(item->property("checked").toBool());
    QMetaObject::invokeMethod(item, "triggered");
    EXPECT_TRUE(demo.store().daysOff().empty());
    EXPECT_FALSE(mark("2024-03-15"));
}

TEST(month_column, the_stepper_scrolls_the_pager_with_a_spring) {
    DemoStore demo("ok");
    MonthScene view(demo);
    auto* pager = test::named(view.column, "pager");
    ASSERT_TRUE(view.settled());
    const double to = pager->property("contentX").toDouble() - pager->width();
    test::click(view.scene.window(), view.back());
    // It glides there frame by frame, critically damped: never back, never past the month.
    std::vector<double> seen{pager->property("contentX").toDouble()};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            seen.push_back(pager->property("contentX").toDouble());
            return std::abs(seen.back() - to) < 0.01;
        },
        test::patience));
    EXPECT_GT(std::set<double>(seen.begin(), seen.end()).size(), 3u);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_LE(seen[i], seen[i - 1]);
        EXPECT_GE(seen[i], to);
    }
}

TEST(month_column, swiping_the_pager_shows_the_month_before) {
    DemoStore demo("ok");
    MonthScene view(demo);
    auto* pager = test::named(view.column, "pager");
    const int newest = view.model.current();
    QQuickWindow& window = view.scene.window();
    const QPoint from = pager->mapToScene(QPointF(20, 60)).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, {}, from);
    for (int dx = 10; dx <= 150; dx += 10)
        QTest::mouseMove(&window, from + QPoint(dx, 0), 16);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, from + QPoint(150, 0), 16);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !pager->property("moving").toBool(); }, test::patience));
    EXPECT_EQ(newest - 1, view.model.current());
    EXPECT_EQ(QStringLiteral("FEBRUARY"), test::textOf(test::named(view.column, "title")));
    EXPECT_TRUE(view.forward()->isEnabled());

    // The stepper still moves the pager after a swipe.
    test::click(window, view.forward());
    EXPECT_EQ(newest, view.model.current());
    EXPECT_TRUE(view.settled());
}

struct AheadCase {
    const char* name;
    Instant now;
    // The month the pager opens on, the first one ahead and the last one ahead.
    const char* opens;
    const char* next;
    const char* last;
    int ahead;
    // The caption over the first day of the next month.
    const char* firstCaption;
};

class month_column_ahead : public testing::TestWithParam<AheadCase> {};

// Days off are planned ahead: the pager opens on the current month and steps forward to the
// month 400 days away, and a later month marks and shows its days off.
TEST_P(month_column_ahead, steps_forward_to_the_planning_horizon_and_marks_days_there) {
    const auto& c = GetParam();
    DemoStore demo(
        "offline", [](Demo& d) { d.history = {}; }, Calendar("UTC", "en_US"), c.now);
    MonthScene view(demo);
    ASSERT_TRUE(view.column);
    const auto title = [&] { return test::textOf(test::named(view.column, "title")); };
    EXPECT_EQ(QString::fromUtf8(c.opens), title());
    EXPECT_TRUE(view.settled());
    ASSERT_TRUE(view.forward()->isEnabled());

    test::click(view.scene.window(), view.forward());
    EXPECT_EQ(QString::fromUtf8(c.next), title());
    ASSERT_TRUE(view.settled());
    // The first of that month is a future day: clear, and offered as a day off.
    const std::string first = key(view.model.month());
    ASSERT_EQ("01", first.substr(8));
    EXPECT_EQ(0, view.fill(first).alpha());
    QQuickItem* tile = view.tile(first);
    test::hover(view.scene.window(), tile, QPointF(5, 5));
    EXPECT_EQ(QString::fromUtf8(c.firstCaption), view.caption());
    QTest::mouseClick(&view.scene.window(), Qt::RightButton, {},
                      tile->mapToScene(QPointF(5, 5)).toPoint());
    auto* menu = tile->parentItem()->findChild<QObject*>("dayMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, test::patience));
    QMetaObject::invokeMethod(menu->findChild<QObject*>("dayOff"), "triggered");
    EXPECT_EQ((std::set<std::string>{first}), demo.store().daysOff());
    EXPECT_TRUE(test::named(view.tile(first), "dayOffMark")->isVisible());

    int steps = 1;
    while (view.forward()->isEnabled() && steps < 30) {
        test::click(view.scene.window(), view.forward());
        ++steps;
    }
    EXPECT_EQ(c.ahead, steps);
    EXPECT_EQ(QString::fromUtf8(c.last), title());
    EXPECT_EQ(view.model.rowCount() - 1, view.model.current());
}

INSTANTIATE_TEST_SUITE_P(
    moments, month_column_ahead,
    testing::Values(AheadCase{"a Wednesday in March", DemoStore::start, "MARCH", "APRIL", "APRIL",
                              13, "Apr 1 · Work day"},
                    // 30 December 2024: the new year's days can be marked before it begins.
                    AheadCase{"the 30th of December", 1735552800, "DECEMBER", "JANUARY", "FEBRUARY",
                              14, "Jan 1 · Work day"}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::erase(name, '\'');
        return name;
    });

struct WeightCase {
    const char* day;
    const char* caption;
    // Weighs nothing (a hollow tile, or the accent's mark when marked); marked off by hand.
    bool off;
    bool marked;
    // The tile's fill: "clear", "faint" (a quiet work day) or "" (not looked at).
    const char* fill;
};

class month_column_work_days : public testing::TestWithParam<WeightCase> {};

// Under Work Days (Monday to Friday) with the 20th marked off, today the 13th, a Wednesday: the
// days that weigh nothing look off and say so; the days ahead say what they are.
TEST_P(month_column_work_days, days_that_weigh_nothing_look_and_read_off) {
    const auto& c = GetParam();
    DemoStore demo("offline", [](Demo& d) {
        d.history = {};
        d.history.record("2024-03-05", 1000, 4, 87.4, 0);
        d.history.record("2024-03-09", 1000, 4, 48, 0);
    });
    demo.store().setPaceSchedule(QStringLiteral("workDays"));
    demo.store().setDayOff("2024-03-20", true);
    MonthScene view(demo);
    ASSERT_TRUE(view.column);
    QQuickItem* tile = view.tile(c.day);
    ASSERT_TRUE(tile);
    test::hover(view.scene.window(), tile, QPointF(5, 5));
    EXPECT_EQ(QString::fromUtf8(c.caption), view.caption());
    QQuickItem* hollow = test::named(tile, "offMark");
    ASSERT_TRUE(hollow);
    EXPECT_EQ(c.off && !c.marked, hollow->isVisible());
    EXPECT_EQ(c.marked, test::named(tile, "dayOffMark")->isVisible());
    // A past day off without use is hollow where a work day is a faint tile.
    if (std::string(c.fill) == "clear") {
        EXPECT_EQ(0, view.fill(c.day).alpha());
    } else if (std::string(c.fill) == "faint") {
        EXPECT_TRUE(
            test::near(test::faded(view.scene.color("primary"), 0.07), view.fill(c.day), 1));
    }

    // The pixels: a hollow tile's edge is drawn, its middle left clear.
    if (c.off && !c.marked) {
        const QImage pixels = view.scene.grab();
        const QPointF edge = tile->mapToScene(QPointF(tile->width() / 2, 0));
        const QPoint at(static_cast<int>(edge.x()), static_cast<int>(edge.y()));
        EXPECT_FALSE(test::near(QColor(Qt::white), pixels.pixelColor(at), 8))
            << pixels.pixelColor(at).name().toStdString();
        if (std::string(c.fill) == "clear") {
            const QPointF middle = tile->mapToScene(QPointF(3, tile->height() / 2));
            EXPECT_TRUE(test::near(QColor(Qt::white), pixels.pixelColor(middle.toPoint()), 2));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    days, month_column_work_days,
    testing::Values(WeightCase{"2024-03-05", "Mar 5 · 1K · pace 87%", false, false, ""},
                    WeightCase{"2024-03-09", "Mar 9 · 1K · Day off", true, false, ""},
                    WeightCase{"2024-03-10", "Mar 10 · Day off", true, false, "clear"},
                    WeightCase{"2024-03-11", "Mar 11 · nothing", false, false, "faint"},
                    WeightCase{"2024-03-14", "Mar 14 · Work day", false, false, "clear"},
                    WeightCase{"2024-03-16", "Mar 16 · Day off", true, false, "clear"},
                    WeightCase{"2024-03-18", "Mar 18 · Work day", false, false, "clear"},
                    WeightCase{"2024-03-20", "Mar 20 · Day off", true, true, "clear"}));

// Under Every Day a weekend is a day like any other.
TEST(month_column, every_day_counts_the_weekend_as_work) {
    DemoStore demo("offline", [](Demo& d) { d.history = {}; });
    MonthScene view(demo);
    QQuickItem* saturday = view.tile("2024-03-16");
    test::hover(view.scene.window(), saturday, QPointF(5, 5));
    EXPECT_EQ(QStringLiteral("Mar 16 · Work day"), view.caption());
    for (QQuickItem* tile : {saturday, view.tile("2024-03-10")}) {
        QQuickItem* hollow = test::named(tile, "offMark");
        ASSERT_TRUE(hollow);
        EXPECT_FALSE(hollow->isVisible());
    }
}

// The caption keeps one size whatever its length: a long line is cut short, not shrunk.
TEST(month_column, the_caption_keeps_one_size) {
    DemoStore demo("offline", [](Demo& d) {
        d.history = {};
        d.history.record("2024-03-05", 123456789, 8, 187, 1234.5);
        d.history.record("2024-03-06", 2000, 1, std::nullopt, 0);
    });
    MonthScene view(demo);
    QQuickItem* caption = test::named(view.column, "caption");
    const auto size = [&](const char* day) {
        test::hover(view.scene.window(), view.tile(day), QPointF(5, 5));
        return caption->property("fontInfo").toMap().value(QStringLiteral("pixelSize")).toInt();
    };
    const int small = size("2024-03-06");
    EXPECT_GT(small, 0);
    EXPECT_EQ(small, size("2024-03-05")) << test::textOf(caption).toStdString();
    EXPECT_LE(caption->property("contentWidth").toDouble(), caption->width() + 0.5);
}

struct KeyCase {
    const char* name;
    // The keys that move, the day they end on, and the key pressed there.
    std::vector<Qt::Key> keys;
    const char* day;
    Qt::Key then;
    // Whether the day's menu opens.
    bool menu;
};

class month_column_keyboard : public testing::TestWithParam<KeyCase> {};

// Tab reaches the days, starting on today; the arrows move by a day and a week, and Enter or
// the menu key opens the day's menu, which gives the keyboard back to the days as it closes.
TEST_P(month_column_keyboard, the_keyboard_moves_between_days_and_opens_their_menu) {
    const auto& c = GetParam();
    DemoStore demo("offline", [](Demo& d) { d.history = {}; });
    MonthScene view(demo);
    QQuickWindow& window = view.scene.window();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::patience));
    // After the stepper's two arrows.
    QQuickItem* days = nullptr;
    for (int i = 0; i < 6 && !(days && days->objectName() == QLatin1String("days")); ++i) {
        QTest::keyClick(&window, Qt::Key_Tab);
        days = window.activeFocusItem();
    }
    ASSERT_TRUE(days);
    ASSERT_EQ(QStringLiteral("days"), days->objectName());
    EXPECT_EQ(QStringLiteral("Mar 13 · nothing"), view.caption());
    const QColor ring = view.scene.color("focus");
    const auto ringAt = [&](const std::string& day) {
        QQuickItem* r = test::named(view.tile(day), "focusRing");
        return r && r->isVisible() &&
               test::near(
                   ring, r->property("border").value<QObject*>()->property("color").value<QColor>(),
                   1);
    };
    EXPECT_TRUE(ringAt("2024-03-13"));

    for (Qt::Key k : c.keys)
        QTest::keyClick(&window, k);
    // The days of the month the keyboard ended in, shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ringAt(c.day); }, test::patience));
    days = window.activeFocusItem();
    ASSERT_TRUE(days);
    ASSERT_EQ(QStringLiteral("days"), days->objectName());
    EXPECT_EQ(std::string(c.day).substr(0, 7), key(view.model.month()).substr(0, 7));
    EXPECT_TRUE(ringAt(c.day)) << c.day;
    EXPECT_FALSE(c.day != std::string("2024-03-13") && ringAt("2024-03-13"));
    EXPECT_EQ(QString::fromUtf8(c.day).mid(8).toInt(),
              view.caption().section(QLatin1Char(' '), 1, 1).toInt())
        << "the caption tells of the day: " << view.caption().toStdString();
    QTest::keyClick(&window, c.then);
    auto* menu = days->parentItem()->findChild<QObject*>("dayMenu");
    ASSERT_TRUE(menu);
    if (!c.menu) {
        EXPECT_FALSE(menu->property("visible").toBool());
        return;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, test::patience));
    // The menu stands beside the day, which stays in view.
    auto* panel = menu->property("background").value<QQuickItem*>();
    QQuickItem* tile = view.tile(c.day);
    EXPECT_FALSE(
        panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()))
            .intersects(tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()))));
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, test::patience));
    EXPECT_TRUE(days->hasActiveFocus());
    EXPECT_TRUE(days->property("visualFocus").toBool());
    EXPECT_TRUE(ringAt(c.day));
    // Enter marks the day off from there.
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, test::patience));
    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ((std::set<std::string>{c.day}), demo.store().daysOff());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, test::patience));
    EXPECT_TRUE(days->hasActiveFocus());
}

INSTANTIATE_TEST_SUITE_P(
    keys, month_column_keyboard,
    testing::Values(
        KeyCase{"right_then_enter", {Qt::Key_Right}, "2024-03-14", Qt::Key_Return, true},
        KeyCase{"down_then_the_menu_key", {Qt::Key_Down}, "2024-03-20", Qt::Key_Menu, true},
        KeyCase{"back_a_week_and_a_day_to_a_past_day",
                {Qt::Key_Left, Qt::Key_Up},
                "2024-03-05",
                Qt::Key_Enter,
                false},
        KeyCase{"to_the_last_day",
                {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                 Qt::Key_Right},
                "2024-03-31",
                Qt::Key_Return,
                true},
        // Past the month's edge into the month beside it.
        KeyCase{"on_into_april",
                {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                 Qt::Key_Right, Qt::Key_Right},
                "2024-04-01",
                Qt::Key_Return,
                true},
        KeyCase{"up_into_february", {Qt::Key_Up, Qt::Key_Up}, "2024-02-28", Qt::Key_Return, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct WeekdayCase {
    const char* zone;
    const char* locale;
    const char* first;
    const char* second;
    const char* last;
    const char* firstOfMarch;
    int leading;
};

class month_column_weekdays : public testing::TestWithParam<WeekdayCase> {};

TEST_P(month_column_weekdays, start_at_the_calendars_first_weekday) {
    const auto& c = GetParam();
    DemoStore demo(
        "offline", [](Demo& d) { d.history = {}; }, Calendar(c.zone, c.locale));
    MonthModel model(
        demo.store(), [&] { return demo.calendar(); }, [&] { return demo.locale(); });
    const QStringList days = model.weekdays();
    ASSERT_EQ(7, days.size());
    EXPECT_EQ(QString::fromUtf8(c.first), days.front());
    EXPECT_EQ(QString::fromUtf8(c.second), days.at(1));
    EXPECT_EQ(QString::fromUtf8(c.last), days.back());
    EXPECT_EQ(QString::fromUtf8(c.firstOfMarch), model.title());
    // March 2024 begins on a Friday.
    const auto& weeks = model.weeks(model.current());
    int blanks = 0;
    while (blanks < 7 && !weeks.front()[static_cast<std::size_t>(blanks)])
        ++blanks;
    EXPECT_EQ(c.leading, blanks);
}

INSTANTIATE_TEST_SUITE_P(
    calendars, month_column_weekdays,
    testing::Values(WeekdayCase{"UTC", "en_US", "S", "M", "S", "MARCH", 5},
                    WeekdayCase{"Europe/Berlin", "de_DE", "M", "D", "S", "MÄRZ", 4},
                    // A German desktop as the English interface tells it.
                    WeekdayCase{"Europe/Berlin", "en_DE", "M", "T", "S", "MARCH", 4}));

} // namespace
} // namespace brindle
