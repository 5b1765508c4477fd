#pragma once

#include <QPoint>
#include <QRectF>
#include <QRegion>
#include <optional>

class QWindow;

namespace brindle {

/// What the strip's and the bubble's windows need from the window system beyond Qt's flags:
/// where clicks go, and on which workspaces a window shows. On X11 these go to the X server
/// directly; every function does the closest thing Qt offers on other platforms (the offscreen
/// one of the tests included).
namespace X11Window {

/// Whether the application runs on X11 (directly or through XWayland).
bool available();

/// Lets pointer input reach the window only inside `region` (window coordinates); clicks and
/// moves elsewhere go to the windows below. An empty region lets everything through; none gives
/// the whole window its input back. On X11 this is the window's input shape, which leaves its
/// drawing (a shadow beyond the region) alone. Elsewhere it is the window's mask.
void setInputRegion(QWindow& window, const std::optional<QRegion>& region);

/// Where no compositing manager runs, a window's clear pixels show black rather than what lies
/// beneath: there the window is drawn only inside `region` (window coordinates; none for the
/// whole window), through its bounding shape, which also bounds its input. With a compositor,
/// or away from X11, the whole window is drawn and this changes nothing.
void setDrawnRegion(QWindow& window, const std::optional<QRegion>& region);

/// The pixels of a rectangle with corners rounded by `radius`: in each corner row, those whose
/// middles lie inside the curve.
QRegion roundedRegion(const QRectF& rect, double radius);

/// Shows the window on every workspace and keeps it off the taskbar and the pager. Call it
/// before the window is first shown and again after each show: window managers read the
/// properties when the window is mapped and take later changes as requests. The window is
/// created if need be.
void showOnAllWorkspaces(QWindow& window);

/// A position on the X root window, in device pixels, in Qt's device-independent coordinates.
QPoint fromNative(QPoint position);

} // namespace X11Window

} // namespace brindle
