#include "core/dock_layout.h"

#include <algorithm>
#include <cmath>

namespace brindle::DockLayout {

namespace {

// The Dock spaces tiles a little wider than their icons.
constexpr double kPitchPerTile = 1.08;
// Unasked tiles the squeezed-bar search may assume at most.
constexpr int kMostExtra = 8;

// The bar's length in pitches when `shown` applications that are not pinned are on it: those
// add a second separator.
double units(double shown, double known) {
    const double separators = shown > 0 ? 2 * separator : separator;
    return shown + known + separators + 2 * padding;
}

} // namespace

Run run(double barX, double barWidth, std::optional<double> barHeight, double screenWidth,
        double tileSize, double held, double known, int running) {
    const double maxPitch = tileSize * kPitchPerTile;
    const double shown = running;
    double pitch = 0;
    // Kept as a double: for a bar the Dock never draws (no tile size) the estimate is not a
    // finite number, and such an estimate assumes no extra tiles.
    double extra = 0;
    if (screenWidth - screenMargin > barWidth) {
        // The bar is free to grow: its length tells how many tiles it holds.
        pitch = maxPitch;
        const double e = std::round(barWidth / maxPitch - units(shown, known));
        if (std::isfinite(e) && e > 0 &&
            std::abs(barWidth / maxPitch - units(shown + e, known)) < 0.2)
            extra = e;
    } else {
        // The bar fills the screen and the Dock has shrunk its tiles; the bar's height tells
        // the icons' size, and with it how many tiles were squeezed in.
        pitch = std::min(barWidth / units(shown, known), maxPitch);
        if (barHeight && *barHeight >= heightFloor) {
            const double icon = *barHeight - border;
            int k = 0;
            while (k < kMostExtra) {
                const double d = barWidth / units(shown + k, known) - icon;
                if (d <= 0.9)
                    break;
                const double d2 = std::abs(barWidth / units(shown + k + 1, known) - icon);
                if (d2 >= d)
                    break;
                ++k;
            }
            pitch = std::min(barWidth / units(shown + k, known), maxPitch);
            extra = k;
        }
    }
    const double x = barX + barWidth - pitch * padding - (extra + 1) * pitch - held * pitch;
    return {x, pitch * held, pitch};
}

} // namespace brindle::DockLayout
