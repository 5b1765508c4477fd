#include "bubble/bubble_actions_object.h"
#include "bubble/bubble_controller.h"
#include "bubble/bubble_model.h"
#include "look/view_engine.h"
#include "shell/snapshot.h"
#include "support/demo_store.h"
#include "support/patience.h"
#include "support/qt_printers.h"
#include "support/quick_scene.h"
#include "views/accounts_model.h"
#include "views/bubble_neck.h"
#include "views/month_model.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

inline void PrintTo(const QRectF& r, std::ostream* out) {
    *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << " × " << r.height() << ")";
}

namespace brindle {
namespace {

constexpr double width = 744;
constexpr double height = 222;

QQuickWindow* bubbleWindow() {
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible())
            return quick;
    }
    return nullptr;
}

bool settle(BubbleModel& model) {
    return QTest::qWaitFor([&] { return !model.clock().running(); }, test::patience);
}

bool near(const QRectF& a, const QRectF& b, double tolerance = 0.05) {
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance &&
           std::abs(a.right() - b.right()) <= tolerance &&
           std::abs(a.bottom() - b.bottom()) <= tolerance;
}

// ---- Where the bubble stands ----

struct PlaceCase {
    const char* name;
    QRectF strip;
    std::optional<double> above;
    std::optional<QRectF> bar;
    // The bubble's left edge on screen; its bottom is 8 points above `above` (or the strip).
    double left;
};

class bubble_place : public testing::TestWithParam<PlaceCase> {};

TEST_P(bubble_place, stands_above_the_strip_inside_the_screen) {
    const auto& c = GetParam();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(800, screen->geometry().width());
    test::BubbleDemoStore demo("ok");
    BubbleController bubble(demo.store(), {});
    bubble.show(c.strip, c.above, c.bar, screen);
    QQuickWindow* window = bubbleWindow();
    ASSERT_TRUE(window);

    const double bottom = c.above.value_or(c.strip.top()) - 8;
    const QRectF shelf(c.left, bottom - height, width, height);
    // The window holds the bubble and the strip with room around them, as far as the screen
    // reaches.
    const QRectF frame =
        shelf.united(c.strip).adjusted(-40, -40, 40, 40).intersected(screen->geometry());
    EXPECT_EQ(frame.toRect(), window->geometry());
    EXPECT_EQ(shelf.translated(-frame.topLeft()), bubble.model().shelf());
    EXPECT_EQ(c.strip.translated(-frame.topLeft()), bubble.model().widget());
    // Only the bubble takes clicks; around it they fall through.
    EXPECT_EQ(QRegion(bubble.model().shelf().toRect()), window->mask());
    EXPECT_TRUE(bubble.model().expanded());
    EXPECT_TRUE(bubble.isShown());
}

INSTANTIATE_TEST_SUITE_P(
    cases, bubble_place,
    testing::Values(PlaceCase{"centred", QRectF(290, 540, 220, 44), {}, {}, 28},
                    PlaceCase{"near_the_left_edge", QRectF(4, 540, 120, 44), {}, {}, 12},
                    PlaceCase{"near_the_right_edge", QRectF(700, 540, 96, 44), {}, {}, 44},
                    PlaceCase{"in_a_wide_bar", QRectF(20, 550, 80, 44), 548.0,
                              QRectF(30, 548, 760, 52), 30},
                    PlaceCase{"a_narrow_bar_is_ignored", QRectF(20, 550, 80, 44), 548.0,
                              QRectF(30, 548, 700, 52), 12}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Opening and closing ----

TEST(bubble_controller, grows_into_the_shelf_and_shrinks_back_into_the_strip) {
    test::BubbleDemoStore demo("ok");
    BubbleController bubble(demo.store(), {});
    BubbleModel& model = bubble.model();
    EXPECT_FALSE(bubble.isShown());
    bubble.show(QRectF(290, 540, 220, 44), std::nullopt, std::nullopt, nullptr);
    QQuickWindow* window = bubbleWindow();
    ASSERT_TRUE(window);
    // It starts from the strip's top edge.
    EXPECT_LT(model.body().height(), 1);
    EXPECT_TRUE(model.clock().running());

    ASSERT_TRUE(settle(model));
    EXPECT_TRUE(near(model.shelf(), model.body()));
    EXPECT_NEAR(1, model.contentValue(), 0.02);
    QQuickItem* shelf = test::QuickScene::child(window->contentItem(), "shelf");
    ASSERT_TRUE(shelf);
    EXPECT_TRUE(shelf->isEnabled());

    bubble.hide();
    EXPECT_FALSE(bubble.isShown());
    EXPECT_FALSE(model.expanded());
    EXPECT_FALSE(shelf->isEnabled());
    // Clicks fall through while it shrinks.
    EXPECT_TRUE(window->mask().isEmpty());
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(settle(model));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(near(model.collapsed(), model.body()));
    // The content goes with the window and is made again on the next show.
    EXPECT_FALSE(test::QuickScene::child(window->contentItem(), "shelf"));

    bubble.show(QRectF(290, 540, 220, 44), std::nullopt, std::nullopt, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(test::QuickScene::child(window->contentItem(), "shelf"));
}

TEST(bubble_controller, the_shelf_shows_the_stores_accounts_and_month) {
    test::BubbleDemoStore demo("ok");
    BubbleController bubble(demo.store(), {});
    bubble.show(QRectF(290, 540, 220, 44), std::nullopt, std::nullopt, nullptr);
    ASSERT_TRUE(settle(bubble.model()));
    ASSERT_TRUE(bubble.window());
    QQuickItem* shelf = test::QuickScene::child(bubble.window()->contentItem(), "shelf");
    ASSERT_TRUE(shelf);

    // The columns read the same store as models made beside them.
    const AccountsModel accounts(demo.store(), {});
    const MonthModel month(demo.store());
    QQuickItem* accountsColumn = test::QuickScene::child(shelf, "accountsColumn");
    QQuickItem* monthColumn = test::QuickScene::child(shelf, "monthColumn");
    ASSERT_TRUE(accountsColumn);
    ASSERT_TRUE(monthColumn);
    QQuickItem* tally = test::QuickScene::child(accountsColumn, "tally");
    ASSERT_TRUE(tally);
    EXPECT_FALSE(accounts.tally().isEmpty());
    EXPECT_EQ(accounts.tally(), tally->property("text").toString());
    // The rows are the list's items, not QObject children.
    QStringList names;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("name"))
            names << item->property("text").toString();
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(accountsColumn);
    QStringList expected;
    for (const AccountsModel::Row& row : accounts.rows())
        expected << row.name;
    EXPECT_EQ(3, expected.size());
    EXPECT_EQ(expected, names);
    QQuickItem* title = test::QuickScene::child(monthColumn, "title");
    ASSERT_TRUE(title);
    EXPECT_EQ(month.title(), title->property("text").toString());
}

TEST(bubble_controller, opening_again_while_closing_turns_the_motion_around) {
    test::BubbleDemoStore demo("ok");
    BubbleController bubble(demo.store(), {});
    BubbleModel& model = bubble.model();
    const QRectF strip(290, 540, 220, 44);
    bubble.show(strip, std::nullopt, std::nullopt, nullptr);
    ASSERT_TRUE(settle(model));
    QQuickWindow* window = bubbleWindow();
    ASSERT_TRUE(window);
    const QRectF full = model.body();
    bubble.hide();
    // Caught on its way down: smaller than open, not yet closed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model.body().height() < full.height() - 4 && model.body().height() > 10; },
        test::patience));
    const QRectF shrinking = model.body();
    bubble.show(strip, std::nullopt, std::nullopt, nullptr);
    // No reset: the outline goes on from where it was.
    EXPECT_TRUE(near(shrinking, model.body(), 1));
    EXPECT_TRUE(model.expanded());
    ASSERT_TRUE(settle(model));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(near(model.shelf(), model.body()));
}

TEST(bubble_controller, a_moved_strip_moves_the_window_but_not_the_outline_at_once) {
    test::BubbleDemoStore demo("ok");
    BubbleController bubble(demo.store(), {});
    BubbleModel& model = bubble.model();
    bubble.show(QRectF(200, 540, 220, 44), std::nullopt, std::nullopt, nullptr);
    ASSERT_TRUE(settle(model));
    QQuickWindow* window = bubbleWindow();
    ASSERT_TRUE(window);
    const QRectF before = model.body().translated(window->position());

    bubble.show(QRectF(260, 530, 220, 44), std::nullopt, std::nullopt, nullptr);
    EXPECT_TRUE(near(before, model.body().translated(window->position())));
    ASSERT_TRUE(settle(model));
    EXPECT_TRUE(near(model.shelf(), model.body()));
    EXPECT_EQ(QRectF(260, 530, 220, 44).translated(-QPointF(window->position())), model.widget());
}

// The bubble of `--demo ok` open over a strip, counting how often it asks to be dismissed.
struct DismissableBubble {
    test::BubbleDemoStore demo{"ok"};
    BubbleController bubble{demo.store(), {}};
    int dismissed = 0;
    QQuickWindow* window = nullptr;

    DismissableBubble() {
        bubble.onDismiss = [this] { ++dismissed; };
        bubble.show(QRectF(290, 540, 220, 44), std::nullopt, std::nullopt, nullptr);
        window = bubbleWindow();
    }
};

TEST(bubble_controller, escape_dismisses_and_other_keys_pass) {
    DismissableBubble open;
    ASSERT_TRUE(open.window);
    QTest::keyClick(open.window, Qt::Key_A);
    QCoreApplication::processEvents();
    EXPECT_EQ(0, open.dismissed);
    QTest::keyClick(open.window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.dismissed == 1; }, test::patience));
    // Once closing, Escape means nothing more.
    open.bubble.hide();
    QTest::keyClick(open.window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(1, open.dismissed);
}

TEST(bubble_controller, escape_released_without_its_press_dismisses) {
    // As when the compositor hands the bubble the keyboard with Escape already held.
    DismissableBubble open;
    ASSERT_TRUE(open.window);
    QTest::keyRelease(open.window, Qt::Key_A);
    QCoreApplication::processEvents();
    EXPECT_EQ(0, open.dismissed);
    QTest::keyRelease(open.window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.dismissed == 1; }, test::patience));
}

// ---- Menus and help texts ----

// The bubble of `--demo ok` open over a strip at the bottom of the screen.
struct OpenBubble {
    test::BubbleDemoStore demo{"ok"};
    BubbleController bubble{demo.store(), {}};
    int dismissed = 0;
    QQuickWindow* window = nullptr;
    QQuickItem* shelf = nullptr;

    OpenBubble() {
        bubble.onDismiss = [this] { ++dismissed; };
        bubble.show(QRectF(290, 540, 220, 44), std::nullopt, std::nullopt, nullptr);
        if (!settle(bubble.model()))
            return;
        window = bubble.window();
        shelf = window ? test::QuickScene::child(window->contentItem(), "shelf") : nullptr;
    }
    /// The part of the window that takes clicks and is drawn: the shelf, in the window's
    /// coordinates.
    QRectF clickable() { return bubble.model().shelf(); }
    /// The rows' "more" buttons and the plus, top to bottom.
    std::vector<QQuickItem*> menuButtons() const {
        std::vector<QQuickItem*> out{test::named(shelf, "add")};
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("more"))
                out.push_back(item);
            for (QQuickItem* child : item->childItems())
                collect(child);
        };
        collect(shelf);
        return out;
    }
};

// The popup's panel on screen: its background, in the window's coordinates.
QRectF panelOf(QObject* popup) {
    auto* background = popup->property("background").value<QQuickItem*>();
    if (!background)
        return {};
    return background->mapRectToScene(QRectF(0, 0, background->width(), background->height()));
}

// The menu that `button` opens: a child of the button or of the row it is in.
QObject* menuOf(QQuickItem* button) {
    for (QQuickItem* item = button; item; item = item->parentItem()) {
        for (const char* name : {"addMenu", "moreMenu"}) {
            if (auto* menu = item->findChild<QObject*>(QString::fromLatin1(name)))
                return menu;
        }
    }
    return nullptr;
}

std::vector<QQuickItem*> menuItems(QObject* menu) {
    std::vector<QQuickItem*> out;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
        if (entry && entry->isVisible() && entry->property("text").isValid())
            out.push_back(entry);
    }
    return out;
}

TEST(bubble_menus, every_menu_opens_whole_inside_the_shelf_and_fits_its_widest_item) {
    OpenBubble open;
    ASSERT_TRUE(open.shelf);
    const auto buttons = open.menuButtons();
    // The plus and one button per account.
    ASSERT_EQ(4u, buttons.size());
    int roomy = 0;
    for (QQuickItem* button : buttons) {
        SCOPED_TRACE(test::spokenName(button).toStdString());
        test::click(*open.window, button);
        QObject* menu = menuOf(button);
        ASSERT_TRUE(menu);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, test::patience));
        (void)open.window->grabWindow();
        const QRectF panel = panelOf(menu);
        EXPECT_GT(panel.height(), 40);
        EXPECT_TRUE(open.clickable().contains(panel))
            << "menu at " << testing::PrintToString(panel) << ", shelf at "
            << testing::PrintToString(open.clickable());
        // Below its button, or above it where there is no room below: not over it while the
        // shelf has room on either side.
        const QRectF own = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        const QRectF shelf = open.clickable();
        if (shelf.bottom() - own.bottom() >= panel.height() ||
            own.top() - shelf.top() >= panel.height()) {
            ++roomy;
            EXPECT_FALSE(panel.intersects(own))
                << "menu at " << testing::PrintToString(panel) << ", its button at "
                << testing::PrintToString(own);
        }
        // Every item's text is drawn whole: the item's content is as wide as the text needs.
        const auto items = menuItems(menu);
        ASSERT_FALSE(items.empty());
        for (QQuickItem* item : items) {
            auto* content = item->property("contentItem").value<QQuickItem*>();
            ASSERT_TRUE(content);
            const double room = item->width() - item->property("leftPadding").toDouble() -
                                item->property("rightPadding").toDouble();
            EXPECT_GE(room + 0.5, content->implicitWidth()) << test::textOf(item).toStdString();
            const QRectF drawn = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_TRUE(panel.contains(drawn)) << test::textOf(item).toStdString();
        }
        QMetaObject::invokeMethod(menu, "close");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, test::patience));
    }
    // The plus's menu has room below it, the last row's above it.
    EXPECT_GE(roomy, 2);
    EXPECT_EQ(0, open.dismissed);
}

// The help texts of the bubble: each view with one, hovered.
TEST(bubble_menus, every_help_text_shows_on_a_background_inside_the_shelf) {
    OpenBubble open;
    ASSERT_TRUE(open.shelf);
    std::vector<QObject*> tips;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        for (QObject* child : item->children()) {
            if (child->inherits("QQuickToolTip") && !child->property("text").toString().isEmpty() &&
                item->isVisible())
                tips.push_back(child);
        }
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(open.shelf);
    // The spend lines of today and the week, and each account's reset time.
    ASSERT_GE(tips.size(), 5u);
    for (QObject* tip : tips) {
        const QString text = tip->property("text").toString();
        SCOPED_TRACE(text.toStdString());
        auto* view = qobject_cast<QQuickItem*>(tip->parent());
        ASSERT_TRUE(view);
        test::hover(*open.window, view, QPointF(view->width() / 2, view->height() / 2));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return tip->property("opened").toBool(); }, test::patience));
        (void)open.window->grabWindow();
        const QRectF panel = panelOf(tip);
        auto* content = tip->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(content);
        // The background holds the whole text.
        EXPECT_GE(panel.height(), content->height());
        EXPECT_GT(content->height(), 8);
        EXPECT_TRUE(panel.contains(
            content->mapRectToScene(QRectF(0, 0, content->width(), content->height()))));
        EXPECT_TRUE(open.clickable().contains(panel))
            << "help at " << testing::PrintToString(panel) << ", shelf at "
            << testing::PrintToString(open.clickable());
        // Beside what it tells about, which stays in view: the view, or a name's whole row.
        auto* keeps = view->property("keepsInView").value<QQuickItem*>();
        ASSERT_TRUE(keeps);
        const QRectF kept = keeps->mapRectToScene(QRectF(0, 0, keeps->width(), keeps->height()));
        EXPECT_FALSE(panel.intersects(kept)) << "help at " << testing::PrintToString(panel)
                                             << " over " << testing::PrintToString(kept);
        QTest::mouseMove(open.window, QPoint(1, 1));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !tip->property("visible").toBool(); }, test::patience));
    }
}

TEST(bubble_menus, escape_closes_an_open_menu_first_and_then_the_bubble) {
    OpenBubble open;
    ASSERT_TRUE(open.shelf);
    const auto buttons = open.menuButtons();
    ASSERT_GE(buttons.size(), 2u);
    test::click(*open.window, buttons[1]);
    QObject* menu = menuOf(buttons[1]);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, test::patience));
    QTest::keyClick(open.window, Qt::Key_Escape);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, test::patience));
    QTest::qWait(100);
    EXPECT_EQ(0, open.dismissed);
    EXPECT_TRUE(open.bubble.isShown());
    QTest::keyClick(open.window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.dismissed == 1; }, test::patience));
}

// ---- Popups over the shelf ----

struct PopupCase {
    const char* name;
    // Opens the popup and gives it with the item it belongs to.
    std::function<std::pair<QObject*, QQuickItem*>(OpenBubble&)> open;
};

// The month's day in the bubble's demo (December 2026, today Saturday the 12th).
QQuickItem* dayTile(OpenBubble& open, const char* key) {
    return test::named(open.shelf, (std::string("day ") + key).c_str());
}

std::pair<QObject*, QQuickItem*> rightClickDay(OpenBubble& open, const char* key) {
    QQuickItem* tile = dayTile(open, key);
    if (!tile)
        return {};
    QTest::mouseClick(open.window, Qt::RightButton, {},
                      tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
    return {tile->parentItem()->findChild<QObject*>(QStringLiteral("dayMenu")), tile};
}

std::pair<QObject*, QQuickItem*> clickMenuButton(OpenBubble& open, std::size_t which) {
    const auto buttons = open.menuButtons();
    QQuickItem* button = buttons.at(which == 0 ? 0 : buttons.size() - which);
    test::click(*open.window, button);
    return {menuOf(button), button};
}

class bubble_popups : public testing::TestWithParam<PopupCase> {};

// Read from the rendered pixels: the popup's panel is opaque, the bubble's edge is drawn clear of
// it, and the item it belongs to stays in view.
TEST_P(bubble_popups, stand_opaque_wholly_inside_the_bubble_beside_their_item) {
    OpenBubble open;
    ASSERT_TRUE(open.shelf);
    const auto [popup, own] = GetParam().open(open);
    ASSERT_TRUE(popup && own);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, test::patience));
    const QImage image = open.window->grabWindow();
    const double ratio = image.devicePixelRatio();
    const auto pixel = [&](double x, double y) {
        return image.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
    };
    const QRectF panel = panelOf(popup);
    const QRectF body = open.bubble.model().body();
    ASSERT_TRUE(panel.isValid());

    // Inside the bubble with room to spare. The pixels show where the bubble's edge is drawn:
    // along the panel's middle row, the first clear pixel past the panel.
    const double row = panel.center().y();
    double edge = panel.right();
    while (edge < open.window->width() && pixel(edge, row).alpha() >= 128)
        edge += 1 / ratio;
    EXPECT_GE(edge - panel.right(), 4) << testing::PrintToString(panel) << ", edge at " << edge;
    EXPECT_GE(body.right() - panel.right(), 4)
        << testing::PrintToString(panel) << " in " << testing::PrintToString(body);
    EXPECT_GE(panel.left() - body.left(), 4);
    EXPECT_GE(panel.top() - body.top(), 4);
    EXPECT_GE(body.bottom() - panel.bottom(), 4);

    // Opaque: every pixel of its padding along the top, at full strength and of one colour,
    // whatever lies under it.
    const QColor surface = pixel(panel.left() + 8, panel.top() + 2.5);
    EXPECT_EQ(255, surface.alpha());
    for (double x = panel.left() + 8; x < panel.right() - 8; x += 1 / ratio) {
        const QColor c = pixel(x, panel.top() + 2.5);
        ASSERT_TRUE(test::near(surface, c, 1))
            << "at " << x << ": " << c.name(QColor::HexArgb).toStdString() << " against "
            << surface.name(QColor::HexArgb).toStdString();
    }

    // Its item stays in view.
    const QRectF item = own->mapRectToScene(QRectF(0, 0, own->width(), own->height()));
    EXPECT_FALSE(panel.intersects(item))
        << testing::PrintToString(panel) << " over " << testing::PrintToString(item);
}

INSTANTIATE_TEST_SUITE_P(
    shelf, bubble_popups,
    testing::Values(
        PopupCase{"the_plus", [](OpenBubble& o) { return clickMenuButton(o, 0); }},
        PopupCase{"the_last_rows_more", [](OpenBubble& o) { return clickMenuButton(o, 1); }},
        // Saturdays and Sundays stand at the grid's edges.
        PopupCase{"a_saturday_at_the_right_edge",
                  [](OpenBubble& o) { return rightClickDay(o, "2026-12-19"); }},
        PopupCase{"the_last_saturday",
                  [](OpenBubble& o) { return rightClickDay(o, "2026-12-26"); }},
        PopupCase{"a_sunday", [](OpenBubble& o) { return rightClickDay(o, "2026-12-13"); }},
        PopupCase{"a_wednesday", [](OpenBubble& o) { return rightClickDay(o, "2026-12-16"); }},
        PopupCase{"the_last_wednesday",
                  [](OpenBubble& o) { return rightClickDay(o, "2026-12-30"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The keyboard in the bubble ----

struct KeyedBubble : OpenBubble {
    KeyedBubble() {
        if (!window)
            return;
        window->requestActivate();
        (void)QTest::qWaitForWindowActive(window, test::patience);
    }
    // Tabs until `item` has the keyboard; false when it never does.
    bool tabTo(QQuickItem* item) {
        for (int i = 0; i < 30 && !item->hasActiveFocus(); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        return item->hasActiveFocus();
    }
};

// Escape closes only the innermost thing: the menu, and the keyboard is back on the plus with
// its ring, where Enter opens the menu again; only then the bubble.
TEST(bubble_keyboard, escape_closes_the_menu_and_gives_the_keyboard_back_to_its_button) {
    KeyedBubble open;
    ASSERT_TRUE(open.shelf);
    QQuickItem* plus = test::named(open.shelf, "add");
    ASSERT_TRUE(open.tabTo(plus));
    QObject* menu = menuOf(plus);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTest::keyClick(open.window, Qt::Key_Return);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, test::patience));
        QTest::keyClick(open.window, Qt::Key_Escape);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, test::patience));
        EXPECT_TRUE(plus->hasActiveFocus());
        EXPECT_TRUE(plus->property("visualFocus").toBool());
        EXPECT_EQ(0, open.dismissed);
    }
    QTest::keyClick(open.window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.dismissed == 1; }, test::patience));
}

// "Remove…" from the keyboard: the question takes the keyboard while its account stays in
// view; Escape folds the question away (not the bubble) and the keyboard is back on "more".
TEST(bubble_keyboard, escape_folds_the_question_away_first_and_keeps_its_account_in_view) {
    for (const bool keyboard : {true, false}) {
        SCOPED_TRACE(keyboard ? "from the keyboard" : "from the pointer");
        KeyedBubble open;
        ASSERT_TRUE(open.shelf);
        const auto buttons = open.menuButtons();
        QQuickItem* more = buttons.back();
        QQuickItem* row = more->parentItem()->parentItem();
        ASSERT_TRUE(row->property("asking").isValid());
        if (keyboard) {
            ASSERT_TRUE(open.tabTo(more));
            QTest::keyClick(open.window, Qt::Key_Return);
        } else {
            test::click(*open.window, more);
        }
        QObject* menu = menuOf(more);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, test::patience));
        auto* remove = menu->findChild<QQuickItem*>(QStringLiteral("remove"));
        ASSERT_TRUE(remove);
        if (keyboard) {
            // Down to the last item.
            for (int i = 0; i < 8 && !remove->property("highlighted").toBool(); ++i)
                QTest::keyClick(open.window, Qt::Key_Down);
            ASSERT_TRUE(remove->property("highlighted").toBool());
            QTest::keyClick(open.window, Qt::Key_Return);
        } else {
            test::click(*open.window, remove);
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return row->property("asking").toString() == QLatin1String("remove"); },
            test::patience));
        QQuickItem* cancel = test::named(row, "dismiss");
        QQuickItem* list = test::named(open.shelf, "list");
        ASSERT_TRUE(cancel && list);
        // The question unfolded and scrolled into view, with its account above it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                (void)open.window->grabWindow();
                const QRectF view =
                    list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
                const QRectF name = test::named(row, "name")->mapRectToScene(QRectF(0, 0, 10, 10));
                const QRectF button =
                    cancel->mapRectToScene(QRectF(0, 0, cancel->width(), cancel->height()));
                return view.contains(name) && view.contains(button);
            },
            test::patience));
        if (keyboard) {
            EXPECT_TRUE(cancel->hasActiveFocus());
            EXPECT_TRUE(cancel->property("visualFocus").toBool());
        }

        QTest::keyClick(open.window, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return row->property("asking").toString().isEmpty(); },
                                    test::patience));
        QCoreApplication::processEvents();
        EXPECT_EQ(0, open.dismissed);
        EXPECT_TRUE(open.bubble.isShown());
        if (keyboard) {
            EXPECT_TRUE(more->hasActiveFocus());
            EXPECT_TRUE(more->property("visualFocus").toBool());
        }
        QTest::keyClick(open.window, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return open.dismissed == 1; }, test::patience));
    }
}

// The ring around each "more" button shows whole, its right side too.
TEST(bubble_keyboard, the_ring_around_more_is_whole) {
    KeyedBubble open;
    ASSERT_TRUE(open.shelf);
    const auto buttons = open.menuButtons();
    for (std::size_t i = 1; i < buttons.size(); ++i) {
        QQuickItem* more = buttons[i];
        ASSERT_TRUE(open.tabTo(more));
        ASSERT_TRUE(more->property("visualFocus").toBool());
        QQuickItem* ring = test::named(more, "focusRing");
        ASSERT_TRUE(ring && ring->isVisible());
        const QImage image = open.window->grabWindow();
        const QColor focus =
            ring->property("border").value<QObject*>()->property("color").value<QColor>();
        const QRectF around = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
        const double ratio = image.devicePixelRatio();
        // Down the ring's right side, a pixel inside its outer edge.
        int drawn = 0;
        const int x = static_cast<int>((around.right() - 1) * ratio);
        for (double y = around.top() + 6; y < around.bottom() - 6; y += 1)
            drawn += test::near(focus, image.pixelColor(x, static_cast<int>(y * ratio)), 40);
        EXPECT_GE(drawn, static_cast<int>(around.height() - 12) - 1) << "row " << i;
    }
}

TEST(bubble_controller, hide_without_show_does_nothing) {
    test::BubbleDemoStore demo("ok");
    BubbleController bubble(demo.store(), {});
    bubble.hide();
    EXPECT_FALSE(bubble.isShown());
    EXPECT_EQ(0, bubble.model().generation());
}

// ---- The neck ----

struct NeckCase {
    const char* name;
    QRectF body;
    std::optional<QRectF> neck;
};

class bubble_neck : public testing::TestWithParam<NeckCase> {};

// The strip at (300, 300, 220 × 44) and the shelf ending 8 points above it: the neck reaches
// full width when the body touches the strip and is gone once it is 0.85 × 8 points away.
TEST_P(bubble_neck, narrows_as_the_body_rises_from_the_strip) {
    const auto& c = GetParam();
    const QRectF widget(300, 300, 220, 44);
    const QRectF shelf(40, 70, width, height);
    const auto neck = BubbleNeck::rect(c.body, widget, shelf);
    ASSERT_EQ(c.neck.has_value(), neck.has_value());
    if (c.neck) {
        EXPECT_NEAR(c.neck->x(), neck->x(), 1e-3);
        EXPECT_NEAR(c.neck->y(), neck->y(), 1e-3);
        EXPECT_NEAR(c.neck->width(), neck->width(), 1e-3);
        EXPECT_NEAR(c.neck->height(), neck->height(), 1e-3);
    }
}

const double half = 220 * std::pow(0.5, 1.4);

INSTANTIATE_TEST_SUITE_P(
    cases, bubble_neck,
    testing::Values(NeckCase{"at_rest", QRectF(40, 70, width, height), std::nullopt},
                    NeckCase{"touching", QRectF(40, 200, width, 100), QRectF(300, 288, 220, 16)},
                    NeckCase{"half_way", QRectF(40, 200, width, 96.6),
                             QRectF(410 - half / 2, 284.6, half, 19.4)},
                    NeckCase{"a_narrow_body", QRectF(360, 250, 100, 50), QRectF(360, 288, 100, 16)},
                    NeckCase{"low_in_the_strip", QRectF(40, 280, width, 40),
                             QRectF(300, 302, 220, 2)},
                    NeckCase{"too_thin", QRectF(40, 200, width, 93.3), std::nullopt},
                    NeckCase{"flat", QRectF(40, 299, width, 1), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Below a top bar the neck hangs upside down from the bar's band at the click (684, 0, 24 × 32),
// the shelf 8 points below it; beside a side panel there is none.
TEST(bubble_neck_at_a_panel, reaches_up_into_a_top_bar_and_not_out_of_a_side_panel) {
    const QRectF band(684, 0, 24, 32);
    const QRectF below(40, 40, width, height);
    const auto touching = BubbleNeck::rect(QRectF(40, 32, width, 100), band, below);
    ASSERT_TRUE(touching);
    EXPECT_EQ(QRectF(684, 28, 24, 16), *touching);
    EXPECT_FALSE(BubbleNeck::rect(below, band, below)) << "at rest, 8 points below the bar";
    const QRectF side(0, 100, 48, 24);
    EXPECT_FALSE(BubbleNeck::rect(QRectF(56, 100, 100, 50), side, QRectF(56, 40, width, height)));
}

// ---- What it draws ----

struct Stage {
    double now = 10;
    std::vector<std::pair<double, std::function<void()>>> pending;

    BubbleModel::Later later() {
        return [this](double seconds, std::function<void()> step) {
            pending.emplace_back(now + seconds, std::move(step));
        };
    }
    void step(BubbleModel& model, double length = 1.0 / 60) {
        now += length;
        auto due = std::move(pending);
        pending.clear();
        for (auto& [at, step] : due) {
            if (at <= now)
                step();
            else
                pending.emplace_back(at, std::move(step));
        }
        if (model.clock().running())
            model.tick();
    }
};

struct Drawn {
    test::QuickScene scene{QSize(900, 400)};
    Stage stage;
    BubbleModel model{[this] { return stage.now; }, stage.later()};
    BubbleActionsObject actions{{}};
    QQuickItem* root = nullptr;

    explicit Drawn(Store& store) {
        model.setWidget(QRectF(300, 300, 220, 44));
        model.setShelf(QRectF(40, 70, width, height));
        model.reset();
        QQmlComponent component(&scene.engine(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Brindle/BubbleRoot.qml")));
        QObject* object = component.createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)},
             {QStringLiteral("store"), QVariant::fromValue<QObject*>(&store)},
             {QStringLiteral("actions"), QVariant::fromValue<QObject*>(&actions)}});
        root = qobject_cast<QQuickItem*>(object);
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            delete object;
            return;
        }
        root->setParentItem(scene.window().contentItem());
    }
    QQuickItem* part(const char* name) const { return test::QuickScene::child(root, name); }
    /// The outline as drawn, on whole points.
    QRectF body() const { return root->property("body").toRectF(); }
};

TEST(bubble_root, the_neck_bridges_a_near_body_into_the_strip_and_vanishes_as_it_rises) {
    test::BubbleDemoStore demo("ok");
    Drawn drawn(demo.store());
    ASSERT_TRUE(drawn.root);
    QQuickItem* neck = drawn.part("neck");
    ASSERT_TRUE(neck);
    EXPECT_FALSE(neck->isVisible());

    drawn.model.open(false);
    bool seen = false;
    for (int frame = 0; frame < 120; ++frame) {
        drawn.stage.step(drawn.model);
        EXPECT_TRUE(near(drawn.model.body(), drawn.body(), 0.5));
        const auto expected =
            BubbleNeck::rect(drawn.body(), drawn.model.widget(), drawn.model.shelf());
        ASSERT_EQ(expected.has_value(), neck->isVisible()) << frame;
        if (expected) {
            seen = true;
            EXPECT_EQ(*expected, neck->property("neck").toRectF());
            EXPECT_TRUE(QRectF(neck->position(), neck->size()).contains(*expected));
        }
    }
    EXPECT_TRUE(seen);
    EXPECT_FALSE(neck->isVisible());
}

TEST(bubble_root, content_fades_and_grows_in_with_the_content_spring) {
    test::BubbleDemoStore demo("ok");
    Drawn drawn(demo.store());
    ASSERT_TRUE(drawn.root);
    QQuickItem* shelf = drawn.part("shelf");
    QQuickItem* glass = drawn.part("glass");
    QQuickItem* shadow = drawn.part("shadow");
    ASSERT_TRUE(shelf && glass && shadow);
    EXPECT_FALSE(shelf->isVisible());

    drawn.model.open(false);
    for (int frame = 0; frame < 90; ++frame) {
        drawn.stage.step(drawn.model);
        const double shown = drawn.model.contentValue();
        EXPECT_NEAR(shown, shelf->opacity(), 1e-9);
        EXPECT_NEAR(0.97 + 0.03 * shown, shelf->scale(), 1e-9);
        const QRectF body = drawn.body();
        EXPECT_TRUE(near(drawn.model.body(), body, 0.5));
        EXPECT_EQ(body, body.toRect());
        EXPECT_EQ(body, QRectF(glass->position(), glass->size()));
        EXPECT_EQ(body, QRectF(shadow->position(), shadow->size()));
        // The shelf keeps its full size and place while the outline around it clips it.
        EXPECT_EQ(drawn.model.shelf(),
                  QRectF(shelf->parentItem()->position() + shelf->position(), shelf->size()));
        EXPECT_EQ(body, QRectF(shelf->parentItem()->position(), shelf->parentItem()->size()));
        EXPECT_TRUE(shelf->parentItem()->clip());
    }
}

// ---- Snapshot ----

TEST(snapshot, draws_the_strip_and_the_open_bubble_over_a_plain_desktop) {
    // Rendering dark leaves the views dark; the next test must find them light even when an
    // assertion here ends this one early.
    const auto light = qScopeGuard([] { setViewsDark(false); });
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::BubbleDemoStore demo("ok");
        const QImage image = Snapshot::render(demo.store(), dark);
        ASSERT_FALSE(image.isNull());
        // The bubble with room around it as far as the screen reaches (800 points here), and
        // below it the strip with as much room.
        EXPECT_EQ(800, image.width());
        EXPECT_GT(image.height(), height + 80 + 40);
        const QColor desktop = image.pixelColor(2, 2);
        EXPECT_EQ(desktop, image.pixelColor(2, image.height() - 3));
        EXPECT_EQ(255, desktop.alpha());
        // Inside the bubble the surface is lighter than the desktop in light mode and darker
        // in dark mode; the today column's text is drawn on it.
        const QColor surface = image.pixelColor(40 + 200, 40 + 8);
        EXPECT_EQ(dark, surface.lightness() < desktop.lightness());
        int ink = 0;
        for (int y = 40 + 18; y < 40 + 204; ++y) {
            for (int x = 40 + 18; x < 40 + 204; ++x) {
                const int difference =
                    std::abs(image.pixelColor(x, y).lightness() - surface.lightness());
                ink += difference > 90 ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 300);
        // The strip: its surface below the bubble, in the middle, and its ring and figures on
        // it.
        const int stripMiddle = image.height() - 40 - 22;
        const QColor strip = image.pixelColor(image.width() / 2, stripMiddle);
        EXPECT_EQ(dark, strip.lightness() < desktop.lightness());
        int stripInk = 0;
        for (int x = image.width() / 2 - 110; x < image.width() / 2 + 110; ++x)
            stripInk +=
                std::abs(image.pixelColor(x, stripMiddle).lightness() - strip.lightness()) > 90 ? 1
                                                                                                : 0;
        EXPECT_GT(stripInk, 6);
        EXPECT_FALSE(bubbleWindow());
    }
}

} // namespace
} // namespace brindle
