#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

namespace brindle {

/// Where the bubble stands for a strip. `shelf` and `frame` are in the desktop's
/// bottom-left-origin coordinates (y upwards, origin at the bottom left of the primary screen;
/// QRectF's y() is the bottom edge here); `widget` and `inner` are in the bubble window's own
/// coordinates (origin at its top left, y downwards) and go to `BubbleModel::widget` and
/// `BubbleModel::shelf`. The window converts `frame` to Qt's top-left screen coordinates with
/// `BubbleGeometry::flipped` once, where it sets its geometry.
struct BubblePlacement {
    QRectF shelf;  // the bubble at full size, on screen
    QRectF frame;  // the bubble's window, on screen
    QRectF widget; // the strip, in the window
    QRectF inner;  // `shelf`, in the window
    bool operator==(const BubblePlacement&) const = default;
};

/// The pure geometry of placing the bubble above the strip.
namespace BubbleGeometry {

constexpr double width = 744;
constexpr double height = 222;
/// The least distance from the bubble to the screen's left and right edges.
constexpr double margin = 12;
/// The gap between the bubble's bottom and the line it stands above.
constexpr double lift = 8;
/// Room around the bubble and the strip in the window, for the shadow and the neck.
constexpr double border = 40;

/// The bubble for a strip at `widget` (on `screen`, both on screen): centred over the strip,
/// its bottom at `above` + 8, at least 12 points inside the screen's left and right edges and
/// inside `within` (the Dock bar) when that leaves room for it.
BubblePlacement place(const QRectF& widget, double above, const std::optional<QRectF>& within,
                      const QRectF& screen);

/// The side of the screen a panel stands along.
enum class Edge { top, bottom, left, right };

/// The side of the screen a click at `point` on a panel came from: the side of the work area
/// `area` it lies beyond, else (a panel that leaves the work area alone) the nearest edge of
/// `screen`. Qt's coordinates.
Edge edgeOf(QPointF point, const QRectF& area, const QRectF& screen);

/// The bubble for an indicator clicked at `point` on a panel along `edge`, all in Qt's
/// coordinates (origin at the top left, y down) as `shelf` and `frame` are here: it stands 8
/// points off the panel's inner edge (the work area's edge on that side, or a little past the
/// click where the panel reserves no room), centred on the click across that edge, and within
/// the work area `area` and 12 points inside `screen`'s edges. `widget` is the panel's band at
/// the click, which the bubble grows out of.
BubblePlacement placeAt(QPointF point, Edge edge, const QRectF& area, const QRectF& screen);

/// How far to shift the outline (for `BubbleModel::shift`) when the window moves from
/// `previous` to `frame`, so that it stays where it is on screen.
QPointF shift(const QRectF& previous, const QRectF& frame);

/// The bubble's window `frame` cut down to fit: inside `screen`, and off every one of `docks`
/// that it overlaps, cut off at the dock's edge that faces `keep` (the bubble itself, which
/// stays whole). Window managers push a window that reaches past the screen's edge back onto
/// it, and XFCE's panel hides while the active window overlaps it. A dock that `keep` overlaps
/// itself is left alone. All in Qt's coordinates (origin at the top left, y down).
QRectF clear(const QRectF& frame, const QRectF& keep, const QRectF& screen,
             const std::vector<QRectF>& docks);

/// `rect` in the other of the two screen coordinate systems (bottom-left and top-left origin),
/// given the primary screen's height. Flipping twice gives `rect` back.
QRectF flipped(const QRectF& rect, double primaryHeight);

} // namespace BubbleGeometry

} // namespace brindle
