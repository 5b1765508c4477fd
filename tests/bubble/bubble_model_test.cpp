/*
 * Tests BubbleModel, which animates the bubble's outline with four edge springs and a content-fade
 * spring. The outline moves between a line collapsed on the strip and the full shelf rectangle. A
 * Stage supplies the model's wall time and delayed-step hook, so time moves only in frames the
 * test chooses. Tests follow open (rise, widen, fade in) and close (fade out, narrow, drop)
 * through their delayed steps, one interrupting the other, shifting, reduced motion, the slow rate
 * and a run on the real event loop. Set-up goes setWidget, setShelf, then reset.
 */
#include "bubble/bubble_geometry.h"
#include "bubble/bubble_model.h"
#include "motion/motion.h"
#include "support/motion_fixtures.h"
#include "support/patience.h"
#include "support/screen_rect.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace brindle;

namespace {

// A 60 Hz frame, the default length for step, run and settle.
constexpr double frame = 1.0 / 60;

/// Wall time and the delayed steps under the test's control. Time moves frame by frame; a step
/// runs at the first frame at or after its due time, before that frame's tick.
class Stage {
public:
    double now = 100;
    /// Every delay asked for, in seconds of wall time, in order.
    std::vector<double> delays;

    // The closure captures this, so the Stage must outlive the model; each test declares the Stage
    // before the model for that reason.
    FrameClock::Time time() {
        return [this] { return now; };
    }
    BubbleModel::Later later() {
        // Records the delay and queues the step at now + seconds; nothing runs until a later
        // step() reaches that time.
        return [this](double seconds, std::function<void()> step) {
            delays.push_back(seconds);
            pending_.push_back({now + seconds, std::move(step)});
        };
    }

    bool idle() const { return pending_.empty(); }

    /// One frame of `length` seconds: the steps that fell due, then a tick if the clock runs.
    void step(BubbleModel& model, double length = frame) {
        now += length;
        // Due steps run before the tick, so a spring retargeted by a step already moves in this
        // frame's tick.
        runDue();
        // Ticks only while the clock runs, but this is checked after runDue, so a step that
        // restarts a stopped clock gets its tick in the same frame.
        if (model.clock().running())
            model.tick();
    }
    /// As many whole frames as fit in `seconds` of wall time.
    void run(BubbleModel& model, double seconds, double length = frame) {
        // The 1e-9 keeps a whole number of frames from flooring one short through rounding, as
        // 0.05 / (1/60) = 3 could. A partial frame is dropped: 0.035 s gives floor(2.1) = 2
        // frames.
        const int frames = static_cast<int>(std::floor(seconds / length + 1e-9));
        for (int i = 0; i < frames; ++i)
            step(model, length);
    }
    /// Frames until the clock stops with no step pending; returns how many, or -1 when the
    /// motion has not settled within `limit` frames.
    int settle(BubbleModel& model, double length = frame, int limit = 3000) {
        // Returns 0 when the model is already at rest, so tests that assert a result above 0 also
        // check that some motion was running.
        for (int frames = 0; frames < limit; ++frames) {
            if (!model.clock().running() && idle())
                return frames;
            step(model, length);
        }
        return -1;
    }

private:
    struct Pending {
        double due;
        std::function<void()> run;
    };

    void runDue() {
        // Re-sorted each frame because a step queued later may fall due earlier. The sort is
        // stable, so steps due at the same time run in the order they were asked for.
        std::stable_sort(pending_.begin(), pending_.end(),
                         [](const Pending& a, const Pending& b) { return a.due < b.due; });
        while (!pending_.empty() && pending_.front().due <= now) {
            // The step is moved out and erased before it runs, since run() may push new steps onto
            // pending_ and so reallocate it.
            auto run = std::move(pending_.front().run);
            pending_.erase(pending_.begin());
            run();
        }
    }

    std::vector<Pending> pending_;
};

// The strip and the full bubble in the bubble window, as placed for a strip of 120 × 60 points.
const QRectF widget(352, 270, 120, 60);
// The shelf in the window's own coordinates: 40 in from the window's top-left corner, 744 × 222,
// as BubbleGeometry places it for this strip.
const QRectF shelf(40, 40, 744, 222);
// The outline collapsed onto the strip: a line 3 points below its top edge.
const QRectF line(352, 273, 120, 0);

// reset after both rectangles are set lays the outline on the collapsed line; without it the
// springs stay at 0, as constructed.
void prepare(BubbleModel& model) {
    model.setWidget(widget);
    model.setShelf(shelf);
    model.reset();
}

/// The motion of a spring from rest at 0 towards 1: critically damped, or underdamped.
double exact(double response, double damping, double t) {
    // omega = 2π / response, so a response of 0.32 gives about 19.63 rad/s. The underdamped case
    // oscillates at omega·√(1 − damping²).
    const double omega = 2 * std::numbers::pi / response;
    // Exact equality is enough, because the tests pass damping only as the literal 1.0 or as
    // values below 1.
    if (damping == 1.0)
        return 1 - (1 + omega * t) * std::exp(-omega * t);
    const double damped = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-damping * omega * t) *
                   (std::cos(damped * t) + damping * omega / damped * std::sin(damped * t));
}

struct Aim {
    double target;
    double response;
    double damping;
};

void expectAim(const Aim& aim, const Spring& spring, const char* name) {
    EXPECT_DOUBLE_EQ(aim.target, spring.target) << name;
    EXPECT_DOUBLE_EQ(aim.response, spring.response) << name;
    EXPECT_DOUBLE_EQ(aim.damping, spring.damping) << name;
}

// Edges are compared rather than x, y, width and height, so the tolerance applies to each edge
// alone.
void expectNear(const QRectF& expected, const QRectF& actual, double tolerance = 0.02) {
    EXPECT_NEAR(expected.left(), actual.left(), tolerance);
    EXPECT_NEAR(expected.right(), actual.right(), tolerance);
    EXPECT_NEAR(expected.top(), actual.top(), tolerance);
    EXPECT_NEAR(expected.bottom(), actual.bottom(), tolerance);
}

/// Each edge of the outline within 0.02 of `rect`'s.
void expectOutline(const QRectF& rect, const BubbleModel& model) {
    EXPECT_NEAR(rect.left(), model.leftValue(), 0.02);
    EXPECT_NEAR(rect.right(), model.rightValue(), 0.02);
    EXPECT_NEAR(rect.top(), model.topValue(), 0.02);
    EXPECT_NEAR(rect.bottom(), model.bottomValue(), 0.02);
}

} // namespace

TEST(bubble_model, starts_closed_and_at_rest) {
    Stage stage;
    BubbleModel model(stage.time(), stage.later());
    EXPECT_FALSE(model.expanded());
    EXPECT_EQ(0, model.generation());
    // Spring's fields run value, velocity, target, response, damping: every spring starts at rest
    // at 0 with response 0.4 and damping 1.
    for (const Spring* s : {&model.leftSpring(), &model.rightSpring(), &model.topSpring(),
                            &model.bottomSpring(), &model.contentSpring()})
        EXPECT_EQ((Spring{0, 0, 0, 0.4, 1.0}), *s);
    EXPECT_EQ(QRectF(0, 0, 0, 0), model.body());
    EXPECT_FALSE(model.clock().running());
}

TEST(bubble_model, reset_lays_the_outline_on_the_strip_at_once) {
    Stage stage;
    BubbleModel model(stage.time(), stage.later());
    prepare(model);
    model.open(false);
    stage.run(model, 0.2); // in full motion, the content half faded in
    ASSERT_GT(model.contentValue(), 0.1);

    QSignalSpy published(&model, &BubbleModel::springsChanged);
    const int generation = model.generation();
    // reset snaps every spring to rest on the line with the content at 0. It bumps generation and
    // publishes one springsChanged, but leaves expanded as it was.
    model.reset();
    EXPECT_EQ(generation + 1, model.generation());
    EXPECT_EQ(1, published.count());
    EXPECT_EQ(line, model.body());
    const Spring expected[] = {{line.left(), 0, line.left(), 0.4, 0.74},
                               {line.right(), 0, line.right(), 0.4, 0.74},
                               {line.top(), 0, line.top(), 0.32, 0.68},
                               {line.bottom(), 0, line.bottom(), 0.4, 0.78},
                               {0, 0, 0, 0.26, 1.0}};
    const Spring* actual[] = {&model.leftSpring(), &model.rightSpring(), &model.topSpring(),
                              &model.bottomSpring(), &model.contentSpring()};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], *actual[i]) << i;
    // Only `open` and `close` change `expanded`.
    EXPECT_TRUE(model.expanded());
}

TEST(bubble_model, open_rises_then_widens_then_fades_in) {
    Stage stage;
    BubbleModel model(stage.time(), stage.later());
    prepare(model);
    QSignalSpy expanded(&model, &BubbleModel::expandedChanged);
    const int generation = model.generation();

    // open sets expanded, bumps generation and queues two steps: 0.04 s to widen and 0.1 s to fade
    // in. The top and bottom start at once.
    model.open(false);
    EXPECT_TRUE(model.expanded());
    EXPECT_EQ(1, expanded.count());
    EXPECT_EQ(generation + 1, model.generation());
    EXPECT_TRUE(model.clock().running());
    EXPECT_EQ((std::vector<double>{0.04, 0.1}), stage.delays);
    expectAim({shelf.top(), 0.32, 0.68}, model.topSpring(), "top");
    expectAim({shelf.bottom(), 0.4, 0.78}, model.bottomSpring(), "bottom");
    // The sides and the content wait for their steps.
    expectAim({line.left(), 0.4, 1.0}, model.leftSpring(), "left");
    expectAim({line.right(), 0.4, 1.0}, model.rightSpring(), "right");
    expectAim({0, 0.4, 1.0}, model.contentSpring(), "content");

    // floor(0.035 × 60) = 2 frames, about 0.033 s, still before the 0.04 s widen step.
    stage.run(model, 0.035);                     // two frames, 0.033 s
    EXPECT_LT(model.topValue(), line.top() - 1); // rising already
    EXPECT_EQ(line.left(), model.leftValue());
    EXPECT_EQ(line.right(), model.rightValue());

    // The third frame reaches 0.05 s, past 0.04, so the widen step runs before this tick and the
    // sides already move.
    stage.step(model); // 0.05 s: widening
    expectAim({shelf.left(), 0.4, 0.74}, model.leftSpring(), "left");
    expectAim({shelf.right(), 0.4, 0.74}, model.rightSpring(), "right");
    EXPECT_LT(model.leftValue(), line.left());
    EXPECT_GT(model.rightValue(), line.right());
    expectAim({0, 0.4, 1.0}, model.contentSpring(), "content");
    EXPECT_EQ(0, model.contentValue());

    // 0.07 s is 4 more frames (floor 4.2), to about 0.117 s, past the 0.1 s fade-in step.
    stage.run(model, 0.07); // 0.117 s: fading in
    expectAim({1, 0.26, 1.0}, model.contentSpring(), "content");
    EXPECT_GT(model.contentValue(), 0);
}

TEST(bubble_model, open_follows_the_damped_springs_frame_by_frame) {
    Stage stage;
    BubbleModel model(stage.time(), stage.later());
    prepare(model);
    model.open(false);
    double t = 0;
    for (int i = 0; i < 30; ++i) {
        stage.step(model);
        t += frame;
        // The tolerance is 2 % of the travel: from 273 to 40 is 233 points, so 4.66 points.
        EXPECT_NEAR(line.top() + (shelf.top() - line.top()) * exact(0.32, 0.68, t),
                    model.topValue(), 0.02 * (line.top() - shelf.top()))
            << t;
        EXPECT_NEAR(line.bottom() + (shelf.bottom() - line.bottom()) * exact(0.4, 0.78, t),
                    model.bottomValue(), 0.02 * (line.bottom() - shelf.bottom()))
            << t;
        const QRectF body = model.body();
        EXPECT_EQ(model.leftValue(), body.x());
        EXPECT_EQ(model.topValue(), body.y());
        // Width and height are clamped to 0, so an outline whose edges cross reports an empty
        // body.
        EXPECT_EQ(std::max(0.0, model.rightValue() - model.leftValue()), body.width());
        EXPECT_EQ(std::max(0.0, model.bottomValue() - model.topValue()), body.height());
    }
}

TEST(bubble_model, a_stalled_frame_moves_the_springs_fifty_milliseconds) {
    Stage stage;
    BubbleModel model(stage.time(), stage.later());
    prepare(model);
    model.open(false);
    // tick() is called directly, so runDue never runs and the 0.04 s step stays queued despite the
    // 2 s gap.
    stage.now += 2.0; // the machine hung; the steps that fell due are still waiting
    model.tick();
    Spring top{line.top(), 0, shelf.top(), 0.32, 0.68};
    // The tick advances the springs by only 0.05 s, so the expected top spring is advanced by hand
    // from its aim after open.
    top.advance(0.05);
    EXPECT_EQ(top, model.topSpring());
    EXPECT_EQ(line.left(), model.leftValue());
    EXPECT_TRUE(model.clock().running());
}

TEST(bubble_model, open_settles_at_the_shelf_and_stops_the_clock) {
    Stage stage;
    BubbleModel model(stage.time(), stage.later());
    prepare(model);
    EXPECT_FALSE(model.clock().running());
    model.open(false);
    EXPECT_TRUE(model.clock().running());
    const int frames = stage.settle(model);
    ASSERT_GT(frames, 0);
    EXPECT_FALSE(model.clock().running());
    expectOutline(shelf, model);
    EXPECT_NEAR(1, model.contentValue(), 0.02);
    EXPECT_TRUE(model.expanded());

    // At rest, shifting the outline starts nothing.
    model.shift(5, 5);
    EXPECT_FALSE(model.clock().running());
}

TEST(bubble_model, close_shrinks_into_the_strip_and_finishes_once) {
    Stage stage;
    BubbleModel model(stage.time(), stage.later());
    prepare(model);
    model.open(false);
    ASSERT_GT(stage.settle(model), 0);
    stage.delays.clear();

    int done = 0;
    const int generation = model.generation();
    // close queues a single 0.1 s step; the content fades and the sides draw in at once, with
    // response 0.26.
    model.close(false, [&] { ++done; });
    EXPECT_FALSE(model.expanded());
    EXPECT_EQ(generation + 1, model.generation());
    EXPECT_TRUE(model.clock().running());
    EXPECT_EQ((std::vector<double>{0.1}), stage.delays);
    expectAim({0, 0.12, 1.0}, model.contentSpring(), "content");
    expectAim({line.left(), 0.26, 1.0}, model.leftSpring(), "left");
    expectAim({line.right(), 0.26, 1.0}, model.rightSpring(), "right");
    // The top and bottom hold until the sides have drawn in.
    expectAim({shelf.top(), 0.32, 0.68}, model.topSpring(), "top");
    expectAim({shelf.bottom(), 0.4, 0.78}, model.bottomSpring(), "bottom");

    // floor(0.12 × 60) = 7 frames, about 0.117 s, past the 0.1 s step that drops the top and
    // bottom onto the line.
    stage.run(model, 0.12);
    expectAim({line.bottom(), 0.3, 1.0}, model.bottomSpring(), "bottom");
    expectAim({line.top(), 0.36, 1.0}, model.topSpring(), "top");

    int frames = 0;
    // Like settle, but checks done on every frame, so the callback must not fire while any motion
    // or step remains.
    while ((model.clock().running() || !stage.idle()) && frames < 3000) {
        ASSERT_EQ(0, done) << "finished before the motion settled, frame " << frames;
        stage.step(model);
        ++frames;
    }
    EXPECT_EQ(1, done);
    EXPECT_FALSE(model.clock().running());
    expectOutline(line, model);
    EXPECT_NEAR(0, model.contentValue(), 0.02);

    // Stray frames and a later reset do not finish it again.
    stage.now += frame;
    // Neither a stray tick nor a later reset may call the close callback again.
    model.tick();
    model.reset();
    model.tick();
    EXPECT_EQ(1, done);
}

TEST(bubble_model, open_during_close_cancels_the_close) {
    Stage stage;
    BubbleModel model(stage.time(), stage.later());
    prepare(model);
    model.open(false);
    ASSERT_GT(stage.settle(model), 0);

    int done = 0;
    model.close(false, [&] { ++done; });
    // Three frames (0.05 s) is before the close's 0.1 s step. The next 0.07 s (4 frames, to about
    // 0.117 s) lets that stale step fall due after open.
    stage.run(model, 0.05);
    model.open(false);
    // The close's step falls due now and must leave the top and bottom aimed at the shelf.
    stage.run(model, 0.07);
    expectAim({shelf.top(), 0.32, 0.68}, model.topSpring(), "top");
    expectAim({shelf.bottom(), 0.4, 0.78}, model.bottomSpring(), "bottom");

    ASSERT_GT(stage.settle(model), 0);
    // An interrupted close never calls its callback.
    EXPECT_EQ(0, done);
    EXPECT_TRUE(model.expanded());
    expectOutline(shelf, model);
    EXPECT_NEAR(1, model.contentValue(), 0.02);
}

TEST(bubble_model, close_during_open_turns_the_motion_around) {
    Stage stage;
    BubbleModel model(stage.time(), stage.later());
    prepare(model);
    model.open(false);
    // One frame (0.02 s = floor 1.2) is before open's 0.04 s widen step; after close, both of
    // open's steps fall due within the next 6 frames.
    stage.run(model, 0.02);
    int done = 0;
    model.close(false, [&] { ++done; });

    // The opening's steps fall due and must not widen the outline or show the content.
    stage.run(model, 0.1);
    expectAim({line.left(), 0.26, 1.0}, model.leftSpring(), "left");
    expectAim({line.right(), 0.26, 1.0}, model.rightSpring(), "right");
    expectAim({0, 0.12, 1.0}, model.contentSpring(), "content");

    ASSERT_GT(stage.settle(model), 0);
    EXPECT_EQ(1, done);
    expectOutline(line, model);
    EXPECT_NEAR(0, model.contentValue(), 0.02);
}

TEST(bubble_model, a_late_step_restarts_the_stopped_clock) {
    Stage stage;
    BubbleModel model(stage.time(), stage.later());
    prepare(model);
    QSignalSpy running(&model.clock(), &FrameClock::runningChanged);
    int done = 0;
    // Closing an outline that already lies on the strip settles at the first frame.
    model.close(false, [&] { ++done; });
    // The count of 2 is close starting the clock and the first tick stopping it; the late step
    // then adds a restart and a stop, for 4.
    stage.step(model);
    EXPECT_FALSE(model.clock().running());
    EXPECT_EQ(2, running.count());
    EXPECT_EQ(1, done);

    // The top and bottom step falls due later: it starts the clock, which stops at once.
    stage.run(model, 0.12);
    expectAim({line.top(), 0.36, 1.0}, model.topSpring(), "top");
    EXPECT_EQ(4, running.count());
    EXPECT_FALSE(model.clock().running());
    EXPECT_EQ(1, done);
}

TEST(bubble_model, shift_moves_the_outline_and_keeps_its_motion) {
    struct Case {
        double dx;
        double dy;
        bool settled;
    };
    // Two cases shift at rest and one mid-motion after 7 frames. In each, the edge springs' value
    // and target move by the same amount, the content spring is untouched, and the running state
    // stays as it was.
    for (const auto& c : {Case{-30, 12, true}, Case{250.5, -7, true}, Case{18, 40, false}}) {
        Stage stage;
        BubbleModel model(stage.time(), stage.later());
        prepare(model);
        model.open(false);
        if (c.settled)
            ASSERT_GT(stage.settle(model), 0);
        else
            stage.run(model, 0.12);
        const bool running = model.clock().running();
        const Spring before[] = {model.leftSpring(), model.rightSpring(), model.topSpring(),
                                 model.bottomSpring(), model.contentSpring()};
        const QRectF body = model.body();

        QSignalSpy published(&model, &BubbleModel::springsChanged);
        model.shift(c.dx, c.dy);
        EXPECT_EQ(1, published.count());
        // Left and right move by dx, top and bottom by dy, and the content by 0.
        const double by[] = {c.dx, c.dx, c.dy, c.dy, 0};
        const Spring* after[] = {&model.leftSpring(), &model.rightSpring(), &model.topSpring(),
                                 &model.bottomSpring(), &model.contentSpring()};
        for (int i = 0; i < 5; ++i) {
            Spring expected = before[i];
            expected.value += by[i];
            expected.target += by[i];
            EXPECT_EQ(expected, *after[i]) << c.dx << " " << i;
        }
        EXPECT_EQ(body.translated(c.dx, c.dy), model.body());
        EXPECT_EQ(running, model.clock().running());
    }
}

TEST(bubble_model, reduce_motion_stands_at_once_and_only_fades) {
    Stage stage;
    BubbleModel model(stage.time(), stage.later());
    prepare(model);
    QSignalSpy published(&model, &BubbleModel::springsChanged);

    // With reduced motion, open sets the outline on the shelf at once, queues no step and fades
    // only the content, with response 0.25.
    model.open(true);
    EXPECT_EQ(1, published.count());
    EXPECT_TRUE(stage.delays.empty());
    EXPECT_EQ(shelf, model.body());
    for (const Spring* s :
         {&model.leftSpring(), &model.rightSpring(), &model.topSpring(), &model.bottomSpring()}) {
        EXPECT_EQ(s->target, s->value);
        EXPECT_EQ(0, s->velocity);
    }
    expectAim({1, 0.25, 1.0}, model.contentSpring(), "content");
    EXPECT_TRUE(model.clock().running());

    double t = 0;
    for (int i = 0; i < 12; ++i) {
        stage.step(model);
        t += frame;
        // The content follows a critically damped spring with response 0.25.
        EXPECT_NEAR(exact(0.25, 1.0, t), model.contentValue(), 0.02) << t;
        EXPECT_EQ(shelf, model.body());
    }
    ASSERT_GT(stage.settle(model), 0);
    EXPECT_NEAR(1, model.contentValue(), 0.02);

    int done = 0;
    // Reduced-motion close fades the content and queues one 0.15 s step that snaps the outline
    // onto the line.
    model.close(true, [&] { ++done; });
    expectAim({0, 0.12, 1.0}, model.contentSpring(), "content");
    EXPECT_EQ((std::vector<double>{0.15}), stage.delays);
    // floor(0.14 × 60) = 8 frames, about 0.133 s, so the shape is unchanged; 2 more frames reach
    // about 0.167 s, past 0.15.
    stage.run(model, 0.14);
    EXPECT_EQ(shelf, model.body());
    stage.run(model, 0.04);
    EXPECT_EQ(line, model.body());
    ASSERT_GT(stage.settle(model), 0);
    EXPECT_EQ(1, done);
}

TEST(bubble_model, slow_rate_runs_eight_times_slower) {
    test::RateGuard guard;
    // Frames of exact binary lengths: a slow frame covers as much spring time as a normal one.
    constexpr double normalFrame = 1.0 / 256;
    // 1/256 and 8/256 are exact in binary, so a slow frame at the slow rate covers exactly the
    // spring time of a normal frame and ASSERT_DOUBLE_EQ can hold.
    constexpr double slowFrame = 8 * normalFrame;

    Stage normal;
    BubbleModel fast(normal.time(), normal.later());
    prepare(fast);
    Stage slow;
    BubbleModel slowed(slow.time(), slow.later());
    prepare(slowed);

    int fastDone = 0;
    int slowDone = 0;
    const auto both = [&](auto act) {
        // The rate is global and is set before each model acts, so each model always runs under
        // its own rate.
        Motion::setRate(Motion::normalRate);
        act(fast, fastDone);
        Motion::setRate(Motion::slowRate);
        act(slowed, slowDone);
    };
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            Motion::setRate(Motion::normalRate);
            normal.step(fast, normalFrame);
            Motion::setRate(Motion::slowRate);
            slow.step(slowed, slowFrame);
            ASSERT_DOUBLE_EQ(fast.topValue(), slowed.topValue()) << i;
            ASSERT_DOUBLE_EQ(fast.leftValue(), slowed.leftValue()) << i;
            ASSERT_DOUBLE_EQ(fast.contentValue(), slowed.contentValue()) << i;
            ASSERT_EQ(fast.clock().running(), slowed.clock().running()) << i;
        }
    };

    both([](BubbleModel& model, int&) { model.open(false); });
    // 600 normal frames are 2.34 s of spring time, enough for both models to settle.
    frames(600);
    EXPECT_FALSE(slowed.clock().running());
    both([](BubbleModel& model, int& done) { model.close(false, [&done] { ++done; }); });
    frames(600);

    ASSERT_EQ(normal.delays.size(), slow.delays.size());
    // Every delay the slow model asked for is eight times its normal twin in wall time.
    for (std::size_t i = 0; i < normal.delays.size(); ++i)
        EXPECT_DOUBLE_EQ(8 * normal.delays[i], slow.delays[i]) << i;
    EXPECT_EQ(1, fastDone);
    EXPECT_EQ(1, slowDone);
    EXPECT_FALSE(slowed.clock().running());
    expectOutline(line, slowed);
}

TEST(bubble_model, reopening_at_a_new_place_keeps_the_outline_on_screen) {
    const QRectF screen(0, 0, 1920, 1080);
    const QRectF strip(900, 10, 120, 60);
    const auto first = BubbleGeometry::place(strip, 70, std::nullopt, screen);
    // The Dock grew, and the strip moved left and up.
    const QRectF moved(700, 16, 132, 66);
    const auto second = BubbleGeometry::place(moved, 82, std::nullopt, screen);

    Stage stage;
    BubbleModel model(stage.time(), stage.later());
    model.setWidget(first.widget);
    model.setShelf(first.inner);
    model.reset();
    model.open(false);
    stage.run(model, 0.15); // still moving
    const QRectF before = onScreen(model.body(), first.frame);

    // Shifting by the frames' offset keeps the outline where it was on screen while the window
    // moves.
    const QPointF by = BubbleGeometry::shift(first.frame, second.frame);
    model.shift(by.x(), by.y());
    EXPECT_EQ(before, onScreen(model.body(), second.frame));

    model.setWidget(second.widget);
    model.setShelf(second.inner);
    // Reopening from mid-motion aims the springs at the new shelf from wherever they stand.
    model.open(false);
    ASSERT_GT(stage.settle(model), 0);
    expectOutline(second.inner, model);
    expectNear(second.shelf, onScreen(model.body(), second.frame));
}

TEST(bubble_model, runs_on_the_event_loop_with_real_frames_and_steps) {
    // Default-constructed, the model uses real time and the event loop's timers; test::patience
    // bounds each wait.
    BubbleModel model;
    prepare(model);
    model.open(false);
    // Open, close and open in a row end open; the close's empty callback must not stop the final
    // settle.
    model.close(false, [] {});
    model.open(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.clock().running(); }, test::patience));
    expectOutline(shelf, model);
    EXPECT_NEAR(1, model.contentValue(), 0.02);

    int done = 0;
    model.close(false, [&] { ++done; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done > 0; }, test::patience));
    EXPECT_FALSE(model.clock().running());
    expectOutline(line, model);
}

TEST(bubble_model, hung_from_a_panel_it_collapses_onto_the_panels_inner_edge) {
    struct Case {
        const char* what;
        QRectF widget; // the panel's band at the click, in the window
        QRectF shelf;
        QRectF collapsed;
    };
    // The collapsed line lies 3 points inside the band, from the edge that faces the shelf: 32 − 3
    // = 29 under a top bar, 48 − 3 = 45 beside a left panel, 800 + 3 = 803 beside a right one, and
    // 270 + 3 = 273 on the strip.
    const Case cases[] = {
        {"over the strip", widget, shelf, line},
        {"below a top bar", {684, 0, 24, 32}, {40, 40, 744, 222}, {684, 29, 24, 0}},
        {"beside a left panel", {0, 100, 48, 24}, {56, 40, 744, 222}, {45, 100, 0, 24}},
        {"beside a right panel", {800, 100, 48, 24}, {40, 40, 744, 222}, {803, 100, 0, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BubbleModel model;
        model.setWidget(c.widget);
        model.setShelf(c.shelf);
        model.reset();
        EXPECT_EQ(c.collapsed, model.collapsed());
        EXPECT_EQ(c.collapsed, model.body());
        model.open(true);
        EXPECT_EQ(c.shelf, model.body());
    }
}
