#pragma once

#include "core/face.h"
#include "core/summary.h"

#include <optional>
#include <string>

namespace brindle {

/// What the strip and the bubble would show, for terminals, scripts and status bars.
struct Status {
    Connection connection = Connection::loading;
    std::optional<std::string> failure;
    std::optional<Summary> summary;
    Face face;
    bool stale = false;
    Instant now = 0;

    /// One JSON object: "connection", "failure", "summary" and "face".
    std::string json() const;
    /// A few readable lines: today's pace, the week, the advice, one line per account.
    std::string text() const;
    /// One line of JSON for a Waybar custom module ("return-type": "json"): "text", the day's
    /// pace as the strip's figure shows it; "tooltip", the lines of `text()`; "class", the
    /// pace's word ("under", "on", "over", "blocked" or "none") and "offline" when the proxy
    /// did not answer; "percentage", the pace as a whole number, only when there is one.
    std::string waybar() const;
};

} // namespace brindle
