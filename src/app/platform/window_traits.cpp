#include "app/platform/window_traits.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdint>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace brindle::WindowTraits {

namespace {

xcb_connection_t* x11() {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return found;
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
    const auto cookie = xcb_get_geometry(c, window);
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, cookie, nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    free(reply);
    return root;
}

// Asks the window manager to add a state to a mapped window (_NET_WM_STATE, action 1 = add).
void addState(xcb_connection_t* c, xcb_window_t window, xcb_window_t root, xcb_atom_t state,
              xcb_atom_t second) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "_NET_WM_STATE");
    event.data.data32[0] = 1;
    event.data.data32[1] = state;
    event.data.data32[2] = second;
    event.data.data32[3] = 1; // from a normal application
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// Whether a compositing manager runs: only then do a window's transparent pixels show what lies
// beneath instead of black.
bool composited(xcb_connection_t* c) {
    const auto cookie = xcb_get_selection_owner(c, atom(c, "_NET_WM_CM_S0"));
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(c, cookie, nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    free(reply);
    return owned;
}

} // namespace

void joinAllWorkspaces(QWindow& window) {
    xcb_connection_t* c = x11();
    if (!c)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const uint32_t everywhere = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
                        32, 1, &everywhere);
    if (window.isVisible()) {
        const xcb_window_t root = rootOf(c, id);
        if (root != XCB_WINDOW_NONE) {
            addState(c, id, root, atom(c, "_NET_WM_STATE_STICKY"),
                     atom(c, "_NET_WM_STATE_SKIP_TASKBAR"));
            addState(c, id, root, atom(c, "_NET_WM_STATE_SKIP_PAGER"), XCB_ATOM_NONE);
        }
    }
    xcb_flush(c);
}

void setInputRegion(QWindow& window, const std::optional<QRegion>& region) {
    xcb_connection_t* c = x11();
    if (!c) {
        window.setFlag(Qt::WindowTransparentForInput, region && region->isEmpty());
        window.setMask(region && !region->isEmpty() ? *region : QRegion());
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (!region) {
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_PIXMAP_NONE);
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_PIXMAP_NONE);
        xcb_flush(c);
        return;
    }
    // The X server counts in device pixels.
    const double ratio = window.devicePixelRatio();
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& r : *region) {
        const QRect device(QPoint(qRound(r.x() * ratio), qRound(r.y() * ratio)),
                           QPoint(qRound((r.x() + r.width()) * ratio) - 1,
                                  qRound((r.y() + r.height()) * ratio) - 1));
        rectangles.push_back({static_cast<int16_t>(device.x()), static_cast<int16_t>(device.y()),
                              static_cast<uint16_t>(device.width()),
                              static_cast<uint16_t>(device.height())});
    }
    const auto count = static_cast<uint32_t>(rectangles.size());
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0,
                         0, count, rectangles.data());
    // Without a compositor the rest of the window would show black: cut the drawing too.
    if (composited(c))
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_PIXMAP_NONE);
    else
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                             id, 0, 0, count, rectangles.data());
    xcb_flush(c);
}

} // namespace brindle::WindowTraits
