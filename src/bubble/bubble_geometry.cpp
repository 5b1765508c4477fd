/*
 * Computes where the bubble, its window and the strip or panel band it grows out of stand. place
 * works in bottom-left-origin desktop coordinates, while placeAt, edgeOf and clear work in Qt's
 * top-left coordinates; flipped converts between the two. Both placers clamp the bubble along its
 * line, then pad the union of bubble and band by the border to get the window frame. They also
 * give the band and bubble again relative to that frame's top left. clear then trims a frame to
 * the screen and off docks.
 */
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
    // x and right() do not depend on which way y runs; only the vertical edges need the y-upwards
    // helpers.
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
        // The Dock bar's range replaces the screen's only when at least the bubble's 744 points
        // fit in it.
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
    // With y upwards, the frame's top is maxY, so the distance down from it to the strip's top
    // gives the y in the window's y-down coordinates.
    p.widget = QRectF(widget.x() - p.frame.x(), maxY(p.frame) - maxY(widget), widget.width(),
                      widget.height());
    // y + height is the bubble's top on screen, measured down from the frame's top in the same
    // way.
    p.inner = QRectF(x - p.frame.x(), maxY(p.frame) - (y + height), width, height);
    return p;
}

QRectF clear(const QRectF& frame, const QRectF& keep, const QRectF& screen,
             const std::vector<QRectF>& docks) {
    QRectF room = frame.intersected(screen);
    for (const QRectF& dock : docks) {
        // A dock outside what is left of the frame needs no cut, and one touching the bubble
        // cannot be cut off without cutting the bubble.
        if (!room.intersects(dock) || dock.intersects(keep))
            continue;
        // The first side found clear of the bubble wins, checked as below, above, right, then
        // left; the cut stops the room at the dock's near edge.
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

Edge edgeOf(QPointF point, const QRectF& area, const QRectF& screen) {
    // A click beyond the work area tells the side directly; only a click inside it falls back to
    // the screen's nearest edge.
    if (point.y() < area.top())
        return Edge::top;
    if (point.y() >= area.bottom())
        return Edge::bottom;
    if (point.x() < area.left())
        return Edge::left;
    if (point.x() >= area.right())
        return Edge::right;
    const double top = point.y() - screen.top();
    const double bottom = screen.bottom() - point.y();
    const double left = point.x() - screen.left();
    const double right = screen.right() - point.x();
    const double nearest = std::min({top, bottom, left, right});
    // Equal distances resolve in the order top, bottom, left, right.
    if (nearest == top)
        return Edge::top;
    if (nearest == bottom)
        return Edge::bottom;
    return nearest == left ? Edge::left : Edge::right;
}

BubblePlacement placeAt(QPointF point, Edge edge, const QRectF& area, const QRectF& screen) {
    // Half an indicator: where the panel reserves no room, its inner edge is about this far past
    // the click.
    constexpr double half = 12;
    const bool across = edge == Edge::top || edge == Edge::bottom;
    // The range the bubble keeps to along the panel.
    const double lo = across ? std::max(screen.left() + margin, area.left())
                             : std::max(screen.top() + margin, area.top());
    const double hi = across ? std::min(screen.right() - margin, area.right())
                             : std::min(screen.bottom() - margin, area.bottom());
    const double along = across ? point.x() : point.y();
    const double size = across ? width : height;
    // On a screen too short for the bubble the far end wins, as over the strip.
    const double start = std::min(std::max(along - size / 2, lo), hi - size);

    BubblePlacement p;
    QRectF widget;
    switch (edge) {
    case Edge::top: {
        // With the work area starting at y 32, a click at y 10 puts the line at 32 and the
        // bubble's top at 40. A click at y 500 inside the area puts the line at 512.
        const double line = point.y() < area.top() ? area.top() : point.y() + half;
        p.shelf = QRectF(start, line + lift, width, height);
        widget = QRectF(point.x() - half, screen.top(), 2 * half, line - screen.top());
        break;
    }
    case Edge::bottom: {
        const double line = point.y() >= area.bottom() ? area.bottom() : point.y() - half;
        p.shelf = QRectF(start, line - lift - height, width, height);
        widget = QRectF(point.x() - half, line, 2 * half, screen.bottom() - line);
        break;
    }
    case Edge::left: {
        const double line = point.x() < area.left() ? area.left() : point.x() + half;
        p.shelf = QRectF(line + lift, start, width, height);
        widget = QRectF(screen.left(), point.y() - half, line - screen.left(), 2 * half);
        break;
    }
    case Edge::right: {
        const double line = point.x() >= area.right() ? area.right() : point.x() - half;
        p.shelf = QRectF(line - lift - width, start, width, height);
        widget = QRectF(line, point.y() - half, screen.right() - line, 2 * half);
        break;
    }
    }
    // Here y runs down, so QRectF's own united is correct, unlike in place.
    p.frame = p.shelf.united(widget).adjusted(-border, -border, border, border);
    p.widget = widget.translated(-p.frame.topLeft());
    p.inner = p.shelf.translated(-p.frame.topLeft());
    return p;
}

QPointF shift(const QRectF& previous, const QRectF& frame) {
    // x follows the frame's left edge; y is measured from the top edges, which are the maxY values
    // in bottom-left coordinates.
    return QPointF(previous.x() - frame.x(), maxY(frame) - maxY(previous));
}

QRectF flipped(const QRectF& rect, double primaryHeight) {
    // With a primary height of 1080, a rect at y 100 and height 50 tops out at 150, so it maps to
    // y 930.
    return QRectF(rect.x(), primaryHeight - maxY(rect), rect.width(), rect.height());
}

} // namespace brindle::BubbleGeometry
