#include "bubble/bubble_controller.h"
#include "bubble/bubble_geometry.h"
#include "bubble/bubble_model.h"
#include "look/look.h"
#include "motion/frame_clock.h"
#include "platform/desktop_settings.h"
#include "platform/linux_dock_host.h"
#include "proxy/demo.h"
#include "state/settings.h"
#include "state/store.h"
#include "strip/dock_space.h"
#include "strip/floating_panel.h"
#include "strip/strip_controller.h"
#include "strip/strip_hosting_view.h"
#include "strip/strip_ui.h"
#include "support/patience.h"
#include "support/simulated_dock_host.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtMath>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace brindle {
namespace {

using nlohmann::json;

// A strip controller over a demo store, a Dock host of the test's choice and screens given as
// rectangles, with a clock the test moves.
// A desktop that says nothing of its colours or picture.
class PlainDesktop : public DesktopSettings {
public:
    QVariant read(const QString&, const QString&) const override { return {}; }
};

struct Strip {
    explicit Strip(std::vector<StripScreen> shown, DockHost* dockHost = nullptr,
                   std::optional<Look::Appearance> appearance = std::nullopt,
                   const char* scenario = "ok")
        : screens(std::move(shown)) {
        look.setForced(appearance);
        host = dockHost ? dockHost : &linux;
        dock = std::make_unique<DockSpace>(*host, [this] { return now; });
        StoreOptions options{settings};
        options.clock = [this] { return now; };
        options.observeSleep = false;
        options.openURL = [](const QUrl&) {};
        options.timeScale = 0.01;
        options.calendar = [] { return Calendar("UTC", "en_US"); };
        store = std::make_unique<Store>(Demo::make(scenario, now, options.calendar()), options);
        controller =
            std::make_unique<StripController>(*store, BubbleActions{},
                                              StripSetup{.settings = settings,
                                                         .dock = *dock,
                                                         .look = &look,
                                                         .clock = [this] { return now; },
                                                         .screens = [this] { return screens; }});
    }

    StripUI& ui() { return controller->ui(); }
    FloatingPanel& panel() { return controller->panel(); }

    Instant now = 1'800'000'000;
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.json"))};
    std::vector<StripScreen> screens;
    PlainDesktop desktop;
    Look look{settings, desktop};
    LinuxDockHost linux;
    DockHost* host = nullptr;
    std::unique_ptr<DockSpace> dock;
    std::unique_ptr<Store> store;
    std::unique_ptr<StripController> controller;
};

// A 1920 × 1080 screen at `x` with a 32-point top bar and, when `panel` is set, a panel of that
// height along its bottom.
StripScreen screenAt(double x, double panel) {
    return {nullptr, QRectF(x, 0, 1920, 1080), QRectF(x, 32, 1920, 1080 - 32 - panel)};
}

// --- Floating -----------------------------------------------------------------------------

struct FloatCase {
    const char* alignment;
    double (*x)(double screenWidth, double strip);
};

TEST(strip_controller, floats_above_the_bottom_panel_where_the_alignment_says) {
    const FloatCase cases[] = {
        {"center", [](double w, double s) { return (w - s) / 2; }},
        {"leading", [](double, double) { return 12.0; }},
        {"trailing", [](double w, double s) { return w - 12 - s; }},
    };
    for (const FloatCase& c : cases) {
        Strip t({screenAt(0, 48)});
        t.ui().setAlignment(QString::fromLatin1(c.alignment));
        t.controller->place();
        const double panelTop = 1080 - 48;
        const QRect window = t.panel().geometry();
        EXPECT_TRUE(t.panel().isVisible());
        EXPECT_FALSE(t.ui().docked());
        EXPECT_DOUBLE_EQ(1.0, t.ui().scale());
        EXPECT_FALSE(t.controller->dockPlace());
        // The strip stands 8 points above the panel.
        const QRectF strip = t.controller->stripOnScreen();
        ASSERT_FALSE(strip.isEmpty()) << c.alignment;
        EXPECT_DOUBLE_EQ(panelTop - 8, strip.y() + strip.height()) << c.alignment;
        EXPECT_DOUBLE_EQ(c.x(1920, strip.width()), strip.x()) << c.alignment;
        // The window holds the strip with room for its shadow and ends where the panel begins.
        EXPECT_EQ(panelTop - 74, window.y()) << c.alignment;
        EXPECT_EQ(74, window.height()) << c.alignment;
        EXPECT_NEAR(strip.left() - 12, window.left(), 1) << c.alignment;
        EXPECT_NEAR(strip.right() + 12, window.x() + window.width(), 1) << c.alignment;
    }
}

struct DockCase {
    const char* name;
    double panel;
    std::vector<QRectF> docks;
    // Where the strip's bottom edge stands.
    double bottom;
};

TEST(strip_controller,
     stands_above_the_highest_dock_along_the_bottom_whether_or_not_it_reserves_room) {
    const DockCase cases[] = {
        {"a dock under the strip", 0, {{760, 1031, 400, 49}}, 1031 - 8},
        {"a dock above the reserved panel",
         30,
         {{0, 1050, 1920, 30}, {860, 1000, 200, 50}},
         1000 - 8},
        {"the highest of two", 0, {{700, 1040, 500, 40}, {900, 1020, 100, 60}}, 1020 - 8},
        // The strip's window goes wherever it is dragged: it clears a dock beside it too.
        {"a dock beside the strip", 0, {{0, 1000, 300, 80}}, 1000 - 8},
        {"a top panel", 0, {{0, 0, 1920, 32}}, 1080 - 8},
        {"a dock along the side", 0, {{0, 100, 48, 980}}, 1080 - 8},
    };
    for (const DockCase& c : cases) {
        StripScreen screen = screenAt(0, c.panel);
        screen.docks = c.docks;
        Strip t({screen});
        t.controller->place();
        const QRectF strip = t.controller->stripOnScreen();
        ASSERT_FALSE(strip.isEmpty()) << c.name;
        EXPECT_DOUBLE_EQ(c.bottom, strip.y() + strip.height()) << c.name;
    }
}

TEST(strip_controller, floats_on_the_screen_with_a_bottom_panel) {
    struct Case {
        const char* name;
        std::vector<StripScreen> screens;
        double x;
    };
    const Case cases[] = {
        {"panel on the primary", {screenAt(0, 40), screenAt(1920, 0)}, 0},
        {"panel on the second", {screenAt(0, 0), screenAt(1920, 40)}, 1920},
        {"no panel: the primary", {screenAt(0, 0), screenAt(1920, 0)}, 0},
        {"panel thinner than a point", {screenAt(0, 0.5), screenAt(1920, 0)}, 0},
    };
    for (const Case& c : cases) {
        Strip s(c.screens);
        s.controller->place();
        ASSERT_TRUE(s.controller->screen()) << c.name;
        EXPECT_DOUBLE_EQ(c.x, s.controller->screen()->frame.x()) << c.name;
        EXPECT_TRUE(QRectF(c.x, 0, 1920, 1080).contains(QRectF(s.panel().geometry()))) << c.name;
    }
}

// Standing alone at the screen's bottom edge, the strip reserves the band from 8 points above
// it to the edge, as a panel does; the window manager then takes the band out of the work area,
// which is no panel for the strip to stand above. Above a panel or a dock it reserves nothing.
TEST(strip_controller, reserves_its_band_where_it_stands_alone_at_the_bottom_edge) {
    struct Case {
        const char* name;
        StripScreen screen;
        bool alone;
    };
    StripScreen docked = screenAt(0, 0);
    docked.docks = {{760, 1031, 400, 49}};
    const Case cases[] = {
        {"no panel", screenAt(0, 0), true},
        {"a bottom panel", screenAt(0, 48), false},
        {"a dock that reserves no room", docked, false},
    };
    for (const Case& c : cases) {
        Strip s({c.screen});
        s.controller->place();
        const QRectF strip = s.controller->stripOnScreen();
        ASSERT_FALSE(strip.isEmpty()) << c.name;
        if (!c.alone) {
            EXPECT_TRUE(s.controller->reservedBand().isEmpty()) << c.name;
            continue;
        }
        const QRect band(0, qFloor(strip.top()) - 8, 1920, 1080 - (qFloor(strip.top()) - 8));
        EXPECT_EQ(band, s.controller->reservedBand()) << c.name;
        EXPECT_DOUBLE_EQ(1080 - 8, strip.bottom()) << c.name;

        // The work area loses the band: the strip stays where it is.
        s.screens.front().visible.setBottom(band.top());
        s.controller->place();
        EXPECT_EQ(strip, s.controller->stripOnScreen()) << c.name;
        EXPECT_EQ(band, s.controller->reservedBand()) << c.name;
        // Nor is it a floor that would keep the strip where a tray could hold Brindle.
        EXPECT_FALSE(s.controller->hasFloor()) << c.name;

        // Hidden, the strip gives its band back; until the window manager has heard of it, the
        // work area still short by the band is no floor either.
        s.controller->show();
        s.controller->hide();
        EXPECT_TRUE(s.controller->reservedBand().isEmpty()) << c.name;
        EXPECT_FALSE(s.controller->hasFloor()) << c.name;
        s.screens.front().visible.setBottom(1080);
        s.controller->show();
        EXPECT_EQ(band, s.controller->reservedBand()) << c.name;

        // A panel taller than the band comes: the strip stands above it and gives the band back.
        s.screens.front().visible.setBottom(1080 - 100);
        s.controller->place();
        EXPECT_DOUBLE_EQ(1080 - 100 - 8, s.controller->stripOnScreen().bottom()) << c.name;
        EXPECT_TRUE(s.controller->reservedBand().isEmpty()) << c.name;
    }
}

// GNOME Shell draws its top bar and a fixed dock itself: no windows for them, only the work area
// leaves them out. The bubble's window keeps to it, so the window manager has no reason to move
// it away from the strip.
TEST(strip_controller, the_bubble_keeps_to_the_work_area_where_no_window_shows_the_docks) {
    Strip s({screenAt(0, 70)});
    s.controller->place();
    s.controller->open();
    ASSERT_TRUE(s.controller->bubble().isShown());
    const QRectF visible = s.screens.front().visible;
    const QRect window = s.controller->bubble().window()->geometry();
    EXPECT_TRUE(visible.contains(QRectF(window)))
        << window.y() << " to " << window.y() + window.height() << " beyond " << visible.top()
        << " to " << visible.bottom();
    // Its body stands 8 points above the strip still.
    const QRectF strip = s.controller->stripOnScreen();
    const QRectF body = s.controller->bubble().model().shelf().translated(window.topLeft());
    EXPECT_NEAR(strip.top() - 8, body.bottom(), 1);
}

TEST(strip_controller, a_floating_strip_takes_clicks_only_over_itself) {
    Strip s({screenAt(0, 48)});
    s.controller->place();
    const QRectF strip = s.controller->stripOnScreen();
    ASSERT_FALSE(strip.isEmpty());
    const auto region = s.panel().mouseRegion();
    ASSERT_TRUE(region);
    const QPointF origin = s.panel().geometry().topLeft();
    const QRect expected = strip.translated(-origin).adjusted(-3, -3, 3, 3).toAlignedRect();
    EXPECT_EQ(QRegion(expected), *region);
    // After a move to the left, the window goes along and the region with it.
    s.ui().setAlignment(QStringLiteral("leading"));
    const QRectF moved = s.controller->stripOnScreen();
    const QPointF now = s.panel().geometry().topLeft();
    EXPECT_LT(now.x(), origin.x() - 500);
    EXPECT_EQ(QRegion(moved.translated(-now).adjusted(-3, -3, 3, 3).toAlignedRect()),
              *s.panel().mouseRegion());
}

// Without a compositor only the window's shape is drawn: it holds the strip's rounded frame and
// the whole of the badge's disc, which stands out of the corner.
TEST(strip_controller, a_floating_strips_shape_holds_its_badge) {
    Strip s({screenAt(0, 48)}, nullptr, std::nullopt, "expiring");
    QCoro::waitFor(s.store->poll());
    s.controller->place();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.ui().badge().isEmpty(); }, test::patience));
    const auto drawn = s.panel().drawnRegion();
    ASSERT_TRUE(drawn);
    const double scale = s.ui().scale();
    const QRectF badge = s.ui().badge();
    // The view is laid out across the screen; the window holds the part around the strip.
    const double left = s.panel().geometry().x();
    const QRectF disc(badge.x() * scale - left, badge.y() * scale, badge.width() * scale,
                      badge.height() * scale);
    // The disc stands partly above the strip.
    EXPECT_LT(disc.top(), s.ui().frame().top() * scale);
    const QPointF middle = disc.center();
    const double radius = disc.width() / 2 - 1;
    for (int degrees = 0; degrees < 360; degrees += 15) {
        const double angle = qDegreesToRadians(double(degrees));
        const QPoint point =
            (middle + QPointF(std::cos(angle), std::sin(angle)) * radius).toPoint();
        EXPECT_TRUE(drawn->contains(point)) << degrees << "°";
    }
    // The strip itself is drawn too.
    EXPECT_TRUE(drawn->contains(
        QPointF(s.ui().frame().center().x() * scale - left, s.ui().frame().center().y() * scale)
            .toPoint()));
}

// A drag of the strip, pressed and released with the pointer on its window as a person does,
// leaves it as it was before: not pressed, so it does not keep the pressed shade.
TEST(strip_controller, a_drag_leaves_the_strip_unpressed) {
    Strip s({screenAt(0, 48)});
    s.controller->place();
    FloatingPanel& window = s.panel();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::patience));
    auto* button = window.contentItem()->findChild<QQuickItem*>(QStringLiteral("button"));
    ASSERT_TRUE(button);
    const QPointF origin = window.geometry().topLeft();
    QPoint at = (s.controller->stripOnScreen().center() - origin).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, {}, at);
    EXPECT_TRUE(button->property("down").toBool());
    for (int i = 0; i < 30; ++i) {
        at += QPoint(25, 0);
        QTest::mouseMove(&window, at, 5);
        EXPECT_FALSE(button->property("down").toBool()) << "step " << i;
    }
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at, 5);
    EXPECT_EQ(QStringLiteral("trailing"), s.ui().alignment());
    EXPECT_FALSE(button->property("pressed").toBool());
    EXPECT_FALSE(button->property("down").toBool());
}

// The window holds only the strip, so it moves under the pointer that drags the strip: the
// strip must follow the pointer across the screen, not within the window.
TEST(strip_controller, the_window_goes_along_with_the_strip_it_drags) {
    Strip s({screenAt(0, 48)});
    s.controller->place();
    FloatingPanel& window = s.panel();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::patience));
    const QRectF start = s.controller->stripOnScreen();
    QPoint pointer = start.center().toPoint();
    const auto local = [&] { return pointer - window.geometry().topLeft(); };
    QTest::mousePress(&window, Qt::LeftButton, {}, local());
    for (int i = 0; i < 15; ++i) {
        pointer += QPoint(20, 0);
        QTest::mouseMove(&window, local(), 20);
    }
    const QRectF dragged = s.controller->stripOnScreen();
    EXPECT_NEAR(start.x() + 300, dragged.x(), 1);
    EXPECT_NEAR(dragged.x() - 12, window.geometry().x(), 1);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, local(), 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.ui().moving(); }, test::patience));
    const QRectF rest = s.controller->stripOnScreen();
    EXPECT_NEAR(rest.x() - 12, window.geometry().x(), 1);
    EXPECT_NEAR(rest.right() + 12, window.geometry().x() + window.geometry().width(), 1);
}

// A double click opens the bubble and leaves it open: its second click is not a second
// toggle. A click after it closes the bubble again.
TEST(strip_controller, a_double_click_leaves_the_bubble_open) {
    Strip s({screenAt(0, 48)});
    s.controller->place();
    FloatingPanel& window = s.panel();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::patience));
    const QPoint at =
        (s.controller->stripOnScreen().center() - window.geometry().topLeft()).toPoint();
    // Press, release, then the press that Qt makes a double click of, and its release.
    QTest::mouseDClick(&window, Qt::LeftButton, {}, at);
    EXPECT_TRUE(s.ui().open());
    EXPECT_TRUE(s.controller->bubble().isShown());
    // Well after the double click, a click is a click.
    QTest::mouseClick(&window, Qt::LeftButton, {}, at,
                      QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    EXPECT_FALSE(s.ui().open());
}

// Without a compositing manager only the window's shape shows, and a pixel of it that is not
// wholly opaque shows black: every pixel along the outline of the strip and of its badge is the
// surface's own, opaque, in both looks.
TEST(strip_controller, without_a_compositor_the_outline_has_no_clear_pixels) {
    for (const auto appearance : {Look::Appearance::light, Look::Appearance::dark}) {
        const bool dark = appearance == Look::Appearance::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        Strip s({screenAt(0, 48)}, nullptr, appearance, "blocked");
        QCoro::waitFor(s.store->poll());
        s.controller->place();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.ui().badge().isEmpty(); }, test::patience));
        ASSERT_TRUE(s.controller->root());
        s.controller->root()->setProperty("opaque", true);
        FloatingPanel& window = s.panel();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::patience));
        // The strip appears with a spring: it is read once it stands.
        QQuickItem* root = s.controller->root();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return qFuzzyCompare(root->property("appear").toDouble(), 1.0); },
                            test::patience));
        QImage image = window.grabWindow();
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        const auto drawn = s.panel().drawnRegion();
        ASSERT_TRUE(drawn);
        int edge = 0;
        for (const QRect& r : *drawn) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QPoint p(x, y);
                    const bool outline =
                        !drawn->contains(p + QPoint(1, 0)) || !drawn->contains(p - QPoint(1, 0)) ||
                        !drawn->contains(p + QPoint(0, 1)) || !drawn->contains(p - QPoint(0, 1));
                    if (!outline || !image.rect().contains(p))
                        continue;
                    ++edge;
                    const QColor c = image.pixelColor(p);
                    EXPECT_EQ(255, c.alpha()) << x << "," << y;
                    // In the light look the edge is light; black would be a clear pixel.
                    if (!dark) {
                        EXPECT_GT(c.lightness(), 150)
                            << x << "," << y << " " << c.name().toStdString();
                    }
                }
            }
        }
        EXPECT_GT(edge, 100);
    }
}

TEST(strip_controller, before_the_view_reports_its_frame_clicks_pass_through) {
    Strip s({screenAt(0, 48)});
    EXPECT_TRUE(s.panel().ignoresMouse());
}

TEST(strip_controller, a_new_place_closes_the_bubble) {
    Strip s({screenAt(0, 48)});
    s.controller->place();
    s.controller->open();
    EXPECT_TRUE(s.ui().open());
    EXPECT_TRUE(s.controller->bubble().isShown());
    s.screens = {screenAt(0, 60)};
    s.controller->place();
    EXPECT_FALSE(s.ui().open());
    EXPECT_FALSE(s.controller->bubble().isShown());
}

TEST(strip_controller, a_click_on_the_strip_opens_and_closes_the_bubble) {
    Strip s({screenAt(0, 48)});
    s.controller->place();
    s.ui().toggle();
    EXPECT_TRUE(s.ui().open());
    EXPECT_TRUE(s.controller->bubble().isShown());
    s.ui().toggle();
    EXPECT_FALSE(s.ui().open());
    EXPECT_FALSE(s.controller->bubble().isShown());
}

TEST(strip_controller, the_bubble_wears_the_strips_appearance) {
    for (const auto appearance : {Look::Appearance::dark, Look::Appearance::light}) {
        const bool dark = appearance == Look::Appearance::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        Strip s({screenAt(0, 48)}, nullptr, appearance);
        s.controller->place();
        s.ui().toggle();
        ASSERT_TRUE(s.controller->bubble().isShown());
        BubbleModel& model = s.controller->bubble().model();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.clock().running(); }, test::patience));
        ASSERT_TRUE(s.controller->bubble().window());
        QQuickWindow& window = *s.controller->bubble().window();
        QImage bubble = window.grabWindow();
        // The software renderer labels its premultiplied pixels RGB32.
        bubble.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        // The bubble's surface in the margin left of the today column (in the window's
        // coordinates), where nothing is drawn on it.
        const QPointF margin(model.body().left() + 8, model.body().center().y());
        const QColor surface = bubble.pixelColor(margin.toPoint());
        EXPECT_GT(surface.alpha(), 150);
        EXPECT_EQ(dark, surface.lightness() < 128) << surface.name().toStdString();
    }
}

TEST(strip_controller, the_bubble_waits_for_the_strip_to_be_laid_out) {
    Strip s({screenAt(0, 48)});
    s.ui().setFrame(QRectF());
    s.controller->open();
    EXPECT_FALSE(s.ui().open());
    EXPECT_FALSE(s.controller->bubble().isShown());
}

// --- Docked ---------------------------------------------------------------------------------

// A Dock that lets the strip in: exact places through Accessibility, a settled process.
struct Docking : testing::Test {
    Docking() {
        dockHost.trusted = true;
        dockHost.given("persistent-apps", json::array({app("Safari"), app("Mail")}));
        dockHost.given("persistent-others", json::array());
    }
    static json app(const std::string& name) {
        return {{"tile-data",
                 {{"file-data", {{"_CFURLString", "file:///Applications/" + name + ".app/"}}}}},
                {"tile-type", "file-tile"}};
    }
    std::vector<StripScreen> screens() const {
        return {{nullptr, QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900 - 80)}};
    }
    Instant clock = 1'800'000'000;
    SimulatedDockHost dockHost{[this] { return clock; }};
};

TEST_F(Docking, reserves_the_tiles_while_hidden_then_sits_in_them) {
    Strip s(screens(), &dockHost);
    s.now = clock;
    int docked = 0;
    s.controller->onDocked = [&] { ++docked; };

    s.controller->place();
    EXPECT_EQ(1, dockHost.restarts);
    EXPECT_TRUE(s.dock->isReserved());
    EXPECT_FALSE(s.panel().isVisible());
    EXPECT_FALSE(s.ui().docked());

    s.controller->place();
    const auto place = s.dock->locate();
    ASSERT_TRUE(place);
    EXPECT_EQ(place, s.controller->dockPlace());
    EXPECT_TRUE(s.ui().docked());
    EXPECT_EQ(1, docked);
    EXPECT_TRUE(s.panel().isVisible());
    const QRectF frame = BubbleGeometry::flipped(place->frame, 900);
    EXPECT_EQ(frame.toRect(), s.panel().geometry());
    EXPECT_DOUBLE_EQ(place->pitch / 54, s.ui().scale());
    // A docked strip takes clicks all over its window.
    EXPECT_FALSE(s.panel().mouseRegion());

    s.controller->place();
    EXPECT_EQ(1, docked);
    EXPECT_EQ(1, dockHost.restarts);
}

TEST_F(Docking, scales_the_strip_to_the_tiles) {
    dockHost.given("tilesize", 64);
    Strip s(screens(), &dockHost);
    s.controller->place();
    s.controller->place();
    ASSERT_TRUE(s.ui().docked());
    EXPECT_NEAR(1.28, s.ui().scale(), 1e-12);
    const QSizeF window = BubbleGeometry::flipped(s.controller->dockPlace()->frame, 900).size();
    EXPECT_NEAR(window.width() / 1.28, s.controller->host().width(), 1e-9);
    EXPECT_NEAR(window.height() / 1.28, s.controller->host().height(), 1e-9);
    EXPECT_NEAR(1.28, s.controller->host().scale(), 1e-12);
}

TEST_F(Docking, turning_docking_off_floats_at_once_and_gives_tiles_back_at_most_every_20s) {
    Strip s(screens(), &dockHost);
    s.controller->place();
    s.controller->place();
    ASSERT_TRUE(s.ui().docked());
    const int restarts = dockHost.restarts;

    s.controller->setInDock(false);
    EXPECT_FALSE(s.settings.inDock());
    EXPECT_EQ(restarts + 1, dockHost.restarts);
    EXPECT_FALSE(s.dock->isReserved());
    s.controller->place();
    EXPECT_FALSE(s.ui().docked());
    EXPECT_DOUBLE_EQ(1.0, s.ui().scale());
    EXPECT_TRUE(s.panel().isVisible());
    EXPECT_LT(s.panel().geometry().width(), 400);

    // Tiles that come back are removed again, but not within 20 seconds of the last removal.
    s.dock->reserve();
    s.controller->place();
    EXPECT_EQ(restarts + 3, dockHost.restarts);
    EXPECT_FALSE(s.dock->isReserved());
    s.dock->reserve();
    s.now += 19;
    s.controller->place();
    EXPECT_EQ(restarts + 4, dockHost.restarts);
    EXPECT_TRUE(s.dock->isReserved());
    s.now += 2;
    s.controller->place();
    EXPECT_EQ(restarts + 5, dockHost.restarts);
    EXPECT_FALSE(s.dock->isReserved());
    EXPECT_FALSE(s.ui().docked());
}

TEST_F(Docking, a_dock_that_just_restarted_is_left_alone) {
    dockHost.startedAt = clock - 2;
    Strip s(screens(), &dockHost);
    s.controller->place();
    EXPECT_EQ(0, dockHost.restarts);
    EXPECT_EQ(0, dockHost.writes);
    EXPECT_FALSE(s.panel().isVisible());
    s.now += 4;
    s.controller->place();
    EXPECT_EQ(1, dockHost.restarts);
}

TEST_F(Docking, reserves_at_most_once_in_8_seconds) {
    Strip s(screens(), &dockHost);
    s.controller->place();
    EXPECT_EQ(1, dockHost.restarts);
    // Someone takes the tiles away again.
    dockHost.given("persistent-others", json::array());
    s.now += 6;
    s.controller->place();
    EXPECT_EQ(1, dockHost.restarts);
    s.now += 3;
    s.controller->place();
    EXPECT_EQ(2, dockHost.restarts);
}

TEST_F(Docking, tiles_that_cannot_be_found_hide_the_strip_and_close_the_bubble) {
    Strip s(screens(), &dockHost);
    s.controller->place();
    s.controller->place();
    ASSERT_TRUE(s.ui().docked());
    s.controller->open();
    ASSERT_TRUE(s.ui().open());
    dockHost.pid.reset(); // the Dock's items cannot be asked any more
    s.controller->place();
    EXPECT_FALSE(s.panel().isVisible());
    EXPECT_FALSE(s.controller->dockPlace());
    EXPECT_FALSE(s.ui().open());
    EXPECT_FALSE(s.controller->bubble().isShown());
}

TEST_F(Docking, the_linux_desktop_has_no_dock_so_the_strip_floats) {
    Strip s(screens());
    s.controller->place();
    EXPECT_FALSE(s.ui().docked());
    EXPECT_TRUE(s.panel().isVisible());
    const QRect window = s.panel().geometry();
    EXPECT_EQ(900 - 80 - 74, window.y());
    EXPECT_EQ(74, window.height());
    EXPECT_LT(window.width(), 400);
}

TEST_F(Docking, leaving_gives_the_tiles_back_and_hides_the_strip) {
    Strip s(screens(), &dockHost);
    s.controller->place();
    s.controller->place();
    ASSERT_TRUE(s.panel().isVisible());
    s.controller->leaveDock();
    EXPECT_FALSE(s.panel().isVisible());
    EXPECT_FALSE(s.dock->isReserved());
}

// --- The sign-in and the bubble --------------------------------------------------------------

bool loginIs(Store& store, LoginFlow::Phase::Kind kind) {
    return store.login() && store.login()->phase.kind == kind;
}

TEST(strip_controller, closing_keeps_a_sign_in_that_still_waits) {
    Strip s({screenAt(0, 48)});
    s.controller->place();
    s.store->connect(QStringLiteral("codex"));
    s.controller->open();
    s.controller->close();
    EXPECT_TRUE(loginIs(*s.store, LoginFlow::Phase::Kind::waiting));
}

TEST(strip_controller, closing_ends_a_finished_sign_in) {
    Strip s({screenAt(0, 48)});
    s.controller->place();
    s.store->connect(QStringLiteral("codex"));
    s.now += 3; // the demo's browser sign-in is done after 2.2 seconds
    ASSERT_TRUE(QTest::qWaitFor([&] { return loginIs(*s.store, LoginFlow::Phase::Kind::done); },
                                test::patience));
    s.controller->open();
    s.controller->close();
    EXPECT_FALSE(s.store->login());
}

TEST(strip_controller, a_finished_sign_in_is_cleared_a_moment_later) {
    Strip s({screenAt(0, 48)});
    s.store->connect(QStringLiteral("claude"));
    s.now += 3;
    ASSERT_TRUE(QTest::qWaitFor([&] { return loginIs(*s.store, LoginFlow::Phase::Kind::done); },
                                test::patience));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.store->login(); }, test::patience));
}

TEST(strip_controller, opens_at_launch_once_the_store_has_left_loading) {
    Strip s({screenAt(0, 48)});
    s.controller->place();
    s.controller->openAtLaunch(30);
    // The controller tries every 900 ms; a timer of the same length set after its own runs
    // after its first try.
    bool tried = false;
    QTimer::singleShot(900, [&] { tried = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return tried; }, test::patience));
    EXPECT_FALSE(s.ui().open()); // still loading: the demo store has not polled yet
    QCoro::waitFor(s.store->poll());
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.ui().open(); }, test::patience));
    EXPECT_TRUE(s.controller->bubble().isShown());
}

TEST(strip_controller, hidden_for_the_tray_it_stays_hidden_when_the_desktop_changes) {
    Strip t({screenAt(0, 48)});
    t.controller->show();
    ASSERT_TRUE(t.panel().isVisible());
    t.controller->hide();
    EXPECT_FALSE(t.panel().isVisible());
    // A dock that moves or a screen that changes places the strip again, unless it is hidden.
    t.screens = {screenAt(0, 60)};
    t.controller->place();
    EXPECT_FALSE(t.panel().isVisible());
    t.controller->show();
    EXPECT_TRUE(t.panel().isVisible());
}

TEST(strip_controller, has_a_floor_where_a_panel_or_dock_stands_along_the_bottom) {
    struct Case {
        const char* what;
        StripScreen screen;
        bool floor;
    };
    const Case cases[] = {
        {"a bottom panel that reserves room", screenAt(0, 48), true},
        {"only a top bar", screenAt(0, 0), false},
        {"a dock along the bottom that reserves nothing",
         {nullptr,
          QRectF(0, 0, 1920, 1080),
          QRectF(0, 32, 1920, 1048),
          {QRectF(600, 1020, 720, 60)}},
         true},
        {"a dock at the left",
         {nullptr, QRectF(0, 0, 1920, 1080), QRectF(64, 32, 1856, 1048), {QRectF(0, 32, 64, 1048)}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Strip t({c.screen});
        EXPECT_EQ(c.floor, t.controller->hasFloor());
    }
}

} // namespace
} // namespace brindle
