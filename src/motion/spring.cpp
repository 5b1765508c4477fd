#include "motion/spring.h"

#include "motion/motion.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace brindle {

double Spring::frameTime(double elapsed) {
    return std::min(elapsed, maxFrame) * Motion::rate();
}

void Spring::advance(double seconds) {
    if (response <= 0) {
        // Infinitely stiff: the formula below would divide by zero and never settle.
        if (seconds > 0) {
            value = target;
            velocity = 0;
        }
        return;
    }
    const double omega = 2 * std::numbers::pi / response;
    const double friction = 4 * std::numbers::pi * damping / response;
    double left = seconds;
    while (left > 0) {
        const double h = std::min(left, subStep);
        // Semi-implicit Euler: the position moves with the velocity just computed.
        velocity += h * (-friction * velocity - omega * omega * (value - target));
        value += h * velocity;
        left -= h;
    }
}

bool Spring::settled() const {
    return std::abs(value - target) < 0.02 && std::abs(velocity) < 0.1;
}

namespace {
double monotonicSeconds() {
    static QElapsedTimer since = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return since.nsecsElapsed() / 1e9;
}
} // namespace

SpringAnimator::SpringAnimator(QObject* parent) : SpringAnimator(monotonicSeconds, parent) {}

SpringAnimator::SpringAnimator(Clock clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)) {
    timer_.setInterval(frameMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SpringAnimator::tick);
}

void SpringAnimator::setTarget(double target) {
    // A value that is not a number would never settle and keep the timer running.
    if (!std::isfinite(target))
        return;
    if (reduceMotion_ && !making_) {
        jump(target);
        return;
    }
    if (spring_.target == target)
        return;
    spring_.target = target;
    emit targetChanged();
    if (!making_)
        start();
}

void SpringAnimator::setResponse(double response) {
    if (spring_.response == response)
        return;
    spring_.response = response;
    emit responseChanged();
}

void SpringAnimator::setDamping(double damping) {
    if (spring_.damping == damping)
        return;
    spring_.damping = damping;
    emit dampingChanged();
}

void SpringAnimator::setReduceMotion(bool reduceMotion) {
    if (reduceMotion_ == reduceMotion)
        return;
    reduceMotion_ = reduceMotion;
    emit reduceMotionChanged();
    if (reduceMotion_ && running())
        jump(spring_.target);
}

void SpringAnimator::jump(double value) {
    const bool moved = spring_.value != value || spring_.velocity != 0;
    const bool retargeted = spring_.target != value;
    spring_.value = value;
    spring_.velocity = 0;
    spring_.target = value;
    stop();
    if (retargeted)
        emit targetChanged();
    if (moved)
        emit valueChanged();
}

void SpringAnimator::setClock(Clock clock) {
    clock_ = std::move(clock);
    if (running())
        last_ = clock_(); // the motion goes on from now on the new clock
}

void SpringAnimator::classBegin() {
    making_ = true;
    reduceMotion_ = Motion::reduceMotion(); // the view may still set its own
}

void SpringAnimator::componentComplete() {
    making_ = false;
    jump(spring_.target);
}

void SpringAnimator::tick() {
    if (!timer_.isActive())
        return; // at rest: there is no previous frame to measure from
    const double now = clock_();
    const double dt = Spring::frameTime(now - last_);
    last_ = now;
    spring_.advance(dt);
    const bool resting = spring_.settled();
    if (resting) {
        // Land on the target: the last hundredths would otherwise stay short for good.
        spring_.value = spring_.target;
        spring_.velocity = 0;
    }
    emit valueChanged();
    if (resting) {
        stop();
        emit settled();
    }
}

void SpringAnimator::start() {
    if (timer_.isActive())
        return;
    last_ = clock_();
    timer_.start();
    emit runningChanged();
}

void SpringAnimator::stop() {
    if (!timer_.isActive())
        return;
    timer_.stop();
    emit runningChanged();
}

} // namespace brindle

#include "moc_spring.cpp"
