#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/account.h"
#include "core/calendar.h"
#include "core/ledger.h"
#include "core/resets.h"
#include "core/schedule.h"

namespace brindle {

/// The store's connection towards the proxy.
enum class Connection { loading, offline, live };

/// Use measured against an even spread.
enum class Pace { under, on, over };

/// How alarming a figure is.
enum class Tone { normal, warn, err };

/// Whether figures the proxy stamped `updatedAt` are more than `after` seconds old at `now`. The
/// proxy's clock may run a few minutes (`clockSlack`) behind this one without making a figure
/// old; a stamp ahead of this clock is new. Figures without a stamp are never old.
bool figuresOld(std::optional<Instant> updatedAt, Instant now, double after);
inline constexpr double clockSlack = 300;

/// How far the proxy's clock runs behind this one, as two of its answers tell: a quota whose
/// stamp moved on between them was refreshed after the earlier one was asked for at
/// `askedBefore`, so that instant less the new stamp is a lag its clock runs behind by at
/// least. The largest such lag, 0 when the clocks agree; absent when no stamp moved on.
std::optional<double> proxyLag(const std::vector<Account>& before, Instant askedBefore,
                               const std::vector<Account>& after);

/// Today's pace, in percent of today's budget: `on` from 90 up to and including 110.
Pace paceOfDay(double percent);
/// A window's use against the use an even spread would have reached: `on` within 7 points,
/// the upper edge included.
Pace paceOfWeek(double used, double even);
/// A remaining percentage: `err` at or below 5, `warn` at or below 25.
Tone toneOfRemaining(double remaining);

/// What is left of a set of windows of the same kind.
struct Pool {
    /// Mean of (100 − used) over the windows.
    double remaining = 0;
    int count = 0;
    /// Windows used up completely.
    int exhausted = 0;
    /// The earliest upcoming reset of a window that has been used, else of any window.
    std::optional<Instant> nextReset;

    double used() const { return 100 - remaining; }
    bool operator==(const Pool&) const = default;
};

/// A window that limits one model only, as one account has it: shown beside the account, never
/// counted in the pools or the pace.
struct ModelLimit {
    /// The model as the proxy names it.
    std::string model;
    /// The window's name, e.g. "week" or "5h".
    std::string window;
    /// Its use; used 0 without a reset time once the window has started over.
    WindowState state;

    bool atLimit() const { return state.exhausted(); }
    bool operator==(const ModelLimit&) const = default;
};

/// A model's readable name: its Claude family ("Opus", "Sonnet", "Haiku") when the proxy's name
/// holds one, else the name as given. Per-model windows are told and pooled by it, since the
/// words cannot tell "claude-opus-4" from "claude-opus-4-1".
std::string modelFamily(const std::string& model);

/// One model family's windows of one name over the enabled accounts in scope.
struct ModelPool {
    /// The family, `modelFamily` of the proxy's names.
    std::string model;
    std::string window;
    Pool pool;
    /// Enabled accounts in scope, of a provider whose accounts have such windows, that have
    /// none: nothing holds the model back on them.
    int without = 0;

    /// Every window of the pool is used up and every account that could serve the model has
    /// one: the model cannot be served.
    bool atLimit() const {
        return pool.count > 0 && pool.exhausted == pool.count && without == 0;
    }
    bool operator==(const ModelPool&) const = default;
};

/// One account's row of the summary. `short` and `long` being C++ keywords, the account's hours
/// and weekly windows are `shortWindow` and `longWindow`.
struct AccountSummary {
    std::string id;
    std::string name;
    std::string provider;
    std::optional<std::string> plan;
    std::optional<WindowState> shortWindow;
    std::optional<WindowState> longWindow;
    bool disabled = false;
    SignIn signIn;
    /// The account cannot serve now: held back by the proxy, or a window is used up.
    bool blocked = false;
    std::optional<Instant> blockedUntil;
    std::optional<std::string> error;
    /// Percentage points of the weekly window burned today.
    double usedToday = 0;
    /// Today's even share of the weekly window, in percentage points.
    double share = 0;
    double tokensToday = 0;
    double tokensWeek = 0;
    double spendToday = 0;
    double spendWeek = 0;
    std::optional<Resets> resets;
    std::optional<Instant> lastUsed;
    /// The per-model windows, in the proxy's order.
    std::vector<ModelLimit> models;
    /// When the proxy last refreshed the account's quota.
    std::optional<Instant> updatedAt;

    bool operator==(const AccountSummary&) const = default;

    /// The proxy's figures for the account are more than `after` seconds old at `now`, as
    /// `brindle::figuresOld` judges it.
    bool figuresOld(Instant now, double after) const {
        return brindle::figuresOld(updatedAt, now, after);
    }

    /// Today's burn in percent of today's share; absent while the share is negligible.
    std::optional<double> pace() const;
    bool signedOut() const { return signIn.state == SignIn::State::expired; }
    bool ready() const { return !disabled && !blocked && !signedOut(); }
    /// Served a request within the last two minutes.
    bool inUse(Instant now) const;
    /// How far the weekly window has run in work time, 0 to 100; absent without a reset time.
    /// A week without work time runs as plain time.
    std::optional<double> weekElapsed(Instant now, const WorkTime& work = {}) const;
    /// The weekly window's use against a spread over work time; absent without a reset time.
    std::optional<Pace> weekPace(Instant now, const WorkTime& work = {}) const;
};

/// The figures every view shows, computed afresh from the accounts and the ledger. The pool of
/// the hours windows is `shortPool` (`short` is a C++ keyword).
struct Summary {
    /// The length of a weekly window, in seconds.
    static constexpr double weekLength = 604800;
    /// How old the proxy's figures for an account may be before they are said to be old, in
    /// seconds, unless the settings say otherwise.
    static constexpr double figuresOldAfter = 1800;

    /// Rows of the accounts in scope: enabled ones first, each group by name.
    std::vector<AccountSummary> accounts;
    /// Providers of all metered accounts, whatever the scope.
    std::vector<std::string> providers;
    std::optional<Pool> week;
    std::optional<Pool> shortPool;
    /// Today's figures are means over the enabled accounts in scope with a weekly window that
    /// the ledger tracks; one it has no entry for (never seen with fresh figures) has no today.
    std::optional<double> usedToday;
    std::optional<double> dailyBudget;
    /// Today's burn in percent of today's budget.
    std::optional<double> pace;
    std::optional<double> tomorrowBudget;
    /// What would be left of the weekly windows had they been burned evenly over work time.
    std::optional<double> evenRemaining;
    /// Today weighs 0 in the schedule.
    bool dayOff = false;
    /// Tomorrow weighs 0 in the schedule.
    bool tomorrowOff = false;
    /// No day of the week after today weighs anything: nothing ahead takes a share.
    bool nothingAhead = false;
    /// When the week pool runs out if today's burn goes on at its rate, before its reset; told
    /// only while today is over its pace.
    std::optional<Instant> runsOutAt;
    double tokensToday = 0;
    double tokensWeek = 0;
    double spendToday = 0;
    double spendWeek = 0;
    /// Rows per provider, disabled rows included.
    std::map<std::string, int> counts;
    /// Saved resets that can be spent now.
    std::int64_t resets = 0;
    /// Every enabled account in scope is blocked (false when there is none).
    bool blocked = false;
    std::optional<Instant> blockedUntil;
    int signedOut = 0;
    int renewSoon = 0;
    /// The per-model windows of the enabled accounts in scope, by family and then window name.
    std::vector<ModelPool> models;
    /// The oldest quota refresh among the enabled accounts in scope that report one.
    std::optional<Instant> updatedAt;

    /// The summary of no accounts.
    Summary() = default;
    /// `accounts` in the proxy's order. A `scope` naming none of the metered providers is
    /// ignored.
    Summary(const std::vector<Account>& accounts, const Ledger& ledger,
            const std::optional<std::string>& scope, Instant now, const Calendar& calendar,
            const Schedule& schedule = {});

    bool operator==(const Summary&) const = default;

    /// Every enabled account in scope has figures more than `after` seconds old (false when
    /// there is none, or one does not say how old its figures are).
    bool figuresOld(Instant now, double after) const;

    static std::optional<Pool> pool(const std::vector<WindowState>& windows, Instant now);
};

/// When `remaining` points run out if the burn of the work time watched today (`burnedToday`
/// points since `observedFrom`, the day's first sample or its start) goes on at the same rate
/// through the work time ahead. Absent when that is not before `reset`, without a reset, when
/// nothing was burned or nothing is left, when today weighs less than half an even day, and
/// before an hour of work time (at weight 1) has been watched.
std::optional<Instant> runsOutAt(double burnedToday, double remaining, Instant observedFrom,
                                 Instant now, std::optional<Instant> reset, const WorkTime& work);

} // namespace brindle
