#include "core/summary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <set>

namespace brindle {

namespace {

// A proxy cool-down this close to its end is not worth reporting as a block.
constexpr double kCooldownSlack = 45;
constexpr double kInUseSpan = 120;
// Below this share of a window, today's pace would be noise.
constexpr double kNegligibleShare = 0.05;
// A window used less than this wins nothing back from its reset; the pool looks past it.
constexpr double kSpentUse = 0.5;
// The work time today (seconds of a day weighing 1) a burn rate is taken over before the week
// is projected from it.
constexpr double kLeastObserved = 3600;
// The least today weighs for its rate to foretell the week: a day weighing less than half of
// an even week's is one the person hardly works (a learned weekday held at its floor), and its
// rate, carried onto the days that weigh several times as much, would multiply with them.
constexpr double kLeastWeight = 0.5;

// The local day holding `now`; `end` is also the start of tomorrow.
struct Day {
    Instant start = 0;
    Instant end = 0;
};

AccountSummary row(const Account& account, const Ledger& ledger, Instant now, const Day& today,
                   const WorkTime& work, bool ledgerOfToday) {
    AccountSummary r;
    r.id = account.id;
    r.name = account.name();
    r.provider = account.provider;
    r.plan = account.quota.plan;
    r.shortWindow = account.window(true, now);
    r.longWindow = account.window(false, now);
    r.disabled = account.disabled;
    r.signIn = account.signIn(now);

    std::optional<Instant> until;
    const auto list = [&](Instant t) {
        if (!until || t > *until)
            until = t;
    };
    if (const auto cooldown = account.cooldowns.find("*");
        cooldown != account.cooldowns.end() && cooldown->second > now + kCooldownSlack) {
        r.blocked = true;
        list(cooldown->second);
    }
    for (const auto& window : {r.shortWindow, r.longWindow}) {
        if (window && window->exhausted()) {
            r.blocked = true;
            if (window->resetsAt)
                list(*window->resetsAt);
        }
    }
    r.blockedUntil = until;

    if (account.lastError && !account.lastError->empty())
        r.error = account.lastError;

    if (const auto entry = ledger.entries.find(account.id); entry != ledger.entries.end()) {
        // Until the first sample after midnight the ledger still holds yesterday's burn.
        const Ledger::Entry e = ledgerOfToday ? entry->second : entry->second.rolledOver();
        if (r.longWindow) {
            r.usedToday = e.burned;
            r.share = e.share(today.start, today.end, work);
        }
        r.tokensToday = e.tokensToday;
        r.tokensWeek = e.tokensWeek;
        r.spendToday = e.spendToday;
        r.spendWeek = e.spendWeek;
    }
    r.resets = account.resets;
    r.lastUsed = account.lastUsed;
    r.updatedAt = account.quota.updatedAt;
    for (const QuotaWindow& w : account.quota.windows) {
        if (!w.model || !std::isfinite(w.used))
            continue;
        // A window that has started over reads as fresh, as the account's own windows do.
        const bool over = w.resetsAt && *w.resetsAt <= now;
        r.models.push_back({*w.model, w.name,
                            over ? WindowState(0, std::nullopt) : WindowState(w.used, w.resetsAt)});
    }
    return r;
}

// Tomorrow's share of a weekly window: what is left spread over the work time from the start
// of tomorrow until the reset, or tomorrow's part of a fresh window once it has started over.
// Tomorrow counts as a nominal day times its weight, as the even figure always has.
double tomorrowShare(const WindowState& window, Instant tomorrow, const WorkTime& work) {
    const double length = work.weight(tomorrow) * kDay;
    if (length == 0)
        return 0;
    if (window.resetsAt && *window.resetsAt > tomorrow)
        return window.remaining() /
               std::max(1.0, work.between(tomorrow, *window.resetsAt) / length);
    const double week = work.over(tomorrow, Summary::weekLength);
    return week > 0 ? 100 * length / week : 0;
}

} // namespace

std::string modelFamily(const std::string& model) {
    std::string lower = model;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* family : {"opus", "sonnet", "haiku"}) {
        if (lower.find(family) != std::string::npos) {
            std::string name = family;
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            return name;
        }
    }
    return model;
}

bool figuresOld(std::optional<Instant> updatedAt, Instant now, double after) {
    return updatedAt && now - *updatedAt > after + clockSlack;
}

std::optional<double> proxyLag(const std::vector<Account>& before, Instant askedBefore,
                               const std::vector<Account>& after) {
    std::map<std::string, Instant> stamps;
    for (const Account& a : before) {
        if (a.quota.updatedAt)
            stamps.emplace(a.id, *a.quota.updatedAt);
    }
    std::optional<double> lag;
    for (const Account& a : after) {
        const auto was = stamps.find(a.id);
        if (!a.quota.updatedAt || was == stamps.end() || !(*a.quota.updatedAt > was->second))
            continue;
        const double behind = std::max(0.0, askedBefore - *a.quota.updatedAt);
        if (std::isfinite(behind) && (!lag || behind > *lag))
            lag = behind;
    }
    return lag;
}

Pace paceOfDay(double percent) {
    if (percent < 90)
        return Pace::under;
    if (percent <= 110)
        return Pace::on;
    return Pace::over;
}

Pace paceOfWeek(double used, double even) {
    if (used < even - 7)
        return Pace::under;
    if (used <= even + 7)
        return Pace::on;
    return Pace::over;
}

Tone toneOfRemaining(double remaining) {
    if (remaining <= 5)
        return Tone::err;
    if (remaining <= 25)
        return Tone::warn;
    return Tone::normal;
}

std::optional<double> AccountSummary::pace() const {
    if (share > kNegligibleShare)
        return usedToday / share * 100;
    return std::nullopt;
}

bool AccountSummary::inUse(Instant now) const {
    return lastUsed && now - *lastUsed < kInUseSpan;
}

std::optional<double> AccountSummary::weekElapsed(Instant now, const WorkTime& work) const {
    if (!longWindow || !longWindow->resetsAt)
        return std::nullopt;
    const Instant reset = *longWindow->resetsAt;
    const double week = work.over(reset - Summary::weekLength, Summary::weekLength);
    const double x = week > 0 ? 1 - work.between(now, reset) / week
                              : 1 - (reset - now) / Summary::weekLength;
    return x < 0 ? 0 : std::min(x, 1.0) * 100;
}

std::optional<Pace> AccountSummary::weekPace(Instant now, const WorkTime& work) const {
    const auto elapsed = weekElapsed(now, work);
    if (!elapsed)
        return std::nullopt;
    return paceOfWeek(longWindow->used, *elapsed);
}

bool Summary::figuresOld(Instant now, double after) const {
    bool any = false;
    for (const auto& r : accounts) {
        if (r.disabled)
            continue;
        if (!r.figuresOld(now, after))
            return false;
        any = true;
    }
    return any;
}

std::optional<Pool> Summary::pool(const std::vector<WindowState>& windows, Instant now) {
    if (windows.empty())
        return std::nullopt;
    Pool p;
    double remaining = 0;
    std::optional<Instant> upcoming;
    std::optional<Instant> spent;
    for (const auto& w : windows) {
        remaining += w.remaining();
        if (w.exhausted())
            ++p.exhausted;
        if (!w.resetsAt || *w.resetsAt <= now)
            continue;
        if (!upcoming || *w.resetsAt < *upcoming)
            upcoming = w.resetsAt;
        if (w.used >= kSpentUse && (!spent || *w.resetsAt < *spent))
            spent = w.resetsAt;
    }
    p.count = static_cast<int>(windows.size());
    p.remaining = remaining / p.count;
    p.nextReset = spent ? spent : upcoming;
    return p;
}

std::optional<Instant> runsOutAt(double burnedToday, double remaining, Instant observedFrom,
                                 Instant now, std::optional<Instant> reset, const WorkTime& work) {
    if (!reset || !(burnedToday > 0) || !(remaining > 0) || !(work.weight(now) >= kLeastWeight))
        return std::nullopt;
    // A rate taken over minutes of work is no rate to foretell by; nor is one taken over hours
    // that were never watched, such as the morning before the first sample.
    const double worked = work.between(observedFrom, now);
    if (!(worked >= kLeastObserved))
        return std::nullopt;
    return work.advance(now, remaining * worked / burnedToday, *reset);
}

Summary::Summary(const std::vector<Account>& all, const Ledger& ledger,
                 const std::optional<std::string>& scope, Instant now, const Calendar& calendar,
                 const Schedule& schedule) {
    std::set<std::string> metered;
    for (const auto& a : all) {
        if (a.isMetered())
            metered.insert(a.provider);
    }
    providers.assign(metered.begin(), metered.end());
    const bool scoped = scope && metered.count(*scope) > 0;

    Day today;
    today.start = calendar.startOfDay(now);
    today.end = calendar.startOfDay(today.start, 1).value_or(today.start + kDay);
    const WorkTime work(schedule, calendar, now);
    dayOff = work.weight(now) == 0;
    tomorrowOff = work.weight(today.end) == 0;
    nothingAhead = !(work.over(today.end, weekLength) > 0);
    const bool ledgerOfToday = ledger.day.empty() || ledger.day == Ledger::dayKey(now, calendar);

    for (const auto& a : all) {
        if (a.isMetered() && (!scoped || a.provider == *scope))
            accounts.push_back(row(a, ledger, now, today, work, ledgerOfToday));
    }
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const AccountSummary& x, const AccountSummary& y) {
                         if (x.disabled != y.disabled)
                             return y.disabled;
                         return x.name < y.name;
                     });

    for (const auto& r : accounts)
        ++counts[r.provider];

    std::vector<WindowState> longs;
    std::vector<WindowState> shorts;
    double burned = 0;
    double shares = 0;
    double tomorrowShares = 0;
    double elapsed = 0;
    int elapsedCount = 0;
    int tracked = 0;
    // Where today's burn began to be watched: the first sample of the day (its start, for an
    // entry carried over midnight), for the rate the week is projected at.
    std::optional<Instant> observedFrom;
    int live = 0;
    int liveBlocked = 0;
    std::map<std::pair<std::string, std::string>, std::vector<WindowState>> modelWindows;
    for (const auto& r : accounts) {
        if (r.disabled)
            continue;
        ++live;
        for (const ModelLimit& m : r.models)
            modelWindows[{modelFamily(m.model), m.window}].push_back(m.state);
        if (r.updatedAt && (!updatedAt || *r.updatedAt < *updatedAt))
            updatedAt = r.updatedAt;
        if (r.blocked) {
            ++liveBlocked;
            if (r.blockedUntil && (!blockedUntil || *r.blockedUntil < *blockedUntil))
                blockedUntil = r.blockedUntil;
        }
        if (r.shortWindow)
            shorts.push_back(*r.shortWindow);
        tokensToday += r.tokensToday;
        tokensWeek += r.tokensWeek;
        spendToday += r.spendToday;
        spendWeek += r.spendWeek;
        // A proxy may report any count: the sum stops at the largest one instead of wrapping.
        if (r.resets && __builtin_add_overflow(resets, r.resets->count(), &resets))
            resets = std::numeric_limits<std::int64_t>::max();
        if (r.signIn.state == SignIn::State::expired)
            ++signedOut;
        if (r.signIn.state == SignIn::State::renewSoon)
            ++renewSoon;
        if (!r.longWindow)
            continue;
        longs.push_back(*r.longWindow);
        if (const auto e = r.weekElapsed(now, work)) {
            elapsed += *e;
            ++elapsedCount;
        }
        // An account the ledger does not track has no today: nothing was seen of its use, so
        // it takes no room either, in today's share as in tomorrow's they are compared with.
        const auto entry = ledger.entries.find(r.id);
        if (entry == ledger.entries.end())
            continue;
        ++tracked;
        burned += r.usedToday;
        shares += r.share;
        tomorrowShares += tomorrowShare(*r.longWindow, today.end, work);
        if (ledgerOfToday && entry->second.since) {
            const Instant from = std::max(today.start, *entry->second.since);
            if (!observedFrom || from < *observedFrom)
                observedFrom = from;
        }
    }
    week = pool(longs, now);
    shortPool = pool(shorts, now);
    for (const auto& [key, windows] : modelWindows) {
        ModelPool m{key.first, key.second, *pool(windows, now)};
        // An account whose provider limits the model elsewhere but not on it serves the model.
        std::set<std::string> limiting;
        std::set<std::string> having;
        for (const auto& r : accounts) {
            for (const ModelLimit& l : r.models) {
                if (!r.disabled && modelFamily(l.model) == key.first && l.window == key.second) {
                    limiting.insert(r.provider);
                    having.insert(r.id);
                }
            }
        }
        for (const auto& r : accounts) {
            if (!r.disabled && limiting.contains(r.provider) && !having.contains(r.id))
                ++m.without;
        }
        models.push_back(std::move(m));
    }

    if (elapsedCount > 0)
        evenRemaining = 100 - elapsed / elapsedCount;
    if (const auto n = static_cast<double>(tracked); n > 0) {
        usedToday = burned / n;
        dailyBudget = shares / n;
        if (*dailyBudget > kNegligibleShare)
            pace = *usedToday / *dailyBudget * 100;
        tomorrowBudget = tomorrowShares / n;
        // Only a day over its pace foretells the end of the week: under or on it, today's
        // share is what an even week takes, however fast the morning went.
        if (week && pace && paceOfDay(*pace) == Pace::over)
            runsOutAt = brindle::runsOutAt(*usedToday, week->remaining,
                                           observedFrom.value_or(today.start), now,
                                           week->nextReset, work);
    }

    blocked = live > 0 && liveBlocked == live;
    if (!blocked)
        blockedUntil.reset();
}

} // namespace brindle
