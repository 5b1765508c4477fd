/*
 * Listens for raw XInput presses on a private XCB connection and hands them to onPress and
 * onEscape from the main thread's event loop. start connects, requires XInput 2.2, finds the root
 * window of the display's screen, selects raw button presses (and raw key presses only when
 * onEscape is already set) and watches the socket with a notifier. All connection state sits in
 * Connection, so stop, destruction or a lost server end everything by resetting one pointer.
 */
#include "platform/click_monitor.h"

#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace brindle {

struct ClickMonitor::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    std::uint8_t opcode = 0;
    // The keys that are Escape, when Escape is listened for.
    std::vector<xcb_keycode_t> escapes;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection() {
        // The notifier goes first, while the descriptor it watches is still open.
        notifier.reset();
        if (xcb)
            xcb_disconnect(xcb);
    }
};

namespace {

// Asks for XInput 2.2, the first version whose raw events reach the root window whatever grabs
// are active.
bool hasXInput22(xcb_connection_t* xcb, std::uint8_t& opcode) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(xcb, &xcb_input_id);
    if (!extension || !extension->present)
        return false;
    opcode = extension->major_opcode;
    auto* version =
        xcb_input_xi_query_version_reply(xcb, xcb_input_xi_query_version(xcb, 2, 2), nullptr);
    // A server answering 2.1 fails, 2.2 or 3.0 passes; a failed reply is null and counts as no
    // support.
    const bool ok = version && (version->major_version > 2 ||
                                (version->major_version == 2 && version->minor_version >= 2));
    std::free(version);
    return ok;
}

void selectRawPresses(xcb_connection_t* xcb, xcb_window_t root, bool keys) {
    std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    if (keys)
        mask |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS;
    // XI2 wants each mask header followed directly by its mask_len 32-bit words; this struct packs
    // one header with one word, hence the length 1.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    xcb_input_xi_select_events(xcb, root, 1, &select.head);
    xcb_flush(xcb);
}

// The keys that the keyboard map makes Escape, at any level. XWayland takes the map of each
// Wayland keyboard that sends it keys, so a key's meaning is not fixed: the map is read again
// whenever the server announces a change.
std::vector<xcb_keycode_t> escapeKeys(xcb_connection_t* xcb) {
    constexpr xcb_keysym_t escape = 0xff1b; // XK_Escape
    const xcb_setup_t* setup = xcb_get_setup(xcb);
    const int first = setup->min_keycode;
    // The inclusive keycode span, e.g. 8 to 255 gives 248, which fits the request's 8-bit count.
    const int count = setup->max_keycode - first + 1;
    std::vector<xcb_keycode_t> keys;
    auto* map = xcb_get_keyboard_mapping_reply(
        xcb, xcb_get_keyboard_mapping(xcb, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    if (!map)
        return keys;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
    const int perKey = map->keysyms_per_keycode;
    for (int key = 0; key < count; ++key) {
        // The reply lists perKey symbols per keycode in order, so a key's row starts at key *
        // perKey; Escape anywhere in the row keeps the key.
        const xcb_keysym_t* own = symbols + key * perKey;
        if (std::find(own, own + perKey, escape) != own + perKey)
            keys.push_back(static_cast<xcb_keycode_t>(first + key));
    }
    std::free(map);
    return keys;
}

} // namespace

ClickMonitor::ClickMonitor(QByteArray display, QObject* parent)
    : QObject(parent), display_(std::move(display)) {}

ClickMonitor::~ClickMonitor() = default;

bool ClickMonitor::running() const {
    return connection_ != nullptr;
}

bool ClickMonitor::start() {
    if (connection_)
        return true;
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    // An empty name passes null so libxcb uses $DISPLAY; screenNumber receives the screen the name
    // picks. On each early return below, the Connection destructor disconnects.
    connection->xcb =
        xcb_connect(display_.isEmpty() ? nullptr : display_.constData(), &screenNumber);
    if (xcb_connection_has_error(connection->xcb))
        return false;
    if (!hasXInput22(connection->xcb, connection->opcode))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb));
    // A screen number past the last screen runs rem down to zero and fails the start.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return false;
    connection->root = screens.data->root;
    // onEscape is read here once: set later, it gets no key presses until the next start, since
    // none were selected.
    if (onEscape)
        connection->escapes = escapeKeys(connection->xcb);
    selectRawPresses(connection->xcb, connection->root, static_cast<bool>(onEscape));

    connection->notifier = std::make_unique<QSocketNotifier>(
        xcb_get_file_descriptor(connection->xcb), QSocketNotifier::Read);
    connect(connection->notifier.get(), &QSocketNotifier::activated, this, &ClickMonitor::read);
    connection_ = std::move(connection);
    // Events that arrived while connecting are already queued and would not wake the notifier.
    read();
    return true;
}

void ClickMonitor::stop() {
    connection_.reset();
}

void ClickMonitor::read() {
    // A callback may stop or delete the monitor; the guard and the connection_ check end the loop
    // before the next poll.
    QPointer<ClickMonitor> self(this);
    while (self && connection_) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection_->xcb);
        if (!event) {
            // No event plus an errored connection means the server is gone: the monitor drops the
            // connection and from then on reports as not running.
            if (xcb_connection_has_error(connection_->xcb))
                connection_.reset();
            return;
        }
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        // Masking the top bit, which marks events sent by another client, lets those match too;
        // only generic events carrying XInput's opcode are raw input.
        const bool ours = (event->response_type & 0x7f) == XCB_GE_GENERIC &&
                          generic->extension == connection_->opcode;
        if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY && onEscape &&
            reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request ==
                XCB_MAPPING_KEYBOARD) {
            connection_->escapes = escapeKeys(connection_->xcb);
        } else if (ours && generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
            const auto& escapes = connection_->escapes;
            if (onEscape &&
                std::find(escapes.begin(), escapes.end(), press->detail) != escapes.end())
                onEscape();
        } else if (ours && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
            // detail is the button number here, and the keycode for raw key presses above.
            const int button = static_cast<int>(press->detail);
            // Raw events carry no position: the pointer has hardly moved since the press.
            auto* pointer = xcb_query_pointer_reply(
                connection_->xcb, xcb_query_pointer(connection_->xcb, connection_->root), nullptr);
            // A failed pointer query reports the press at (0, 0).
            const QPoint position = pointer ? QPoint(pointer->root_x, pointer->root_y) : QPoint();
            std::free(pointer);
            if (onPress)
                onPress(button, position);
        }
        std::free(event);
    }
}

} // namespace brindle

#include "moc_click_monitor.cpp"
