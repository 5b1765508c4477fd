#include "views/strip_drag.h"

#include "motion/frame_clock.h"
#include "motion/motion.h"

#include <QEasingCurve>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace brindle {

namespace {

// The eased snap under reduced motion.
constexpr double kEaseSeconds = 0.2;
// The gentle spring for a snap that is already (nearly) there.
constexpr double kNearResponse = 0.4;
constexpr double kNearDamping = 0.8;
// The glide to a place picked from the menu.
constexpr double kPickResponse = 0.4;
constexpr double kPickDamping = 1.0;
// Snaps shorter than this take the gentle spring.
constexpr double kNear = 1;
// How long the strip counts as moving after the release.
constexpr int kMovingAfterMs = 100;

} // namespace

StripDrag::StripDrag(QObject* parent) : QObject(parent) {
    frames_.setInterval(FrameClock::defaultInterval);
    frames_.setTimerType(Qt::PreciseTimer);
    connect(&frames_, &QTimer::timeout, this, &StripDrag::step);
}

void StripDrag::setUi(StripUI* ui) {
    if (ui_ == ui)
        return;
    if (ui_)
        disconnect(ui_, nullptr, this, nullptr);
    ui_ = ui;
    if (ui_) {
        connect(ui_, &StripUI::alignmentChanged, this, &StripDrag::xChanged);
        connect(ui_, &StripUI::alignmentPicked, this, &StripDrag::glide);
    }
    emit uiChanged();
    emit xChanged();
}

void StripDrag::setWidth(double width) {
    if (width_ == width)
        return;
    width_ = width;
    emit widthChanged();
    emit xChanged();
}

void StripDrag::setStripWidth(double stripWidth) {
    if (stripWidth_ == stripWidth)
        return;
    stripWidth_ = stripWidth;
    emit stripWidthChanged();
    emit xChanged();
}

void StripDrag::setReduceMotion(bool reduceMotion) {
    if (reduceMotion_ == reduceMotion)
        return;
    reduceMotion_ = reduceMotion;
    emit reduceMotionChanged();
}

double StripDrag::x() const {
    const QString alignment = ui_ ? ui_->alignment() : QString();
    return rest(alignment, width_, stripWidth_) + drag_ + settle_;
}

double StripDrag::rest(const QString& alignment, double width, double stripWidth) {
    if (alignment == QLatin1String("leading"))
        return margin;
    if (alignment == QLatin1String("trailing"))
        return width - margin - stripWidth;
    return (width - stripWidth) / 2;
}

QString StripDrag::nearest(double x, double width, double stripWidth) {
    static const std::array<QString, 3> names{QStringLiteral("leading"), QStringLiteral("center"),
                                              QStringLiteral("trailing")};
    QString best;
    double distance = INFINITY;
    for (const QString& name : names) {
        const double d = std::abs(rest(name, width, stripWidth) - x);
        if (d < distance) {
            best = name;
            distance = d;
        }
    }
    return best;
}

double StripDrag::resisted(double x, double width, const QRectF& frame, double drag) {
    const double base = frame.x() - drag;
    const double lo = margin - base;
    const double hi = width - margin - frame.width() - base;
    double edge = x;
    if (x < lo)
        edge = lo;
    else if (x > hi)
        edge = hi;
    if (edge == x || width <= 0)
        return x;
    const double d = x - edge;
    return edge + 0.35 * (d * width * 0.55) / (std::abs(d) * 0.55 + width);
}

void StripDrag::change(double translation) {
    if (!ui_)
        return;
    if (ui_->open() && !ui_->moving())
        ui_->toggle(); // closes the bubble once, at the start of the drag
    ui_->setMoving(true);
    drag_ = resisted(translation, width_, ui_->frame(), drag_);
    emit xChanged();
}

void StripDrag::end(double translation, double velocity) {
    if (!ui_)
        return;
    const double base = ui_->frame().x() - drag_;
    const double current = x();
    const double momentum = velocity * projection;
    const QString target = nearest(base + translation + momentum, width_, stripWidth_);
    const double goal = rest(target, width_, stripWidth_);
    const double distance = std::abs(goal - current);

    // The strip stays where it is on screen while its resting position moves to the target;
    // then the offset between the two runs out.
    drag_ = 0;
    settle_ = current - goal;
    if (reduceMotion_) {
        easing_ = true;
        from_ = settle_;
        started_ = mediaTime();
        frames_.start();
    } else if (distance > kNear) {
        // The strip leaves with the finger's speed towards the target, at most 30 distances a
        // second (the momentum counts along the way to the target, whichever way that is).
        const double toward = goal > current ? 1 : -1;
        const double launch = std::clamp(momentum * 4 / distance * toward, -maxLaunch, maxLaunch);
        settle(settle_, launch * distance * toward, 2 * std::numbers::pi / std::sqrt(stiffness),
               friction / (2 * std::sqrt(stiffness)));
    } else {
        settle(settle_, 0, kNearResponse, kNearDamping);
    }
    ui_->setAlignment(target); // also moves `x` by the resting position's change
    emit xChanged();

    QPointer<StripUI> ui = ui_;
    QTimer::singleShot(kMovingAfterMs, this, [ui] {
        if (ui)
            ui->setMoving(false);
    });
}

void StripDrag::glide(const QString& from) {
    const double before = rest(from, width_, stripWidth_);
    const double after = rest(ui_->alignment(), width_, stripWidth_);
    if (width_ <= 0 || stripWidth_ <= 0 || before == after)
        return;
    // The strip leaves from where it stood (with any motion it had) on a spring of response
    // 0.4 and damping 1.0.
    settle_ += before - after;
    settle(settle_, frames_.isActive() && !easing_ ? spring_.velocity : 0, kPickResponse,
           kPickDamping);
    emit xChanged();
}

void StripDrag::settle(double from, double velocity, double response, double damping) {
    easing_ = false;
    spring_ = Spring{from, velocity, 0, response, damping};
    last_ = mediaTime();
    frames_.start();
}

void StripDrag::step() {
    const double now = mediaTime();
    if (easing_) {
        const double t = std::min(1.0, (now - started_) / Motion::seconds(kEaseSeconds));
        settle_ = from_ * (1 - QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t));
        if (t >= 1) {
            settle_ = 0;
            frames_.stop();
        }
    } else {
        spring_.advance(Spring::frameTime(now - last_));
        last_ = now;
        settle_ = spring_.value;
        if (spring_.settled()) {
            settle_ = 0;
            frames_.stop();
        }
    }
    emit xChanged();
}

} // namespace brindle

#include "moc_strip_drag.cpp"
