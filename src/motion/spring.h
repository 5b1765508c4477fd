#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQmlIntegration/qqmlintegration.h>
#include <functional>

namespace brindle {

/// A damped spring moving `value` towards `target`. `response` is the period of the undamped
/// oscillation in seconds; `damping` the damping fraction (1.0 is critically damped, below it
/// the value overshoots and swings back).
struct Spring {
    double value = 0;
    double velocity = 0;
    double target = 0;
    double response = 0.4;
    double damping = 1.0;

    bool operator==(const Spring&) const = default;

    /// Integration never takes more than this much time per frame, so a stalled frame cannot
    /// make a spring jump or blow up.
    static constexpr double maxFrame = 0.05;
    /// The fixed sub-step of the integration.
    static constexpr double subStep = 1.0 / 600;

    /// The spring time that a frame covers after `elapsed` seconds of wall time: at most
    /// `maxFrame`, times `Motion::rate`.
    static double frameTime(double elapsed);

    /// Moves the spring by `seconds` of spring time in sub-steps of at most `subStep`.
    void advance(double seconds);

    /// At rest: within 0.02 of the target and slower than 0.1 per second.
    bool settled() const;
};

/// One spring for the views: set `target` (and `response`, `damping`) and `value` follows,
/// integrated frame by frame by `Spring` on a ~60 Hz timer that runs only while it moves. When it
/// comes to rest it lands on its target, so a view never stays a hair short of it.
///
/// Made by a view, it takes its first target at rest (a view shows its first value as it is, and
/// animates only changes) and its `reduceMotion` from `Motion::reduceMotion()`. While
/// `reduceMotion` is set, every new target is taken at once, without motion.
class SpringAnimator : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(double velocity READ velocity NOTIFY valueChanged)
    Q_PROPERTY(double target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(double response READ response WRITE setResponse NOTIFY responseChanged)
    Q_PROPERTY(double damping READ damping WRITE setDamping NOTIFY dampingChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    /// A monotonic time source in seconds; tests pass their own.
    using Clock = std::function<double()>;

    static constexpr int frameMs = 16;

    explicit SpringAnimator(QObject* parent = nullptr);
    SpringAnimator(Clock clock, QObject* parent = nullptr);

    const Spring& spring() const { return spring_; }
    double value() const { return spring_.value; }
    double velocity() const { return spring_.velocity; }
    double target() const { return spring_.target; }
    double response() const { return spring_.response; }
    double damping() const { return spring_.damping; }
    bool reduceMotion() const { return reduceMotion_; }
    bool running() const { return timer_.isActive(); }

    /// Starts moving towards `target`; with `reduceMotion` set, goes there at once.
    void setTarget(double target);
    void setResponse(double response);
    void setDamping(double damping);
    /// Setting it while moving puts the spring at its target at once.
    void setReduceMotion(bool reduceMotion);
    /// Puts the spring at rest at `value` at once, without motion.
    Q_INVOKABLE void jump(double value);
    /// Replaces the time source, for a spring that a view made (tests step time by hand).
    void setClock(Clock clock);

    void classBegin() override;
    void componentComplete() override;

public slots:
    /// One frame: integrates the time since the previous frame; stops the timer once settled.
    void tick();

signals:
    void valueChanged();
    void targetChanged();
    void responseChanged();
    void dampingChanged();
    void reduceMotionChanged();
    void runningChanged();
    /// The spring came to rest.
    void settled();

private:
    void start();
    void stop();

    Spring spring_;
    Clock clock_;
    QTimer timer_;
    double last_ = 0;
    bool reduceMotion_ = false;
    // Between the start and the end of its making by a view: targets are only noted.
    bool making_ = false;
};

} // namespace brindle
