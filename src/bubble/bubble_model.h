#pragma once

#include "motion/frame_clock.h"
#include "motion/spring.h"

#include <QObject>
#include <QRectF>
#include <QtQmlIntegration/qqmlintegration.h>
#include <functional>

namespace brindle {

/// The bubble's animated outline: four edge springs that stretch it from the strip's top edge up
/// into its full shape (`shelf`) and shrink it back, and a fifth spring for the visibility of its
/// content. All rectangles are in the bubble window's coordinates (origin at the window's top
/// left, y downwards). The springs are integrated by a `FrameClock` that runs only while some
/// spring moves. Main thread only.
///
/// The views read the springs' values (`left` … `content`), `body` and `expanded`; C++ reads the
/// whole springs through `leftSpring()` and its siblings.
class BubbleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The bubble's controller owns its model.")
    Q_PROPERTY(QRectF widget READ widget NOTIFY widgetChanged)
    Q_PROPERTY(QRectF shelf READ shelf NOTIFY shelfChanged)
    Q_PROPERTY(double left READ leftValue NOTIFY springsChanged)
    Q_PROPERTY(double right READ rightValue NOTIFY springsChanged)
    Q_PROPERTY(double top READ topValue NOTIFY springsChanged)
    Q_PROPERTY(double bottom READ bottomValue NOTIFY springsChanged)
    Q_PROPERTY(double content READ contentValue NOTIFY springsChanged)
    Q_PROPERTY(QRectF body READ body NOTIFY springsChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
public:
    /// Schedules `step` on the main thread after `seconds` (already scaled by the motion rate).
    using Later = std::function<void(double seconds, std::function<void()> step)>;

    explicit BubbleModel(QObject* parent = nullptr);
    /// With an own time source and scheduler; tests step both by hand.
    BubbleModel(FrameClock::Time time, Later later, QObject* parent = nullptr);

    /// The strip's frame.
    QRectF widget() const { return widget_; }
    void setWidget(const QRectF& widget);
    /// The bubble's full-size frame.
    QRectF shelf() const { return shelf_; }
    void setShelf(const QRectF& shelf);

    const Spring& leftSpring() const { return left_; }
    const Spring& rightSpring() const { return right_; }
    const Spring& topSpring() const { return top_; }
    const Spring& bottomSpring() const { return bottom_; }
    const Spring& contentSpring() const { return content_; }
    double leftValue() const { return left_.value; }
    double rightValue() const { return right_.value; }
    double topValue() const { return top_.value; }
    double bottomValue() const { return bottom_.value; }
    double contentValue() const { return content_.value; }

    /// The outline now; a negative width or height reads as 0.
    QRectF body() const;
    /// True between `open` and `close`.
    bool expanded() const { return expanded_; }
    /// Increased by every `open`, `close` and `reset`; delayed steps of an older one do nothing.
    int generation() const { return generation_; }

    /// The collapsed outline: a line 3 points below the strip's top edge; for a bubble that
    /// stands below or beside its panel, 3 points inside the panel's inner edge.
    QRectF collapsed() const;

    /// Grows the outline from where it is into `shelf` and fades the content in; without motion
    /// the outline stands at full size at once and only the content fades in.
    void open(bool reduceMotion);
    /// Shrinks the outline into the strip and fades the content out; `done` runs once the motion
    /// has settled, unless an `open` or `reset` comes first.
    void close(bool reduceMotion, std::function<void()> done);
    /// Puts the outline collapsed onto the strip at once, with the content hidden.
    void reset();
    /// Moves the outline by (dx, dy) without disturbing its motion: the window moved by the
    /// opposite amount, and the outline is to stay where it was on screen.
    void shift(double dx, double dy);

    FrameClock& clock() { return clock_; }

public slots:
    /// One frame: integrates the time since the previous one and publishes the springs; stops
    /// the clock once all have settled and then finishes a close.
    void tick();

signals:
    void widgetChanged();
    void shelfChanged();
    /// The springs were published: `left` … `content` and `body` may have changed.
    void springsChanged();
    void expandedChanged();

private:
    void setExpanded(bool expanded);
    /// Runs `step` after `delay` seconds at the motion rate, unless the generation moved on.
    void later(double delay, std::function<void()> step);
    void startClock();
    void placeEdges(const QRectF& rect);

    QRectF widget_;
    QRectF shelf_;
    Spring left_;
    Spring right_;
    Spring top_;
    Spring bottom_;
    Spring content_;
    bool expanded_ = false;
    std::function<void()> onClosed_;
    FrameClock clock_;
    Later later_;
    double last_ = 0;
    int generation_ = 0;
};

} // namespace brindle
