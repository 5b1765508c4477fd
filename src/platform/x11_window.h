#pragma once

#include <QPoint>
#include <QRectF>
#include <QRegion>
#include <functional>
#include <optional>
#include <vector>

class QWindow;

namespace brindle {

/// What the strip's and the bubble's windows need from the window system beyond Qt's flags:
/// where clicks go, and on which workspaces a window shows. On X11 these go to the X server
/// directly; every function does the closest thing Qt offers on other platforms (the offscreen
/// one of the tests included).
namespace X11Window {

/// Whether the application runs on X11 (directly or through XWayland).
bool available();

/// Whether the session is a Wayland one, reached natively or through XWayland. Through XWayland
/// an X client hears of the pointer only while it is over an X window.
bool onWaylandSession();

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

/// Whether a window's clear pixels show what lies beneath it: a compositing manager runs, or the
/// application is not on X11. Asked at most once a second.
bool showsClearPixels();

/// The pixels of a rectangle with corners rounded by `radius`: in each corner row, those whose
/// middles lie inside the curve.
QRegion roundedRegion(const QRectF& rect, double radius);

/// Shows the window on every workspace and keeps it off the taskbar, the pager and KWin's
/// window switcher. Call it
/// before the window is first shown and again after each show: window managers read the
/// properties when the window is mapped and take later changes as requests. The window is
/// created if need be.
void showOnAllWorkspaces(QWindow& window);

/// Reserves `band` (Qt's global coordinates, along the bottom edge of the X screen) as a panel
/// reserves its room (_NET_WM_STRUT_PARTIAL): the window manager keeps maximised windows above
/// it and takes it out of the work area. An empty band gives the room back. The band is held by
/// a dock window of its own, one pixel beyond the screen's corner: window managers leave a dock
/// where it asks to be, while mutter pushes any other window out of the band it reserves, and
/// GNOME's hiding dock stays away from a window over its place. Nothing away from X11.
void reserveBottom(const QRect& band);

/// Whether the window manager puts every window where it likes rather than where the window
/// asks: the tiling ones (sway and other wlroots compositors through XWayland, Hyprland, i3).
/// There the strip and the bubble go unmanaged (override-redirect), which the X server places
/// where asked, above the managed windows and on every workspace. Asked once.
bool placesWindowsItself();

/// Whether the desktop draws its panels and docks itself rather than as windows (GNOME Shell):
/// there the strip goes unmanaged, above them, as under a tiling window manager. The shell's
/// hiding dock would otherwise stay away from it for good (it hides while a window of the usual
/// kinds overlaps its place, and passes over unmanaged ones), and mutter would move the strip off
/// the other workspaces whenever the bubble opened. Asked once.
bool drawsItsOwnDocks();

/// Makes the window a normal one rather than a utility: KWin hides the utility windows of an
/// application that has not the keyboard (so a bubble opened while another window is active
/// would stay iconic), and sway gives the keyboard to an unmanaged window as it appears only
/// when it is normal. Call it after the window is created and before it is shown.
void takesKeyboardWhenShown(QWindow& window);

/// The window that has the keyboard as the window manager says (_NET_ACTIVE_WINDOW); 0 for
/// none, or away from X11.
unsigned activeWindow();

/// Asks the window manager to give the keyboard back to `window`, as a pager would.
void giveKeyboardTo(unsigned window);

/// The desktop's docks and panels (windows of type _NET_WM_WINDOW_TYPE_DOCK, whether or not
/// they reserve room) that show now, in Qt's global coordinates. One that auto-hides counts
/// where it stood when last shown in full.
std::vector<QRect> docks();

/// Calls `changed` on the main thread whenever the room beside the docks and panels may have
/// changed: the window manager's work area (_NET_WORKAREA) or its lists of windows
/// (_NET_CLIENT_LIST, _NET_CLIENT_LIST_STACKING) changed, or one of the docks that `docks()`
/// found changed its struts, was moved, resized, mapped, unmapped or destroyed. Only one watcher:
/// a later call takes the place of the earlier; none away from X11.
void watchDocks(std::function<void()> changed);

/// A position on the X root window, in device pixels, in Qt's device-independent coordinates.
QPoint fromNative(QPoint position);

} // namespace X11Window

} // namespace brindle
