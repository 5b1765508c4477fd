/*
 * Checks WeekBar from inline QML. A parameterised suite maps used, today and even to the sizes and
 * positions of the fill, earlier and evenMark children. A rendering test samples pixel colours in
 * light and dark themes, and a last test waits for the fill's width to settle after used changes.
 */
#include "support/patience.h"
#include "support/quick_scene.h"

#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace brindle {
namespace {

struct BarCase {
    double used;
    double today;
    // When absent, barQml leaves even out of the QML and the mark must be hidden; a present zero
    // still shows it.
    std::optional<double> even;
    // In the cases used is a percentage of the 180-wide bar: 40 gives 72, values above 100 give
    // 180 and negatives give 0, while 2 gives 6, the bar height, rather than 3.6.
    double usedWidth;
    // This is the fill end minus today's share: used 50 and today 10 give 90 minus 18, so 72, and
    // the result is clamped at 0.
    double todayStart;
    // How much of the fill is drawn lighter, as the week before today.
    double earlierWidth;
    // This is even's share of the width minus 1, to centre the 2-wide mark, kept within 0..178:
    // even 50 gives 89.
    std::optional<double> markX;
};

QString barQml(const BarCase& c) {
    QString qml = QStringLiteral("WeekBar { width: 180; height: 6; color: Theme.blue; used: %1; "
                                 "today: %2")
                      .arg(c.used)
                      .arg(c.today);
    if (c.even)
        qml += QStringLiteral("; even: %1").arg(*c.even);
    return qml + QStringLiteral(" }");
}

class week_bar : public testing::TestWithParam<BarCase> {};

TEST_P(week_bar, lays_out_the_weeks_use_todays_part_and_the_even_mark) {
    const auto& c = GetParam();
    test::QuickScene scene;
    QQuickItem* bar = scene.make(barQml(c));
    ASSERT_TRUE(bar);
    QQuickItem* fill = test::QuickScene::child(bar, "fill");
    QQuickItem* earlier = test::QuickScene::child(bar, "earlier");
    QQuickItem* mark = test::QuickScene::child(bar, "evenMark");
    ASSERT_TRUE(fill && earlier && mark);
    EXPECT_DOUBLE_EQ(c.usedWidth, fill->width());
    EXPECT_EQ(c.usedWidth > 0, fill->isVisible());
    // A hidden earlier part counts as width 0, as happens when today is at or below 0.
    EXPECT_DOUBLE_EQ(c.earlierWidth, earlier->isVisible() ? earlier->width() : 0);
    EXPECT_DOUBLE_EQ(c.todayStart, bar->property("todayStart").toDouble());
    EXPECT_EQ(c.markX.has_value(), mark->isVisible());
    if (c.markX) {
        EXPECT_DOUBLE_EQ(*c.markX, mark->x());
        EXPECT_DOUBLE_EQ(2, mark->width());
        EXPECT_DOUBLE_EQ(12, mark->height());
        // At y -3, the 12-high mark reaches 3 past each edge of the 6-high bar.
        EXPECT_DOUBLE_EQ(-3, mark->y());
    }
}

INSTANTIATE_TEST_SUITE_P(cases, week_bar,
                         testing::Values(
                             // A sliver of use still fills a round end as long as the bar is high.
                             BarCase{2, 0, {}, 6, 6, 0, {}},
                             // More used today than the fill: all of it is today's.
                             BarCase{40, 50, {}, 72, 0, 0, {}},
                             BarCase{50, 10, 50.0, 90, 72, 72, 89}, BarCase{0, 0, 0.0, 0, 0, 0, 0},
                             BarCase{-5, 3, {}, 0, 0, 0, {}},
                             BarCase{150, 30, 100.0, 180, 126, 126, 178},
                             // Nothing used today: the whole fill keeps the full colour.
                             BarCase{60, -4, 120.0, 108, 108, 0, 178},
                             BarCase{30, 30, 0.3, 54, 0, 0, 0}));

TEST(week_bar_view, draws_today_in_the_colour_and_the_days_before_lighter) {
    for (const bool dark : {false, true}) {
        test::QuickScene scene(QSize(200, 40), dark);
        QQuickItem* bar = scene.make(QStringLiteral(
            "WeekBar { y: 10; width: 180; height: 6; color: Theme.green; used: 50; today: 10; "
            "even: 25 }"));
        ASSERT_TRUE(bar);
        const QImage image = scene.grab();
        const QColor green = scene.color("green");
        // The lighter tone adds 0.45 to each channel, capped at 1.
        const QColor lighter = QColor::fromRgbF(std::min(1.0, green.redF() + 0.45),
                                                std::min(1.0, green.greenF() + 0.45),
                                                std::min(1.0, green.blueF() + 0.45));
        const QColor background = scene.window().color();
        // Row 13 lies within the bar at y 10..16; x 20 falls in the lighter part before 72, x 80
        // in today's part up to 90, and x 150 on the empty track.
        EXPECT_TRUE(test::near(lighter, image.pixelColor(20, 13)));
        EXPECT_TRUE(test::near(green, image.pixelColor(80, 13)));
        EXPECT_TRUE(test::near(test::over(test::faded(scene.color("primary"), 0.13), background),
                               image.pixelColor(150, 13)));
        // The mark stands out above and below the bar.
        EXPECT_TRUE(test::near(test::over(test::faded(scene.color("primary"), 0.8), background),
                               image.pixelColor(45, 8), 10))
            << image.pixelColor(45, 8).name().toStdString();
    }
}

TEST(week_bar_view, a_new_week_moves_the_fill_there) {
    test::QuickScene scene;
    QQuickItem* bar = scene.make(QStringLiteral("WeekBar { width: 180; height: 6; used: 10 }"));
    ASSERT_TRUE(bar);
    QQuickItem* fill = test::QuickScene::child(bar, "fill");
    bar->setProperty("used", 80);
    // Used 80 gives 144; the width is polled rather than read at once, so it may animate there.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return std::abs(fill->width() - 144) < 0.05; }, test::patience));
}

} // namespace
} // namespace brindle
