#pragma once

#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <functional>

namespace brindle {

/// Seconds on a monotonic clock that starts with the first call: the media time of the frames.
double mediaTime();

/// Calls `tick` once per frame of the screen, and only while running: the owner starts it when
/// something begins to move and stops it when everything has come to rest, so nothing wakes the
/// process while the picture stands still.
class FrameClock : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    /// A monotonic time source in seconds; tests pass their own and step it by hand.
    using Time = std::function<double()>;

    /// The frame interval when no screen tells its refresh rate.
    static constexpr int defaultInterval = 16;

    explicit FrameClock(std::function<void()> tick, Time time = mediaTime,
                        QObject* parent = nullptr);

    /// Frames follow this screen's refresh rate from the next start on; null for the default.
    void setScreen(QScreen* screen);
    /// The timer interval in milliseconds for a screen refreshing `hertz` times a second: never
    /// longer than a refresh, so no frame of the screen goes without a tick.
    static int intervalFor(double hertz);
    int interval() const { return timer_.interval(); }

    /// The current media time, from the time source.
    double now() const { return time_(); }
    bool running() const { return timer_.isActive(); }

    /// Starts ticking unless already running.
    void start();
    void stop();

signals:
    void runningChanged();

private:
    std::function<void()> tick_;
    Time time_;
    QTimer timer_;
    QPointer<QScreen> screen_;
};

} // namespace brindle
