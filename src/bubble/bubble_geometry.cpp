#include "bubble/bubble_geometry.h"

#include <algorithm>

namespace brindle::BubbleGeometry {

namespace {

// QRectF's own top() and bottom() assume y downwards; these read the bottom-left-origin edges.
double minY(const QRectF& r) {
    return r.y();
}
double maxY(const QRectF& r) {
    return r.y() + r.height();
}

QRectF unite(const QRectF& a, const QRectF& b) {
    const double x = std::min(a.x(), b.x());
    const double y = std::min(minY(a), minY(b));
    return QRectF(x, y, std::max(a.right(), b.right()) - x, std::max(maxY(a), maxY(b)) - y);
}

} // namespace

BubblePlacement place(const QRectF& widget, double above, const std::optional<QRectF>& within,
                      const QRectF& screen) {
    double lo = screen.x() + margin;
    double hi = screen.right() - margin;
    if (within) {
        const double from = std::max(lo, within->x());
        const double to = std::min(hi, within->right());
        if (to - from >= width) {
            lo = from;
            hi = to;
        }
    }
    // On a screen too narrow for the bubble the right margin wins.
    const double x = std::min(std::max(widget.center().x() - width / 2, lo), hi - width);
    const double y = above + lift;

    BubblePlacement p;
    p.shelf = QRectF(x, y, width, height);
    p.frame = unite(p.shelf, widget).adjusted(-border, -border, border, border);
    p.widget = QRectF(widget.x() - p.frame.x(), maxY(p.frame) - maxY(widget), widget.width(),
                      widget.height());
    p.inner = QRectF(x - p.frame.x(), maxY(p.frame) - (y + height), width, height);
    return p;
}

QRectF clear(const QRectF& frame, const QRectF& keep, const QRectF& screen,
             const std::vector<QRectF>& docks) {
    QRectF room = frame.intersected(screen);
    for (const QRectF& dock : docks) {
        if (!room.intersects(dock) || dock.intersects(keep))
            continue;
        if (dock.top() >= keep.bottom())
            room.setBottom(dock.top());
        else if (dock.bottom() <= keep.top())
            room.setTop(dock.bottom());
        else if (dock.left() >= keep.right())
            room.setRight(dock.left());
        else
            room.setLeft(dock.right());
    }
    return room;
}

QPointF shift(const QRectF& previous, const QRectF& frame) {
    return QPointF(previous.x() - frame.x(), maxY(frame) - maxY(previous));
}

QRectF flipped(const QRectF& rect, double primaryHeight) {
    return QRectF(rect.x(), primaryHeight - maxY(rect), rect.width(), rect.height());
}

} // namespace brindle::BubbleGeometry
