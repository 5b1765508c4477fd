/*
 * Checks desaturated(), which moves each pixel's colour towards the grey of its luminance by a
 * factor from 0 to 1. It also checks that LogoImageProvider applies it when a request carries a
 * saturation query. The chroma helper measures the spread between a colour's largest and smallest
 * channel.
 */
#include "support/quick_scene.h"
#include "views/logos.h"

#include <QQuickImageProvider>
#include <cmath>
#include <gtest/gtest.h>

namespace brindle {
namespace {

// How far a colour is from grey: the spread of its channels.
int chroma(QColor c) {
    return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
}

// At saturation 0, (200, 40, 20) becomes grey at about 0.2126 × 200 + 0.7152 × 40 + 0.0722 × 20 ≈
// 72.6 in each channel. At saturation 0.2, its chroma of 180 shrinks to about 36.
TEST(logo_saturation, moves_colours_towards_their_grey) {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, QColor(200, 40, 20));
    image.setPixelColor(1, 0, QColor(0, 0, 255, 128));

    const QImage same = desaturated(image, 1).convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(test::near(QColor(200, 40, 20), same.pixelColor(0, 0), 1));

    const QImage grey = desaturated(image, 0).convertToFormat(QImage::Format_ARGB32);
    const QColor g = grey.pixelColor(0, 0);
    EXPECT_LE(chroma(g), 1);
    // Rec. 709 luminance of the colour.
    EXPECT_NEAR(0.2126 * 200 + 0.7152 * 40 + 0.0722 * 20, g.red(), 1);
    // Transparency stays.
    EXPECT_EQ(128, grey.pixelColor(1, 0).alpha());
    // The half-transparent blue pixel loses its colour too, with a tolerance of 2 rather than 1.
    EXPECT_LE(chroma(grey.pixelColor(1, 0)), 2);

    const QImage faint = desaturated(image, 0.2).convertToFormat(QImage::Format_ARGB32);
    EXPECT_NEAR(0.2 * chroma(QColor(200, 40, 20)), chroma(faint.pixelColor(0, 0)), 1.5);
}

TEST(logo_saturation, the_image_provider_serves_a_desaturated_logo_on_request) {
    LogoImageProvider provider;
    QSize size;
    // The plain id serves the logo at full colour, for comparison.
    const QImage full = provider.requestImage(QStringLiteral("codex"), &size, QSize(26, 26))
                            .convertToFormat(QImage::Format_ARGB32);
    const QImage faint =
        provider.requestImage(QStringLiteral("codex?saturation=0.2"), &size, QSize(26, 26))
            .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(full.isNull());
    ASSERT_EQ(full.size(), faint.size());
    EXPECT_EQ(QSize(26, 26), size);
    int fullChroma = 0;
    int faintChroma = 0;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            fullChroma += chroma(full.pixelColor(x, y));
            faintChroma += chroma(faint.pixelColor(x, y));
            EXPECT_EQ(full.pixelColor(x, y).alpha(), faint.pixelColor(x, y).alpha());
        }
    }
    EXPECT_GT(fullChroma, 0);
    // The summed chroma must fall to about a fifth. The slack is 2% of the full sum plus one unit
    // for each of the 26 × 26 pixels.
    EXPECT_NEAR(0.2 * fullChroma, faintChroma, 0.02 * fullChroma + 26 * 26);
}

} // namespace
} // namespace brindle
