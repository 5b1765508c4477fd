/*
 * Checks FrameClock, which calls its tick function on a timer only between start() and stop() and
 * emits runningChanged only when that state really changes. It also reads the time from a supplied
 * function and turns a screen refresh rate into a tick interval in whole milliseconds.
 */
#include "motion/frame_clock.h"
#include "support/patience.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace brindle;

TEST(frame_clock, ticks_only_while_running) {
    int ticks = 0;
    FrameClock clock([&] { ++ticks; });
    QCoreApplication::processEvents();
    EXPECT_EQ(0, ticks);
    EXPECT_FALSE(clock.running());

    clock.start();
    EXPECT_TRUE(clock.running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, test::patience));

    clock.stop();
    EXPECT_FALSE(clock.running());
    const int stopped = ticks;
    // Four intervals with the clock stopped must add no ticks.
    QTest::qWait(4 * FrameClock::defaultInterval);
    EXPECT_EQ(stopped, ticks);
}

TEST(frame_clock, start_and_stop_change_state_once) {
    FrameClock clock([] {});
    QSignalSpy changes(&clock, &FrameClock::runningChanged);
    clock.stop();
    EXPECT_EQ(0, changes.count());
    clock.start();
    clock.start();
    EXPECT_EQ(1, changes.count());
    clock.stop();
    clock.stop();
    EXPECT_EQ(2, changes.count());
}

TEST(frame_clock, reads_its_time_source) {
    double now = 12.5;
    FrameClock clock([] {}, [&] { return now; });
    EXPECT_EQ(12.5, clock.now());
    now = 13;
    EXPECT_EQ(13, clock.now());
}

TEST(frame_clock, media_time_never_goes_back) {
    const double first = mediaTime();
    const double second = mediaTime();
    EXPECT_GE(first, 0);
    EXPECT_GE(second, first);
}

TEST(frame_clock, interval_follows_the_refresh_rate) {
    struct Case {
        double hertz;
        int interval;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The interval is 1000 / hertz truncated, so 144 Hz gives 6 rather than 7, kept between 1 and
    // 1000. Zero, negative, NaN and infinite rates give the 16 ms default.
    const Case cases[] = {{60, 16},  {59.94, 16}, {75, 13},    {120, 8}, {144, 6},
                          {240, 4},  {30, 33},    {0.5, 1000}, {0, 16},  {-60, 16},
                          {nan, 16}, {inf, 16},   {5000, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.interval, FrameClock::intervalFor(c.hertz)) << c.hertz;
}

TEST(frame_clock, without_a_screen_ticks_every_sixteen_milliseconds) {
    FrameClock clock([] {});
    clock.start();
    // With no screen to ask, the interval stays at the default.
    EXPECT_EQ(FrameClock::defaultInterval, clock.interval());
    EXPECT_EQ(16, FrameClock::defaultInterval);
}
