/*
 * Checks the shared visual pieces the views are built from: the Theme's colour roles and helpers,
 * the opaque popup menu, the Frost surface, and the hollow-shadow painter. The Theme and QML tests
 * build small components in a test::QuickScene and read properties or grabbed pixels. The shadow
 * tests call shadowMargin, hollowShadow, renderHollowShadow and blurAlpha directly and measure
 * alpha in the images they return. The fast hollowShadow is held to the pixel-by-pixel
 * renderHollowShadow within two alpha levels, so a change to either one shows up against the
 * other.
 */
#include "support/patience.h"
#include "support/quick_scene.h"
#include "views/shadow_paint.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

namespace brindle {
namespace {

// Every role the theme must define. A role the theme lacks shows up as an invalid colour in the
// first test.
const char* const roles[] = {"primary", "secondary", "tertiary", "blue",  "green",    "orange",
                             "red",     "gray",      "accent",   "frost", "frostEdge"};

// Every role must differ between light and dark. Primary is pure black in light and pure white in
// dark, and secondary and tertiary are progressively more transparent.
TEST(theme, gives_every_role_a_light_and_a_dark_shade) {
    test::QuickScene light(QSize(10, 10), false);
    test::QuickScene dark(QSize(10, 10), true);
    for (const char* role : roles) {
        EXPECT_TRUE(light.color(role).isValid()) << role;
        EXPECT_NE(light.color(role), dark.color(role)) << role;
    }
    EXPECT_EQ(QColor(Qt::black), light.color("primary"));
    EXPECT_EQ(QColor(Qt::white), dark.color("primary"));
    EXPECT_LT(light.color("secondary").alpha(), 255);
    EXPECT_LT(light.color("tertiary").alpha(), light.color("secondary").alpha());
}

// Flipping the theme's dark property on a live scene must recolour a label that was already built.
// The red channel above 200 confirms that the dark secondary is a light shade.
TEST(theme, follows_a_change_of_appearance) {
    test::QuickScene scene;
    QQuickItem* label = scene.make(QStringLiteral("StripLabel { text: \"WEEK\" }"));
    ASSERT_TRUE(label);
    scene.theme()->setProperty("dark", true);
    EXPECT_TRUE(test::near(scene.color("secondary"), label->property("color").value<QColor>(), 1));
    EXPECT_GT(scene.color("secondary").red(), 200);
}

// plusLighter adds 0.45 to each channel and clamps: 0 becomes 0.45, 122/255 becomes about 0.93,
// and 1 stays 1. faded multiplies the alpha: 0.5 × 0.4 = 0.2.
TEST(theme, fades_and_lightens_colours_for_the_views) {
    test::QuickScene scene;
    QQuickItem* probe = scene.make(QStringLiteral(
        "Item { property color lighter: Theme.plusLighter(Qt.rgba(0, 122 / 255, 1, 1), 0.45)\n"
        "       property color faded: Theme.faded(Qt.rgba(1, 0, 0, 0.5), 0.4) }"));
    ASSERT_TRUE(probe);
    // White at 45% added channel by channel, as the plus-lighter blend does over an opaque colour.
    EXPECT_TRUE(test::near(QColor::fromRgbF(0.45, 122 / 255.0 + 0.45, 1.0),
                           probe->property("lighter").value<QColor>(), 1));
    EXPECT_TRUE(
        test::near(QColor::fromRgbF(1, 0, 0, 0.2), probe->property("faded").value<QColor>(), 1));
}

// A menu over half black, half white: along its top padding the same colour, the surface's at
// full strength, over either half.
TEST(popup_menu, is_opaque_over_whatever_lies_under_it) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::QuickScene scene(QSize(200, 120), dark);
        QQuickItem* root = scene.make(
            QStringLiteral("Item { width: 200; height: 120\n"
                           "  Rectangle { width: 100; height: 120; color: \"black\" }\n"
                           "  Rectangle { x: 100; width: 100; height: 120; color: \"white\" }\n"
                           "  PopupMenu { objectName: \"menu\"; x: 20; y: 20; minimumWidth: 160\n"
                           "    PopupMenuItem { text: \"Day Off\" } } }"));
        ASSERT_TRUE(root);
        QObject* menu = root->findChild<QObject*>(QStringLiteral("menu"));
        ASSERT_TRUE(menu);
        // Opening is asynchronous, so the test waits on the opened property before grabbing
        // pixels.
        QMetaObject::invokeMethod(menu, "open");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, test::patience));
        const QImage pixels = scene.grab();
        auto* background = menu->property("background").value<QQuickItem*>();
        ASSERT_TRUE(background);
        const QRectF panel =
            background->mapRectToScene(QRectF(0, 0, background->width(), background->height()));
        // The panel must straddle x 100, the seam between the black and white halves, with 8 px to
        // spare on each side, or the scan would not cross both backgrounds.
        ASSERT_LT(panel.left() + 8, 100);
        ASSERT_GT(panel.right() - 8, 100);
        // The expected colour is frost with its alpha forced to 255. An opaque menu shows that
        // colour whatever lies beneath it.
        QColor surface = scene.color("frost");
        surface.setAlpha(255);
        for (int x = static_cast<int>(panel.left()) + 8; x < panel.right() - 8; ++x) {
            // The row sampled is 2.5 px below the panel's top, inside its padding. Every pixel
            // along it must match within 1.
            const QColor c = pixels.pixelColor(x, static_cast<int>(panel.top() + 2.5));
            ASSERT_TRUE(test::near(surface, c, 1))
                << "at " << x << ": " << c.name(QColor::HexArgb).toStdString();
        }
    }
}

TEST(frost, is_a_translucent_rounded_surface_in_either_appearance) {
    for (const bool dark : {false, true}) {
        test::QuickScene scene(QSize(200, 120), dark);
        QQuickItem* frost =
            scene.make(QStringLiteral("Frost { width: 100; height: 30; cornerRadius: 22 }"));
        ASSERT_TRUE(frost);
        auto* surface = frost->childItems().value(0);
        ASSERT_TRUE(surface);
        // A corner radius larger than half the height gives a capsule.
        EXPECT_DOUBLE_EQ(15, surface->property("radius").toDouble());
        // The fill is exactly the theme's frost colour, and neither fully clear nor fully opaque.
        const QColor fill = surface->property("color").value<QColor>();
        EXPECT_EQ(scene.color("frost"), fill);
        EXPECT_GT(fill.alpha(), 0);
        EXPECT_LT(fill.alpha(), 255);
    }
}

// x and y are in shape points. scale converts them to device pixels of an image drawn at that
// scale, truncating to the pixel.
int alphaAt(const QImage& image, double x, double y, double scale = 1) {
    return qAlpha(image.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)));
}

TEST(hollow_shadow, falls_below_the_shape_and_leaves_its_inside_clear) {
    // The image is the shape plus shadowMargin on every side, so shape point (x, y) sits at pixel
    // (margin + x, margin + y) at scale 1.
    const double margin = shadowMargin(18, 8);
    const QImage image = hollowShadow(QSizeF(200, 80), 22, 18, 8, 1);
    EXPECT_EQ(QSize(static_cast<int>(200 + 2 * margin), static_cast<int>(80 + 2 * margin)),
              image.size());
    // Inside the shape: nothing.
    EXPECT_EQ(0, alphaAt(image, margin + 100, margin + 40));
    // margin + 2 at mid-height is just inside the left edge, away from the 22-point corners. The
    // inside stays clear right up to the edge, not just at the centre.
    EXPECT_EQ(0, alphaAt(image, margin + 2, margin + 40));
    // Just below the shape darker than just above it: the shadow moved down.
    const int below = alphaAt(image, margin + 100, margin + 80 + 4);
    const int above = alphaAt(image, margin + 100, margin - 4);
    EXPECT_GT(below, 100);
    EXPECT_LT(above, below / 2);
    // It fades out before the edge of the image.
    EXPECT_EQ(0, alphaAt(image, 0, 0));
    EXPECT_EQ(0, alphaAt(image, margin + 100, image.height() - 1));
}

TEST(hollow_shadow, without_an_offset_is_as_dark_above_as_below) {
    const double margin = shadowMargin(10, 0);
    const QImage image = hollowShadow(QSizeF(100, 40), 10, 10, 0, 2);
    // Rows the same number of pixels outside the bottom and the top edge.
    const int x = static_cast<int>(2 * (margin + 50));
    const int below = qAlpha(image.pixel(x, static_cast<int>(2 * (margin + 40)) + 5));
    // The top edge's pixel row is 2·margin, so one less is the first row outside it. Five more
    // mirrors the +5 taken below the bottom edge.
    const int above = qAlpha(image.pixel(x, static_cast<int>(2 * margin) - 1 - 5));
    EXPECT_GT(below, 0);
    EXPECT_NEAR(below, above, 2);
}

TEST(hollow_shadow, blur_spreads_without_losing_ink) {
    // A 5 by 5 opaque square centred at (20, 20) in a 41 by 41 alpha image.
    QImage dot(41, 41, QImage::Format_Alpha8);
    dot.fill(0);
    for (int y = 18; y < 23; ++y)
        std::fill_n(dot.scanLine(y) + 18, 5, uchar(255));
    auto ink = [](const QImage& image) {
        long total = 0;
        for (int y = 0; y < image.height(); ++y) {
            const uchar* line = image.constScanLine(y);
            // The uchar alphas are summed into a long, so total ink does not overflow.
            total = std::accumulate(line, line + image.width(), total);
        }
        return total;
    };
    const long before = ink(dot);
    blurAlpha(dot, 3);
    // After blurAlpha(dot, 3) the total stays within 3%, the centre dims, alpha reaches 6 px
    // below, and the spread is equal to the left and right.
    EXPECT_NEAR(before, ink(dot), before * 0.03);
    EXPECT_LT(qAlpha(dot.pixel(20, 20)), 255);
    EXPECT_GT(qAlpha(dot.pixel(20, 26)), 0);
    EXPECT_EQ(qAlpha(dot.pixel(26, 20)), qAlpha(dot.pixel(14, 20)));
}

// The fields follow hollowShadow's parameters in order.
struct ShadowCase {
    double width;
    double height;
    double cornerRadius;
    double radius;
    double yOffset;
    double scale;
};

class hollow_shadow_fast : public testing::TestWithParam<ShadowCase> {};

TEST_P(hollow_shadow_fast, matches_the_shadow_drawn_pixel_by_pixel) {
    const auto& c = GetParam();
    const QSizeF shape(c.width, c.height);
    const QImage fast = hollowShadow(shape, c.cornerRadius, c.radius, c.yOffset, c.scale);
    const QImage slow = renderHollowShadow(shape, c.cornerRadius, c.radius, c.yOffset, c.scale);
    // The two images are compared pixel by pixel, keeping the largest alpha difference found
    // anywhere.
    ASSERT_EQ(slow.size(), fast.size());
    int worst = 0;
    for (int y = 0; y < slow.height(); ++y) {
        for (int x = 0; x < slow.width(); ++x)
            worst = std::max(worst, std::abs(qAlpha(slow.pixel(x, y)) - qAlpha(fast.pixel(x, y))));
    }
    EXPECT_LE(worst, 2);
}

// The cases cover fractional sizes and scales, a zero offset, a 40 by 20 shape smaller than twice
// its 14 corner radius, and a negative offset.
INSTANTIATE_TEST_SUITE_P(cases, hollow_shadow_fast,
                         testing::Values(ShadowCase{744, 222, 22, 18, 8, 1},
                                         ShadowCase{744.3, 221.6, 22, 18, 8, 2},
                                         ShadowCase{300.7, 90.2, 14, 6, 0, 1.5},
                                         ShadowCase{40, 20, 14, 6, 0, 1},
                                         ShadowCase{120, 120, 22, 18, -5, 1}));

// At opacity 0.5 over white, the inside at (100, 55) stays white. Pixel (100, 82), 2 below the
// shape's bottom at 80 with a 4-point offset, darkens. The area far above stays white. The item is
// disabled, so it takes no mouse input.
TEST(hollow_shadow, view_darkens_around_its_shape_only_and_takes_no_clicks) {
    test::QuickScene scene(QSize(200, 120));
    QQuickItem* shadow = scene.make(QStringLiteral(
        "HollowShadow { x: 40; y: 30; width: 120; height: 50; cornerRadius: 14; radius: 6; "
        "yOffset: 4; opacity: 0.5 }"));
    ASSERT_TRUE(shadow);
    EXPECT_FALSE(shadow->isEnabled());
    const QImage image = scene.grab();
    EXPECT_EQ(QColor(Qt::white), image.pixelColor(100, 55));
    EXPECT_LT(image.pixelColor(100, 82).red(), 240);
    EXPECT_EQ(QColor(Qt::white), image.pixelColor(100, 5));
}

} // namespace
} // namespace brindle
