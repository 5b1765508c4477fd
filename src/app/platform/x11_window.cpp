#include "app/platform/x11_window.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QWindow>
#include <QtMath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace brindle::X11Window {

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Atoms live as long as the X server; the application keeps one connection to it, so each name
// is asked for once (a drag re-shapes the strip many times a second).
xcb_atom_t atom(xcb_connection_t* xcb, const char* name) {
    static QHash<QByteArray, xcb_atom_t> known;
    if (const auto found = known.constFind(name); found != known.cend())
        return *found;
    auto* reply = xcb_intern_atom_reply(
        xcb, xcb_intern_atom(xcb, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    if (result != XCB_ATOM_NONE)
        known.insert(name, result);
    return result;
}

xcb_window_t rootOf(xcb_connection_t* xcb, xcb_window_t window) {
    auto* reply = xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    return root;
}

// Whether a compositing manager runs: only then do a window's transparent pixels show what lies
// beneath instead of black.
bool composited(xcb_connection_t* xcb) {
    auto* reply = xcb_get_selection_owner_reply(
        xcb, xcb_get_selection_owner(xcb, atom(xcb, "_NET_WM_CM_S0")), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

// Asks the window manager to add states to a mapped window (_NET_WM_STATE, action 1 = add).
void requestStates(xcb_connection_t* xcb, xcb_window_t window, xcb_window_t root, xcb_atom_t first,
                   xcb_atom_t second) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(xcb, "_NET_WM_STATE");
    event.data.data32[0] = 1;
    event.data.data32[1] = first;
    event.data.data32[2] = second;
    event.data.data32[3] = 1; // from a normal application
    xcb_send_event(xcb, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// Adds states to an unmapped window's _NET_WM_STATE property, which the window manager reads
// when it maps the window. Qt keeps the states it does not manage itself when it maps it.
void addStates(xcb_connection_t* xcb, xcb_window_t window, const std::vector<xcb_atom_t>& wanted) {
    const xcb_atom_t property = atom(xcb, "_NET_WM_STATE");
    auto* states = xcb_get_property_reply(
        xcb, xcb_get_property(xcb, 0, window, property, XCB_ATOM_ATOM, 0, 64), nullptr);
    std::vector<xcb_atom_t> present;
    if (states && states->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(states));
        present.assign(atoms, atoms + xcb_get_property_value_length(states) / 4);
    }
    std::free(states);
    for (const xcb_atom_t state : wanted) {
        if (std::find(present.begin(), present.end(), state) == present.end())
            xcb_change_property(xcb, XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_ATOM, 32, 1,
                                &state);
    }
}

} // namespace

bool available() {
    return connection() != nullptr;
}

void setInputRegion(QWindow& window, const std::optional<QRegion>& region) {
    xcb_connection_t* xcb = connection();
    if (!xcb) {
        window.setFlag(Qt::WindowTransparentForInput, region && region->isEmpty());
        window.setMask(region && !region->isEmpty() ? *region : QRegion());
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (!region) {
        xcb_shape_mask(xcb, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_PIXMAP_NONE);
        xcb_shape_mask(xcb, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_PIXMAP_NONE);
        xcb_flush(xcb);
        return;
    }
    // QWindow::setMask would set the bounding shape, which also cuts off what is drawn. The X
    // server counts in device pixels; the shape covers every pixel the region touches.
    const double ratio = window.devicePixelRatio();
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& rect : *region) {
        const QRect native(
            QPoint(qFloor(rect.left() * ratio), qFloor(rect.top() * ratio)),
            QPoint(qCeil((rect.right() + 1) * ratio) - 1, qCeil((rect.bottom() + 1) * ratio) - 1));
        rectangles.push_back({static_cast<std::int16_t>(native.x()),
                              static_cast<std::int16_t>(native.y()),
                              static_cast<std::uint16_t>(native.width()),
                              static_cast<std::uint16_t>(native.height())});
    }
    const auto count = static_cast<std::uint32_t>(rectangles.size());
    xcb_shape_rectangles(xcb, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id,
                         0, 0, count, rectangles.data());
    if (composited(xcb))
        xcb_shape_mask(xcb, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_PIXMAP_NONE);
    else
        xcb_shape_rectangles(xcb, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                             XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, count, rectangles.data());
    xcb_flush(xcb);
}

void showOnAllWorkspaces(QWindow& window) {
    xcb_connection_t* xcb = connection();
    if (!xcb)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const std::uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, id, atom(xcb, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    const xcb_atom_t sticky = atom(xcb, "_NET_WM_STATE_STICKY");
    const xcb_atom_t skipTaskbar = atom(xcb, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(xcb, "_NET_WM_STATE_SKIP_PAGER");
    if (!window.isVisible()) {
        addStates(xcb, id, {sticky, skipTaskbar, skipPager});
    } else if (const xcb_window_t root = rootOf(xcb, id); root != XCB_WINDOW_NONE) {
        requestStates(xcb, id, root, sticky, skipTaskbar);
        requestStates(xcb, id, root, skipPager, XCB_ATOM_NONE);
    }
    xcb_flush(xcb);
}

QPoint fromNative(QPoint position) {
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        // Qt keeps each screen's top left corner where the native one is and scales from there.
        const QRect logical = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        const QRect native(logical.topLeft(), logical.size() * ratio);
        if (native.contains(position))
            return logical.topLeft() + (position - logical.topLeft()) / ratio;
    }
    return position;
}

} // namespace brindle::X11Window
