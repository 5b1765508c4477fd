#pragma once

#include "real_desktop.h"

#include <QRect>
#include <QRgb>
#include <QString>
#include <gtest/gtest.h>

namespace brindle::test {

// GNOME Shell 43 on Xvfb with Ubuntu's dock (dash-to-dock) and tray (AppIndicator) extensions,
// laid out as a person's session may be. It renders with llvmpipe; logind, which it insists
// on, is python3-dbusmock's on a system bus of the session's own. Its settings live in a key
// file in the session's own folders, read before it starts.
class GnomeShell : public XDesktop {
public:
    enum class Layout {
        // Ubuntu's: the dock fixed along the left edge at full height, the tray extension on.
        ubuntu,
        // The dock fixed along the bottom: the work area ends above it.
        fixedBottomDock,
        // The dock along the bottom, hiding while a window overlaps it (its default outside
        // Ubuntu): the work area reaches the bottom edge.
        hidingBottomDock,
        // Neither dock nor tray: the top bar alone.
        noTrayHost,
    };

    // The shell as an X11 window manager, or as a Wayland compositor (nested in a window on the
    // X server that fills its screen) with XWayland for X11 programs.
    enum class Session { x11, wayland };

    // The solid colour the shell paints behind the windows.
    static constexpr QRgb wallpaper = qRgb(0x3a, 0x6e, 0xa5);
    // The top bar's height at scale 1.
    static constexpr int topBar = 32;

    // Whether GNOME Shell, its extensions and dbusmock are installed.
    static bool installed();

    // Brings the session up in `layout` and waits until the shell owns its D-Bus name, has
    // drawn its top bar (and its dock, where there is one) and shows the desktop rather than
    // its overview.
    testing::AssertionResult start(Layout layout, Session session = Session::x11);

    // Where programs run inside a Wayland session: its Wayland display, and XWayland's display
    // and key for X11 ones. Set by start.
    QProcessEnvironment inside;

    // The work area the shell publishes (_NET_WORKAREA, to XWayland's clients under Wayland), in
    // the screen's pixels.
    QRect workArea();
    // Whether the pixel at `at` is the wallpaper's (the shell dithers nothing, yet allow for
    // rounding in its blending).
    static bool isWallpaper(const QImage& screen, QPoint at);
    // Where the picture differs from the wallpaper within `area`: the box around every
    // such pixel.
    static QRect drawnWithin(const QImage& screen, const QRect& area);
    // Calls a method of the shell's process on the session bus through gdbus; its reply.
    QString call(const QString& destination, const QString& path, const QString& method,
                 const QStringList& arguments = {});

    // Evaluates `script` inside the shell; what it returned, as text (empty if it failed).
    QString evaluate(const QString& script);

private:
    bool writeSettings(Layout layout);
    testing::AssertionResult startLogind();
    // XWayland as the shell started it: `inside` gets its display and key.
    bool findXwayland(qint64 shell);

    QString systemBus_;
    bool wayland_ = false;
};

} // namespace brindle::test
