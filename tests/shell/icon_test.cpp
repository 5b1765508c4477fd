#include "shell/icon.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace brindle;

namespace {

// The 512-pixel icon's geometry: the tile is inset by 50 pixels (100/1024 of 512), so it spans
// 412 pixels; the gauge sits 0.045 of that below the middle.
constexpr double side = 512;
constexpr double inset = side * 100 / 1024;
constexpr double w = side - 2 * inset;
constexpr double top = inset;
constexpr double cx = side / 2;
constexpr double cy = side / 2 + 0.045 * w;
constexpr double radius = 0.285 * w;

struct Rgb {
    double r, g, b;
};

Rgb over(Rgb under, Rgb color, double alpha) {
    return {under.r + alpha * (color.r - under.r), under.g + alpha * (color.g - under.g),
            under.b + alpha * (color.b - under.b)};
}

/// The tile at a pixel centre: white at the top to (0.87, 0.90, 0.94) at the bottom, under the
/// soft white light centred 0.3 w from the left and 0.12 w from the top, fading out at 0.75 w.
Rgb tile(double x, double y) {
    const double t = (y - top) / w;
    const Rgb plain{255 - t * (255 - 0.87 * 255), 255 - t * (255 - 0.90 * 255),
                    255 - t * (255 - 0.94 * 255)};
    const double d = std::hypot(x - (inset + 0.3 * w), y - (top + 0.12 * w));
    const double light = d < 0.75 * w ? 0.9 * (1 - d / (0.75 * w)) : 0;
    return over(plain, {255, 255, 255}, light);
}

/// The pixel under the point at `degrees` (counter-clockwise, y up) and `distance` from the
/// gauge's centre.
QPoint around(double degrees, double distance) {
    const double a = degrees * std::numbers::pi / 180;
    return {int(std::floor(cx + distance * std::cos(a))),
            int(std::floor(cy - distance * std::sin(a)))};
}

void expectColor(const QImage& image, QPoint p, Rgb expected, double tolerance, const char* what) {
    const QColor actual = image.pixelColor(p);
    EXPECT_EQ(255, actual.alpha()) << what;
    EXPECT_NEAR(expected.r, actual.red(), tolerance) << what;
    EXPECT_NEAR(expected.g, actual.green(), tolerance) << what;
    EXPECT_NEAR(expected.b, actual.blue(), tolerance) << what;
}

QImage decoded(int pixels) {
    const auto data = Icon::png(pixels);
    QImage image;
    EXPECT_TRUE(image.loadFromData(data, "PNG"));
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(icon, no_png_without_pixels) {
    EXPECT_TRUE(Icon::png(0).isEmpty());
    EXPECT_TRUE(Icon::png(-1).isEmpty());
    EXPECT_TRUE(Icon::png(-512).isEmpty());
}

TEST(icon, png_is_a_square_of_the_given_size) {
    for (int pixels : {1, 16, 64, 512}) {
        const auto data = Icon::png(pixels);
        ASSERT_TRUE(data.startsWith("\x89PNG\r\n\x1a\n")) << pixels;
        const auto image = decoded(pixels);
        EXPECT_EQ(QSize(pixels, pixels), image.size());
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

TEST(icon, tile_and_its_transparent_margin) {
    const auto image = decoded(512);
    // Outside the tile, and in its rounded corner (radius 0.225 w), nothing is drawn.
    for (QPoint p :
         {QPoint(2, 2), QPoint(510, 256), QPoint(256, 470), QPoint(56, 56), QPoint(456, 456)})
        EXPECT_EQ(0, image.pixelColor(p).alpha()) << p.x() << "," << p.y();

    // The tile's lower part: the plain gradient.
    expectColor(image, {256, 440}, tile(256.5, 440.5), 2, "bottom of the tile");
    expectColor(image, {100, 300}, tile(100.5, 300.5), 2, "left of the gauge");
    // Under the light, between the light's centre and the hub.
    expectColor(image, {173, 299}, tile(173.5, 299.5), 2, "lit part");
    expectColor(image, {173, 99}, tile(173.5, 99.5), 2, "centre of the light");
    // Below right of the gauge, beyond the end of its track.
    const auto beyond = around(-60, radius);
    expectColor(image, beyond, tile(beyond.x() + 0.5, beyond.y() + 0.5), 2, "beyond the track");
}

TEST(icon, scale_segments_fade_from_sky_blue) {
    const auto image = decoded(512);
    for (int i : {0, 12, 24, 40}) {
        const double from = 215 - 160.0 * i / 48;
        const double to = 215 - 160.0 * (i + 1) / 48 - 0.6;
        const double t = (i + 0.5) / 48;
        const Rgb color{255 * (0.04 + 0.15 * t), 255 * (0.52 + 0.30 * t), 255 * (1.0 - 0.65 * t)};
        expectColor(image, around((from + to) / 2, radius), color, 1.5, "scale segment");
    }
}

TEST(icon, track_shows_past_the_scale) {
    const auto image = decoded(512);
    for (double degrees : {40.0, 10.0, -20.0}) {
        const auto p = around(degrees, radius);
        const Rgb track{0.1 * 255, 0.13 * 255, 0.2 * 255};
        expectColor(image, p, over(tile(p.x() + 0.5, p.y() + 0.5), track, 0.1), 2, "track");
    }
}

TEST(icon, needle_hub_and_dot) {
    const auto image = decoded(512);
    const Rgb needle{0.11 * 255, 0.11 * 255, 0.12 * 255};
    // Halfway along the needle, which points to 55°, and on the hub below the dot.
    expectColor(image, around(55, 0.39 * radius), needle, 1.5, "needle");
    expectColor(image, around(-90, 0.04 * w), needle, 1.5, "hub");
    expectColor(image, around(180, 0.045 * w), needle, 1.5, "hub");
    // The white dot in the middle.
    expectColor(image, around(0, 0), over(needle, {255, 255, 255}, 0.92), 1.5, "dot");
    // Beside the needle the inside of the gauge is bare.
    const auto beside = around(100, 0.6 * radius);
    expectColor(image, beside, tile(beside.x() + 0.5, beside.y() + 0.5), 2, "beside the needle");
}

TEST(icon, needle_casts_its_shadow_downwards) {
    const auto image = decoded(512);
    // 20 pixels straight below and above the middle of the needle, just off its edge.
    const auto middle = around(55, 0.39 * radius);
    const QPoint below = middle + QPoint(0, 20);
    const QPoint above = middle - QPoint(0, 20);
    const auto plainBelow = tile(below.x() + 0.5, below.y() + 0.5);
    const auto plainAbove = tile(above.x() + 0.5, above.y() + 0.5);
    EXPECT_LT(image.pixelColor(below).green(), plainBelow.g - 8);
    EXPECT_NEAR(plainAbove.g, image.pixelColor(above).green(), 6);
}

TEST(icon, scales_with_its_size) {
    // The same drawing at 1024 pixels: the hub and the first scale segment are where the
    // geometry puts them.
    const auto image = decoded(1024);
    const double big = 1024 - 2 * 100;
    const QPoint hub(512, int(512 + 0.045 * big + 0.04 * big));
    expectColor(image, hub, {0.11 * 255, 0.11 * 255, 0.12 * 255}, 1.5, "hub at 1024");
    EXPECT_EQ(0, image.pixelColor(QPoint(50, 50)).alpha());
}
