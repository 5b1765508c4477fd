/*
 * Checks how FmtBridge::figure turns a value and its cap into text, and how the Figure QML item
 * shows that text. The number and a separate percent sign are child items found by name; the sign
 * is smaller, sits on the number's baseline and shares its colour. The file also checks that a new
 * value rolls in before settling, and it checks the font, spacing and colour of StripLabel.
 */
#include "support/patience.h"
#include "support/quick_scene.h"
#include "views/fmt_bridge.h"

#include <QFont>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace brindle {
namespace {

// A value, the cap it is held within, and the exact text expected.
struct FigureCase {
    double value;
    double cap;
    const char* text;
};

class figure_text : public testing::TestWithParam<FigureCase> {};

TEST_P(figure_text, holds_the_value_within_its_cap) {
    const auto& c = GetParam();
    EXPECT_EQ(c.text, FmtBridge::figure(c.value, c.cap).toStdString());
}

INSTANTIATE_TEST_SUITE_P(cases, figure_text,
                         testing::Values(FigureCase{-5, 100, "0"}, FigureCase{1234, 999, "999"},
                                         FigureCase{42.4, 100, "42"}, FigureCase{0.4, 100, "<1"},
                                         FigureCase{99.6, 100, ">99"}, FigureCase{150, 100, "100"},
                                         FigureCase{149.5, 999, "150"}, FigureCase{0.4, 999, "0"},
                                         FigureCase{12.25, 999, "12"},
                                         FigureCase{std::numeric_limits<double>::quiet_NaN(), 999,
                                                    "0"}));

struct ShownFigure {
    double value;
    double cap;
    const char* number;
};

class figure_view : public testing::TestWithParam<ShownFigure> {};

// The percent sign is its own item and is always visible. The accessible name joins the number and
// the sign, for example "58%".
TEST_P(figure_view, shows_the_number_and_always_the_percent_sign) {
    const auto& c = GetParam();
    test::QuickScene scene;
    QQuickItem* figure = scene.make(
        QStringLiteral("Figure { value: %1; cap: %2; size: 27 }").arg(c.value).arg(c.cap));
    ASSERT_TRUE(figure);
    QQuickItem* number = test::QuickScene::child(figure, "number");
    QQuickItem* sign = test::QuickScene::child(figure, "percentSign");
    ASSERT_TRUE(number && sign);
    EXPECT_EQ(c.number, number->property("text").toString().toStdString());
    EXPECT_EQ("%", sign->property("text").toString().toStdString());
    EXPECT_TRUE(sign->isVisible());
    EXPECT_EQ(QString::fromLatin1(c.number) + "%", test::spokenName(figure));
}

// 57.5 rounds up to "58" here.
INSTANTIATE_TEST_SUITE_P(cases, figure_view,
                         testing::Values(ShownFigure{-5, 100, "0"}, ShownFigure{1234, 999, "999"},
                                         ShownFigure{57.5, 100, "58"},
                                         ShownFigure{0.2, 100, "<1"}));

TEST(figure_view, sign_is_smaller_and_on_the_numbers_baseline) {
    test::QuickScene scene;
    QQuickItem* figure =
        scene.make(QStringLiteral("Figure { value: 42; size: 27; color: Theme.orange }"));
    ASSERT_TRUE(figure);
    QQuickItem* number = test::QuickScene::child(figure, "number");
    QQuickItem* sign = test::QuickScene::child(figure, "percentSign");
    ASSERT_TRUE(number && sign);
    const QFont numberFont = number->property("font").value<QFont>();
    const QFont signFont = sign->property("font").value<QFont>();
    // The sign is 0.6 of the number's point size.
    EXPECT_NEAR(0.6 * numberFont.pointSizeF(), signFont.pointSizeF(), 1e-6);
    EXPECT_EQ(QFont::DemiBold, numberFont.weight());
    // Qt keeps letter spacing in 64ths of a point.
    EXPECT_NEAR(-0.02 * 27, numberFont.letterSpacing(), 1.0 / 64);
    EXPECT_TRUE(test::near(scene.color("orange"), number->property("color").value<QColor>()));
    // In the number's colour, so that it reads as well as the number.
    EXPECT_TRUE(test::near(scene.color("orange"), sign->property("color").value<QColor>()));
    // Both baselines land at the same scene height, within 0.01.
    EXPECT_NEAR(number->y() + number->baselineOffset(), sign->y() + sign->baselineOffset(), 0.01);
    // The sign starts no earlier than the end of the number's implicit width, so the two never
    // overlap.
    EXPECT_GE(sign->x(), number->x() + number->implicitWidth());
}

TEST(figure_view, a_new_value_settles_on_its_text) {
    test::QuickScene scene;
    QQuickItem* figure = scene.make(QStringLiteral("Figure { value: 42 }"));
    ASSERT_TRUE(figure);
    QQuickItem* number = test::QuickScene::child(figure, "number");
    figure->setProperty("value", 57);
    // The text changes as soon as the value is set, before any animation runs.
    EXPECT_EQ("57", number->property("text").toString().toStdString());
    // The number rolls in, then stands where it belongs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return figure->property("roll").toDouble() == 1.0; },
                                test::patience));
    // Once roll reaches 1.0, the number is back at y 0.
    EXPECT_DOUBLE_EQ(0, number->y());
}

TEST(strip_label, is_small_semibold_spaced_and_secondary) {
    // The second argument is the same dark flag that the other scenes take.
    test::QuickScene scene(QSize(200, 120), true);
    QQuickItem* label = scene.make(QStringLiteral("StripLabel { text: \"DAILY PACE\" }"));
    ASSERT_TRUE(label);
    const QFont font = label->property("font").value<QFont>();
    EXPECT_EQ(QFont::DemiBold, font.weight());
    EXPECT_DOUBLE_EQ(0.5, font.letterSpacing());
    // 9.5 points of layout; the font size is in typographic points.
    EXPECT_NEAR(9.5 * 0.75, font.pointSizeF(), 1e-6);
    EXPECT_TRUE(test::near(scene.color("secondary"), label->property("color").value<QColor>()));
    EXPECT_EQ("DAILY PACE", label->property("text").toString().toStdString());
}

} // namespace
} // namespace brindle
