/*
 * Checks the logo images: how LogoCache maps a provider to an image name, which images ship, and
 * how the cache looks up and keeps files. It also covers the corner rounding of roundedLogo and
 * the rounded images that LogoImageProvider serves at the requested size. The rest checks the
 * display names and initials from Logos, and the Logo QML item, which shows the picture or else an
 * initial on a faint square.
 */
#include "support/quick_scene.h"
#include "views/logos.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brindle {
namespace {

TEST(logo_cache, names_the_codex_image_chatgpt) {
    // Only "codex" is renamed, to "chatgpt"; the other providers keep their own name.
    EXPECT_EQ("chatgpt", LogoCache::imageName("codex").toStdString());
    EXPECT_EQ("claude", LogoCache::imageName("claude").toStdString());
    EXPECT_EQ("gemini", LogoCache::imageName("gemini").toStdString());
}

TEST(logo_cache, ships_images_for_both_providers_and_nothing_else) {
    EXPECT_TRUE(LogoCache::shared().image("codex"));
    EXPECT_TRUE(LogoCache::shared().image("claude"));
    // Requests with no shipped image, with a path containing "..", or with an empty name all give
    // nothing.
    EXPECT_FALSE(LogoCache::shared().image("gemini"));
    EXPECT_FALSE(LogoCache::shared().image("chatgpt/../claude"));
    EXPECT_FALSE(LogoCache::shared().image(""));
}

// Uses a cache over an empty temporary folder. A missing image is looked for again on the next
// request, and a found one is still served after its file is deleted.
TEST(logo_cache, looks_for_a_missing_image_again_and_keeps_a_found_one) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    LogoCache cache(folder.path());
    EXPECT_FALSE(cache.image("claude"));

    QImage drawn(8, 8, QImage::Format_ARGB32);
    drawn.fill(Qt::red);
    const QString file = folder.filePath("claude.png");
    ASSERT_TRUE(drawn.save(file));
    const auto found = cache.image("claude");
    ASSERT_TRUE(found);
    EXPECT_EQ(QColor(Qt::red), found->pixelColor(4, 4));

    QFile::remove(file);
    EXPECT_TRUE(cache.image("claude"));
}

TEST(logo_cache, rounds_the_corners_off) {
    QImage square(64, 64, QImage::Format_ARGB32);
    square.fill(Qt::blue);
    // The 64-pixel square is scaled down to 26 × 26.
    const QImage rounded = roundedLogo(square, 26);
    EXPECT_EQ(QSize(26, 26), rounded.size());
    // Both the top-left and the bottom-right corners are fully transparent.
    EXPECT_EQ(0, rounded.pixelColor(0, 0).alpha());
    EXPECT_EQ(0, rounded.pixelColor(25, 25).alpha());
    EXPECT_EQ(QColor(Qt::blue), rounded.pixelColor(13, 13));
    // The corner radius is 0.26 of the side: about 6.8 pixels here, so the edge's middle is full.
    EXPECT_EQ(255, rounded.pixelColor(0, 13).alpha());
}

TEST(logo_images, serve_rounded_logos_at_the_asked_size_and_nothing_for_a_missing_one) {
    LogoImageProvider provider;
    QSize size;
    const QImage icon = provider.requestImage("codex", &size, QSize(16, 16));
    // The provider reports the size it served as well as returning an image of that size.
    EXPECT_EQ(QSize(16, 16), size);
    EXPECT_EQ(QSize(16, 16), icon.size());
    EXPECT_EQ(0, icon.pixelColor(0, 0).alpha());
    EXPECT_EQ(255, icon.pixelColor(8, 8).alpha());
    // A provider with no picture gives a null image.
    EXPECT_TRUE(provider.requestImage("gemini", &size, QSize(16, 16)).isNull());
}

struct NameCase {
    const char* provider;
    const char* name;
    const char* initial;
};

class logo_names : public testing::TestWithParam<NameCase> {};

TEST_P(logo_names, come_from_the_display_name) {
    const auto& c = GetParam();
    EXPECT_EQ(c.name, Logos::displayName(c.provider).toStdString());
    EXPECT_EQ(c.initial, Logos::initial(c.provider).toStdString());
}

// An empty provider gives an empty name and initial. "Claude Code" still has the initial "C".
INSTANTIATE_TEST_SUITE_P(cases, logo_names,
                         testing::Values(NameCase{"codex", "Codex", "C"},
                                         NameCase{"claude", "Claude Code", "C"},
                                         NameCase{"gemini", "Gemini", "G"}, NameCase{"", "", ""}));

struct LogoCase {
    const char* provider;
    bool image;
    const char* initial;
    const char* spoken;
};

class logo_view : public testing::TestWithParam<LogoCase> {};

TEST_P(logo_view, shows_the_image_or_else_the_initial) {
    const auto& c = GetParam();
    test::QuickScene scene;
    QQuickItem* logo =
        scene.make(QStringLiteral("Logo { provider: \"%1\"; size: 26 }").arg(c.provider));
    ASSERT_TRUE(logo);
    QQuickItem* initial = test::QuickScene::child(logo, "initial");
    ASSERT_TRUE(initial);
    // hasImage and the initial's visibility are always opposite.
    EXPECT_EQ(c.image, logo->property("hasImage").toBool());
    EXPECT_EQ(!c.image, initial->isVisible());
    if (!c.image) {
        EXPECT_EQ(c.initial, initial->property("text").toString().toStdString());
    }
    EXPECT_EQ(c.spoken, test::spokenName(logo).toStdString());
    EXPECT_DOUBLE_EQ(26, logo->width());
}

INSTANTIATE_TEST_SUITE_P(cases, logo_view,
                         testing::Values(LogoCase{"codex", true, "", "Codex"},
                                         LogoCase{"claude", true, "", "Claude Code"},
                                         LogoCase{"gemini", false, "G", "Gemini"}));

TEST(logo_view, draws_the_picture_inside_rounded_corners) {
    test::QuickScene scene;
    ASSERT_TRUE(scene.make(QStringLiteral("Logo { provider: \"codex\"; size: 26 }")));
    const QImage image = scene.grab();
    const QImage original = *LogoCache::shared().image("codex");
    // The middle shows the picture, the very corner the window behind it.
    EXPECT_TRUE(test::near(original.pixelColor(4, 4), image.pixelColor(2, 13), 10))
        << image.pixelColor(2, 13).name().toStdString();
    // The corner shows the white window behind it, within a tolerance of 40.
    EXPECT_TRUE(test::near(QColor(Qt::white), image.pixelColor(0, 0), 40))
        << image.pixelColor(0, 0).name().toStdString();
}

TEST(logo_view, fills_a_faint_square_where_the_picture_is_missing) {
    for (const bool dark : {false, true}) {
        test::QuickScene scene(QSize(60, 60), dark);
        ASSERT_TRUE(scene.make(QStringLiteral("Logo { provider: \"gemini\"; size: 26 }")));
        const QImage image = scene.grab();
        // The expected colour is primary at 0.12 laid over the window's own colour, checked in
        // both the light and the dark look.
        const QColor expected =
            test::over(test::faded(scene.color("primary"), 0.12), scene.window().color());
        EXPECT_TRUE(test::near(expected, image.pixelColor(3, 13)))
            << image.pixelColor(3, 13).name().toStdString();
    }
}

} // namespace
} // namespace brindle
