/*
 * Animates the bubble's outline with four edge springs and a content spring, advanced by a frame
 * clock that runs only while some spring still moves. `open` and `close` aim the springs, some at
 * once and some through `later`, which tags each delayed step with the current generation so that
 * steps left over from an earlier `open`, `close` or `reset` are dropped. Each delayed step that
 * does run restarts the clock. `tick` advances and publishes all five springs; once every one has
 * settled it stops the clock and, after a close, runs the stored `done` action. `shift` moves
 * values and targets together, so any motion carries on unchanged.
 */
#include "bubble/bubble_model.h"

#include "motion/motion.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace brindle {

namespace {

// Rounds the delay to whole milliseconds (0.04 s gives 40 ms); tying the timer to `context` keeps
// it from firing once that object is destroyed.
void afterSeconds(QObject* context, double seconds, std::function<void()> step) {
    const auto ms = static_cast<int>(std::lround(seconds * 1000));
    QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(step));
}

// Changes only the goal and the spring's character; value and velocity stay, so the motion carries
// on from wherever it is.
void aim(Spring& spring, double target, double response, double damping) {
    spring.target = target;
    spring.response = response;
    spring.damping = damping;
}

// Leaves the spring at rest at `value`: the target equals the value and there is no velocity.
void rest(Spring& spring, double value) {
    spring.value = value;
    spring.velocity = 0;
    spring.target = value;
}

// Value and target shift alike, so the velocity and the distance still to travel are kept.
void move(Spring& spring, double by) {
    spring.value += by;
    spring.target += by;
}

} // namespace

BubbleModel::BubbleModel(QObject* parent) : BubbleModel(mediaTime, {}, parent) {}

BubbleModel::BubbleModel(FrameClock::Time time, Later later, QObject* parent)
    : QObject(parent), clock_([this] { tick(); }, std::move(time)), later_(std::move(later)) {
    // Without a given scheduler, delayed steps go through a Qt timer tied to this model.
    if (!later_)
        later_ = [this](double seconds, std::function<void()> step) {
            afterSeconds(this, seconds, std::move(step));
        };
}

void BubbleModel::setWidget(const QRectF& widget) {
    if (widget_ == widget)
        return;
    widget_ = widget;
    emit widgetChanged();
}

void BubbleModel::setShelf(const QRectF& shelf) {
    if (shelf_ == shelf)
        return;
    shelf_ = shelf;
    emit shelfChanged();
}

QRectF BubbleModel::body() const {
    return QRectF(left_.value, top_.value, std::max(0.0, right_.value - left_.value),
                  std::max(0.0, bottom_.value - top_.value));
}

QRectF BubbleModel::collapsed() const {
    // Hung below a top bar or beside a side panel, the bubble grows out of the bar's inner edge
    // as over the strip it grows out of the strip's top edge.
    if (!shelf_.isEmpty() && !widget_.isEmpty()) {
        if (shelf_.top() >= widget_.bottom())
            return QRectF(widget_.x(), widget_.bottom() - 3, widget_.width(), 0);
        if (shelf_.left() >= widget_.right())
            return QRectF(widget_.right() - 3, widget_.y(), 0, widget_.height());
        if (shelf_.right() <= widget_.left())
            return QRectF(widget_.left() + 3, widget_.y(), 0, widget_.height());
    }
    return QRectF(widget_.x(), widget_.y() + 3, widget_.width(), 0);
}

void BubbleModel::open(bool reduceMotion) {
    setExpanded(true);
    // Delayed steps queued by an earlier open or close now carry an older generation and are
    // dropped.
    ++generation_;
    if (reduceMotion) {
        // The edges jump to full size at rest, so only the content spring moves.
        placeEdges(shelf_);
        aim(content_, 1, 0.25, 1.0);
        emit springsChanged();
    } else {
        // The bubble rises out of the strip first (top edge fast and springy, the bottom
        // following), then widens sideways, then fades its content in.
        aim(top_, shelf_.top(), 0.32, 0.68);
        aim(bottom_, shelf_.bottom(), 0.4, 0.78);
        later(0.04, [this] {
            aim(left_, shelf_.left(), 0.4, 0.74);
            aim(right_, shelf_.right(), 0.4, 0.74);
        });
        later(0.1, [this] { aim(content_, 1, 0.26, 1.0); });
    }
    startClock();
}

void BubbleModel::close(bool reduceMotion, std::function<void()> done) {
    setExpanded(false);
    // Any `done` of an earlier close is replaced here and never runs.
    onClosed_ = std::move(done);
    ++generation_;
    aim(content_, 0, 0.12, 1.0);
    // Captured by value: the delayed steps aim at the collapsed line as it stands now, even if the
    // strip moves meanwhile.
    const QRectF c = collapsed();
    if (reduceMotion) {
        // The edges stay put for 0.15 s while the content fades, then jump to the collapsed line.
        later(0.15, [this, c] {
            placeEdges(c);
            emit springsChanged();
        });
    } else {
        aim(left_, c.left(), 0.26, 1.0);
        aim(right_, c.right(), 0.26, 1.0);
        later(0.1, [this, c] {
            aim(bottom_, c.bottom(), 0.3, 1.0);
            aim(top_, c.top(), 0.36, 1.0);
        });
    }
    startClock();
}

void BubbleModel::reset() {
    ++generation_;
    // Does not start the clock; the queued steps are cancelled by the generation bump above.
    placeEdges(collapsed());
    content_.value = 0;
    content_.velocity = 0;
    content_.target = 0;
    emit springsChanged();
}

void BubbleModel::shift(double dx, double dy) {
    move(left_, dx);
    move(right_, dx);
    move(top_, dy);
    move(bottom_, dy);
    emit springsChanged();
}

void BubbleModel::tick() {
    const double now = clock_.now();
    // `last_` was set by `startClock`, so the first frame measures from the start, not from the
    // idle gap before it.
    const double dt = Spring::frameTime(now - last_);
    last_ = now;
    Spring* springs[] = {&left_, &right_, &top_, &bottom_, &content_};
    for (Spring* spring : springs)
        spring->advance(dt);
    emit springsChanged();

    // While any spring still moves the clock keeps running and no close is finished.
    if (!std::all_of(std::begin(springs), std::end(springs),
                     [](const Spring* spring) { return spring->settled(); }))
        return;
    clock_.stop();
    if (!expanded_ && generation_ > 0 && onClosed_) {
        // Cleared before it runs: the action may well start the next motion.
        auto done = std::move(onClosed_);
        onClosed_ = nullptr;
        done();
    }
}

void BubbleModel::setExpanded(bool expanded) {
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    emit expandedChanged();
}

void BubbleModel::later(double delay, std::function<void()> step) {
    // The generation is captured now and compared when the step fires; the `QPointer` turns into
    // null if the model is deleted first.
    const int generation = generation_;
    QPointer<BubbleModel> self(this);
    later_(Motion::seconds(delay), [self, generation, step = std::move(step)] {
        if (!self || self->generation_ != generation)
            return;
        step();
        // The springs may have settled and stopped the clock during the delay; the new targets
        // need it running again.
        self->startClock();
    });
}

void BubbleModel::startClock() {
    // Returning early keeps `last_`, so the next frame's step is not cut short.
    if (clock_.running())
        return;
    last_ = clock_.now();
    clock_.start();
}

void BubbleModel::placeEdges(const QRectF& rect) {
    rest(left_, rect.left());
    rest(right_, rect.right());
    rest(top_, rect.top());
    rest(bottom_, rect.bottom());
}

} // namespace brindle

#include "moc_bubble_model.cpp"
