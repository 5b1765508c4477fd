#include "core/advice.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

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

std::string weekWord(const Summary& summary, bool runsOutTold, bool brief) {
    const Pace pace = weekPace(summary);
    if (!runsOutTold || pace == Pace::over)
        return paceWord(pace);
    return (brief ? std::string(pace == Pace::under ? "under" : "on") : paceWord(pace)) +
           " so far";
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

std::string modelName(const std::string& model) {
    return modelFamily(model);
}

namespace {

// "of the week" for a weekly window, "of 5h" for an hours window and the like.
std::string ofWindow(const std::string& window) {
    return window == "week" || window == "weekly" || window == "7d" ? "of the week"
                                                                    : "of " + window;
}

} // namespace

std::string modelLimit(const ModelLimit& limit, Instant now, const Calendar& calendar,
                       const std::string& locale) {
    const std::string name = modelName(limit.model);
    const auto& reset = limit.state.resetsAt;
    if (limit.atLimit())
        return name + ": at its limit" +
               (reset ? " until " + dayAndTime(*reset, now, calendar, locale) : "");
    return name + ": " + Fmt::percent(limit.state.used) + " " + ofWindow(limit.window) +
           (reset ? ", resets " + dayAndTime(*reset, now, calendar, locale) : "");
}

namespace {

// "14:05" today, "Sat 14:05" on an earlier day.
std::string stamp(Instant t, Instant now, const Calendar& calendar, const std::string& locale) {
    const std::string time = Fmt::format(t, "jmm", calendar, locale);
    if (calendar.startOfDay(t) == calendar.startOfDay(now))
        return time;
    return Fmt::format(t, "EEE", calendar, locale) + " " + time;
}

} // namespace

std::string asOf(Instant updatedAt, Instant now, const Calendar& calendar,
                 const std::string& locale) {
    return "as of " + stamp(updatedAt, now, calendar, locale);
}

namespace {

// Whether a model family is held back on one account, and until when (absent when a window
// holding it back gives no reset time).
struct Hold {
    bool held = false;
    std::optional<Instant> until;
};

// The family's windows of one name serve it while any of them has room, and give it back at
// the first of their resets; the account serves it while none of its names is used up, and
// gives it back when the last of those is.
Hold holdOn(const AccountSummary& row, const std::string& family) {
    struct Group {
        bool full = true;
        std::optional<Instant> first;
    };
    std::map<std::string, Group> groups;
    for (const ModelLimit& m : row.models) {
        if (modelFamily(m.model) != family)
            continue;
        Group& g = groups[m.window];
        g.full = g.full && m.atLimit();
        if (const auto& reset = m.state.resetsAt; reset && (!g.first || *reset < *g.first))
            g.first = reset;
    }
    Hold hold;
    bool undated = false;
    for (const auto& [window, g] : groups) {
        if (!g.full)
            continue;
        hold.held = true;
        if (!g.first)
            undated = true;
        else if (!hold.until || *g.first > *hold.until)
            hold.until = g.first;
    }
    if (undated)
        hold.until.reset();
    return hold;
}

} // namespace

std::vector<std::string> notes(const Summary& summary, Instant now, const Calendar& calendar,
                               const std::string& locale, double oldAfter) {
    std::vector<std::string> out;
    const auto add = [&out](std::string sentence) { out.push_back(std::move(sentence)); };
    // A model used up on every account that could serve it stops its requests while the pools,
    // which leave per-model windows out, still show room; when everything is at a limit the
    // advice says so. An account whose provider limits the model elsewhere but not on it
    // serves it; the model is back with the first account that is.
    if (!summary.blocked) {
        std::map<std::string, std::set<std::string>> providers; // family → providers limiting it
        for (const AccountSummary& r : summary.accounts) {
            if (r.disabled)
                continue;
            for (const ModelLimit& m : r.models)
                providers[modelFamily(m.model)].insert(r.provider);
        }
        for (const auto& [family, limiting] : providers) {
            bool everywhere = true;
            bool undated = false;
            std::optional<Instant> back;
            for (const AccountSummary& r : summary.accounts) {
                if (r.disabled || !limiting.contains(r.provider))
                    continue;
                const Hold hold = holdOn(r, family);
                if (!hold.held) {
                    everywhere = false;
                    break;
                }
                if (!hold.until)
                    undated = true;
                else if (!back || *hold.until < *back)
                    back = hold.until;
            }
            if (!everywhere)
                continue;
            if (back && !undated)
                add(family + " is at its limit until " + dayAndTime(*back, now, calendar, locale) +
                    "; other models have room.");
            else
                add(family + " is at its limit; other models have room.");
        }
    }
    if (summary.updatedAt && summary.figuresOld(now, oldAfter))
        add("Figures from " + stamp(*summary.updatedAt, now, calendar, locale) +
            ": Refresh Now asks the proxy for new ones.");
    return out;
}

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

namespace {

// The transport's words for a proxy that nobody answers for; the demo's offline one says the same.
bool unreachable(const std::optional<std::string>& failure) {
    return !failure || failure->empty() || *failure == "Could not connect to the server.";
}

std::string offlineSentence(const std::optional<std::string>& failure) {
    return unreachable(failure) ? "The proxy is not answering." : *failure;
}

} // namespace

std::string sentence(const std::optional<Summary>& summary, bool stale, Connection connection,
                     Instant now, const std::optional<std::string>& failure) {
    using Fmt::percent;
    // A refused key, a wrong address or something else at the proxy's port each need their
    // own remedy, so they are named as the store knows them.
    if (stale) {
        if (unreachable(failure))
            return "The proxy is not answering; these are its last numbers.";
        // The decoder's words ("bad date next tuesday") are no sentence of their own.
        const char last = failure->back();
        const bool ended = last == '.' || last == '!' || last == '?';
        return *failure + (ended ? " " : ". ") + "These are its last numbers.";
    }
    if (!summary)
        return connection == Connection::offline ? offlineSentence(failure)
                                                 : "Connecting to the proxy.";
    const Summary& s = *summary;
    // A day off has no budget, so no pace: it says so, unless every account is at a limit.
    if (s.dayOff && !s.accounts.empty())
        return s.blocked        ? atALimit(s, now)
               : s.nothingAhead ? nothingAheadSentence
                                : dayOffSentence;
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
        // The room is what the two figures shown leave, so that they add up as read.
        return percent(used) + " of today's " + percent(budget) + " used. Room for " +
               percent(std::max(0.0, std::round(budget) - std::round(used))) + " more.";
    case Pace::on:
        return "Today's " + percent(budget) + " is used. Days like this end the week at 100%.";
    case Pace::over: {
        const std::string past = percent(used - budget) + " past today's " + percent(budget);
        // Today's excess always makes tomorrow's share smaller, but under a weighted week it
        // may still be larger than today's, or nothing because tomorrow is off anyway.
        if (s.nothingAhead)
            return past + ". No day in the week ahead is a work day.";
        if (s.tomorrowOff)
            return past + ". Tomorrow is off; later days get less.";
        // Judged on the figures as shown: 17.46 and 16.67 both read 17%.
        if (percent(tomorrow) == percent(budget))
            return past + ". Tomorrow's share stays at " + percent(tomorrow) + ".";
        if (tomorrow > budget)
            return past + ". Tomorrow's " + percent(tomorrow) + " is smaller for it.";
        return past + ". Tomorrow's share drops to " + percent(tomorrow) + ".";
    }
    }
    return {};
}

} // namespace brindle::Advice
