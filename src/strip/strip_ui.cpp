/*
 * Holds the state that the strip's window and view share. Each setter stores its value and
 * notifies, and setAlignment also writes the value through to Settings. An event filter on a
 * watched window follows the pointer's screen position and sideways speed for drags. toggle and
 * report pass the view's clicks and layouts on to callbacks that the owner sets.
 */
#include "strip/strip_ui.h"

#include "state/settings.h"

#include <QMouseEvent>
#include <QWindow>

namespace brindle {

StripUI::StripUI(Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings), alignment_(settings.alignment()) {}

// The observable properties notify on every assignment, as their observers expect.

void StripUI::setOpen(bool open) {
    open_ = open;
    emit openChanged();
}

void StripUI::setDocked(bool docked) {
    docked_ = docked;
    emit dockedChanged();
}

void StripUI::setAlignment(const QString& alignment) {
    alignment_ = alignment;
    settings_.setAlignment(alignment);
    emit alignmentChanged();
}

void StripUI::pickAlignment(const QString& alignment) {
    // The old alignment is captured before setAlignment overwrites alignment_, so alignmentPicked
    // can carry where the glide starts.
    const QString from = alignment_;
    setAlignment(alignment);
    emit alignmentPicked(from);
}

void StripUI::setScale(double scale) {
    scale_ = scale;
    emit scaleChanged();
}

void StripUI::setFrame(const QRectF& frame) {
    frame_ = frame;
    emit frameChanged();
}

void StripUI::setBadge(const QRectF& badge) {
    badge_ = badge;
    emit badgeChanged();
}

void StripUI::setMoving(bool moving) {
    moving_ = moving;
    emit movingChanged();
}

void StripUI::watch(QWindow* window) {
    window->installEventFilter(this);
}

bool StripUI::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // Only button presses, moves and releases feed the tracking; every other event passes through
    // untouched.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Hover moves with no button held leave the drag state alone.
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton)
        return QObject::eventFilter(watched, event);
    const double x = mouse->globalPosition().x();
    const quint64 time = mouse->timestamp();
    // A press starts a new drag: the speed restarts from zero and the press position becomes
    // pressedAt.
    if (type == QEvent::MouseButtonPress) {
        velocity_ = 0;
        pressedAt_ = x;
    } else if (time > pointerTime_) {
        // Smoothed, as one event's step says little on its own.
        const double step = (x - pointer_) * 1000.0 / static_cast<double>(time - pointerTime_);
        // Timestamps are in milliseconds, so the step is in points per second. For example, 10
        // points in 20 ms gives a step of 500, and with a previous velocity of 100 the new one is
        // 0.4·100 + 0.6·500 = 340. An event that is not later than the last one skips this step,
        // which avoids dividing by zero, but still updates the position.
        velocity_ = 0.4 * velocity_ + 0.6 * step;
    }
    pointer_ = x;
    pointerTime_ = time;
    emit pointerMoved();
    // The filter only observes and never consumes, so the window still gets every event.
    return QObject::eventFilter(watched, event);
}

void StripUI::toggle() {
    if (onToggle)
        onToggle();
}

void StripUI::report(const QRectF& frame) {
    // An unchanged frame returns early, because setFrame would notify and onLayout would lay out
    // again for nothing.
    if (frame == frame_)
        return;
    setFrame(frame);
    if (onLayout)
        onLayout();
}

} // namespace brindle

#include "moc_strip_ui.cpp"
