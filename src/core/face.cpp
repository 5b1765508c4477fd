#include "core/face.h"

#include "core/advice.h"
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
    // The mark tells what the figures cannot, so it shows even without a weekly pool: with every
    // account signed out there is none, and that is when "!" matters most.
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
    if (!s.week)
        return;
    const double used = s.week->used();
    week = tenth(used);
    weekFigure = Fmt::figure(used, 100);
    if (s.evenRemaining)
        weekPace = paceOfWeek(used, 100 - *s.evenRemaining);
}

std::string Face::sentence() const {
    if (!week)
        return "Brindle";
    std::string text;
    if (dayOff) {
        text = "Day off. ";
    } else if (pace) {
        text = "Daily pace " + std::to_string(static_cast<long long>(std::trunc(*pace))) +
               " percent, " + Advice::paceWord(paceOfDay(*pace)) + ". ";
    }
    return text + "Week " + Fmt::percent(*week) + " used.";
}

std::string Face::tip() const {
    std::string text;
    if (week) {
        if (dayOff)
            text = "Day off. ";
        else if (pace)
            text = "Daily pace " + paceFigure + "%, " + Advice::paceWord(paceOfDay(*pace)) + ". ";
        text += "Week " + weekFigure + "% used.";
    }
    if (!stale)
        return text;
    // The tray's picture keeps the last figures: the words say they are no longer live.
    return "The proxy is not answering" +
           (text.empty() ? std::string(".") : "; these are its last numbers. " + text);
}

} // namespace brindle
