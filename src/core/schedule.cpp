#include "core/schedule.h"

#include "core/history.h"
#include "core/ledger.h"

#include <algorithm>
#include <iterator>

namespace brindle {

namespace {

constexpr double kDay = 86400;
// Prepared around the instant: the past day of a ledger entry and a week's window behind it,
// and a week's reset ahead with tomorrow's week beyond it.
constexpr int kDaysBefore = 9;
constexpr int kDaysAfter = 16;
constexpr int kLearnedWeeks = 8;
constexpr int kLeastWeeks = 2;

// The start of the next local day; a calendar that cannot say moves on by a nominal day.
Instant nextDay(Instant dayStart, const Calendar& calendar) {
    const Instant next = calendar.addingDays(dayStart, 1).value_or(dayStart + kDay);
    return next > dayStart ? next : dayStart + kDay;
}

} // namespace

bool Schedule::even() const {
    return daysOff.empty() && std::ranges::all_of(weekdays, [](double w) { return w == 1; });
}

Schedule Schedule::workDays(const std::set<int>& isoWeekdays) {
    Schedule s;
    for (int i = 0; i < 7; ++i)
        s.weekdays[i] = isoWeekdays.contains(i == 0 ? 7 : i) ? 1 : 0;
    return s;
}

std::optional<std::array<double, 7>> Schedule::learn(const History& history, Instant today,
                                                     const Calendar& calendar) {
    if (history.days.empty())
        return std::nullopt;
    const std::string& oldest = history.days.begin()->first;
    const Instant dayStart = calendar.startOfDay(today);
    const int back = (calendar.parts(dayStart).weekday - calendar.firstWeekday() + 7) % 7;
    const Instant thisWeek = calendar.addingDays(dayStart, -back).value_or(dayStart);

    std::array<double, 7> shares{};
    int weeks = 0;
    for (int k = 1; k <= kLearnedWeeks; ++k) {
        const auto start = calendar.addingDays(thisWeek, -7 * k);
        if (!start || Ledger::dayKey(*start, calendar) < oldest)
            break;
        std::array<double, 7> used{};
        double total = 0;
        for (int i = 0; i < 7; ++i) {
            const Instant day = calendar.addingDays(*start, i).value_or(*start + i * kDay);
            const auto found = history.days.find(Ledger::dayKey(day, calendar));
            if (found == history.days.end())
                continue;
            used[calendar.parts(day).weekday - 1] += found->second.used;
            total += found->second.used;
        }
        if (total <= 0)
            continue;
        ++weeks;
        for (int i = 0; i < 7; ++i)
            shares[i] += used[i] / total;
    }
    if (weeks < kLeastWeeks)
        return std::nullopt;
    // The mean shares add up to 1; a day that takes a seventh of the week weighs 1.
    for (double& s : shares)
        s = s / weeks * 7;
    return shares;
}

WorkTime::WorkTime(const Schedule& schedule, const Calendar& calendar, Instant around)
    : schedule_(&schedule), calendar_(&calendar) {
    if (schedule.even())
        return;
    const Instant today = calendar.startOfDay(around);
    Instant start = calendar.addingDays(today, -kDaysBefore).value_or(today - kDaysBefore * kDay);
    days_.reserve(kDaysBefore + kDaysAfter + 2);
    double before = 0;
    for (int i = 0; i <= kDaysBefore + kDaysAfter; ++i) {
        const double w = weightOfDay(start);
        days_.push_back({start, w, before});
        const Instant next = nextDay(start, calendar);
        before += (next - start) * w;
        start = next;
    }
    days_.push_back({start, 0, before});
}

double WorkTime::weightOfDay(Instant dayStart) const {
    if (schedule_->daysOff.contains(Ledger::dayKey(dayStart, *calendar_)))
        return 0;
    return schedule_->weekdays[calendar_->parts(dayStart).weekday - 1];
}

double WorkTime::weight(Instant t) const {
    if (days_.empty())
        return 1;
    if (t >= days_.front().start && t < days_.back().start) {
        const auto next = std::ranges::upper_bound(days_, t, {}, &Day::start);
        return std::prev(next)->weight;
    }
    return weightOfDay(calendar_->startOfDay(t));
}

double WorkTime::walk(Instant a, Instant b) const {
    double sum = 0;
    for (Instant day = calendar_->startOfDay(a); day < b;) {
        const Instant next = nextDay(day, *calendar_);
        sum += (std::min(b, next) - std::max(a, day)) * weightOfDay(day);
        day = next;
    }
    return sum;
}

double WorkTime::at(Instant t) const {
    const Day& first = days_.front();
    const Day& last = days_.back();
    if (t < first.start)
        return -walk(t, first.start);
    if (t >= last.start)
        return last.before + walk(last.start, t);
    const auto day = std::prev(std::ranges::upper_bound(days_, t, {}, &Day::start));
    return day->before + (t - day->start) * day->weight;
}

double WorkTime::between(Instant a, Instant b) const {
    if (!(b > a))
        return 0;
    if (days_.empty())
        return b - a;
    return at(b) - at(a);
}

double WorkTime::over(Instant a, double seconds) const {
    return days_.empty() ? std::max(0.0, seconds) : between(a, a + seconds);
}

std::optional<Instant> WorkTime::advance(Instant from, double amount, Instant limit) const {
    if (days_.empty())
        return from + amount < limit ? std::optional(from + amount) : std::nullopt;
    for (Instant day = calendar_->startOfDay(from); day < limit;) {
        const Instant next = nextDay(day, *calendar_);
        const Instant start = std::max(from, day);
        const double w = weightOfDay(day);
        const double here = (next - start) * w;
        if (w > 0 && amount <= here) {
            const Instant t = start + amount / w;
            return t < limit ? std::optional(t) : std::nullopt;
        }
        amount -= here;
        day = next;
    }
    return std::nullopt;
}

} // namespace brindle
