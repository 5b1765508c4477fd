/*
 * Checks Spring and SpringAnimator. Spring is a damped oscillator that moves its value towards a
 * target, with an undamped period of `response` seconds and a damping ratio; SpringAnimator steps
 * one from a clock. advance() integrates in sub-steps of at most 1/600 s, frameTime() caps elapsed
 * time at 50 ms and scales it by Motion's rate, and settled() means near the target and slow. The
 * animator runs from a target change until settled, then lands exactly on the target. Reduced
 * motion makes it take targets at once, and a target assigned during QML construction is taken at
 * rest.
 */
#include "motion/motion.h"
#include "motion/spring.h"
#include "platform/desktop_settings.h"
#include "support/motion_fixtures.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

using namespace brindle;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double frame = 1.0 / 60;

/// The exact motion of a spring from rest at 0 towards 1: critically damped, or underdamped.
double exact(double response, double damping, double t) {
    // ω = 2π / response, so 0.4 s gives about 15.71 rad/s; the underdamped branch oscillates at
    // ω·√(1 − ζ²) inside an envelope of e^(−ζωt).
    const double omega = 2 * pi / response;
    if (damping == 1.0)
        return 1 - (1 + omega * t) * std::exp(-omega * t);
    const double damped = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-damping * omega * t) *
                   (std::cos(damped * t) + damping * omega / damped * std::sin(damped * t));
}

/// One step of the integrator as written down: velocity first, then the value with it.
Spring stepped(Spring s, double h) {
    const double omega = 2 * pi / s.response;
    // 4π·damping / response equals 2ζω, so this is x″ = −2ζω·x′ − ω²·(x − target), the equation
    // that exact() solves.
    s.velocity += h * (-(4 * pi * s.damping / s.response) * s.velocity -
                       omega * omega * (s.value - s.target));
    s.value += h * s.velocity;
    return s;
}

Spring towards(double target, double response, double damping) {
    Spring s;
    s.target = target;
    s.response = response;
    s.damping = damping;
    return s;
}

} // namespace

TEST(spring, new_spring_rests_at_zero) {
    const Spring s;
    // A default spring has value, velocity and target 0, response 0.4 and damping 1.0, and is
    // already at rest.
    EXPECT_EQ((Spring{0, 0, 0, 0.4, 1.0}), s);
    EXPECT_TRUE(s.settled());
}

TEST(spring, follows_the_damped_oscillator) {
    struct Case {
        double response;
        double damping;
    };
    // The bubble's own springs, and a softer one that swings visibly.
    const Case cases[] = {{0.4, 1.0},  {0.32, 0.68}, {0.4, 0.78}, {0.4, 0.74},
                          {0.26, 1.0}, {0.12, 1.0},  {0.4, 0.3}};
    for (const auto& c : cases) {
        auto s = towards(1, c.response, c.damping);
        double t = 0;
        // 60 frames of 1/60 s cover one second of motion.
        for (int i = 1; i <= 60; ++i) {
            s.advance(frame);
            t += frame;
            // Sub-steps of 1/600 s stay within a few hundredths of the exact motion.
            EXPECT_NEAR(exact(c.response, c.damping, t), s.value, 0.03)
                << c.response << "/" << c.damping << " at " << t;
        }
    }
}

TEST(spring, critically_damped_never_overshoots_underdamped_does) {
    struct Case {
        double damping;
        bool overshoots;
    };
    for (const auto& c : {Case{1.0, false}, Case{0.68, true}, Case{0.78, true}}) {
        auto s = towards(100, 0.4, c.damping);
        double highest = 0;
        double previous = 0;
        bool monotone = true;
        for (int i = 0; i < 300; ++i) {
            s.advance(frame);
            highest = std::max(highest, s.value);
            // Monotone means the value never falls back from one frame to the next. A critically
            // damped start from rest keeps this, and an overshooting spring breaks it on its way
            // back.
            monotone = monotone && s.value >= previous;
            previous = s.value;
        }
        EXPECT_EQ(c.overshoots, highest > 100) << c.damping;
        EXPECT_EQ(!c.overshoots, monotone) << c.damping;
    }
}

TEST(spring, settles_within_a_bounded_number_of_frames) {
    struct Case {
        double from;
        double to;
        double response;
        double damping;
    };
    const Case cases[] = {{0, 222, 0.32, 0.68},
                          {744, 0, 0.4, 0.74},
                          {0, 1, 0.26, 1.0},
                          {1, 0, 0.12, 1.0},
                          {-50, 50, 0.36, 1.0}};
    for (const auto& c : cases) {
        auto s = towards(c.to, c.response, c.damping);
        s.value = c.from;
        int frames = 0;
        // 600 frames is ten seconds; each spring must settle well before that.
        while (!s.settled() && frames < 600) {
            s.advance(frame);
            ++frames;
        }
        EXPECT_LT(frames, 600) << c.from << "→" << c.to;
        EXPECT_LT(std::abs(s.value - c.to), 0.02);
        EXPECT_LT(std::abs(s.velocity), 0.1);
    }
}

TEST(spring, settle_thresholds) {
    struct Case {
        double value;
        double velocity;
        bool settled;
    };
    // Settling needs both |value − target| < 0.02 and |velocity| < 0.1, each strictly. 10.019 with
    // 0.099 passes, while 10.021, or a velocity of exactly 0.1, does not.
    const Case cases[] = {{10.0, 0, true},    {10.019, 0.099, true}, {9.981, -0.099, true},
                          {10.021, 0, false}, {9.979, 0, false},     {10, 0.1, false},
                          {10, -0.1, false},  {10.5, 0, false}};
    for (const auto& c : cases) {
        Spring s = towards(10, 0.4, 1);
        s.value = c.value;
        s.velocity = c.velocity;
        EXPECT_EQ(c.settled, s.settled()) << c.value << " " << c.velocity;
    }
}

TEST(spring, integrates_in_sub_steps_of_at_most_a_six_hundredth) {
    const auto start = towards(1, 0.32, 0.68);

    // A frame of 0.05 s is thirty sub-steps of 1/600 s …
    auto whole = start;
    whole.advance(0.05);
    auto manual = start;
    for (int i = 0; i < 30; ++i)
        manual = stepped(manual, 1.0 / 600);
    // Agreement within 1e-12 pins advance() to exactly this update order and step size.
    EXPECT_NEAR(manual.value, whole.value, 1e-12);
    EXPECT_NEAR(manual.velocity, whole.velocity, 1e-12);

    // … and a frame that is no multiple ends with a shorter step.
    auto odd = start;
    odd.advance(1.0 / 600 + 1.0 / 1500);
    // 1/600 + 1/1500 is one full sub-step followed by a remainder of 1/1500.
    const auto expected = stepped(stepped(start, 1.0 / 600), 1.0 / 1500);
    EXPECT_NEAR(expected.value, odd.value, 1e-12);
    EXPECT_NEAR(expected.velocity, odd.velocity, 1e-12);
}

TEST(spring, no_time_no_motion) {
    for (double elapsed : {0.0, -0.5}) {
        auto s = towards(1, 0.4, 1);
        // frameTime() turns zero and negative elapsed time into no time, and advancing by it
        // leaves every field as it was.
        s.advance(Spring::frameTime(elapsed));
        EXPECT_EQ(towards(1, 0.4, 1), s) << elapsed;
    }
}

TEST(spring, a_frame_covers_at_most_fifty_milliseconds_times_the_rate) {
    test::RateGuard guard;
    struct Case {
        double rate;
        double elapsed;
        double expected;
    };
    // frameTime = min(elapsed, 0.05) × rate. One second at rate 1 gives 0.05, at rate 0.125 it
    // gives 0.05 × 0.125 = 0.00625, and a 60 Hz frame at that rate gives 1/480.
    const Case cases[] = {{1, frame, frame}, {1, 0.05, 0.05},           {1, 1.0, 0.05},
                          {1, 30.0, 0.05},   {0.125, frame, frame / 8}, {0.125, 1.0, 0.00625}};
    for (const auto& c : cases) {
        Motion::setRate(c.rate);
        EXPECT_DOUBLE_EQ(c.expected, Spring::frameTime(c.elapsed)) << c.rate << " " << c.elapsed;
    }
}

TEST(spring, slow_rate_runs_eight_times_slower) {
    test::RateGuard guard;
    auto normal = towards(1, 0.4, 0.74);
    for (int i = 0; i < 12; ++i)
        normal.advance(Spring::frameTime(frame));

    Motion::setRate(Motion::slowRate);
    auto slow = towards(1, 0.4, 0.74);
    // Twelve frames at rate 1 and 96 frames at rate 1/8 both cover 0.2 s of spring time; they
    // differ only in how that time is split into steps.
    for (int i = 0; i < 8 * 12; ++i)
        slow.advance(Spring::frameTime(frame));

    EXPECT_NEAR(exact(0.4, 0.74, 0.2), slow.value, 0.01);
    EXPECT_NEAR(normal.value, slow.value, 0.005);
}

TEST(spring, response_zero_jumps_to_the_target) {
    auto s = towards(5, 0, 1);
    s.value = 1;
    s.advance(frame);
    EXPECT_EQ(5, s.value);
    EXPECT_EQ(0, s.velocity);
    EXPECT_TRUE(s.settled());
}

TEST(spring_animator, runs_only_while_moving_and_stops_settled) {
    test::FakeClock time;
    SpringAnimator animator(time.clock());
    QSignalSpy running(&animator, &SpringAnimator::runningChanged);
    QSignalSpy settled(&animator, &SpringAnimator::settled);
    QSignalSpy values(&animator, &SpringAnimator::valueChanged);
    EXPECT_FALSE(animator.running());

    animator.setResponse(0.32);
    animator.setDamping(0.68);
    // A target different from the value starts the run; runningChanged fires once here and once
    // more when the run stops.
    animator.setTarget(222);
    EXPECT_TRUE(animator.running());
    EXPECT_EQ(1, running.count());

    Spring expected = towards(222, 0.32, 0.68);
    int frames = 0;
    // Each tick advances the spring by the clock time since the last tick, the same frame the
    // expected spring takes. Values are compared only while running, because the final tick lands
    // exactly on the target.
    while (animator.running() && frames < 1000) {
        time.now += frame;
        animator.tick();
        expected.advance(frame);
        ++frames;
        if (animator.running()) {
            ASSERT_NEAR(expected.value, animator.value(), 1e-9) << frames;
        }
    }
    EXPECT_LT(frames, 1000);
    EXPECT_TRUE(expected.settled()); // it stops on the frame the spring comes to rest
    // There is one valueChanged per tick, the final landing tick included.
    EXPECT_EQ(frames, values.count());
    EXPECT_EQ(2, running.count());
    EXPECT_EQ(1, settled.count());
    // … and lands on the target rather than a few hundredths short of it.
    EXPECT_EQ(222, animator.value());
    EXPECT_EQ(0, animator.velocity());

    // At rest a stray frame changes nothing.
    time.now += 1;
    // A tick at rest emits nothing, even a second after the last one.
    animator.tick();
    EXPECT_EQ(frames, values.count());
}

TEST(spring_animator, a_stalled_frame_moves_fifty_milliseconds) {
    test::FakeClock time;
    SpringAnimator animator(time.clock());
    animator.setTarget(1);
    time.now += 1.0; // the machine hung for a second
    animator.tick();
    // Elapsed time is capped at 0.05 s, so the value matches the exact motion at 0.05 s.
    EXPECT_NEAR(exact(0.4, 1.0, 0.05), animator.value(), 0.01);
    EXPECT_LT(animator.value(), 0.25); // a whole second would have brought it near 1
    EXPECT_TRUE(animator.running());
}

TEST(spring_animator, stiff_spring_stays_bounded_through_stalls) {
    test::FakeClock time;
    SpringAnimator animator(time.clock());
    animator.setResponse(0.02); // in one unsplit 0.05 s step it would blow up
    animator.setDamping(0.5);
    animator.setTarget(1);
    int frames = 0;
    // ω = 2π / 0.02 ≈ 314, so ωh is about 15.7 for a 0.05 s step but about 0.52 for a 1/600 s
    // sub-step. 200 stalled frames cover ten seconds of spring time.
    while (animator.running() && frames < 200) {
        time.now += 1.0;
        animator.tick();
        ASSERT_LT(std::abs(animator.value()), 2.0) << frames;
        ++frames;
    }
    EXPECT_FALSE(animator.running());
    EXPECT_NEAR(1, animator.value(), 0.02);
}

TEST(spring_animator, a_target_that_is_not_a_number_is_ignored) {
    test::FakeClock time;
    SpringAnimator animator(time.clock());
    animator.setTarget(1);
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        // Each non-finite target is dropped, and the run towards 1 carries on.
        animator.setTarget(bad);
        EXPECT_EQ(1, animator.target());
    }
    for (int frames = 0; frames < 600 && animator.running(); ++frames) {
        time.now += frame;
        animator.tick();
    }
    EXPECT_FALSE(animator.running());
    EXPECT_EQ(1, animator.value());
}

TEST(spring_animator, jump_rests_at_once) {
    test::FakeClock time;
    SpringAnimator animator(time.clock());
    animator.setTarget(1);
    time.now += frame;
    animator.tick();
    QSignalSpy targets(&animator, &SpringAnimator::targetChanged);
    // jump() sets value and target together with zero velocity, stops the run and emits
    // targetChanged once; response and damping keep their defaults.
    animator.jump(0.5);
    EXPECT_FALSE(animator.running());
    EXPECT_EQ((Spring{0.5, 0, 0.5, 0.4, 1.0}), animator.spring());
    EXPECT_EQ(1, targets.count());
}

TEST(spring_animator, same_target_starts_nothing) {
    test::FakeClock time;
    SpringAnimator animator(time.clock());
    QSignalSpy targets(&animator, &SpringAnimator::targetChanged);
    // 0 is already the target of a new animator, so there is no signal and no run.
    animator.setTarget(0);
    EXPECT_FALSE(animator.running());
    EXPECT_EQ(0, targets.count());
}

TEST(spring_animator, time_is_measured_from_the_start_of_the_motion) {
    test::FakeClock time;
    SpringAnimator animator(time.clock());
    time.now += 10; // long at rest before the motion starts
    animator.setTarget(1);
    time.now += frame;
    // The first tick covers one frame from setTarget(), not the ten seconds since the clock was
    // made.
    animator.tick();
    EXPECT_NEAR(exact(0.4, 1.0, frame), animator.value(), 0.005);
}

TEST(spring_animator, the_slow_rate_needs_eight_times_the_wall_time) {
    test::RateGuard guard;
    // Builds a fresh animator at the given rate and ticks it `frames` times, 1/60 s apart.
    auto after = [](double rate, int frames) {
        Motion::setRate(rate);
        test::FakeClock time;
        SpringAnimator animator(time.clock());
        animator.setTarget(1);
        for (int i = 0; i < frames; ++i) {
            time.now += frame;
            animator.tick();
        }
        return animator.value();
    };
    // 72 frames at rate 1/8 are 9 frames of spring time, which 9 frames at rate 1 match; 72 frames
    // at rate 1 are at least 0.3 further along.
    const double slow = after(Motion::slowRate, 8 * 9);
    EXPECT_NEAR(exact(0.4, 1.0, 9 * frame), slow, 0.005);
    EXPECT_NEAR(after(Motion::normalRate, 9), slow, 0.005);
    EXPECT_LT(slow, after(Motion::normalRate, 8 * 9) - 0.3);
}

TEST(spring_animator, with_reduced_motion_takes_each_target_at_once) {
    test::FakeClock time;
    SpringAnimator animator(time.clock());
    QSignalSpy values(&animator, &SpringAnimator::valueChanged);
    QSignalSpy targets(&animator, &SpringAnimator::targetChanged);
    animator.setReduceMotion(true);
    // Repeating 40.0 after −3.5 is still a change, so each of the three targets emits valueChanged
    // and targetChanged.
    for (const double target : {40.0, -3.5, 40.0}) {
        animator.setTarget(target);
        EXPECT_EQ((Spring{target, 0, target, 0.4, 1.0}), animator.spring());
        EXPECT_FALSE(animator.running());
    }
    EXPECT_EQ(3, values.count());
    EXPECT_EQ(3, targets.count());
}

TEST(spring_animator, reducing_motion_while_moving_ends_the_motion_at_the_target) {
    test::FakeClock time;
    SpringAnimator animator(time.clock());
    animator.setTarget(10);
    time.now += frame;
    animator.tick();
    ASSERT_TRUE(animator.running());
    animator.setReduceMotion(true);
    EXPECT_FALSE(animator.running());
    EXPECT_EQ((Spring{10, 0, 10, 0.4, 1.0}), animator.spring());
}

TEST(spring_animator, made_by_a_view_rests_at_its_first_target) {
    struct Case {
        bool reduced;
    };
    for (const auto& c : {Case{false}, Case{true}}) {
        // Sets up the reduce-motion answer that classBegin() picks up, as the check below shows.
        test::ReducedMotion desktop(c.reduced);
        test::FakeClock time;
        SpringAnimator animator(time.clock());
        QSignalSpy running(&animator, &SpringAnimator::runningChanged);
        // What the QML engine does: begin, assign the properties, complete.
        animator.classBegin();
        EXPECT_EQ(c.reduced, animator.reduceMotion());
        animator.setResponse(0.3);
        animator.setTarget(0.75);
        // Properties assigned before componentComplete() place the spring at rest on its first
        // target, and no run is started.
        animator.componentComplete();
        EXPECT_EQ((Spring{0.75, 0, 0.75, 0.3, 1.0}), animator.spring()) << c.reduced;
        EXPECT_EQ(0, running.count()) << c.reduced;

        // Later changes move, unless motion is reduced.
        animator.setTarget(0.25);
        EXPECT_EQ(!c.reduced, animator.running()) << c.reduced;
        EXPECT_EQ(c.reduced ? 0.25 : 0.75, animator.value()) << c.reduced;
    }
}
