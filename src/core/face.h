#pragma once

#include "core/summary.h"

#include <optional>
#include <string>

namespace brindle {

/// The few values the strip shows, so that it redraws only when one of them changes.
struct Face {
    /// Today's pace, rounded to a tenth.
    std::optional<double> pace;
    bool blocked = false;
    /// Today weighs nothing: the strip says "Off" in place of the pace.
    bool dayOff = false;
    /// Percent of the weekly pool used, rounded to a tenth.
    std::optional<double> week;
    Pace weekPace = Pace::on;
    bool stale = false;
    /// Name of the status symbol to draw, and the name of its colour.
    std::optional<std::string> mark;
    std::optional<std::string> markTint;
    /// The numbers the strip's figures draw for the pace and the week, each rounded once from
    /// the summary's own figure, as the bubble rounds it (the tenths above, rounded again, could
    /// read 42 where the bubble reads 41); empty when absent.
    std::string paceFigure;
    std::string weekFigure;

    /// The face of no summary.
    Face() = default;
    Face(const std::optional<Summary>& summary, bool stale);

    bool operator==(const Face&) const = default;

    /// What the face says in words, for assistive technology and the panel's tooltip: "Brindle"
    /// without a week, else the day's pace (when there is one) and the week, e.g. "Daily pace 87
    /// percent, under pace. Week 40% used."
    std::string sentence() const;

    /// The same for the eye, in the panel's tooltip: percentages written as the strip writes
    /// them, the pace as its figure shows it ("Daily pace 87%, under pace. Week 40% used."), and
    /// old figures said to be the last ones. Empty when there is nothing to tell beyond the name.
    std::string tip() const;
};

} // namespace brindle
