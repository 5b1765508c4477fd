#include "motion/motion.h"
#include "motion/spring.h"
#include "platform/desktop_settings.h"
#include "support/motion_fixtures.h"
#include "support/patience.h"
#include "support/quick_scene.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

// The views' springs: each shown value follows its target through `Spring`, at `Motion.rate`,
// and stands at its target at once when motion is reduced. Time is stepped by hand on a clock
// handed to the view's spring, so nothing here depends on how fast the machine runs.
namespace brindle {
namespace {

constexpr double frame = 1.0 / 60;

/// A view whose shown value follows a change of one of its properties through a spring.
struct Follower {
    const char* qml;
    // The property changed, its new value, and the view's property that shows it.
    const char* input;
    double changed;
    const char* shown;
    // The spring in the view (by object name), its response and damping.
    const char* spring;
    double response;
    double damping;
    // What `shown` reads before and after the change, once at rest.
    double before;
    double after;
};

void PrintTo(const Follower& f, std::ostream* out) {
    *out << f.qml;
}

const Follower followers[] = {
    {"Ring { width: 40; height: 40; value: 10 }", "value", 80, "shownFraction", "fractionSpring",
     0.4, 1.0, 0.1, 0.8},
    {"Ring { width: 40; height: 40; value: 0 }", "value", 30, "arcOpacity", "opacitySpring", 0.4,
     1.0, 0, 1},
    {"PaceRing { width: 50; height: 50; percent: 20 }", "percent", 70, "shownFirst", "firstSpring",
     0.4, 1.0, 0.2, 0.7},
    {"WeekBar { width: 180; height: 6; used: 60; today: 5 }", "used", 15, "shownUsed", "usedSpring",
     0.4, 1.0, 60, 15},
};

/// A follower made in a scene, its spring on a clock the test moves.
class Made {
public:
    explicit Made(const Follower& f) : f_(f) {
        view = scene.make(QString::fromLatin1(f.qml));
        if (!view)
            return;
        spring = view->findChild<SpringAnimator*>(QString::fromLatin1(f.spring));
        if (spring)
            spring->setClock(time.clock());
        else
            ADD_FAILURE() << "no spring " << f.spring;
    }

    double shown() const { return view->property(f_.shown).toDouble(); }
    void change() { view->setProperty(f_.input, f_.changed); }
    /// One frame `seconds` after the last.
    void step(double seconds = frame) {
        time.now += seconds;
        spring->tick();
    }

    test::QuickScene scene;
    test::FakeClock time;
    QQuickItem* view = nullptr;
    SpringAnimator* spring = nullptr;

private:
    Follower f_;
};

class view_spring : public testing::TestWithParam<Follower> {};

TEST_P(view_spring, shows_its_first_value_without_motion) {
    const auto& f = GetParam();
    test::ReducedMotion animated(false);
    Made made(f);
    ASSERT_TRUE(made.spring);
    EXPECT_DOUBLE_EQ(f.before, made.shown());
    EXPECT_FALSE(made.spring->running());
    EXPECT_EQ(0, made.spring->velocity());
}

TEST_P(view_spring, follows_a_change_through_the_spring_and_lands_on_it) {
    const auto& f = GetParam();
    test::ReducedMotion animated(false);
    Made made(f);
    ASSERT_TRUE(made.spring);
    made.change();
    EXPECT_TRUE(made.spring->running());
    EXPECT_DOUBLE_EQ(f.before, made.shown()); // nothing moves before the first frame

    // The same spring, integrated alongside.
    Spring expected{f.before, 0, f.after, f.response, f.damping};
    const double direction = f.after > f.before ? 1 : -1;
    double previous = f.before;
    int frames = 0;
    while (made.spring->running() && frames < 600) {
        made.step();
        expected.advance(frame);
        ++frames;
        const double now = made.shown();
        if (made.spring->running()) {
            ASSERT_NEAR(expected.value, now, 1e-9) << "frame " << frames;
        }
        // Critically damped: it never turns back or passes the target.
        ASSERT_GE((now - previous) * direction, 0) << "frame " << frames;
        ASSERT_LE((now - f.after) * direction, 0) << "frame " << frames;
        previous = now;
    }
    EXPECT_GT(frames, 10); // it moved, over many frames
    EXPECT_LT(frames, 600);
    EXPECT_DOUBLE_EQ(f.after, made.shown());
}

TEST_P(view_spring, at_the_slow_rate_the_same_time_goes_an_eighth_as_far) {
    const auto& f = GetParam();
    test::ReducedMotion animated(false);
    test::RateGuard guard;
    // How far the shown value is on its way after `frames` frames at `rate`.
    auto progress = [&](double rate, int frames) {
        Motion::setRate(rate);
        Made made(f);
        made.change();
        for (int i = 0; i < frames; ++i)
            made.step();
        return (made.shown() - f.before) / (f.after - f.before);
    };
    const double slow = progress(Motion::slowRate, 8 * 6);
    const double normal = progress(Motion::normalRate, 6);
    EXPECT_GT(slow, 0.05);
    EXPECT_NEAR(normal, slow, 0.01);
    EXPECT_LT(slow, progress(Motion::normalRate, 8 * 6) - 0.3);
}

TEST_P(view_spring, with_reduced_motion_stands_at_the_new_value_at_once) {
    const auto& f = GetParam();
    test::ReducedMotion reduced(true);
    Made made(f);
    ASSERT_TRUE(made.spring);
    EXPECT_TRUE(made.spring->reduceMotion());
    EXPECT_DOUBLE_EQ(f.before, made.shown());
    made.change();
    EXPECT_DOUBLE_EQ(f.after, made.shown());
    EXPECT_FALSE(made.spring->running());
}

INSTANTIATE_TEST_SUITE_P(views, view_spring, testing::ValuesIn(followers));

TEST(view_spring, a_new_figure_rolls_in_from_nothing) {
    test::ReducedMotion animated(false);
    test::QuickScene scene;
    QQuickItem* figure = scene.make(QStringLiteral("Figure { value: 42 }"));
    ASSERT_TRUE(figure);
    auto* roll = figure->findChild<SpringAnimator*>(QStringLiteral("rollIn"));
    ASSERT_TRUE(roll);
    test::FakeClock time;
    roll->setClock(time.clock());
    EXPECT_DOUBLE_EQ(1, figure->property("roll").toDouble()); // the first number just stands

    figure->setProperty("value", 57);
    EXPECT_DOUBLE_EQ(0, figure->property("roll").toDouble());
    Spring expected{0, 0, 1, 0.4, 1.0};
    for (int i = 0; i < 6; ++i) {
        time.now += frame;
        roll->tick();
        expected.advance(frame);
    }
    EXPECT_NEAR(expected.value, figure->property("roll").toDouble(), 1e-9);
    EXPECT_GT(figure->property("roll").toDouble(), 0.1);
    EXPECT_LT(figure->property("roll").toDouble(), 0.9);
}

TEST(view_spring, a_new_figure_stands_at_once_with_reduced_motion) {
    test::ReducedMotion reduced(true);
    test::QuickScene scene;
    QQuickItem* figure = scene.make(QStringLiteral("Figure { value: 42 }"));
    ASSERT_TRUE(figure);
    figure->setProperty("value", 57);
    EXPECT_DOUBLE_EQ(1, figure->property("roll").toDouble());
}

TEST(view_spring, the_pace_rings_springs_follow_its_own_reduce_motion) {
    test::ReducedMotion animated(false);
    test::QuickScene scene;
    QQuickItem* ring = scene.make(
        QStringLiteral("PaceRing { width: 50; height: 50; percent: 20; reduceMotion: true }"));
    ASSERT_TRUE(ring);
    ring->setProperty("percent", 60);
    EXPECT_DOUBLE_EQ(0.6, ring->property("shownFirst").toDouble());
}

TEST(view_spring, runs_its_own_frames_until_it_lands) {
    test::ReducedMotion animated(false);
    test::QuickScene scene;
    QQuickItem* bar = scene.make(QStringLiteral("WeekBar { width: 180; height: 6; used: 10 }"));
    ASSERT_TRUE(bar);
    auto* spring = bar->findChild<SpringAnimator*>(QStringLiteral("usedSpring"));
    ASSERT_TRUE(spring);
    bar->setProperty("used", 70);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !spring->running(); }, test::patience));
    EXPECT_DOUBLE_EQ(70, bar->property("shownUsed").toDouble());
}

} // namespace
} // namespace brindle
