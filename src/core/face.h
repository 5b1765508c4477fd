#pragma once

#include <optional>
#include <string>

#include "core/summary.h"

namespace brindle {

/// The few values the strip shows, so that it redraws only when one of them changes.
struct Face {
    /// Today's pace, rounded to a tenth.
    std::optional<double> pace;
    bool blocked = false;
    /// Percent of the weekly pool used, rounded to a tenth.
    std::optional<double> week;
    Pace weekPace = Pace::on;
    bool stale = false;
    /// Name of the status symbol to draw, and the name of its colour.
    std::optional<std::string> mark;
    std::optional<std::string> markTint;

    /// The face of no summary.
    Face() = default;
    Face(const std::optional<Summary>& summary, bool stale);

    bool operator==(const Face&) const = default;
};

} // namespace brindle
