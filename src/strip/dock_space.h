#pragma once

#include "platform/clock.h"
#include "platform/dock_host.h"

#include <QRectF>
#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace brindle {

/// The Dock's two private calls, each resolved on first use and kept (the host opens the
/// library that holds them once).
class CoreDock {
public:
    explicit CoreDock(DockHost& host) : host_(host) {}

    const DockHost::GetRect& getRect();
    const DockHost::GetHides& getHides();
    /// The Dock bar's frame in bottom-left-origin coordinates; absent when the call is missing,
    /// there is no screen, or the Dock reports an empty bar.
    std::optional<QRectF> rect();

private:
    DockHost& host_;
    std::optional<DockHost::GetRect> getRect_;
    std::optional<DockHost::GetHides> getHides_;
};

/// Everything that touches the Dock: its preferences, the run of three blank spacer tiles the
/// strip keeps at the end of "persistent-others", restarting the Dock so that it sees a change,
/// and finding where those tiles are on screen, exactly through the Accessibility interface or
/// estimated from the bar's frame. Expensive reads are cached, since placement asks up to 30
/// times a second. One instance, created by the shell; main thread only.
///
/// Rectangles are in the desktop's bottom-left-origin coordinates (y upwards, origin at the
/// bottom left of the primary screen): QRectF's x() and y() are the minimum corner here, and
/// y() + height() is the top edge. The strip window converts a `Place` to Qt's top-left
/// coordinates once, where it sets its frame.
class DockSpace {
public:
    /// Where the strip goes in the Dock.
    struct Place {
        QRectF frame;     // the strip window, over the own spacer tiles
        double pitch = 0; // distance from one tile to the next
        double top = 0;   // just below the bar's top edge; the bubble opens above it
        QRectF bar;       // the whole Dock bar
        bool operator==(const Place&) const = default;
    };

    /// Tile dictionaries of one preference key, each a JSON object.
    using Tiles = std::vector<nlohmann::json>;

    /// A half-open range of indices.
    struct Range {
        std::size_t lower = 0;
        std::size_t upper = 0;
        std::size_t size() const { return upper - lower; }
        bool empty() const { return lower == upper; }
        bool operator==(const Range&) const = default;
    };

    DockSpace(DockHost& host, Clock clock);

    /// The Dock is at the bottom of the screen.
    bool isHorizontal();
    /// The strip can be placed in the Dock with the means available.
    bool canHold();
    /// The three own spacer tiles are in place.
    bool isReserved();
    /// The Dock process has been running for more than 5 seconds.
    bool isSettled();
    /// Makes the own run exactly three spacer tiles, restarting the Dock if anything changed.
    void reserve();
    /// Removes the own run, if any, restarting the Dock.
    void unreserve();
    /// Removes the spacer tiles an earlier placement left at the start of "persistent-apps",
    /// without a restart: the Dock picks that up when it next starts.
    void releaseOldPlace();
    /// Where the own tiles are now.
    std::optional<Place> locate();

    /// Clears every cache once 30 seconds have passed since the last time.
    void fresh();
    /// Clears every cache now (also when the screens change).
    void clearCaches();
    /// The tile dictionaries under `key`; empty when absent or malformed. Cached.
    Tiles items(const std::string& key);
    /// The own run: the trailing tiles whose type ends in "spacer-tile".
    static Range ours(const Tiles& items);
    /// Stores `items` as "persistent-others" and restarts the Dock.
    void write(const Tiles& items);
    /// The own tiles' place as the Dock reports it through the Accessibility interface.
    std::optional<Place> reported();
    /// The own tiles' place estimated from the bar's frame and the preferences.
    std::optional<Place> layout(const QRectF& bar);
    /// Applications the Dock shows although they are not among `pinned`.
    int countGuests(const Tiles& pinned, const std::optional<nlohmann::json>& prefs);
    std::vector<DockHost::Element> children(const DockHost::Element& element);
    /// An accessibility element's frame in bottom-left-origin coordinates.
    std::optional<QRectF> frame(const DockHost::Element& element);

    CoreDock& coreDock() { return coreDock_; }

private:
    // The last estimate and the bar it was made for.
    struct Estimate {
        QRectF bar;
        std::optional<Place> place;
    };

    std::optional<nlohmann::json> suite();

    DockHost& host_;
    Clock clock_;
    CoreDock coreDock_;
    std::map<std::string, Tiles> cached_;
    std::optional<int> cachedGuests_;
    Instant cachedAt_;
    std::optional<Estimate> lastPlace_;
};

} // namespace brindle
