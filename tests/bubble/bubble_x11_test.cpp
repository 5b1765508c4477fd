#include "bubble/bubble_controller.h"
#include "bubble/bubble_model.h"
#include "platform/click_monitor.h"
#include "support/demo_store.h"
#include "support/patience.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <vector>
#include <xcb/xcb.h>

namespace brindle {
namespace {

// Another client's window, on a connection of its own, that counts the presses it receives.
class OtherWindow {
public:
    explicit OtherWindow(QRect frame) {
        xcb_ = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data;
        window_ = xcb_generate_id(xcb_);
        const std::uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(
            xcb_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(frame.x()),
            static_cast<std::int16_t>(frame.y()), static_cast<std::uint16_t>(frame.width()),
            static_cast<std::uint16_t>(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
            values);
        xcb_map_window(xcb_, window_);
        sync();
    }
    ~OtherWindow() { xcb_disconnect(xcb_); }

    /// The presses received so far: their buttons.
    const std::vector<int>& presses() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(xcb_)) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS)
                presses_.push_back(reinterpret_cast<xcb_button_press_event_t*>(event)->detail);
            std::free(event);
        }
        return presses_;
    }

private:
    void sync() {
        xcb_flush(xcb_);
        std::free(xcb_get_input_focus_reply(xcb_, xcb_get_input_focus(xcb_), nullptr));
    }

    xcb_connection_t* xcb_ = nullptr;
    xcb_window_t window_ = 0;
    std::vector<int> presses_;
};

void click(QPointF at, int button = 1) {
    const QPoint point = at.toPoint();
    ASSERT_EQ(0, QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove"), QString::number(point.x()),
                                    QString::number(point.y()), QStringLiteral("click"),
                                    QString::number(button)}));
}

// ---- The monitor alone ----

TEST(click_monitor, reports_presses_anywhere_without_taking_them) {
    OtherWindow other(QRect(100, 100, 200, 150));
    ClickMonitor monitor;
    std::vector<std::pair<int, QPoint>> seen;
    monitor.onPress = [&](int button, QPoint position) { seen.emplace_back(button, position); };
    ASSERT_TRUE(monitor.start());

    // Raw presses carry no position: the monitor asks where the pointer is when it reads them,
    // so each click is read before the pointer moves on.
    click(QPointF(150, 160), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 1; }, test::patience));
    click(QPointF(250, 200), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, test::patience));
    EXPECT_EQ(1, seen[0].first);
    EXPECT_EQ(QPoint(150, 160), seen[0].second);
    EXPECT_EQ(3, seen[1].first);
    EXPECT_EQ(QPoint(250, 200), seen[1].second);
    // The window under the pointer got both.
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.presses().size() == 2; }, test::patience));
    EXPECT_EQ((std::vector<int>{1, 3}), other.presses());

    monitor.stop();
    EXPECT_FALSE(monitor.running());
    // A second monitor reads the next press as the first would have: once it has, the stopped
    // one would have too.
    ClickMonitor witness;
    int witnessed = 0;
    witness.onPress = [&](int, QPoint) { ++witnessed; };
    ASSERT_TRUE(witness.start());
    click(QPointF(150, 160));
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.presses().size() == 3; }, test::patience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return witnessed == 1; }, test::patience));
    EXPECT_EQ(2u, seen.size());
}

void key(const char* name) {
    ASSERT_EQ(0, QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("key"), QString::fromLatin1(name)}));
}

// Puts `symbol` on the key `code`, as a new keyboard map does (XWayland takes each Wayland
// keyboard's).
void remap(xcb_keycode_t code, xcb_keysym_t symbol) {
    xcb_connection_t* xcb = xcb_connect(nullptr, nullptr);
    const xcb_keysym_t symbols[] = {symbol};
    xcb_change_keyboard_mapping(xcb, 1, code, 1, symbols);
    std::free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
    xcb_disconnect(xcb);
}

TEST(click_monitor, reports_escape_by_the_keyboard_map_when_asked) {
    ClickMonitor monitor;
    int escapes = 0;
    int clicks = 0;
    monitor.onEscape = [&] { ++escapes; };
    monitor.onPress = [&](int, QPoint) { ++clicks; };
    ASSERT_TRUE(monitor.start());
    // Presses are read in order: once a click after the keys is seen, every key was read.
    auto pressed = [&](std::initializer_list<const char*> keys) {
        for (const char* name : keys)
            key(name);
        const int before = clicks;
        click(QPointF(10, 10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicks > before; }, test::patience));
    };

    pressed({"a", "Escape", "b"});
    EXPECT_EQ(1, escapes);

    // Escape moves to another key (the map's change is announced to the running monitor), and
    // the key it leaves becomes a letter found nowhere else, so that it is the key pressed.
    constexpr xcb_keysym_t escapeSymbol = 0xff1b, aring = 0xe5;
    remap(38, escapeSymbol);
    remap(9, aring);
    pressed({"aring", "Escape", "Escape"});
    EXPECT_EQ(3, escapes);
}

TEST(click_monitor, cannot_start_without_a_display) {
    ClickMonitor monitor(":99999");
    EXPECT_FALSE(monitor.start());
    EXPECT_FALSE(monitor.running());
}

// ---- The bubble on a real X server ----

// A floating strip at the bottom of the 1280 × 800 screen, with another application's window
// below everything, covering the whole screen, and the bubble open above the strip.
struct Desk {
    OtherWindow below{QRect(0, 0, 1280, 800)};
    test::BubbleDemoStore demo{"ok"};
    BubbleController bubble{demo.store(), {}};
    const QRectF strip{530, 740, 220, 44};
    int dismissed = 0;
    QQuickWindow* window = nullptr;

    Desk() {
        bubble.onDismiss = [this] { ++dismissed; };
        bubble.show(strip, std::nullopt, std::nullopt, QGuiApplication::primaryScreen());
        window = bubble.window();
        if (!window || !window->isVisible()) {
            window = nullptr;
            return;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->isExposed(); }, test::patience));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !bubble.model().clock().running(); }, test::patience));
    }
    /// A point of the bubble on screen.
    QPointF inBubble(double x, double y) {
        return bubble.model().shelf().topLeft() + QPointF(x, y) + window->position();
    }
};

TEST(bubble_on_x11, an_outside_click_dismisses_and_still_reaches_its_window) {
    Desk desk;
    ASSERT_TRUE(desk.window);
    int dismissals = 0;
    for (const int button : {1, 3}) {
        const auto before = desk.below.presses().size();
        click(QPointF(100, 100), button);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return desk.dismissed == dismissals + 1; }, test::patience));
        EXPECT_TRUE(QTest::qWaitFor([&] { return desk.below.presses().size() == before + 1; },
                                    test::patience));
        EXPECT_EQ(button, desk.below.presses().back());
        dismissals = desk.dismissed;
    }
    // The middle button and the wheel leave it open. Presses are read in order: once a left
    // click after them has dismissed it, each of them has been read.
    for (const int button : {2, 4, 5})
        click(QPointF(100, 100), button);
    click(QPointF(100, 100), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk.below.presses().size() == 6; }, test::patience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.dismissed >= 3; }, test::patience));
    EXPECT_EQ(3, desk.dismissed);
}

/// Clicks at `at` and returns once a monitor of the test's own, on its own connection, has read
/// the press: the bubble's monitor has been handed the same press by then.
void clickSeen(QPointF at) {
    ClickMonitor witness;
    int seen = 0;
    witness.onPress = [&](int, QPoint) { ++seen; };
    ASSERT_TRUE(witness.start());
    click(at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen == 1; }, test::patience));
    QCoreApplication::processEvents();
}

TEST(bubble_on_x11, clicks_on_the_bubble_stay_in_it_and_the_rest_of_its_window_lets_them_through) {
    Desk desk;
    ASSERT_TRUE(desk.window);
    clickSeen(desk.inBubble(372, 111));
    EXPECT_EQ(0, desk.dismissed);
    EXPECT_TRUE(desk.below.presses().empty());

    // Beside the bubble but inside its window (the room for the shadow): through to the window
    // below, and outside the bubble.
    click(desk.inBubble(-20, 111));
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk.below.presses().size() == 1; }, test::patience));
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk.dismissed >= 1; }, test::patience));
}

TEST(bubble_on_x11, a_click_on_the_strip_is_left_to_the_strip) {
    Desk desk;
    ASSERT_TRUE(desk.window);
    clickSeen(desk.strip.center());
    // The strip (here the window below) gets it; the bubble does not treat it as outside.
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk.below.presses().size() == 1; }, test::patience));
    EXPECT_EQ(0, desk.dismissed);
}

TEST(bubble_on_x11, escape_on_the_bubble_dismisses_it) {
    Desk desk;
    ASSERT_TRUE(desk.window);
    const QPoint inside = desk.inBubble(372, 111).toPoint();
    // Without a window manager the keyboard follows the pointer.
    ASSERT_EQ(0, QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove"), QString::number(inside.x()),
                                    QString::number(inside.y()), QStringLiteral("key"),
                                    QStringLiteral("a"), QStringLiteral("key"),
                                    QStringLiteral("Escape")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk.dismissed >= 1; }, test::patience));
    // A click outside afterwards dismisses once more: the keys, read before it, did once only.
    click(QPointF(100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.below.presses().size() == 1; }, test::patience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.dismissed >= 2; }, test::patience));
    EXPECT_EQ(2, desk.dismissed);
}

// Where `item` is on screen: its middle.
QPointF onScreen(QQuickWindow* window, QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)) +
           QPointF(window->position());
}

// The item of `menu` with this object name.
QQuickItem* entryOf(QObject* menu, const char* name) {
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
        if (entry && entry->objectName() == QLatin1String(name))
            return entry;
    }
    return nullptr;
}

// Every account row's menu opens where each of its items can be clicked: its last item, Remove…,
// asks for a confirmation, and Cancel leaves everything as it was.
TEST(bubble_on_x11, every_rows_menu_can_be_used_to_its_last_item) {
    Desk desk;
    ASSERT_TRUE(desk.window);
    QQuickItem* content = desk.window->contentItem();
    std::vector<QQuickItem*> rows;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (!item->property("accountId").toString().isEmpty() && item->property("asking").isValid())
            rows.push_back(item);
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(content);
    ASSERT_EQ(3u, rows.size());
    const int accounts = desk.demo.store().summary()->accounts.size();
    for (QQuickItem* row : rows) {
        SCOPED_TRACE(row->property("name").toString().toStdString());
        QQuickItem* more = test::named(row, "more");
        ASSERT_TRUE(more);
        click(onScreen(desk.window, more));
        auto* menu = row->findChild<QObject*>(QStringLiteral("moreMenu"));
        ASSERT_TRUE(menu);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, test::patience));
        QQuickItem* remove = entryOf(menu, "remove");
        ASSERT_TRUE(remove);
        (void)desk.window->grabWindow();
        click(onScreen(desk.window, remove));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return row->property("asking").toString() == QLatin1String("remove"); },
            test::patience));
        QQuickItem* confirmation = test::named(row, "confirmation");
        ASSERT_TRUE(confirmation);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return confirmation->height() >=
                       confirmation->property("fullHeight").toDouble() - 0.5;
            },
            test::patience));
        QQuickItem* cancel = test::named(row, "dismiss");
        ASSERT_TRUE(cancel);
        // The list scrolls the question's buttons into view, whole, as the row unfolds.
        QQuickItem* list = test::named(content, "list");
        ASSERT_TRUE(list);
        const auto whole = [&] {
            const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
            return std::abs(confirmation->height() -
                            confirmation->property("fullHeight").toDouble()) < 0.01 &&
                   shown.contains(
                       cancel->mapRectToScene(QRectF(0, 0, cancel->width(), cancel->height())));
        };
        EXPECT_TRUE(QTest::qWaitFor(whole, test::patience));
        (void)desk.window->grabWindow();
        click(onScreen(desk.window, cancel));
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->property("asking").toString().isEmpty(); },
                                    test::patience));
        EXPECT_TRUE(QTest::qWaitFor([&] { return confirmation->height() < 0.5; }, test::patience));
        EXPECT_EQ(0, desk.dismissed);
        EXPECT_TRUE(desk.bubble.isShown());
        EXPECT_TRUE(desk.below.presses().empty());
    }
    EXPECT_EQ(accounts, static_cast<int>(desk.demo.store().summary()->accounts.size()));
}

// The help of the plus gives way to its menu when it opens, and stays away while it is open.
TEST(bubble_on_x11, the_add_help_gives_way_to_the_add_menu) {
    Desk desk;
    ASSERT_TRUE(desk.window);
    QQuickItem* plus = test::named(desk.window->contentItem(), "add");
    ASSERT_TRUE(plus);
    QObject* tip = plus->findChild<QObject*>(QStringLiteral("tip"));
    auto* menu = plus->findChild<QObject*>(QStringLiteral("addMenu"));
    ASSERT_TRUE(tip && menu);
    const QPoint at = onScreen(desk.window, plus).toPoint();
    // Clicked at once, before the help's delay has run, …
    click(at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, test::patience));
    // … the pointer resting on the plus does not bring the help over the open menu.
    QTest::qWait(1200);
    EXPECT_FALSE(tip->property("visible").toBool());
    EXPECT_TRUE(menu->property("opened").toBool());
    // Rested on before the click, the help goes as the menu opens.
    QMetaObject::invokeMethod(menu, "close");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, test::patience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("visible").toBool(); }, test::patience));
    click(at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, test::patience));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !tip->property("visible").toBool(); }, test::patience));
}

TEST(bubble_on_x11, a_closing_bubble_lets_every_click_through_and_hides) {
    Desk desk;
    ASSERT_TRUE(desk.window);
    desk.bubble.hide();
    click(desk.inBubble(372, 111));
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk.below.presses().size() == 1; }, test::patience));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !desk.window->isVisible(); }, test::patience));
    // Hidden, it no longer watches the screen: a dismissal can only have come before.
    EXPECT_EQ(0, desk.dismissed);
}

// The strip's menu may open while the bubble shrinks away (a right click just after a click
// closed it). Unmapping the bubble's window then would take the focus from the application, and
// Qt closes its menus with it: the window, emptied, waits for the menu to go.
TEST(bubble_on_x11, a_menu_opened_while_the_bubble_closes_stays_open) {
    Desk desk;
    ASSERT_TRUE(desk.window);
    desk.bubble.hide();
    QWindow menu;
    menu.setFlags(Qt::Popup);
    menu.setGeometry(100, 100, 120, 80);
    menu.show();
    ASSERT_TRUE(menu.isVisible());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !desk.bubble.model().clock().running(); }, test::patience));
    EXPECT_TRUE(desk.window->isVisible());
    EXPECT_EQ(0.0, desk.window->opacity());
    menu.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !desk.window->isVisible(); }, test::patience));
    EXPECT_EQ(1.0, desk.window->opacity());
}

} // namespace
} // namespace brindle
