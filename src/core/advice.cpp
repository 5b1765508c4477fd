#include "core/advice.h"

#include <algorithm>

#include "core/format.h"

namespace brindle::Advice {

std::string paceWord(Pace pace) {
    switch (pace) {
    case Pace::under:
        return "under pace";
    case Pace::on:
        return "on pace";
    case Pace::over:
        return "over pace";
    }
    return "on pace";
}

Pace todayPace(const std::optional<Summary>& summary) {
    return summary && summary->pace ? paceOfDay(*summary->pace) : Pace::on;
}

Pace weekPace(const Summary& summary) {
    if (!summary.week || !summary.evenRemaining)
        return Pace::on;
    return paceOfWeek(summary.week->used(), 100 - *summary.evenRemaining);
}

std::string sentence(const std::optional<Summary>& summary, bool stale, Connection connection,
                     Instant now) {
    using Fmt::percent;
    if (stale)
        return "The proxy is not answering; these are its last numbers.";
    if (!summary)
        return connection == Connection::offline ? "The proxy is not answering."
                                                 : "Connecting to the proxy.";
    const Summary& s = *summary;
    if (!s.pace) {
        if (s.accounts.empty())
            return "Add an account to start.";
        if (s.signedOut > 0)
            return "Sign in to see today.";
        return "Waiting for the first numbers.";
    }
    if (s.blocked) {
        if (s.blockedUntil)
            return "Every account is at a limit. Back in " + Fmt::until(*s.blockedUntil, now) + ".";
        return "Every account is at a limit.";
    }
    const double used = s.usedToday.value_or(0);
    const double budget = s.dailyBudget.value_or(0);
    const double tomorrow = s.tomorrowBudget.value_or(0);
    switch (paceOfDay(*s.pace)) {
    case Pace::under:
        return percent(used) + " of today's " + percent(budget) + " used. Room for " +
               percent(std::max(0.0, budget - used)) + " more.";
    case Pace::on:
        return "Today's " + percent(budget) + " is used. Days like this end the week at 100%.";
    case Pace::over:
        return percent(used - budget) + " past today's " + percent(budget) +
               ". Tomorrow's share drops to " + percent(tomorrow) + ".";
    }
    return {};
}

} // namespace brindle::Advice
