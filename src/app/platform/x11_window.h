#pragma once

#include <QPoint>
#include <QRegion>

class QWindow;

namespace brindle {

/// The X11 side of the floating windows: where clicks go, and on which workspaces a window
/// shows. Every function does the closest thing Qt offers on other platforms (the offscreen one
/// of the tests included).
namespace X11Window {

/// Whether the application runs on X11 (directly or through XWayland).
bool available();

/// Lets clicks reach the window only inside `region` (in the window's coordinates); elsewhere
/// they fall through to the windows below. On X11 this is the window's input shape, so drawing
/// outside the region (shadows) still shows; elsewhere it is the window's mask.
void setInputRegion(QWindow& window, const QRegion& region);

/// Shows the window on every workspace: _NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE_STICKY,
/// read by the window manager when the window is mapped. The window is created if need be.
void showOnAllWorkspaces(QWindow& window);

/// A position on the X root window, in device pixels, in Qt's device-independent coordinates.
QPoint fromNative(QPoint position);

} // namespace X11Window

} // namespace brindle
