#include "bubble/bubble_geometry.h"
#include "support/screen_rect.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>

using namespace brindle;

namespace {

// Rectangles here are on screen in bottom-left-origin coordinates: y() is the bottom edge.
const QRectF primary(0, 0, 1920, 1080);

struct Case {
    const char* name;
    QRectF widget;
    double above;
    std::optional<QRectF> within;
    QRectF screen;
    double x; // where the bubble's left edge lands
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

// Worked by hand: the bubble is 744 wide, centred at the strip's middle, 12 points inside the
// screen, inside a Dock bar that leaves 744 points after those margins.
const Case cases[] = {
    {"centred above the strip", {900, 10, 120, 60}, 70, std::nullopt, primary, 588},
    {"near the left edge", {0, 10, 120, 60}, 70, std::nullopt, primary, 12},
    {"near the right edge", {1860, 10, 60, 60}, 70, std::nullopt, primary, 1164},
    {"inside a wide Dock bar", {1300, 10, 60, 60}, 66, QRectF(500, 0, 900, 70), primary, 656},
    {"a bar of exactly the bubble's width",
     {1300, 10, 60, 60},
     66,
     QRectF(600, 0, 744, 70),
     primary,
     600},
    {"a narrower bar is ignored", {1300, 10, 60, 60}, 66, QRectF(600, 0, 743, 70), primary, 958},
    {"a bar is cut by the margins", {670, 10, 60, 60}, 66, QRectF(-200, 0, 1000, 70), primary, 56},
    {"a bar too narrow after the margins",
     {670, 10, 60, 60},
     66,
     QRectF(-100, 0, 850, 70),
     primary,
     328},
    {"a bar to the left of the strip keeps it",
     {1700, 10, 60, 60},
     66,
     QRectF(40, 0, 1000, 70),
     primary,
     296},
    {"a screen narrower than the bubble",
     {300, 10, 100, 60},
     70,
     std::nullopt,
     QRectF(0, 0, 700, 900),
     -56},
    {"second screen to the right",
     {1925, 10, 120, 60},
     70,
     std::nullopt,
     QRectF(1920, 0, 1440, 900),
     1932},
    {"second screen to the left",
     {-100, 210, 90, 60},
     270,
     std::nullopt,
     QRectF(-1280, 200, 1280, 1024),
     -756},
    {"second screen above, with its bar",
     {700, 1090, 100, 60},
     1148,
     QRectF(100, 1080, 1200, 72),
     QRectF(0, 1080, 2560, 1440),
     378},
};

} // namespace

TEST(bubble_geometry, places_the_bubble_above_the_strip) {
    for (const auto& c : cases) {
        const auto p = BubbleGeometry::place(c.widget, c.above, c.within, c.screen);
        EXPECT_EQ(QRectF(c.x, c.above + 8, 744, 222), p.shelf) << c;
    }
}

TEST(bubble_geometry, keeps_the_bubble_inside_the_margins_when_there_is_room) {
    for (const auto& c : cases) {
        const auto p = BubbleGeometry::place(c.widget, c.above, c.within, c.screen);
        if (c.screen.width() < 744 + 24)
            continue;
        EXPECT_GE(p.shelf.left(), c.screen.left() + 12) << c;
        EXPECT_LE(p.shelf.right(), c.screen.right() - 12) << c;
    }
}

TEST(bubble_geometry, window_holds_bubble_and_strip_with_room_around) {
    for (const auto& c : cases) {
        const auto p = BubbleGeometry::place(c.widget, c.above, c.within, c.screen);
        EXPECT_EQ(p.shelf.united(c.widget).adjusted(-40, -40, 40, 40), p.frame) << c;
        // The window's own coordinates show the same places, y downwards.
        EXPECT_EQ(p.shelf, onScreen(p.inner, p.frame)) << c;
        EXPECT_EQ(c.widget, onScreen(p.widget, p.frame)) << c;
        EXPECT_EQ(40, p.inner.y()) << c; // the bubble is the top of the window
        EXPECT_EQ(40, p.frame.height() - p.widget.bottom()) << c;
    }
}

TEST(bubble_geometry, worked_example) {
    const auto p = BubbleGeometry::place({900, 10, 120, 60}, 70, std::nullopt, primary);
    EXPECT_EQ(QRectF(588, 78, 744, 222), p.shelf);
    EXPECT_EQ(QRectF(548, -30, 824, 370), p.frame);
    EXPECT_EQ(QRectF(352, 270, 120, 60), p.widget);
    EXPECT_EQ(QRectF(40, 40, 744, 222), p.inner);
    // The bubble's bottom stands 8 points above the strip's top edge.
    EXPECT_EQ(8, p.widget.top() - p.inner.bottom());
}

TEST(bubble_geometry, docked_opens_above_the_bar_and_within_it) {
    const QRectF strip(1300, 4, 162, 70);
    // In the Dock: above the bar's top (66.4), within the bar.
    EXPECT_EQ(QRectF(656, 74.4, 744, 222),
              BubbleGeometry::place(strip, 66.4, QRectF(500, 0, 900, 72), primary).shelf);

    // Floating: right above the strip (its top at 74), anywhere on the screen.
    const auto floating = BubbleGeometry::place(strip, 74, std::nullopt, primary);
    EXPECT_EQ(QRectF(1381 - 372, 82, 744, 222), floating.shelf);
}

TEST(bubble_geometry, shift_keeps_the_outline_where_it_is_on_screen) {
    struct Move {
        QRectF from;
        QRectF to;
    };
    const Move moves[] = {{{548, -30, 824, 370}, {348, -24, 836, 376}},
                          {{548, -30, 824, 370}, {548, -30, 824, 370}},
                          {{100, 1000, 900, 400}, {1900, 50, 824, 370}}};
    const QRectF outline(120, 60, 500, 90); // in the first window
    for (const auto& m : moves) {
        const QPointF by = BubbleGeometry::shift(m.from, m.to);
        EXPECT_EQ(onScreen(outline, m.from), onScreen(outline.translated(by), m.to))
            << m.to.x() << "," << m.to.y();
    }
}

TEST(bubble_geometry, flips_between_bottom_left_and_top_left_origins) {
    struct Case {
        QRectF rect;
        double height;
        QRectF flipped;
    };
    const Case cases[] = {
        {{548, -30, 824, 370}, 1080, {548, 740, 824, 370}},
        {{0, 1000, 1920, 80}, 1080, {0, 0, 1920, 80}}, // along the top of the primary screen
        {{0, 1080, 2560, 1440}, 1080, {0, -1440, 2560, 1440}}, // a screen above the primary
        {{-1280, 200, 1280, 1024}, 1080, {-1280, -144, 1280, 1024}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.flipped, BubbleGeometry::flipped(c.rect, c.height));
        EXPECT_EQ(c.rect, BubbleGeometry::flipped(c.flipped, c.height));
    }
}

// In Qt's coordinates (y down): a 1600 × 900 screen, the bubble's window as placed over a strip
// standing 8 points above a 49-point panel, and the bubble inside it.
TEST(bubble_geometry, the_window_keeps_to_the_screen_and_off_the_panels) {
    const QRectF screen(0, 0, 1600, 900);
    const QRectF frame(388, 519, 824, 372);
    const QRectF shelf(428, 559, 744, 222);
    struct Case {
        const char* name;
        QRectF frame;
        std::vector<QRectF> docks;
        QRectF room;
    };
    const Case cases[] = {
        {"nothing in the way", frame, {}, frame},
        {"a panel under the strip", frame, {{647, 851, 306, 49}}, {388, 519, 824, 332}},
        {"a panel only under the window's corner",
         frame,
         {{1150, 860, 450, 40}},
         {388, 519, 824, 341}},
        {"a panel the window misses", frame, {{1300, 851, 300, 49}}, frame},
        {"a panel that touches the window's edge",
         {388, 519, 824, 332},
         {{647, 851, 306, 49}},
         {388, 519, 824, 332}},
        {"a top panel over the window",
         frame.translated(0, -510),
         {{0, 0, 1600, 27}},
         {388, 27, 824, 354}},
        {"a side panel beside the bubble",
         frame.translated(-380, 0),
         {{0, 0, 48, 900}},
         {48, 519, 784, 372}},
        {"past the screen's left edge", frame.translated(-400, 0), {}, {0, 519, 812, 372}},
        {"past the screen's bottom edge", frame.translated(0, 40), {}, {388, 559, 824, 341}},
        {"a panel across the bubble itself stays", frame, {{0, 600, 1600, 40}}, frame},
    };
    for (const Case& c : cases) {
        const QRectF keep = shelf.translated(c.frame.topLeft() - frame.topLeft());
        EXPECT_EQ(c.room, BubbleGeometry::clear(c.frame, keep, screen, c.docks)) << c.name;
    }
}

namespace {

// A 1600 × 900 screen in Qt's coordinates (top-left origin), as the indicator's tests see it.
const QRectF wide(0, 0, 1600, 900);

struct IndicatorCase {
    const char* name;
    QPointF click;
    QRectF area; // the work area
    BubbleGeometry::Edge edge;
    QRectF shelf;  // where the bubble stands, worked by hand (744 × 222)
    QRectF widget; // the panel's band at the click, on screen
};

const IndicatorCase indicatorCases[] = {
    // GNOME's top bar is 32 high: the bubble hangs 8 below it, centred on the click, kept 12
    // from the right edge.
    {"below a top bar, at its right end",
     {1500, 12},
     {0, 32, 1600, 868},
     BubbleGeometry::Edge::top,
     {844, 40, 744, 222},
     {1488, 0, 24, 32}},
    {"below a top bar, in its middle",
     {800, 12},
     {0, 32, 1600, 868},
     BubbleGeometry::Edge::top,
     {428, 40, 744, 222},
     {788, 0, 24, 32}},
    {"above a bottom panel",
     {100, 880},
     {0, 0, 1600, 860},
     BubbleGeometry::Edge::bottom,
     {12, 630, 744, 222},
     {88, 860, 24, 40}},
    {"beside a left panel",
     {20, 450},
     {48, 0, 1552, 900},
     BubbleGeometry::Edge::left,
     {56, 339, 744, 222},
     {0, 438, 48, 24}},
    {"beside a right panel, low down",
     {1580, 880},
     {0, 0, 1552, 900},
     BubbleGeometry::Edge::right,
     {800, 666, 744, 222},
     {1552, 868, 48, 24}},
    // A panel that reserves no room: the nearest edge, the bar's edge a little past the click.
    {"a top panel that reserves nothing",
     {1500, 10},
     {0, 0, 1600, 900},
     BubbleGeometry::Edge::top,
     {844, 30, 744, 222},
     {1488, 0, 24, 22}},
    // The bubble stays off a bottom dock that the work area leaves out, and off the top bar.
    {"between a top bar and a bottom dock",
     {900, 10},
     {0, 32, 1600, 800},
     BubbleGeometry::Edge::top,
     {528, 40, 744, 222},
     {888, 0, 24, 32}},
};

} // namespace

TEST(bubble_geometry, at_an_indicator_it_hangs_from_the_panel_at_the_click) {
    for (const IndicatorCase& c : indicatorCases) {
        SCOPED_TRACE(c.name);
        const auto edge = BubbleGeometry::edgeOf(c.click, c.area, wide);
        EXPECT_EQ(int(c.edge), int(edge));
        const BubblePlacement p = BubbleGeometry::placeAt(c.click, edge, c.area, wide);
        EXPECT_EQ(c.shelf, p.shelf);
        EXPECT_TRUE(c.area.contains(p.shelf));
        EXPECT_GE(p.shelf.left(), wide.left() + BubbleGeometry::margin);
        EXPECT_LE(p.shelf.right(), wide.right() - BubbleGeometry::margin);
        // In the window's own coordinates, both the bubble and the band it grows out of.
        EXPECT_EQ(c.shelf, p.inner.translated(p.frame.topLeft()));
        EXPECT_EQ(c.widget, p.widget.translated(p.frame.topLeft()));
        EXPECT_TRUE(
            p.frame.contains(p.shelf.adjusted(-BubbleGeometry::border, -BubbleGeometry::border,
                                              BubbleGeometry::border, BubbleGeometry::border)));
    }
}

TEST(bubble_geometry, the_bubble_below_a_top_bar_keeps_to_the_work_area_once_cut) {
    const QRectF area(0, 32, 1600, 868);
    const BubblePlacement p =
        BubbleGeometry::placeAt({1500, 12}, BubbleGeometry::Edge::top, area, wide);
    const QRectF cut = BubbleGeometry::clear(p.frame, p.shelf, area, {});
    EXPECT_EQ(32, cut.top()) << "off the top bar, where mutter would move it from";
    EXPECT_TRUE(cut.contains(p.shelf));
    EXPECT_LE(cut.right(), 1600);
}
