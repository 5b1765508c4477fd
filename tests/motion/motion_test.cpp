/*
 * Checks the process-wide Motion state. A rate stretches durations and delays by its inverse, and
 * a reduce-motion flag is decided by the BRINDLE_REDUCE_MOTION variable or the desktop's
 * enable-animations setting. readReduceMotion() reads once and keeps the answer, which
 * reduceMotion() then returns without asking again. Because this state outlives each test, the
 * guards put the rate and the environment back.
 */
#include "motion/motion.h"
#include "platform/desktop_settings.h"

#include <QVariant>
#include <gtest/gtest.h>

using namespace brindle;

namespace {

/// Puts the process-wide rate back after a test changed it.
struct RateGuard {
    ~RateGuard() { Motion::setRate(Motion::normalRate); }
};

/// Sets an environment variable for one test and restores what was there.
class EnvGuard {
public:
    // had_ tells an unset variable apart from one set to an empty value, so the destructor can
    // unset it again rather than leave it empty.
    EnvGuard(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvGuard() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

class FakeDesktop : public DesktopSettings {
public:
    explicit FakeDesktop(QVariant animations) : animations_(std::move(animations)) {}
    QVariant read(const QString& group, const QString& key) const override {
        // Counts every read so a test can check whether the desktop was asked at all; only
        // enable-animations has an answer.
        ++reads;
        if (group == QLatin1String("org.gnome.desktop.interface") &&
            key == QLatin1String("enable-animations"))
            return animations_;
        return {};
    }
    mutable int reads = 0;

private:
    QVariant animations_;
};

} // namespace

TEST(motion, rate_is_one_until_slowed) {
    RateGuard guard;
    EXPECT_EQ(1.0, Motion::rate());
    EXPECT_EQ(250, Motion::duration(250));
    EXPECT_DOUBLE_EQ(0.1, Motion::seconds(0.1));

    Motion::setRate(Motion::slowRate);
    EXPECT_EQ(0.125, Motion::rate());
}

TEST(motion, slow_rate_stretches_durations_and_delays_eightfold) {
    RateGuard guard;
    Motion::setRate(Motion::slowRate);
    struct Case {
        int milliseconds;
        int expected;
    };
    // slowRate is 0.125 and every duration is divided by it: 150 ms becomes 1200 ms and 1 ms
    // becomes 8 ms.
    for (const auto& c : {Case{0, 0}, Case{150, 1200}, Case{200, 1600}, Case{1, 8}})
        EXPECT_EQ(c.expected, Motion::duration(c.milliseconds)) << c.milliseconds;
    EXPECT_DOUBLE_EQ(0.32, Motion::seconds(0.04));
    EXPECT_DOUBLE_EQ(0.8, Motion::seconds(0.1));
    Motion motion;
    // scaled() on an instance stretches the same way, so 250 becomes 2000.
    EXPECT_EQ(2000, motion.scaled(250));
}

TEST(motion, reduce_motion_rule) {
    struct Case {
        QByteArray override;
        QVariant enableAnimations;
        bool expected;
    };
    const Case cases[] = {
        {"", QVariant(), false},                        // the desktop says nothing
        {"", QVariant(true), false},                    // animations on
        {"", QVariant(false), true},                    // animations off
        {"1", QVariant(), true},                        // the environment asks for it
        {"1", QVariant(true), true},                    // … even over the desktop
        {"0", QVariant(false), true},                   // "0" leaves it to the desktop
        {"0", QVariant(true), false},                   //
        {"yes", QVariant(true), false},                 // only "1" counts
        {"", QVariant(QStringLiteral("false")), false}, // a value that is no bool is no answer
        {"", QVariant(0), false},                       //
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Motion::reducesMotion(c.override, c.enableAnimations))
            << c.override.constData() << " " << c.enableAnimations.toString().toStdString();
}

TEST(motion, reduce_motion_is_read_from_the_desktop_and_kept) {
    // An empty variable leaves the decision to the desktop, as in the rule's table.
    EnvGuard env("BRINDLE_REDUCE_MOTION", "");
    FakeDesktop off(false);
    Motion::readReduceMotion(off);
    EXPECT_EQ(1, off.reads);
    EXPECT_TRUE(Motion::reduceMotion());
    EXPECT_TRUE(Motion::reduceMotion());
    EXPECT_EQ(1, off.reads); // kept, not asked again

    FakeDesktop on(true);
    // A new read replaces the kept answer.
    Motion::readReduceMotion(on);
    EXPECT_FALSE(Motion::reduceMotion());
}

TEST(motion, environment_decides_without_asking_the_desktop) {
    EnvGuard env("BRINDLE_REDUCE_MOTION", "1");
    FakeDesktop on(true);
    Motion::readReduceMotion(on);
    EXPECT_TRUE(Motion::reduceMotion());
    // With the variable at "1" the answer is fixed, so the desktop is never read.
    EXPECT_EQ(0, on.reads);
}
