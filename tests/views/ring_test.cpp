/*
 * Tests for the Ring and PaceRing views: each case builds one view in a QuickScene, then checks
 * its exposed properties (arcShown, fraction, firstLap, secondLap, pulse) or samples pixels of a
 * grabbed frame at points on the stroke that onRing computes. Animated results are awaited with
 * QTest::qWaitFor up to test::patience. Pulse cases count pulseChanged with a QSignalSpy attached
 * before the percent changes, so only the change under test is counted.
 */
#include "support/patience.h"
#include "support/quick_scene.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace brindle {
namespace {

// Where the ring's stroke passes at `turn` (0 = top, 0.25 = right, … clockwise) for a ring of
// `side` points with the given line width, in window pixels.
QPoint onRing(double side, double lineWidth, double turn) {
    // The radius reaches the middle of the stroke, so samples land mid-line. For side 40 and line
    // width 6 the radius is 17, and turn 0.5 gives sin 0 and cos -1, so (20, 37): the bottom of
    // the stroke.
    const double radius = (side - lineWidth) / 2;
    const double angle = 2 * std::numbers::pi * turn;
    // Window y grows downward, so cos is subtracted: turn 0 lands at the top.
    return QPoint(static_cast<int>(std::floor(side / 2 + radius * std::sin(angle))),
                  static_cast<int>(std::floor(side / 2 - radius * std::cos(angle))));
}

struct RingCase {
    double value;
    // Whether the view reports an arc at all, read from its arcShown property.
    bool arc;
    // Whether the arc covers the right, bottom and left of the ring.
    bool right, bottom, left;
};

class ring_view : public testing::TestWithParam<RingCase> {};

TEST_P(ring_view, draws_the_arc_from_the_top_clockwise_over_its_track) {
    const auto& c = GetParam();
    test::QuickScene scene;
    QQuickItem* ring = scene.make(
        QStringLiteral("Ring { width: 40; height: 40; lineWidth: 6; color: Theme.red; value: %1 }")
            .arg(c.value));
    ASSERT_TRUE(ring);
    EXPECT_EQ(c.arc, ring->property("arcShown").toBool());
    const QImage image = scene.grab();
    // An uncovered stretch should show the track colour: primary faded to 0.12 and laid over
    // white.
    const QColor track = test::over(test::faded(scene.color("primary"), 0.12), Qt::white);
    const QColor red = scene.color("red");
    const bool covered[] = {c.right, c.bottom, c.left};
    // Only the right, bottom and left quarter points are sampled; the top is not checked.
    const double turns[] = {0.25, 0.5, 0.75};
    for (int i = 0; i < 3; ++i) {
        const QColor seen = image.pixelColor(onRing(40, 6, turns[i]));
        EXPECT_TRUE(test::near(covered[i] ? red : track, seen))
            << "at turn " << turns[i] << " saw " << seen.name().toStdString();
    }
}

// Value 30 passes the right quarter point but not the bottom, so only the right is red. Value 60
// also covers the bottom, and 150 covers all three. A value of -10 shows no arc, the same as 0.
INSTANTIATE_TEST_SUITE_P(cases, ring_view,
                         testing::Values(RingCase{0, false, false, false, false},
                                         RingCase{-10, false, false, false, false},
                                         RingCase{30, true, true, false, false},
                                         RingCase{60, true, true, true, false},
                                         RingCase{150, true, true, true, true}));

TEST(ring_view, a_new_value_moves_the_arc_there) {
    test::QuickScene scene;
    QQuickItem* ring = scene.make(QStringLiteral("Ring { width: 40; height: 40; value: 10 }"));
    ASSERT_TRUE(ring);
    ring->setProperty("value", 80);
    // fraction is value / 100 and is set at once, here 0.8. shownFraction only reaches it later,
    // so it is polled.
    EXPECT_DOUBLE_EQ(0.8, ring->property("fraction").toDouble());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(ring->property("shownFraction").toDouble() - 0.8) < 0.001; },
        test::patience));
}

struct LapCase {
    double percent;
    double first;
    double second;
    bool firstShown;
    bool secondShown;
};

class pace_ring_laps : public testing::TestWithParam<LapCase> {};

TEST_P(pace_ring_laps, run_a_second_lap_past_the_budget) {
    const auto& c = GetParam();
    test::QuickScene scene;
    QQuickItem* ring = scene.make(
        QStringLiteral("PaceRing { width: 50; height: 50; percent: %1 }").arg(c.percent));
    ASSERT_TRUE(ring);
    EXPECT_DOUBLE_EQ(c.first, ring->property("firstLap").toDouble());
    EXPECT_EQ(c.firstShown, ring->property("firstShown").toBool());
    EXPECT_EQ(c.secondShown, ring->property("secondShown").toBool());
    // secondLap is compared only when the second lap is shown.
    if (c.secondShown) {
        EXPECT_DOUBLE_EQ(c.second, ring->property("secondLap").toDouble());
    }
}

// At 150 the first lap is full (1) and the second is half (0.5). At 250 and at 400 both laps read
// 1, so the second lap stops at a full circle. At 0 and at -20 firstLap reads 0.0001 and neither
// lap is shown.
INSTANTIATE_TEST_SUITE_P(
    cases, pace_ring_laps,
    testing::Values(LapCase{0, 0.0001, 0, false, false}, LapCase{-20, 0.0001, 0, false, false},
                    LapCase{50, 0.5, 0, true, false}, LapCase{100, 1, 0, true, false},
                    LapCase{150, 1, 0.5, true, true}, LapCase{250, 1, 1, true, true},
                    LapCase{400, 1, 1, true, true}));

TEST(pace_ring_view, at_250_percent_both_laps_close_the_circle) {
    test::QuickScene scene;
    QQuickItem* ring = scene.make(QStringLiteral(
        "PaceRing { width: 40; height: 40; lineWidth: 6; color: Theme.green; percent: 250 }"));
    ASSERT_TRUE(ring);
    const QImage image = scene.grab();
    // With both laps full, every sampled point must show green, including turns 0.1 and 0.9 on
    // either side of the top.
    for (const double turn : {0.1, 0.25, 0.5, 0.75, 0.9}) {
        const QColor seen = image.pixelColor(onRing(40, 6, turn));
        EXPECT_TRUE(test::near(scene.color("green"), seen))
            << "at turn " << turn << " saw " << seen.name().toStdString();
    }
}

TEST(pace_ring_view, the_second_lap_casts_a_shadow_past_its_end_onto_the_first) {
    // A lap ending at the bottom: just past its round cap the first lap lies in its shadow.
    const double side = 100;
    const double lineWidth = 10;
    const double radius = (side - lineWidth) / 2;
    // The sample lies 5 + 1.35 = 6.35 points along the circle past the lap's end. Dividing by the
    // circumference 2π × 45 ≈ 282.7 gives about 0.0225 of a turn past 0.5.
    const double beyondCap = lineWidth / 2 + 0.3 * 0.45 * lineWidth;
    const QPoint past = onRing(side, lineWidth, 0.5 + beyondCap / (2 * std::numbers::pi * radius));
    const QPoint far = onRing(side, lineWidth, 0.7);
    // Each call builds its own 100 × 100 scene and grabs one frame from it.
    auto seen = [&](double percent, QPoint where) {
        test::QuickScene scene(QSize(100, 100));
        scene.make(QStringLiteral("PaceRing { width: 100; height: 100; lineWidth: 10; "
                                  "color: Theme.red; percent: %1 }")
                       .arg(percent));
        return scene.grab().pixelColor(where);
    };
    const QColor plain = seen(100, past);
    const QColor shaded = seen(150, past);
    // At 100 there is no second lap, so this pixel must be within 8 of plain red. At 150 its red
    // channel must be more than 8 lower.
    EXPECT_TRUE(test::near(QColor(255, 59, 48), plain, 8)) << plain.name().toStdString();
    EXPECT_LT(shaded.red(), plain.red() - 8) << shaded.name().toStdString();
    // Away from the second lap the first keeps its colour.
    EXPECT_TRUE(test::near(plain, seen(150, far), 4));
}

struct PulseCase {
    double from;
    double to;
    bool reduceMotion;
    bool pulses;
};

class pace_ring_pulse : public testing::TestWithParam<PulseCase> {};

TEST_P(pace_ring_pulse, pulses_once_when_the_first_lap_closes) {
    const auto& c = GetParam();
    test::QuickScene scene;
    QQuickItem* ring = scene.make(
        QStringLiteral("PaceRing { width: 50; height: 50; percent: %1; reduceMotion: %2 }")
            .arg(c.from)
            .arg(c.reduceMotion ? "true" : "false"));
    ASSERT_TRUE(ring);
    QSignalSpy changes(ring, SIGNAL(pulseChanged()));
    ring->setProperty("percent", c.to);
    // pulse is checked right after the change, with no waiting.
    EXPECT_EQ(c.pulses, ring->property("pulse").toBool());
    if (c.pulses) {
        // It grows, then settles back to its size.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ring->scale() > 1.05; }, test::patience));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !ring->property("pulse").toBool(); }, test::patience));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return std::abs(ring->scale() - 1) < 0.002; }, test::patience));
        // Two changes are expected: pulse turning on, then back off.
        EXPECT_EQ(2, changes.count());
    } else {
        EXPECT_EQ(0, changes.count());
        EXPECT_DOUBLE_EQ(1, ring->scale());
    }
}

// A pulse is expected only when percent rises from below 100 to 100 or more without reduceMotion:
// 90→110 and 0→100. No pulse is expected going down (110→95), rising while already over (120→250),
// stopping short (50→99.9), or with reduceMotion set.
INSTANTIATE_TEST_SUITE_P(
    cases, pace_ring_pulse,
    testing::Values(PulseCase{90, 110, false, true}, PulseCase{0, 100, false, true},
                    PulseCase{90, 110, true, false}, PulseCase{110, 95, false, false},
                    PulseCase{120, 250, false, false}, PulseCase{50, 99.9, false, false}));

TEST(pace_ring_pulse, going_back_below_the_budget_and_over_again_pulses_again) {
    test::QuickScene scene;
    QQuickItem* ring =
        scene.make(QStringLiteral("PaceRing { width: 50; height: 50; percent: 120 }"));
    ASSERT_TRUE(ring);
    // Dropping below 100 with no pulse means the next rise past 100 (here 105) pulses again.
    ring->setProperty("percent", 80);
    EXPECT_FALSE(ring->property("pulse").toBool());
    ring->setProperty("percent", 105);
    EXPECT_TRUE(ring->property("pulse").toBool());
}

} // namespace
} // namespace brindle
