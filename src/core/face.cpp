#include "core/face.h"

#include "core/format.h"

#include <cmath>

namespace brindle {

namespace {

// To a tenth, halves away from zero, so that jitter below it does not redraw the strip.
double tenth(double x) {
    return std::round(x * 10) / 10;
}

} // namespace

Face::Face(const std::optional<Summary>& summary, bool stale) : stale(stale) {
    if (!summary)
        return;
    const Summary& s = *summary;
    if (s.pace) {
        pace = tenth(*s.pace);
        paceFigure = Fmt::figure(*s.pace, 999);
    }
    blocked = s.blocked;
    dayOff = s.dayOff;
    if (!s.week)
        return; // nothing to mark without weekly windows
    const double used = s.week->used();
    week = tenth(used);
    weekFigure = Fmt::figure(used, 100);
    if (s.evenRemaining)
        weekPace = paceOfWeek(used, 100 - *s.evenRemaining);

    if (stale) {
        mark = "bolt.slash.fill";
        markTint = "gray";
    } else if (s.signedOut >= 1) {
        mark = "exclamationmark";
        markTint = "red";
    } else if (s.renewSoon >= 1) {
        mark = "clock.fill";
        markTint = "orange";
    } else if (s.blocked) {
        mark = "pause.fill";
        markTint = "orange";
    }
}

} // namespace brindle
