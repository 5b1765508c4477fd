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

namespace {

std::string atALimit(const Summary& s, Instant now) {
    if (s.blockedUntil)
        return "Every account is at a limit. Back in " + Fmt::until(*s.blockedUntil, now) + ".";
    return "Every account is at a limit.";
}

// "today 14:00", "tomorrow 14:00" or, within the week it is in, "Thu 14:00".
std::string dayAndTime(Instant t, Instant now, const Calendar& calendar,
                       const std::string& locale) {
    const auto days = calendar.days(calendar.startOfDay(now), calendar.startOfDay(t));
    if (days && *days >= 2)
        return Fmt::weekdayTime(t, calendar, locale);
    return Fmt::when(t, now, calendar, locale);
}

} // namespace

std::string runsOut(const Summary& summary, Instant now, const Calendar& calendar,
                    const std::string& locale) {
    if (!summary.runsOutAt || !summary.week || !summary.week->nextReset)
        return {};
    return "At today's rate the week runs out " +
           dayAndTime(*summary.runsOutAt, now, calendar, locale) + ", " +
           Fmt::until(*summary.week->nextReset, *summary.runsOutAt) + " before it starts over.";
}

std::string runsOutBriefly(const Summary& summary, Instant now, const Calendar& calendar,
                           const std::string& locale) {
    const std::string when = runsOutAt(summary, now, calendar, locale);
    return when.empty() ? when : when + " at this rate";
}

std::string runsOutAt(const Summary& summary, Instant now, const Calendar& calendar,
                      const std::string& locale) {
    if (!summary.runsOutAt || !summary.week || !summary.week->nextReset)
        return {};
    return "Runs out " + dayAndTime(*summary.runsOutAt, now, calendar, locale);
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
    // A day off has no budget, so no pace: it says so, unless every account is at a limit.
    if (s.dayOff && !s.accounts.empty())
        return s.blocked ? atALimit(s, now) : dayOffSentence;
    if (!s.pace) {
        if (s.accounts.empty())
            return "Add an account to start.";
        if (s.signedOut > 0)
            return "Sign in to see today.";
        return "Waiting for the first numbers.";
    }
    if (s.blocked)
        return atALimit(s, now);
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
