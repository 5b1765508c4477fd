/*
 * Works out and paints the neck between the bubble's body and the strip. Each setter stores its
 * value and, only on a real change, calls reshape. reshape recomputes the neck through the static
 * rect, hides the item when there is none, and moves and sizes the item to the neck's aligned
 * bounds. paint then fills the neck's pill shape, moved into the item's own coordinates, minus the
 * body's rounded outline, so only the part outside the body is coloured.
 */
#include "views/bubble_neck.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace brindle {

namespace {

// Holds the radius between zero and half the shorter side, so addRoundedRect never gets corners
// larger than the rectangle; given half the neck's width, it makes a pill.
QPainterPath rounded(const QRectF& rect, double radius) {
    const double r = std::max(0.0, std::min({radius, rect.width() / 2, rect.height() / 2}));
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

} // namespace

BubbleNeck::BubbleNeck(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setVisible(false);
}

std::optional<QRectF> BubbleNeck::rect(const QRectF& body, const QRectF& widget,
                                       const QRectF& shelf) {
    // Beside a side panel the bubble grows out of the panel's edge without one.
    if (!shelf.isEmpty() && (shelf.left() >= widget.right() || shelf.right() <= widget.left()))
        return std::nullopt;
    // A shelf lying wholly below the strip means the bubble hangs under a top bar, so the gap is
    // measured from the strip's bottom down to the body's top.
    if (shelf.top() >= widget.bottom() && !shelf.isEmpty()) {
        // Hung below a top bar: the same bridge, upside down, up into the bar.
        const double gap = body.top() - widget.bottom();
        // The gap at which the neck vanishes: 85% of the distance from strip to shelf, never under
        // 6 points, so a tiny distance cannot make the ratio blow up.
        const double full = std::max(0.85 * (shelf.top() - widget.bottom()), 6.0);
        // t is 1 when the body touches or overlaps the strip (the ratio clamps) and 0 at a gap of
        // full, eased by the power 1.4; a gap of half of full gives 0.5^1.4 ≈ 0.38 of the narrower
        // width.
        const double t = std::pow(std::clamp(1 - gap / full, 0.0, 1.0), 1.4);
        const double w = t * std::min(body.width(), widget.width());
        if (w <= 1.5 || body.height() <= 1)
            return std::nullopt;
        // The neck starts 4 points inside the bar and ends 12 points inside the body, so both ends
        // hide under solid shapes; it is never shorter than 2 points.
        const double y = std::max(widget.bottom() - 2, body.top() + 12);
        return QRectF(widget.center().x() - w / 2, widget.bottom() - 4, w,
                      y - (widget.bottom() - 4));
    }
    // Otherwise the body sits above the strip: the gap runs from the body's bottom down to the
    // strip's top.
    const double gap = widget.top() - (body.top() + body.height());
    const double full = std::max(0.85 * (widget.top() - (shelf.top() + shelf.height())), 6.0);
    // Held at the strip's width once the body reaches down into the strip while it closes.
    const double t = std::pow(std::clamp(1 - gap / full, 0.0, 1.0), 1.4);
    const double w = t * std::min(body.width(), widget.width());
    if (w <= 1.5 || body.height() <= 1)
        return std::nullopt;
    // The mirror of the top-bar case: 12 points up into the body, 4 points down into the strip.
    const double y = std::min(widget.top() + 2, body.top() + body.height() - 12);
    return QRectF(widget.center().x() - w / 2, y, w, widget.top() + 4 - y);
}

void BubbleNeck::setBody(const QRectF& body) {
    if (body_ == body)
        return;
    body_ = body;
    reshape();
}

void BubbleNeck::setWidget(const QRectF& widget) {
    if (widget_ == widget)
        return;
    widget_ = widget;
    reshape();
}

void BubbleNeck::setShelf(const QRectF& shelf) {
    if (shelf_ == shelf)
        return;
    shelf_ = shelf;
    reshape();
}

void BubbleNeck::setCornerRadius(double radius) {
    if (cornerRadius_ == radius)
        return;
    cornerRadius_ = radius;
    reshape();
}

void BubbleNeck::setColor(const QColor& color) {
    if (color_ == color)
        return;
    color_ = color;
    emit colorChanged();
    update();
}

void BubbleNeck::reshape() {
    neck_ = rect(body_, widget_, shelf_);
    // Set before the geometry so a vanished neck hides at once, keeping its last position and
    // size.
    setVisible(neck_.has_value());
    if (neck_) {
        // The item covers the neck alone: a small texture, however large the window.
        const QRectF bounds = neck_->toAlignedRect();
        setPosition(bounds.topLeft());
        setSize(bounds.size());
        update();
    }
    // Emitted even when the neck vanishes, so bindings on neck read the empty rectangle.
    emit shapeChanged();
}

void BubbleNeck::paint(QPainter* painter) {
    if (!neck_)
        return;
    const QPointF origin = position();
    // The item sits at the neck's aligned top left, so both outlines are shifted by that origin
    // into painting coordinates.
    const QPainterPath neck = rounded(neck_->translated(-origin), neck_->width() / 2);
    const QPainterPath body = rounded(body_.translated(-origin), cornerRadius_);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(neck.subtracted(body), color_);
}

} // namespace brindle

#include "moc_bubble_neck.cpp"
