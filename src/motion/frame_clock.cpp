/*
 * Ticks a callback from a precise QTimer while started; each start takes the interval from the set
 * screen's refresh rate, so a new screen counts from the next start on. start and stop emit
 * runningChanged only on a real change of state. mediaTime counts seconds from its own first call,
 * on one clock for every caller.
 */
#include "motion/frame_clock.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

namespace brindle {

double mediaTime() {
    static const QElapsedTimer since = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return static_cast<double>(since.nsecsElapsed()) / 1e9;
}

FrameClock::FrameClock(std::function<void()> tick, Time time, QObject* parent)
    : QObject(parent), tick_(std::move(tick)), time_(std::move(time)) {
    timer_.setInterval(defaultInterval);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { tick_(); });
}

void FrameClock::setScreen(QScreen* screen) {
    screen_ = screen;
}

int FrameClock::intervalFor(double hertz) {
    // Zero, negative, NaN and infinite rates get 16 ms; otherwise 60 Hz gives floor(16.67) = 16,
    // 144 Hz gives 6, and above 1000 Hz the clamp holds 1 ms.
    if (!(hertz > 0) || !std::isfinite(hertz))
        return defaultInterval;
    // Rounded down: a tick without a new frame costs little, a frame without a tick stutters.
    return static_cast<int>(std::clamp(std::floor(1000 / hertz), 1.0, 1000.0));
}

void FrameClock::start() {
    if (timer_.isActive())
        return;
    timer_.setInterval(screen_ ? intervalFor(screen_->refreshRate()) : defaultInterval);
    timer_.start();
    emit runningChanged();
}

void FrameClock::stop() {
    if (!timer_.isActive())
        return;
    timer_.stop();
    emit runningChanged();
}

} // namespace brindle

#include "moc_frame_clock.cpp"
