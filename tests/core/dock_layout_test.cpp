#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "core/dock_layout.h"

using namespace brindle;

TEST(dock_layout, roomy_bar_takes_the_full_pitch) {
    const DockLayout::Run run = DockLayout::run(100, 800, 80, 1440, 50, 3, 10, 0);
    EXPECT_DOUBLE_EQ(54, run.pitch);
    EXPECT_DOUBLE_EQ(162, run.width);
    // 800/54 − 10.7352 rounds to 4 extra tiles, which do not fit the bar within 0.2: none.
    EXPECT_NEAR(676.2996, run.x, 1e-9);
}

TEST(dock_layout, roomy_bar_finds_tiles_it_was_not_told_of) {
    // 712.8 / 54 = 13.2 pitches: two tiles more than known (13.1852 with a second separator).
    const DockLayout::Run run = DockLayout::run(100, 712.8, std::nullopt, 1440, 50, 3, 10, 0);
    EXPECT_DOUBLE_EQ(54, run.pitch);
    EXPECT_NEAR(100 + 712.8 - 54 * DockLayout::padding - 3 * 54 - 3 * 54, run.x, 1e-9);

    // With those two applications known to run, nothing is left over.
    const DockLayout::Run known = DockLayout::run(100, 712.8, std::nullopt, 1440, 50, 3, 10, 2);
    EXPECT_DOUBLE_EQ(54, known.pitch);
    EXPECT_NEAR(100 + 712.8 - 54 * DockLayout::padding - 54 - 3 * 54, known.x, 1e-9);
}

TEST(dock_layout, one_extra_tile_brings_the_second_separator) {
    // 658.8 / 54 = 12.2 pitches: one unknown application, and with it a second separator.
    const DockLayout::Run run = DockLayout::run(0, 658.8, std::nullopt, 1440, 50, 3, 10, 0);
    EXPECT_NEAR(658.8 - 54 * DockLayout::padding - 2 * 54 - 3 * 54, run.x, 1e-9);
}

TEST(dock_layout, squeezed_bar_stops_within_nine_tenths_of_the_icon_size) {
    // 51.1852 pitches for the known tiles, 52.1852 with one more: 48.842 or 47.906 points.
    const double pitch = 2500 / (1 + 49 + 0.9 + 0.2852);
    const double next = 2500 / (2 + 49 + 0.9 + 0.2852);
    struct Case {
        double over; // how much the known tiles' pitch exceeds the icon size
        int extra;
    };
    for (const Case& c : {Case{0.6, 0}, Case{1.0, 1}}) {
        SCOPED_TRACE(c.over);
        const DockLayout::Run run =
            DockLayout::run(0, 2500, pitch - c.over + DockLayout::border, 2500, 64, 3, 49, 1);
        const double p = c.extra ? next : pitch;
        EXPECT_DOUBLE_EQ(p, run.pitch);
        EXPECT_DOUBLE_EQ(2500 - p * DockLayout::padding - (c.extra + 1) * p - 3 * p, run.x);
    }
}

TEST(dock_layout, squeezed_bar_without_a_usable_height) {
    struct Case {
        const char* what;
        double barWidth;
        std::optional<double> barHeight;
        double known;
        double pitch;
    };
    // Both bars are wider than 1440 − 76; 20 known tiles span 20.7352 pitches.
    const Case cases[] = {
        {"no height", 1400, std::nullopt, 20, 1400 / 20.7352},
        {"too low", 1400, 69.9, 20, 1400 / 20.7352},
        {"never above the tile size", 1430, std::nullopt, 5, 64 * 1.08},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DockLayout::Run run =
            DockLayout::run(0, c.barWidth, c.barHeight, 1440, 64, 3, c.known, 0);
        EXPECT_DOUBLE_EQ(c.pitch, run.pitch);
        EXPECT_DOUBLE_EQ(3 * c.pitch, run.width);
        EXPECT_DOUBLE_EQ(c.barWidth - c.pitch * DockLayout::padding - c.pitch - 3 * c.pitch, run.x);
    }
}

TEST(dock_layout, squeezed_bar_reads_the_icon_size_from_its_height) {
    // Icons of 60 points: 20 known tiles give 67.5, 21 give 63.1, 22 give 60.4: two extra.
    const DockLayout::Run run = DockLayout::run(0, 1400, 82.9, 1440, 64, 3, 20, 0);
    const double pitch = 1400 / (2 + 20 + 0.9 + 0.2852);
    EXPECT_DOUBLE_EQ(pitch, run.pitch);
    EXPECT_DOUBLE_EQ(1400 - pitch * DockLayout::padding - 3 * pitch - 3 * pitch, run.x);
}

TEST(dock_layout, squeezed_bar_assumes_at_most_eight_extra_tiles) {
    // Small icons on a long bar with few known tiles: the search stops at eight.
    const DockLayout::Run run = DockLayout::run(0, 1400, 70, 1400, 64, 3, 2, 0);
    const double pitch = std::min(1400 / (8 + 2 + 0.9 + 0.2852), 64 * 1.08);
    EXPECT_DOUBLE_EQ(pitch, run.pitch);
    EXPECT_DOUBLE_EQ(1400 - pitch * DockLayout::padding - 9 * pitch - 3 * pitch, run.x);
}

TEST(dock_layout, no_tile_size_gives_an_empty_run) {
    const DockLayout::Run run = DockLayout::run(100, 800, 80, 1440, 0, 3, 10, 0);
    EXPECT_EQ(0, run.pitch);
    EXPECT_EQ(0, run.width);
    EXPECT_EQ(900, run.x);
}
