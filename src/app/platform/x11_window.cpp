#include "app/platform/x11_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtMath>
#include <algorithm>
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

xcb_atom_t atom(xcb_connection_t* xcb, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        xcb, xcb_intern_atom(xcb, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
}

} // namespace

bool available() {
    return connection() != nullptr;
}

void setInputRegion(QWindow& window, const QRegion& region) {
    xcb_connection_t* xcb = connection();
    if (!xcb) {
        window.setMask(region);
        return;
    }
    // QWindow::setMask would set the bounding shape, which also cuts off what is drawn.
    const double ratio = window.devicePixelRatio();
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& rect : region) {
        const QRect native(
            QPoint(qFloor(rect.left() * ratio), qFloor(rect.top() * ratio)),
            QPoint(qCeil((rect.right() + 1) * ratio) - 1, qCeil((rect.bottom() + 1) * ratio) - 1));
        rectangles.push_back({static_cast<std::int16_t>(native.x()),
                              static_cast<std::int16_t>(native.y()),
                              static_cast<std::uint16_t>(native.width()),
                              static_cast<std::uint16_t>(native.height())});
    }
    xcb_shape_rectangles(xcb, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         static_cast<xcb_window_t>(window.winId()), 0, 0,
                         static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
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
    // Added to the states already there: Qt keeps the ones it does not manage itself when it
    // maps the window.
    const xcb_atom_t state = atom(xcb, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(xcb, "_NET_WM_STATE_STICKY");
    auto* states = xcb_get_property_reply(
        xcb, xcb_get_property(xcb, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr);
    bool present = false;
    if (states && states->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(states));
        const int count = xcb_get_property_value_length(states) / 4;
        present = std::find(atoms, atoms + count, sticky) != atoms + count;
    }
    std::free(states);
    if (!present)
        xcb_change_property(xcb, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &sticky);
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
