#include "look/look.h"
#include "platform/desktop_settings.h"
#include "platform/linux_dock_host.h"
#include "proxy/demo.h"
#include "state/settings.h"
#include "state/store.h"
#include "strip/dock_space.h"
#include "strip/floating_panel.h"
#include "strip/strip_controller.h"
#include "support/patience.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

// The floating strip on a private X server, beside a stand-in window manager and panel that
// change the desktop as theirs do: the strip places itself again on each change it must hear
// of, and stays asleep while nothing changes.

namespace brindle {
namespace {

constexpr int kScreenHeight = 800;
constexpr int kPanel = 48;

// The window manager's and the panel's side of the X server, on a connection of their own: the
// root's properties, and a panel window along the bottom that reserves room and is listed as
// managed.
class PanelDesktop {
public:
    PanelDesktop() {
        xcb_ = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
        panel = xcb_generate_id(xcb_);
        const std::uint32_t values[] = {screen->black_pixel, 1};
        xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, panel, root_, 0, kScreenHeight - kPanel,
                          width_, kPanel, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        set(panel, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom("_NET_WM_WINDOW_TYPE_DOCK")});
        setStrut(kPanel);
        xcb_map_window(xcb_, panel);
        window = xcb_generate_id(xcb_);
        xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, window, root_, 100, 100, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        set(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {panel});
        set(root_, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {panel});
        // No work area: the server's screen does not change before the strip shows.
        sync();
    }
    ~PanelDesktop() { xcb_disconnect(xcb_); }
    PanelDesktop(const PanelDesktop&) = delete;
    PanelDesktop& operator=(const PanelDesktop&) = delete;

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            xcb_, xcb_intern_atom(xcb_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return found;
    }
    void set(xcb_window_t window, const char* name, xcb_atom_t type,
             const std::vector<std::uint32_t>& values) {
        xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, window, atom(name), type, 32,
                            static_cast<std::uint32_t>(values.size()), values.data());
        sync();
    }
    // The room along the bottom that the panel keeps from other windows.
    void setStrut(std::uint32_t bottom) {
        set(panel, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL,
            {0, 0, 0, bottom, 0, 0, 0, 0, 0, 0, 0, width_ - 1U});
    }
    void setWorkArea(std::uint32_t bottom) {
        set(root_, "_NET_WORKAREA", XCB_ATOM_CARDINAL, {0, 0, width_, kScreenHeight - bottom});
    }
    void hidePanel() {
        xcb_unmap_window(xcb_, panel);
        sync();
    }
    void movePanel(int y, int height) {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(y),
                                        static_cast<std::uint32_t>(height)};
        xcb_configure_window(xcb_, panel, XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_HEIGHT, values);
        sync();
    }
    // Waits until the server has done all that was asked, and so sent its events.
    void sync() {
        xcb_flush(xcb_);
        std::free(xcb_get_input_focus_reply(xcb_, xcb_get_input_focus(xcb_), nullptr));
    }

    xcb_window_t root() const { return root_; }
    xcb_window_t panel = 0;
    // A user's window.
    xcb_window_t window = 0;

private:
    xcb_connection_t* xcb_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint16_t width_ = 0;
};

class PlainDesktop : public DesktopSettings {
public:
    QVariant read(const QString&, const QString&) const override { return {}; }
};

// The floating strip over a demo store, placed from what the X server says; it counts how
// often it asks where the screens and panels are, which each placement does.
struct Strip {
    Strip() {
        StoreOptions options{settings};
        options.observeSleep = false;
        options.openURL = [](const QUrl&) {};
        options.calendar = [] { return Calendar("UTC", "en_US"); };
        store = std::make_unique<Store>(Demo::make("ok", systemNow(), options.calendar()), options);
        controller = std::make_unique<StripController>(
            *store, BubbleActions{},
            StripSetup{.settings = settings, .dock = dock, .look = &look, .screens = [this] {
                           ++asked;
                           return desktopScreens();
                       }});
    }
    ~Strip() { controller->leaveDock(); }

    // Where the strip's window ends below.
    int floor() const { return controller->panel().geometry().bottom() + 1; }

    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.json"))};
    PlainDesktop desktop;
    Look look{settings, desktop};
    LinuxDockHost linux;
    DockSpace dock{linux, systemNow};
    std::unique_ptr<Store> store;
    std::unique_ptr<StripController> controller;
    int asked = 0;
};

bool waitUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, test::patience);
}

// Notes when the application's connection delivers an event of `kind` (and, for a property's
// change, of that property) on a window.
class Heard : public QAbstractNativeEventFilter {
public:
    Heard(xcb_window_t window, int kind, xcb_atom_t property, std::function<void()> heard)
        : window_(window), kind_(kind), property_(property), heard_(std::move(heard)) {
        qGuiApp->installNativeEventFilter(this);
    }
    ~Heard() override { qGuiApp->removeNativeEventFilter(this); }
    Heard(const Heard&) = delete;
    Heard& operator=(const Heard&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type != "xcb_generic_event_t" || (event->response_type & 0x7f) != kind_)
            return false;
        if (kind_ == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == window_ && notify->atom == property_)
                heard_();
        } else if (kind_ == XCB_CONFIGURE_NOTIFY) {
            if (reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == window_)
                heard_();
        }
        return false;
    }

private:
    xcb_window_t window_;
    int kind_;
    xcb_atom_t property_;
    std::function<void()> heard_;
};

// A change of the desktop, and the event that announces it: on which window, of what kind, of
// which property.
struct Change {
    const char* what;
    std::function<void(PanelDesktop&)> make;
    xcb_window_t PanelDesktop::*window;
    int kind;
    const char* property;
};

// Makes the change, and waits for a placement after the strip's connection delivered its event:
// the one pending then, if any, or one that the change itself asked for.
bool placedAfter(PanelDesktop& desktop, Strip& s, const Change& change) {
    std::optional<int> askedWhenHeard;
    const xcb_window_t window = change.window ? desktop.*change.window : desktop.root();
    const Heard heard(window, change.kind, change.property ? desktop.atom(change.property) : 0,
                      [&] { askedWhenHeard = s.asked; });
    change.make(desktop);
    return waitUntil([&] { return askedWhenHeard && s.asked > *askedWhenHeard; });
}

TEST(strip_on_x11, places_itself_again_on_each_change_of_the_desktop_it_hears_of) {
    PanelDesktop desktop;
    Strip s;
    s.controller->show();
    ASSERT_TRUE(waitUntil([&] { return s.controller->panel().isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return s.floor() == kScreenHeight - kPanel; }));

    // Each placement leaves nothing pending, so each is the change's own; the work area goes
    // last, as Qt also reports it as a change of the screen, after which the strip is placed many
    // times over.
    const std::vector<Change> changes{
        {"the managed windows",
         [](PanelDesktop& d) {
             d.set(d.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {d.panel, d.window});
         },
         nullptr, XCB_PROPERTY_NOTIFY, "_NET_CLIENT_LIST"},
        {"their stacking order",
         [](PanelDesktop& d) {
             d.set(d.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {d.window, d.panel});
         },
         nullptr, XCB_PROPERTY_NOTIFY, "_NET_CLIENT_LIST_STACKING"},
        {"the panel's struts", [](PanelDesktop& d) { d.setStrut(kPanel + 10); },
         &PanelDesktop::panel, XCB_PROPERTY_NOTIFY, "_NET_WM_STRUT_PARTIAL"},
        {"the panel's old struts",
         [](PanelDesktop& d) {
             d.set(d.panel, "_NET_WM_STRUT", XCB_ATOM_CARDINAL, {0, 0, 0, kPanel + 12});
         },
         &PanelDesktop::panel, XCB_PROPERTY_NOTIFY, "_NET_WM_STRUT"},
        {"the panel's frame", [](PanelDesktop& d) { d.movePanel(kScreenHeight - 60, 60); },
         &PanelDesktop::panel, XCB_CONFIGURE_NOTIFY, nullptr},
        {"the work area", [](PanelDesktop& d) { d.setWorkArea(kPanel + 10); }, nullptr,
         XCB_PROPERTY_NOTIFY, "_NET_WORKAREA"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        EXPECT_TRUE(placedAfter(desktop, s, change)) << "not placed again";
    }
}

TEST(strip_on_x11, follows_a_panel_that_moves_or_hides) {
    PanelDesktop desktop;
    Strip s;
    s.controller->show();
    ASSERT_TRUE(waitUntil([&] { return s.floor() == kScreenHeight - kPanel; }));

    desktop.movePanel(kScreenHeight - 100, 100);
    EXPECT_TRUE(waitUntil([&] { return s.floor() == kScreenHeight - 100; })) << s.floor();
    desktop.hidePanel();
    EXPECT_TRUE(waitUntil([&] { return s.floor() == kScreenHeight; })) << s.floor();
}

TEST(strip_on_x11, stays_asleep_while_nothing_it_stands_on_changes) {
    PanelDesktop desktop;
    Strip s;
    s.controller->show();
    ASSERT_TRUE(waitUntil([&] { return s.floor() == kScreenHeight - kPanel; }));
    // The desktop's own setting up may still be on its way to the strip: one more change, and
    // the placement that follows once it has been heard, leave nothing pending.
    ASSERT_TRUE(placedAfter(desktop, s,
                            {"the stacking order",
                             [](PanelDesktop& d) {
                                 d.set(d.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW,
                                       {d.panel});
                             },
                             nullptr, XCB_PROPERTY_NOTIFY, "_NET_CLIENT_LIST_STACKING"}));

    const int before = s.asked;
    // What a window manager changes all day long without touching the room of the panels.
    desktop.set(desktop.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {desktop.window});
    desktop.set(desktop.panel, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, {0});
    desktop.set(desktop.window, "_NET_WM_STATE", XCB_ATOM_ATOM, {});
    // Not a wait for something to happen: a span longer than any polling a strip that sleeps
    // might do, over which nothing may. A busy machine can only make it quieter.
    QTest::qWait(4000);
    EXPECT_EQ(before, s.asked) << "placed again though nothing changed";
}

} // namespace
} // namespace brindle
