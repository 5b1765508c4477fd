#pragma once

#include "core/calendar.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

/// One small record per local day for the last 400 days: what the month column shows as a heat
/// map and month totals. Days are keyed by `Ledger::dayKey`, so keys sort chronologically.
struct History {
    /// The most days kept after a `record`.
    static constexpr std::size_t limit = 400;

    struct Day {
        /// Tokens used that day over all providers.
        double tokens = 0;
        /// Percentage points burned that day.
        double used = 0;
        /// The day's pace in percent of the daily budget.
        std::optional<double> pace;
        double spend = 0;
        bool operator==(const Day&) const = default;
    };

    /// Totals of one month; computed, never stored.
    struct Month {
        /// "YYYY-MM".
        std::string id;
        Instant start = 0;
        double tokens = 0;
        double used = 0;
        double spend = 0;
        /// Recorded days with tokens or points used.
        int activeDays = 0;
        bool operator==(const Month&) const = default;
    };

    /// One day of a month grid; computed, never stored.
    struct Cell {
        std::string id;
        /// The day's start.
        Instant date = 0;
        std::optional<Day> day;
        /// Heat level 0 to 4.
        int level = 0;
        /// The day lies after today.
        bool future = false;
        bool operator==(const Cell&) const = default;
    };

    /// One row of a month grid, starting on the calendar's first weekday; absent cells are
    /// blanks before the first or after the last day of the month.
    using Week = std::array<std::optional<Cell>, 7>;

    std::map<std::string, Day> days;

    bool operator==(const History&) const = default;

    /// Merges a day's figures, which only grow during the day: each figure keeps the larger of
    /// the stored and the given value, and an absent pace keeps the stored one. Figures that
    /// are not finite are ignored. Drops the oldest days beyond `limit`.
    void record(const std::string& key, double tokens, double used, std::optional<double> pace,
                double spend);

    /// The largest token count of any day; 0 without days.
    double busiest() const;

    /// The totals of `count` months, newest first, ending with the month holding `endingOn`.
    std::vector<Month> months(int count, Instant endingOn, const Calendar& calendar) const;

    /// Month starts, oldest first: at least `least` months (`least` below 1 counts as 1) up to
    /// the one holding `endingOn`, and back to the month of the oldest recorded day.
    std::vector<Instant> monthStarts(Instant endingOn, int least, const Calendar& calendar) const;

    /// The month holding `of` as weeks; `most` is the token count that maps to heat level 4.
    std::vector<Week> calendar(Instant of, double most, Instant today,
                               const Calendar& calendar) const;

    /// history.json: {"days": {key: day}} with sorted keys; an absent pace is left out.
    std::string encode() const;
    /// Reads history.json; missing and negative day figures read as 0 (pace as absent, and
    /// kept as written). Throws DecodeError
    /// when the bytes are not JSON, "days" is missing or a value has the wrong type.
    static History decode(std::string_view bytes);
};

} // namespace brindle
