#pragma once

#include "core/account.h"
#include "core/calendar.h"
#include "core/schedule.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

/// The per-day burn ledger: for each account, how much of its long window was burned on the
/// current local day, with the counters of tokens and spend that go with it.
///
/// Fed after every poll; saved as ledger.json. Every day computation takes the caller's calendar
/// and instant, so the ledger never reads the clock.
struct Ledger {
    /// One account's state in one poll. Input only, never stored.
    struct Sample {
        WindowState window;
        /// The account's cumulative token counter as last reported.
        std::optional<double> tokens;
        /// Cumulative dollars of the account's per-model usage.
        std::optional<double> spend;
        bool operator==(const Sample&) const = default;
    };

    struct TrailPoint {
        Instant at = 0;
        double burned = 0;
        bool operator==(const TrailPoint&) const = default;
    };

    /// Percentages are percentage points of the window, 0 to 100.
    struct Entry {
        /// Burned today; never above 100.
        double burned = 0;
        double lastUsed = 0;
        std::optional<Instant> lastReset;
        Instant lastAt = 0;
        /// Today's `burned` over time, oldest first; points stand at least 300 s apart.
        std::vector<TrailPoint> trail;
        /// The window's use at `since` (the start of today, or when tracking began).
        double startUsed = 0;
        std::optional<Instant> startReset;
        /// Absent after a day change until the next sample.
        std::optional<Instant> since;
        double tokensToday = 0;
        /// Since the window last reset.
        double tokensWeek = 0;
        /// Baseline for the next token delta.
        std::optional<double> lastTokens;
        double spendToday = 0;
        double spendWeek = 0;
        std::optional<double> lastSpend;
        bool operator==(const Entry&) const = default;

        /// Today's share of what is left of the window, spread over the work time until the
        /// reset, for the local day [dayStart, dayEnd): callers that share one day across many
        /// entries pass it in.
        double share(Instant dayStart, Instant dayEnd, const WorkTime& work = {}) const;
        /// The entry as a change of day leaves it until the new day's first sample: nothing
        /// burned, and the day starting from the last use seen.
        Entry rolledOver() const;
        /// No sample has fed the entry since the day began: it holds the last use seen, and
        /// its next sample starts today's burn afresh.
        bool carried() const { return !since && trail.empty(); }
    };

    /// The day key of the day the entries describe; empty in a fresh ledger.
    std::string day;
    std::map<std::string, Entry> entries;

    bool operator==(const Ledger&) const = default;

    /// "YYYY-MM-DD" of the instant's local day; a component the calendar cannot give reads 0.
    static std::string dayKey(Instant t, const Calendar& calendar);

    /// Folds one poll in: starts afresh on a new local day, detects window resets and splits an
    /// interval that spans midnight between the two days. An account the poll leaves out keeps
    /// its entry into a new day (for up to a week since its last sample), with nothing burned;
    /// its next sample starts today's burn from there and adds its counters' whole step to the
    /// week. A sample whose use is not a finite
    /// number is ignored, and non-finite reset times, token counts or spend read as absent, so
    /// no stored value is ever NaN or infinite. A `now` that is not finite changes nothing.
    void record(const std::map<std::string, Sample>& samples, Instant now,
                const Calendar& calendar);

    /// Today's burned points of the account; 0 without an entry.
    double burned(const std::string& id) const;
    /// Today's share of what is left of the account's window, in points; 0 without entry.
    double share(const std::string& id, Instant now, const Calendar& calendar,
                 const Schedule& schedule = {}) const;
    /// The mean burn curve of the accounts; ids without an entry or trail count as 0.
    std::vector<TrailPoint> trail(const std::vector<std::string>& ids) const;
    /// Forgets every spend baseline, so that repricing the cumulative usage is not counted as
    /// spending: the next sample of each account only sets a new baseline.
    void rebaseSpend();

    /// ledger.json: one object with sorted keys, instants as UTC internet date-times. Instants
    /// are written in whole seconds, so a round trip drops fractions of a second (rounding
    /// towards the past).
    std::string encode() const;
    /// Reads ledger.json, filling the defaults of older files. Throws DecodeError when the
    /// bytes are not JSON, a required key is missing or a value has the wrong type.
    static Ledger decode(std::string_view bytes);
};

} // namespace brindle
