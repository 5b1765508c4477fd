#include "platform/x11_window.h"

#include <QRectF>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace brindle {
namespace {

// Whether the point lies inside the rectangle with corners rounded by `radius`: within the
// corner's circle where it is in a corner square.
bool insideRounded(const QRectF& rect, double radius, QPointF point) {
    if (!rect.contains(point))
        return false;
    const double cx = std::clamp(point.x(), rect.left() + radius, rect.right() - radius);
    const double cy = std::clamp(point.y(), rect.top() + radius, rect.bottom() - radius);
    return std::hypot(point.x() - cx, point.y() - cy) <= radius;
}

struct RoundedCase {
    QRectF rect;
    double radius;
    double expectedRadius; // after the clamp to half the shorter side
};

class rounded_region : public testing::TestWithParam<RoundedCase> {};

TEST_P(rounded_region, holds_the_pixels_whose_middles_lie_inside_the_shape) {
    const auto& c = GetParam();
    const QRegion region = X11Window::roundedRegion(c.rect, c.radius);
    const QRect around = c.rect.toAlignedRect().adjusted(-2, -2, 2, 2);
    int inside = 0;
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x) {
            const bool expected =
                insideRounded(c.rect, c.expectedRadius, QPointF(x + 0.5, y + 0.5));
            EXPECT_EQ(expected, region.contains(QPoint(x, y))) << x << "," << y;
            inside += expected ? 1 : 0;
        }
    }
    EXPECT_GT(inside, 0);
}

INSTANTIATE_TEST_SUITE_P(shapes, rounded_region,
                         testing::Values(RoundedCase{QRectF(0, 0, 10, 10), 0, 0},
                                         RoundedCase{QRectF(0, 0, 10, 10), 5, 5},
                                         RoundedCase{QRectF(40, 40, 744, 222), 22, 22},
                                         RoundedCase{QRectF(10.4, 7.6, 60.3, 30.2), 14, 14},
                                         // Wider than half the shorter side: a pill.
                                         RoundedCase{QRectF(0, 0, 80, 20), 30, 10}));

TEST(rounded_region, an_empty_rectangle_draws_nothing) {
    EXPECT_TRUE(X11Window::roundedRegion(QRectF(5, 5, 0, 40), 10).isEmpty());
    EXPECT_TRUE(X11Window::roundedRegion(QRectF(), 10).isEmpty());
}

} // namespace
} // namespace brindle
