/*
 * Feeds synthetic mouse moves and clicks into a QuickScene window holding PointerTracker or
 * HoverTracker items built from inline QML. It checks the emitted signals, recorded by QSignalSpy,
 * against positions worked out from each item's geometry.
 */
#include "support/quick_scene.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace brindle {
namespace {

TEST(pointer_tracker, reports_points_in_its_own_coordinates_then_nothing_on_leaving) {
    test::QuickScene scene(QSize(200, 120));
    QQuickItem* tracker =
        scene.make(QStringLiteral("PointerTracker { x: 30; y: 20; width: 100; height: 60 }"));
    ASSERT_TRUE(tracker);
    // The tracker spans 30..130 by 20..80, so (40,25) and (75,60) arrive shifted by (-30,-20) as
    // (10,5) and (45,40), and (180,100) lies outside.
    QSignalSpy moves(tracker, SIGNAL(move(QVariant)));
    QTest::mouseMove(&scene.window(), QPoint(40, 25));
    QTest::mouseMove(&scene.window(), QPoint(75, 60));
    QTest::mouseMove(&scene.window(), QPoint(180, 100));
    // Extra move signals are tolerated, so only the first, second-to-last and last are checked.
    ASSERT_GE(moves.count(), 3);
    EXPECT_EQ(QPointF(10, 5), moves.at(0).at(0).toPointF());
    EXPECT_EQ(QPointF(45, 40), moves.at(moves.count() - 2).at(0).toPointF());
    EXPECT_TRUE(moves.last().at(0).isNull());
}

TEST(pointer_tracker, lets_clicks_through_to_the_view_beneath) {
    test::QuickScene scene(QSize(200, 120));
    // The trackers are declared after the MouseArea, so they sit above it; one counted click shows
    // that neither swallows it.
    QQuickItem* root = scene.make(
        QStringLiteral("Item { width: 200; height: 120; property int clicks: 0\n"
                       "  MouseArea { anchors.fill: parent; onClicked: parent.clicks += 1 }\n"
                       "  PointerTracker { anchors.fill: parent }\n"
                       "  HoverTracker { anchors.fill: parent } }"));
    ASSERT_TRUE(root);
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(1, root->property("clicks").toInt());
}

TEST(hover_tracker, reports_entering_and_leaving) {
    test::QuickScene scene(QSize(200, 120));
    QQuickItem* tracker =
        scene.make(QStringLiteral("HoverTracker { x: 30; y: 20; width: 100; height: 60 }"));
    ASSERT_TRUE(tracker);
    QSignalSpy changes(tracker, SIGNAL(change(bool)));
    // (5,5) lies outside the tracker; (60,55) after (50,50) stays inside and must not signal
    // again.
    QTest::mouseMove(&scene.window(), QPoint(5, 5));
    EXPECT_EQ(0, changes.count());
    QTest::mouseMove(&scene.window(), QPoint(50, 50));
    QTest::mouseMove(&scene.window(), QPoint(60, 55));
    ASSERT_EQ(1, changes.count());
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_TRUE(tracker->property("hovered").toBool());
    QTest::mouseMove(&scene.window(), QPoint(190, 110));
    ASSERT_EQ(2, changes.count());
    EXPECT_FALSE(changes.at(1).at(0).toBool());
}

} // namespace
} // namespace brindle
