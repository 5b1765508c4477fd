#pragma once

#include "motion/motion.h"
#include "motion/spring.h"
#include "platform/desktop_settings.h"

#include <cstdlib>

// What the motion tests share: a clock they move, the desktop's wish for reduced motion, and the
// global speed put back afterwards.
namespace brindle::test {

/// A clock for `SpringAnimator` that the test moves.
struct FakeClock {
    double now = 100;
    SpringAnimator::Clock clock() {
        return [this] { return now; };
    }
};

/// A desktop whose every setting reads `animations` (so "enable-animations" too).
class AnimationsDesktop : public DesktopSettings {
public:
    explicit AnimationsDesktop(bool animations) : animations_(animations) {}
    QVariant read(const QString&, const QString&) const override { return animations_; }

private:
    bool animations_;
};

/// Has the desktop ask for reduced motion (or not) for one test, then lets it animate again.
class ReducedMotion {
public:
    explicit ReducedMotion(bool reduced) {
        qunsetenv("BRINDLE_REDUCE_MOTION");
        Motion::readReduceMotion(AnimationsDesktop(!reduced));
    }
    ~ReducedMotion() { Motion::readReduceMotion(AnimationsDesktop(true)); }
};

/// Puts the normal speed back when the test ends.
struct RateGuard {
    ~RateGuard() { Motion::setRate(Motion::normalRate); }
};

} // namespace brindle::test
