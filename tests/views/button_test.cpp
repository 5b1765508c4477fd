/*
 * Checks the PillStyle and RegionStyle controls, each built from an inline QML string in a fresh
 * test::QuickScene. The pill tests compare its background colour with a share of a theme colour
 * through test::faded. They also drive the pointer over the control and press it, waiting for the
 * animated fillShare share and the scale to reach each state's value. The region tests check the
 * highlight's geometry, where the inset is cut from each side, and the order of its states:
 * pressed over selected over hovered.
 */
#include "support/patience.h"
#include "support/quick_scene.h"

#include <QFont>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace brindle {
namespace {

// Polls until the property is within 0.002 of the target and returns false once test::patience
// runs out. Animated values are treated as settled when they come close, not only when they match
// exactly. A property the item lacks reads as 0, so it settles only at 0.
bool settlesAt(QQuickItem* item, const char* property, double value) {
    return QTest::qWaitFor(
        [&] { return std::abs(item->property(property).toDouble() - value) < 0.002; },
        test::patience);
}

// Reads the control's background item and then that item's color.
QColor backgroundColor(QQuickItem* button) {
    return button->property("background").value<QQuickItem*>()->property("color").value<QColor>();
}

// One row per pill kind. It holds the kind's enum name, the theme colour names for the tint and
// the label, the share of the tint at rest, when hovered and when pressed, and the label's font
// weight.
struct PillCase {
    const char* kind;
    const char* tint;
    double resting;
    double hovered;
    double pressed;
    const char* label;
    QFont::Weight weight;
};

class pill_style : public testing::TestWithParam<PillCase> {};

TEST_P(pill_style, colours_its_capsule_by_kind_and_state) {
    const auto& c = GetParam();
    test::QuickScene scene;
    QQuickItem* pill =
        scene.make(QStringLiteral("PillStyle { x: 20; y: 20; text: \"Renew\"; kind: PillStyle.%1 }")
                       .arg(c.kind));
    ASSERT_TRUE(pill);
    const QColor tint = scene.color(c.tint);
    EXPECT_TRUE(test::near(test::faded(tint, c.resting), backgroundColor(pill), 1));
    auto* label = pill->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(label);
    EXPECT_TRUE(test::near(scene.color(c.label), label->property("color").value<QColor>(), 0));
    EXPECT_EQ(c.weight, label->property("font").value<QFont>().weight());

    // The pointer comes over it, then presses it.
    const QPoint middle(static_cast<int>(pill->x() + pill->width() / 2),
                        static_cast<int>(pill->y() + pill->height() / 2));
    // hovered turns true at once, while fillShare animates towards its hovered share, so only the
    // latter is waited for.
    QTest::mouseMove(&scene.window(), middle);
    EXPECT_TRUE(pill->property("hovered").toBool());
    EXPECT_TRUE(settlesAt(pill, "fillShare", c.hovered));
    // The spy is made before the press so that it counts the click that the release completes.
    QSignalSpy clicked(pill, SIGNAL(clicked()));
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, middle);
    EXPECT_TRUE(settlesAt(pill, "fillShare", c.pressed));
    // Read without waiting, right after fillShare settles, so the 0.97 press scale must be reached
    // by then.
    EXPECT_NEAR(0.97, pill->scale(), 0.002);
    EXPECT_TRUE(test::near(test::faded(tint, c.pressed), backgroundColor(pill), 1));
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(1, clicked.count());
    EXPECT_TRUE(settlesAt(pill, "fillShare", c.hovered));
    EXPECT_TRUE(settlesAt(pill, "scale", 1.0));
}

// Prominent rests at the full accent tint and drops to 0.92 when hovered and 0.80 when pressed.
// Plain and Destructive start faint and grow their share on hover and press.
INSTANTIATE_TEST_SUITE_P(
    kinds, pill_style,
    testing::Values(PillCase{"Plain", "primary", 0.09, 0.14, 0.20, "primary", QFont::Medium},
                    PillCase{"Prominent", "accent", 1.0, 0.92, 0.80, "white", QFont::DemiBold},
                    PillCase{"Destructive", "red", 0.13, 0.20, 0.26, "redText", QFont::Medium}));

TEST(pill_style, is_as_high_as_asked_and_padded_by_its_height) {
    test::QuickScene scene;
    QQuickItem* pill = scene.make(QStringLiteral("PillStyle { text: \"Use Reset\"; height: 30 }"));
    ASSERT_TRUE(pill);
    auto* label = pill->property("contentItem").value<QQuickItem*>();
    EXPECT_DOUBLE_EQ(30, pill->height());
    // Each side is padded by 0.45 of the height. At height 30 that is 13.5 a side, so the implicit
    // width is the label's width plus 27.
    EXPECT_DOUBLE_EQ(label->implicitWidth() + 2 * 0.45 * 30, pill->implicitWidth());
    QQuickItem* fresh = scene.make(QStringLiteral("PillStyle { text: \"Cancel\" }"));
    // Without an explicit height the pill is 22 high. Its 12-unit label font becomes 12 × 0.75 = 9
    // points.
    EXPECT_DOUBLE_EQ(22, fresh->height());
    const QFont font =
        fresh->property("contentItem").value<QQuickItem*>()->property("font").value<QFont>();
    EXPECT_NEAR(12 * 0.75, font.pointSizeF(), 1e-6);
}

TEST(pill_style, fades_when_disabled_and_ignores_clicks) {
    test::QuickScene scene;
    QQuickItem* pill =
        scene.make(QStringLiteral("PillStyle { x: 10; y: 10; text: \"Resume\"; enabled: false }"));
    ASSERT_TRUE(pill);
    EXPECT_DOUBLE_EQ(0.45, pill->opacity());
    QSignalSpy clicked(pill, SIGNAL(clicked()));
    // The click at (20, 20) falls on the pill, which sits at (10, 10), yet no clicked signal is
    // emitted while it is disabled.
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(0, clicked.count());
}

// The region's fillShare at rest and when hovered, for an unselected and a selected region.
struct RegionCase {
    bool selected;
    double resting;
    double hovered;
};

class region_style : public testing::TestWithParam<RegionCase> {};

TEST_P(region_style, highlights_pressed_over_selected_over_hovered) {
    const auto& c = GetParam();
    test::QuickScene scene;
    QQuickItem* region = scene.make(
        QStringLiteral("RegionStyle { x: 10; y: 10; selected: %1; cornerRadius: 14; inset: 3; "
                       "contentItem: Item { implicitWidth: 120; implicitHeight: 40 } }")
            .arg(c.selected ? "true" : "false"));
    ASSERT_TRUE(region);
    QQuickItem* highlight = test::QuickScene::child(region, "highlight");
    ASSERT_TRUE(highlight);
    EXPECT_DOUBLE_EQ(c.resting, region->property("fillShare").toDouble());
    EXPECT_DOUBLE_EQ(14, highlight->property("radius").toDouble());
    // The highlight is the 120 × 40 content with the inset of 3 cut from every side: it starts at
    // (3, 3) and is 114 × 34.
    EXPECT_EQ(QRectF(3, 3, 114, 34),
              QRectF(highlight->position(), QSizeF(highlight->width(), highlight->height())));

    // (70, 30) is inside the region, which spans (10, 10) to (130, 50).
    QTest::mouseMove(&scene.window(), QPoint(70, 30));
    EXPECT_TRUE(settlesAt(region, "fillShare", c.hovered));
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, QPoint(70, 30));
    // Pressing gives 0.13 whether or not the region is selected, above both the selected and the
    // hovered shares.
    EXPECT_TRUE(settlesAt(region, "fillShare", 0.13));
    auto* label = region->property("contentItem").value<QQuickItem*>();
    // Only the content item shrinks, to 0.98, while the region itself keeps its scale of 1.
    EXPECT_NEAR(0.98, label->scale(), 0.002);
    EXPECT_DOUBLE_EQ(1, region->scale());
    EXPECT_TRUE(test::near(test::faded(scene.color("primary"), 0.13),
                           highlight->property("color").value<QColor>(), 1));
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, QPoint(70, 30));
    EXPECT_TRUE(settlesAt(label, "scale", 1.0));
}

// A selected region already rests at 0.10 and hovering adds nothing. An unselected region goes
// from 0 to 0.07.
INSTANTIATE_TEST_SUITE_P(cases, region_style,
                         testing::Values(RegionCase{false, 0, 0.07}, RegionCase{true, 0.10, 0.10}));

} // namespace
} // namespace brindle
