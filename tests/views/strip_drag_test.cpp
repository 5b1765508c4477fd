#include "state/settings.h"
#include "strip/strip_ui.h"
#include "support/patience.h"
#include "views/strip_drag.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace brindle {
namespace {

constexpr double kWidth = 800;
constexpr double kStrip = 150;
const double kLeading = 12;
const double kCenter = (kWidth - kStrip) / 2;  // 325
const double kTrailing = kWidth - 12 - kStrip; // 638

TEST(strip_drag, resting_positions_keep_twelve_points_from_the_edges) {
    EXPECT_DOUBLE_EQ(kLeading, StripDrag::rest(QStringLiteral("leading"), kWidth, kStrip));
    EXPECT_DOUBLE_EQ(kCenter, StripDrag::rest(QStringLiteral("center"), kWidth, kStrip));
    EXPECT_DOUBLE_EQ(kTrailing, StripDrag::rest(QStringLiteral("trailing"), kWidth, kStrip));
    EXPECT_DOUBLE_EQ(kCenter, StripDrag::rest(QStringLiteral("middle"), kWidth, kStrip));
}

TEST(strip_drag, the_nearest_resting_position_wins_the_first_of_equals) {
    struct Case {
        double x;
        const char* expected;
    };
    const double midLeft = (kLeading + kCenter) / 2;
    const double midRight = (kCenter + kTrailing) / 2;
    const Case cases[] = {
        {-500, "leading"},    {kLeading, "leading"},      {midLeft - 1, "leading"},
        {midLeft, "leading"}, {midLeft + 1, "center"},    {kCenter, "center"},
        {midRight, "center"}, {midRight + 1, "trailing"}, {5000, "trailing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromLatin1(c.expected), StripDrag::nearest(c.x, kWidth, kStrip)) << c.x;
}

TEST(strip_drag, a_drag_inside_the_window_follows_the_pointer) {
    const QRectF atCenter(kCenter, 12, kStrip, 54);
    for (const double x : {-313.0, -100.0, 0.0, 42.5, 313.0})
        EXPECT_DOUBLE_EQ(x, StripDrag::resisted(x, kWidth, atCenter, 0)) << x;
    // Mid-drag the frame already carries the offset; the range stays the same.
    const QRectF moved(kCenter + 100, 12, kStrip, 54);
    EXPECT_DOUBLE_EQ(313, StripDrag::resisted(313, kWidth, moved, 100));
}

TEST(strip_drag, beyond_an_edge_the_strip_gives_less_and_less) {
    const QRectF atCenter(kCenter, 12, kStrip, 54);
    const double hi = kTrailing - kCenter; // 313
    const double lo = kLeading - kCenter;  // -313
    double previous = hi;
    double previousStep = INFINITY;
    for (double over = 50; over <= 1000; over += 50) {
        const double shown = StripDrag::resisted(hi + over, kWidth, atCenter, 0);
        EXPECT_GT(shown, previous) << over;
        EXPECT_LT(shown - hi, over) << over;
        EXPECT_LT(shown - previous, previousStep) << over;
        previousStep = shown - previous;
        previous = shown;
        // The band pulls the same way at the other edge.
        EXPECT_DOUBLE_EQ(-(shown - hi), StripDrag::resisted(lo - over, kWidth, atCenter, 0) - lo);
    }
    // 0.35 × (d × width × 0.55) / (|d| × 0.55 + width) for d = 100.
    EXPECT_NEAR(hi + 0.35 * 100 * 800 * 0.55 / (100 * 0.55 + 800),
                StripDrag::resisted(hi + 100, kWidth, atCenter, 0), 1e-9);
}

// A StripDrag over a strip that stands at its resting place, as the view reports it.
struct Dragged {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.json"))};
    StripUI ui{settings};
    StripDrag drag;

    explicit Dragged(const char* alignment = "center", bool reduceMotion = false) {
        ui.setAlignment(QString::fromLatin1(alignment));
        drag.setUi(&ui);
        drag.setWidth(kWidth);
        drag.setStripWidth(kStrip);
        drag.setReduceMotion(reduceMotion);
        // The view reports where the strip is drawn whenever it moves.
        QObject::connect(&drag, &StripDrag::xChanged, &drag,
                         [this] { ui.report(QRectF(drag.x(), 12, kStrip, 54)); });
        ui.report(QRectF(drag.x(), 12, kStrip, 54));
    }

    bool settlesAt(double x) {
        return QTest::qWaitFor([&] { return std::abs(drag.x() - x) < 0.01; }, test::patience);
    }
};

TEST(strip_drag, a_fast_flick_to_the_right_from_the_centre_lands_on_trailing) {
    Dragged d;
    // Released left of the midpoint between centre and trailing …
    const double released = (kTrailing - kCenter) / 2 - 40;
    d.drag.change(released);
    EXPECT_DOUBLE_EQ(kCenter + released, d.drag.x());
    // … but moving right fast enough to carry it past.
    d.drag.end(released, 1200);
    EXPECT_EQ(QStringLiteral("trailing"), d.ui.alignment());
    EXPECT_EQ(QStringLiteral("trailing"), d.settings.alignment());
    // It leaves from where it was released, without a jump.
    EXPECT_NEAR(kCenter + released, d.drag.x(), 1e-9);
    EXPECT_DOUBLE_EQ(0, d.drag.drag());
    EXPECT_TRUE(d.settlesAt(kTrailing));
}

TEST(strip_drag, a_slow_release_snaps_to_the_nearest_place) {
    struct Case {
        const char* from;
        double translation;
        double velocity;
        const char* to;
    };
    const Case cases[] = {
        {"center", 100, 0, "center"},
        {"center", 200, 0, "trailing"},
        {"center", -200, 0, "leading"},
        {"leading", 40, -50, "leading"},
        // A flick back against the drag keeps it home.
        {"center", 150, -1000, "center"},
        // Dragged far past the left edge it snaps back inside.
        {"trailing", -2000, 0, "leading"},
    };
    for (const Case& c : cases) {
        Dragged d(c.from);
        d.drag.change(c.translation);
        d.drag.end(c.translation, c.velocity);
        EXPECT_EQ(QString::fromLatin1(c.to), d.ui.alignment()) << c.from << " " << c.translation;
        EXPECT_TRUE(d.settlesAt(StripDrag::rest(QString::fromLatin1(c.to), kWidth, kStrip)))
            << c.from << " " << c.translation;
    }
}

// Left, Center and Right from the menu set the alignment: the strip glides to its new place on a
// critically damped spring instead of jumping.
TEST(strip_drag, a_place_picked_from_the_menu_is_glided_to) {
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {{"center", "trailing"}, {"trailing", "leading"}, {"leading", "center"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        Dragged d(c.from);
        const double start = d.drag.x();
        const double goal = StripDrag::rest(QString::fromLatin1(c.to), kWidth, kStrip);
        std::vector<double> seen;
        QObject::connect(&d.drag, &StripDrag::xChanged, &d.drag,
                         [&] { seen.push_back(d.drag.x()); });
        d.ui.pickAlignment(QString::fromLatin1(c.to));
        // It leaves from where it stood …
        EXPECT_NEAR(start, d.drag.x(), 1e-9);
        EXPECT_TRUE(d.settlesAt(goal));
        // … passing through the places between, never beyond the goal.
        const auto between = std::count_if(seen.begin(), seen.end(), [&](double x) {
            return std::min(start, goal) + 1 < x && x < std::max(start, goal) - 1;
        });
        EXPECT_GE(between, 5);
        for (const double x : seen)
            EXPECT_LE(std::abs(x - start), std::abs(goal - start) + 1e-6);
    }
}

TEST(strip_drag, snaps_without_springs_when_motion_is_reduced) {
    Dragged d("center", true);
    d.drag.change(250);
    d.drag.end(250, 0);
    EXPECT_EQ(QStringLiteral("trailing"), d.ui.alignment());
    double last = d.drag.x();
    bool overshot = false;
    // An ease-out only ever moves towards the target.
    QObject::connect(&d.drag, &StripDrag::xChanged, &d.drag, [&] {
        overshot = overshot || d.drag.x() < last - 1e-9 || d.drag.x() > kTrailing + 1e-9;
        last = d.drag.x();
    });
    EXPECT_TRUE(d.settlesAt(kTrailing));
    EXPECT_FALSE(overshot);
}

TEST(strip_drag, starting_a_drag_with_the_bubble_open_closes_it_once) {
    Dragged d;
    d.ui.setOpen(true);
    int toggles = 0;
    d.ui.onToggle = [&] { ++toggles; }; // the bubble stays open: only the first change counts
    for (double x = 5; x <= 60; x += 5)
        d.drag.change(x);
    EXPECT_EQ(1, toggles);
    EXPECT_TRUE(d.ui.moving());
    d.drag.end(60, 0);
    // Moving ends a moment after the release.
    EXPECT_TRUE(d.ui.moving());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.ui.moving(); }, test::patience));
}

TEST(strip_drag, with_the_bubble_closed_a_drag_toggles_nothing) {
    Dragged d;
    int toggles = 0;
    d.ui.onToggle = [&] { ++toggles; };
    d.drag.change(10);
    d.drag.change(20);
    EXPECT_EQ(0, toggles);
}

} // namespace
} // namespace brindle
