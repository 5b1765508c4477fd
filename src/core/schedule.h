#pragma once

#include "core/calendar.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

struct History;

/// How much each local day counts when a window's remainder is spread over the days to its
/// reset: a weight per weekday, and days off that weigh 0 whatever their weekday.
struct Schedule {
    /// Weights of the weekdays, Sunday first (as `DateParts::weekday` − 1).
    std::array<double, 7> weekdays{1, 1, 1, 1, 1, 1, 1};
    /// Day keys ("YYYY-MM-DD", as `Ledger::dayKey`) of the days off.
    std::set<std::string> daysOff;

    bool operator==(const Schedule&) const = default;

    /// Every day weighs 1, so weighted time is plain time.
    bool even() const;

    /// The given ISO weekdays (1 = Monday … 7 = Sunday) weigh 1, the others 0.
    static Schedule workDays(const std::set<int>& isoWeekdays);

    /// Each weekday's mean share of a week's burn over the last eight full weeks of the
    /// history before the week holding `today` (weeks start on the calendar's first weekday),
    /// scaled so the seven add up to 7. A full week starts on or after the oldest recorded
    /// day; one that burned nothing has no shares and is left out of the mean. Absent with
    /// fewer than two weeks that burned something. A weekday burned on any day of the history
    /// weighs at least 0.2 however little its weeks took: weeks cut short by an exhausted
    /// window would otherwise teach that the days after the cut-off are off. Negative burns
    /// count as none.
    static std::optional<std::array<double, 7>> learn(const History& history, Instant today,
                                                      const Calendar& calendar);
};

/// The date a day key names, as `Ledger::dayKey` writes it ("2026-06-10"): absent for any
/// other text ("2026-6-10", "2026-06-10T09:00:00Z") and for a date no Gregorian year has. The
/// one reading of the keys of days off, for the figures and the month view alike.
std::optional<DateParts> readDayKey(std::string_view key);

/// A schedule laid over the local days around an instant, answering weighted time in a few
/// steps. It prepares the local days it is asked about as it goes, one calendar step each, up
/// to 60 days from that instant; beyond them it counts days of 24 hours by their weekday. The
/// calendar and schedule must outlive it, and like a `Calendar` it must not be used from two
/// threads at once.
class WorkTime {
public:
    /// Plain time: every day weighs 1.
    WorkTime() = default;
    WorkTime(const Schedule& schedule, const Calendar& calendar, Instant around);

    /// The weight of the local day holding `t`.
    double weight(Instant t) const;
    /// W(a, b): each local day's part of [a, b) in seconds, times that day's weight; 0 when
    /// `b` is not after `a`. With every weight 1 it is exactly b − a.
    double between(Instant a, Instant b) const;
    /// W(a, a + seconds); exactly `seconds` in plain time, where a + seconds − a may not be.
    double over(Instant a, double seconds) const;
    /// The first instant before `limit` by which `amount` of weighted time has passed since
    /// `from`; absent when there is not that much before `limit`.
    std::optional<Instant> advance(Instant from, double amount, Instant limit) const;

private:
    struct Day {
        Instant start = 0;
        /// 0 = Sunday … 6 = Saturday.
        int weekday = 0;
        double weight = 0;
        /// Weighted time from the first moment of the day `around` fell on to this day's start.
        double before = 0;
    };

    double weightOf(Instant dayStart, int weekday) const;
    /// Prepares the days up to the one holding `t`, within reach.
    void cover(Instant t) const;
    /// Weighted time from the first moment of the day `around` fell on; negative before it.
    double at(Instant t) const;
    /// Weighted time over `seconds` of 24-hour days, the first of them a `weekday`, the next
    /// ones `step` weekdays on (1 forwards, 6 backwards).
    double nominal(int weekday, double seconds, int step) const;

    const Schedule* schedule_ = nullptr;
    const Calendar* calendar_ = nullptr;
    /// The first moments of the days off within reach, in order.
    std::vector<Instant> daysOff_;
    /// The prepared days in order; the last one only closes the one before it.
    mutable std::vector<Day> days_;
};

} // namespace brindle
