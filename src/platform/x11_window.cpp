#include "platform/x11_window.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QRect>
#include <QScreen>
#include <QSet>
#include <QWindow>
#include <QtMath>
#include <algorithm>
#include <cmath>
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

// The values of a window's property of 32-bit items (atoms, windows, cardinals).
std::vector<std::uint32_t> property32(xcb_connection_t* xcb, xcb_window_t window, xcb_atom_t name,
                                      xcb_atom_t type) {
    auto* reply =
        xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, window, name, type, 0, 4096), nullptr);
    std::vector<std::uint32_t> values;
    if (reply && reply->format == 32) {
        const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(items, items + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

QByteArray windowManagerName(xcb_connection_t* xcb, xcb_window_t root) {
    const auto check =
        property32(xcb, root, atom(xcb, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.empty())
        return {};
    auto* reply =
        xcb_get_property_reply(xcb,
                               xcb_get_property(xcb, 0, check.front(), atom(xcb, "_NET_WM_NAME"),
                                                atom(xcb, "UTF8_STRING"), 0, 64),
                               nullptr);
    QByteArray name;
    if (reply)
        name = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
    std::free(reply);
    return name;
}

xcb_window_t defaultRoot(xcb_connection_t* xcb) {
    return xcb_setup_roots_iterator(xcb_get_setup(xcb)).data->root;
}

} // namespace

bool available() {
    return connection() != nullptr;
}

bool onWaylandSession() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

namespace {

// The X server counts in device pixels; a shape covers every pixel the region touches.
std::vector<xcb_rectangle_t> nativeRectangles(const QWindow& window, const QRegion& region) {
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
    return rectangles;
}

void setShape(xcb_connection_t* xcb, xcb_window_t id, xcb_shape_kind_t kind, const QWindow& window,
              const std::optional<QRegion>& region) {
    if (!region) {
        xcb_shape_mask(xcb, XCB_SHAPE_SO_SET, kind, id, 0, 0, XCB_PIXMAP_NONE);
        return;
    }
    const auto rectangles = nativeRectangles(window, *region);
    xcb_shape_rectangles(xcb, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                         static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
}

// Whether a compositing manager runs, asked at most once a second: the bubble sets its drawn
// region every frame of its motion.
bool compositedNow(xcb_connection_t* xcb) {
    static QElapsedTimer asked;
    static bool answer = false;
    if (!asked.isValid() || asked.elapsed() > 1000) {
        answer = composited(xcb);
        asked.start();
    }
    return answer;
}

const char* const kShaped = "_brindle_drawn_shape";

} // namespace

void setInputRegion(QWindow& window, const std::optional<QRegion>& region) {
    xcb_connection_t* xcb = connection();
    if (!xcb) {
        window.setFlag(Qt::WindowTransparentForInput, region && region->isEmpty());
        window.setMask(region && !region->isEmpty() ? *region : QRegion());
        return;
    }
    // QWindow::setMask would set the bounding shape, which also cuts off what is drawn.
    setShape(xcb, static_cast<xcb_window_t>(window.winId()), XCB_SHAPE_SK_INPUT, window, region);
    xcb_flush(xcb);
}

bool showsClearPixels() {
    xcb_connection_t* xcb = connection();
    return !xcb || compositedNow(xcb);
}

void setDrawnRegion(QWindow& window, const std::optional<QRegion>& region) {
    xcb_connection_t* xcb = connection();
    if (!xcb)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (compositedNow(xcb)) {
        // A shape set while no compositor ran goes once one does.
        if (window.property(kShaped).toBool()) {
            setShape(xcb, id, XCB_SHAPE_SK_BOUNDING, window, std::nullopt);
            window.setProperty(kShaped, false);
            xcb_flush(xcb);
        }
        return;
    }
    setShape(xcb, id, XCB_SHAPE_SK_BOUNDING, window, region);
    window.setProperty(kShaped, region.has_value());
    xcb_flush(xcb);
}

QRegion roundedRegion(const QRectF& rect, double radius) {
    const QRect whole = rect.toAlignedRect();
    if (whole.isEmpty())
        return {};
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    QRegion region;
    for (int y = whole.top(); y <= whole.bottom(); ++y) {
        // How far the curve leaves the row's middle from the straight sides.
        const double middle = y + 0.5;
        const double fromEdge = std::min(middle - rect.top(), rect.bottom() - middle);
        if (fromEdge < 0)
            continue;
        double inset = 0;
        if (fromEdge < r) {
            const double dy = r - fromEdge;
            inset = r - std::sqrt(std::max(0.0, r * r - dy * dy));
        }
        const int left = qCeil(rect.left() + inset - 0.5);
        const int right = qFloor(rect.right() - inset - 0.5);
        if (right >= left)
            region += QRect(left, y, right - left + 1, 1);
    }
    return region;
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
    // KWin's window switcher lists normal windows unless told not to.
    const xcb_atom_t skipSwitcher = atom(xcb, "_KDE_NET_WM_STATE_SKIP_SWITCHER");
    if (!window.isVisible()) {
        addStates(xcb, id, {sticky, skipTaskbar, skipPager, skipSwitcher});
    } else if (const xcb_window_t root = rootOf(xcb, id); root != XCB_WINDOW_NONE) {
        requestStates(xcb, id, root, sticky, skipTaskbar);
        requestStates(xcb, id, root, skipPager, skipSwitcher);
        // The property alone is not heard once the window shows (KWin kept the strip on the
        // workspace it appeared on).
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = atom(xcb, "_NET_WM_DESKTOP");
        event.data.data32[0] = everyDesktop;
        event.data.data32[1] = 1; // from a normal application
        xcb_send_event(xcb, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(xcb);
}

void reserveBottom(const QRect& band) {
    xcb_connection_t* xcb = connection();
    if (!xcb)
        return;
    static xcb_window_t holder = XCB_WINDOW_NONE;
    if (band.isEmpty()) {
        if (holder != XCB_WINDOW_NONE) {
            xcb_destroy_window(xcb, holder);
            holder = XCB_WINDOW_NONE;
            xcb_flush(xcb);
        }
        return;
    }
    // Struts count in the root window's pixels from its edges.
    QRect native = band;
    if (const QScreen* screen = QGuiApplication::screenAt(band.center())) {
        const QPoint origin = screen->geometry().topLeft();
        const double ratio = screen->devicePixelRatio();
        native = QRect(origin + (band.topLeft() - origin) * ratio, band.size() * ratio);
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data;
    const auto bottom =
        static_cast<std::uint32_t>(std::max(0, screen->height_in_pixels - native.top()));
    // left, right, top, bottom, then each edge's extent: left_start_y .. bottom_end_x.
    const std::uint32_t struts[12] = {0,
                                      0,
                                      0,
                                      bottom,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      static_cast<std::uint32_t>(native.left()),
                                      static_cast<std::uint32_t>(native.right())};
    const bool made = holder == XCB_WINDOW_NONE;
    if (made) {
        holder = xcb_generate_id(xcb);
        xcb_create_window(xcb, XCB_COPY_FROM_PARENT, holder, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t dock = atom(xcb, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, holder, atom(xcb, "_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &dock);
        // A band reserved on every workspace.
        const std::uint32_t everyDesktop = 0xFFFFFFFF;
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, holder, atom(xcb, "_NET_WM_DESKTOP"),
                            XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
        addStates(xcb, holder,
                  {atom(xcb, "_NET_WM_STATE_STICKY"), atom(xcb, "_NET_WM_STATE_SKIP_TASKBAR"),
                   atom(xcb, "_NET_WM_STATE_SKIP_PAGER")});
    }
    xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, holder, atom(xcb, "_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, struts);
    xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, holder, atom(xcb, "_NET_WM_STRUT"),
                        XCB_ATOM_CARDINAL, 32, 4, struts);
    if (made)
        xcb_map_window(xcb, holder);
    xcb_flush(xcb);
}

bool drawsItsOwnDocks() {
    static const bool shell = [] {
        xcb_connection_t* xcb = connection();
        if (!xcb)
            return false;
        // Mutter names itself after the shell it runs in.
        const QByteArray name = windowManagerName(xcb, defaultRoot(xcb));
        return name.startsWith("GNOME Shell") || name.startsWith("Mutter");
    }();
    return shell;
}

bool placesWindowsItself() {
    static const bool tiling = [] {
        if (qEnvironmentVariableIsSet("HYPRLAND_INSTANCE_SIGNATURE"))
            return true;
        xcb_connection_t* xcb = connection();
        if (!xcb)
            return false;
        const QByteArray name = windowManagerName(xcb, defaultRoot(xcb));
        // XWayland's window manager under sway and the other wlroots compositors, and i3.
        return name == "wlroots wm" || name == "i3" || name.startsWith("Hyprland");
    }();
    return tiling;
}

void takesKeyboardWhenShown(QWindow& window) {
    xcb_connection_t* xcb = connection();
    if (!xcb)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t normal = atom(xcb, "_NET_WM_WINDOW_TYPE_NORMAL");
    xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, id, atom(xcb, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &normal);
    xcb_flush(xcb);
}

unsigned activeWindow() {
    xcb_connection_t* xcb = connection();
    if (!xcb)
        return 0;
    const auto active =
        property32(xcb, defaultRoot(xcb), atom(xcb, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active.empty() ? 0 : active.front();
}

void giveKeyboardTo(unsigned window) {
    xcb_connection_t* xcb = connection();
    if (!xcb || window == 0)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(xcb, "_NET_ACTIVE_WINDOW");
    // From a pager: the user's own choice, which no focus-stealing prevention holds back.
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(xcb, 0, defaultRoot(xcb),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(xcb);
}

namespace {

// A dock that auto-hides leaves a sliver at the screen's edge; it counts where it stood when
// last shown in full, so that the strip does not jump each time it hides.
constexpr int kSliver = 8;

// Where a window lies on the root window, in device pixels; empty when it does not show.
QRect shownFrame(xcb_connection_t* xcb, xcb_window_t window, xcb_window_t root) {
    auto* attributes =
        xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return {};
    auto* geometry = xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, window), nullptr);
    auto* origin = xcb_translate_coordinates_reply(
        xcb, xcb_translate_coordinates(xcb, window, root, 0, 0), nullptr);
    QRect frame;
    if (geometry && origin)
        frame = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return frame;
}

} // namespace

namespace {

// Hears, on the application's own connection, the events that announce a change of the room
// the strip may use: the window manager's work area and lists of windows on the root, and each
// known dock's struts, frame and mapping.
class DockWatch : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !changed)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        xcb_window_t window = XCB_WINDOW_NONE;
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            const bool heard = notify->window == root ? rootProperties.contains(notify->atom)
                                                      : watched.contains(notify->window) &&
                                                            dockProperties.contains(notify->atom);
            if (heard)
                changed();
            return false;
        }
        case XCB_CONFIGURE_NOTIFY:
            window = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
            break;
        case XCB_MAP_NOTIFY:
            window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
            break;
        case XCB_UNMAP_NOTIFY:
            window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
            break;
        case XCB_DESTROY_NOTIFY:
            window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
            break;
        default:
            return false;
        }
        if (watched.contains(window)) {
            if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY)
                watched.remove(window);
            changed();
        }
        return false;
    }

    std::function<void()> changed;
    xcb_window_t root = XCB_WINDOW_NONE;
    // The work area, the windows the manager manages (a dock among them may come or go) and
    // their order (a dock raised over the strip's room, or lowered under it).
    QSet<xcb_atom_t> rootProperties;
    // The room a dock keeps from other windows.
    QSet<xcb_atom_t> dockProperties;
    QSet<xcb_window_t> watched;
};

DockWatch*& dockWatchSlot() {
    static DockWatch* watch = nullptr;
    return watch;
}

// Asks for a window's structure and property events (each client keeps its own event mask on a
// window).
void hearStructure(xcb_connection_t* xcb, xcb_window_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(xcb, window, XCB_CW_EVENT_MASK, &mask);
}

} // namespace

void watchDocks(std::function<void()> changed) {
    xcb_connection_t* xcb = connection();
    if (!xcb)
        return;
    if (DockWatch* watch = dockWatchSlot()) {
        watch->changed = std::move(changed);
        return;
    }
    auto* watch = new DockWatch;
    watch->changed = std::move(changed);
    watch->root = defaultRoot(xcb);
    for (const char* name : {"_NET_WORKAREA", "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"})
        watch->rootProperties.insert(atom(xcb, name));
    for (const char* name : {"_NET_WM_STRUT", "_NET_WM_STRUT_PARTIAL"})
        watch->dockProperties.insert(atom(xcb, name));
    // Qt listens to the root's properties already; its mask is kept and property changes added.
    auto* attributes =
        xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, watch->root), nullptr);
    const std::uint32_t mask = (attributes ? attributes->your_event_mask : 0) |
                               std::uint32_t{XCB_EVENT_MASK_PROPERTY_CHANGE};
    std::free(attributes);
    xcb_change_window_attributes(xcb, watch->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(xcb);
    dockWatchSlot() = watch;
    qGuiApp->installNativeEventFilter(watch);
}

std::vector<QRect> docks() {
    xcb_connection_t* xcb = connection();
    if (!xcb)
        return {};
    const xcb_window_t root = defaultRoot(xcb);
    // The window manager lists the windows it manages, docks among them; without one, the
    // root's children are the windows.
    std::vector<std::uint32_t> windows =
        property32(xcb, root, atom(xcb, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (windows.empty()) {
        auto* tree = xcb_query_tree_reply(xcb, xcb_query_tree(xcb, root), nullptr);
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            windows.assign(children, children + xcb_query_tree_children_length(tree));
        }
        std::free(tree);
    }
    const xcb_atom_t type = atom(xcb, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = atom(xcb, "_NET_WM_WINDOW_TYPE_DOCK");
    static QHash<xcb_window_t, QRect> shownInFull;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data;
    const QRect everything(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    QHash<xcb_window_t, QRect> seen;
    std::vector<QRect> found;
    for (const std::uint32_t window : windows) {
        const auto types = property32(xcb, window, type, XCB_ATOM_ATOM);
        if (std::find(types.begin(), types.end(), dock) == types.end())
            continue;
        if (DockWatch* watch = dockWatchSlot(); watch && !watch->watched.contains(window)) {
            watch->watched.insert(window);
            hearStructure(xcb, window);
        }
        QRect frame = shownFrame(xcb, window, root);
        if (frame.isEmpty())
            continue;
        // Hidden, a dock leaves a sliver at the edge or moves off the screen (XFCE's puts a
        // sliver of another window there): it counts where it showed in full.
        const bool hidden =
            std::min(frame.width(), frame.height()) <= kSliver || !everything.contains(frame);
        if (hidden) {
            frame = shownInFull.value(window);
            if (frame.isEmpty())
                continue;
        }
        seen.insert(window, frame);
        const QPoint topLeft = fromNative(frame.topLeft());
        const QPoint bottomRight = fromNative(frame.bottomRight() + QPoint(1, 1));
        found.emplace_back(topLeft,
                           QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
    }
    shownInFull = seen;
    xcb_flush(xcb);
    return found;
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
