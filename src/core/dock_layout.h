#pragma once

#include <optional>

/// Where the strip's spacer tiles sit in the Dock bar, estimated from the bar's frame and the
/// Dock's preferences alone. Lengths are in points; counts of tiles in tile units.
namespace brindle::DockLayout {

/// Gap of one section separator, in pitches.
constexpr double separator = 0.45;
/// Padding at each end of the bar, in pitches.
constexpr double padding = 0.1426;
/// Room the Dock leaves at the screen's edges before it shrinks its tiles.
constexpr double screenMargin = 76.0;
/// Height of the bar around its icons.
constexpr double border = 22.9;
/// Bars lower than this are too small to tell their icon size from.
constexpr double heightFloor = 70.0;

/// The run of spacer tiles: its left edge, its width, and the Dock's tile pitch.
struct Run {
    double x = 0;
    double width = 0;
    double pitch = 0;
    bool operator==(const Run&) const = default;
};

/// The run of `held` tile units that ends just before the bar's last fixed tile and any
/// applications the Dock shows there unasked. `known` is the tile units of every tile the
/// preferences list plus the two fixed ones; `running` the shown applications that are not
/// pinned. Where the bar alone does not add up, the number of such extra tiles is estimated.
Run run(double barX, double barWidth, std::optional<double> barHeight, double screenWidth,
        double tileSize, double held, double known, int running);

} // namespace brindle::DockLayout
