#include "core/schedule.h"

#include "core/history.h"
#include "core/ledger.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace brindle {

namespace {

// How far from its instant a WorkTime prepares days: resets lie within a week, and tomorrow's
// week ends eight days ahead.
constexpr double kReach = 60;
constexpr int kLearnedWeeks = 8;
constexpr int kLeastWeeks = 2;
// The least a learned weekday weighs once the person has worked on one: weeks cut short by an
// exhausted window teach that the days after the cut-off take nothing, which would otherwise
// make them days off and keep them so.
constexpr double kWorkedFloor = 0.2;

// The start of the local day `step` days from the one starting at `dayStart`, not `dayStart`
// moved by whole days: a day that began at 01:00 after a skipped midnight would move on to
// 01:00. A calendar that cannot say moves by a nominal day.
Instant dayFrom(Instant dayStart, int step, const Calendar& calendar) {
    const Instant day = calendar.startOfDay(dayStart, step).value_or(dayStart + step * kDay);
    return (day - dayStart) * step > 0 ? day : dayStart + step * kDay;
}

// 0 = Sunday … 6 = Saturday, of a date of the Gregorian calendar (Sakamoto's method).
int weekdayOf(const DateParts& date) {
    static constexpr int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int y = date.year - (date.month < 3 ? 1 : 0);
    return (y + y / 4 - y / 100 + y / 400 + offsets[date.month - 1] + date.day) % 7;
}

} // namespace

std::optional<DateParts> readDayKey(std::string_view key) {
    if (key.size() != 10 || key[4] != '-' || key[7] != '-')
        return std::nullopt;
    const auto number = [&](std::size_t from, std::size_t length) -> std::optional<int> {
        int n = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            if (key[i] < '0' || key[i] > '9')
                return std::nullopt;
            n = n * 10 + (key[i] - '0');
        }
        return n;
    };
    const auto year = number(0, 4);
    const auto month = number(5, 2);
    const auto day = number(8, 2);
    if (!year || !month || !day || *year < 1 || *month < 1 || *month > 12 || *day < 1)
        return std::nullopt;
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    if (*day > lengths[*month - 1] + (*month == 2 && leap ? 1 : 0))
        return std::nullopt;
    DateParts p;
    p.year = *year;
    p.month = *month;
    p.day = *day;
    return p;
}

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
            const double burned = std::max(0.0, found->second.used);
            used[calendar.parts(day).weekday - 1] += burned;
            total += burned;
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
    // Any weekday the person has worked on, in the whole history, weighs at least the floor.
    std::array<bool, 7> worked{};
    for (const auto& [key, day] : history.days) {
        if (day.used > 0) {
            if (const auto date = readDayKey(key))
                worked[static_cast<std::size_t>(weekdayOf(*date))] = true;
        }
    }
    for (std::size_t i = 0; i < 7; ++i) {
        if (worked[i])
            shares[i] = std::max(shares[i], kWorkedFloor);
    }
    return shares;
}

WorkTime::WorkTime(const Schedule& schedule, const Calendar& calendar, Instant around)
    : schedule_(&schedule), calendar_(&calendar) {
    if (schedule.even())
        return;
    const Instant today = calendar.startOfDay(around);
    // Days off resolved once, so that preparing a day takes no more than finding its end.
    for (const std::string& key : schedule.daysOff) {
        const auto date = readDayKey(key);
        if (!date)
            continue;
        if (const auto start = calendar.date(date->year, date->month, date->day);
            start && std::fabs(*start - today) <= (kReach + 1) * kDay)
            daysOff_.push_back(*start);
    }
    std::ranges::sort(daysOff_);
    const int weekday = calendar.parts(today).weekday - 1;
    days_.push_back({today, weekday, weightOf(today, weekday), 0});
    const Instant next = dayFrom(today, 1, calendar);
    days_.push_back({next, (weekday + 1) % 7, weightOf(next, (weekday + 1) % 7),
                     (next - today) * days_.back().weight});
}

double WorkTime::weightOf(Instant dayStart, int weekday) const {
    if (std::ranges::binary_search(daysOff_, dayStart))
        return 0;
    return schedule_->weekdays[static_cast<std::size_t>(weekday)];
}

void WorkTime::cover(Instant t) const {
    const Instant today = days_.front().start;
    while (t < days_.front().start && days_.front().start > today - kReach * kDay) {
        const Day& next = days_.front();
        const Instant start = dayFrom(next.start, -1, *calendar_);
        const int weekday = (next.weekday + 6) % 7;
        const double w = weightOf(start, weekday);
        days_.insert(days_.begin(), {start, weekday, w, next.before - (next.start - start) * w});
    }
    while (t >= days_.back().start && days_.back().start < today + kReach * kDay) {
        const Day& last = days_.back();
        const Instant next = dayFrom(last.start, 1, *calendar_);
        const int weekday = (last.weekday + 1) % 7;
        const double before = last.before + (next - last.start) * last.weight;
        days_.push_back({next, weekday, weightOf(next, weekday), before});
    }
}

double WorkTime::nominal(int weekday, double seconds, int step) const {
    const auto& weights = schedule_->weekdays;
    const double weeks = std::floor(seconds / (7 * kDay));
    double sum = weeks * std::accumulate(weights.begin(), weights.end(), 0.0) * kDay;
    seconds -= weeks * 7 * kDay;
    for (int i = 0; i < 7 && seconds > 0; ++i, seconds -= kDay) {
        sum += std::min(seconds, kDay) * weights[static_cast<std::size_t>(weekday)];
        weekday = (weekday + step) % 7;
    }
    return sum;
}

double WorkTime::at(Instant t) const {
    cover(t);
    const Day& first = days_.front();
    const Day& last = days_.back();
    if (t < first.start)
        return first.before - nominal((first.weekday + 6) % 7, first.start - t, 6);
    if (t >= last.start)
        return last.before + nominal(last.weekday, t - last.start, 1);
    const auto day = std::prev(std::ranges::upper_bound(days_, t, {}, &Day::start));
    return day->before + (t - day->start) * day->weight;
}

double WorkTime::weight(Instant t) const {
    if (days_.empty())
        return 1;
    cover(t);
    if (t < days_.front().start || t >= days_.back().start)
        return schedule_->weekdays[static_cast<std::size_t>(calendar_->parts(t).weekday - 1)];
    return std::prev(std::ranges::upper_bound(days_, t, {}, &Day::start))->weight;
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
    if (!(limit > from))
        return std::nullopt;
    const double target = at(from) + amount;
    if (at(limit) <= target)
        return std::nullopt;
    // The day where the weighted time reaches the target: it lies before `limit`, so within
    // the days prepared for it (or it is only found beyond reach, where it is not told).
    const auto after = std::ranges::upper_bound(days_, target, {}, &Day::before);
    if (after == days_.begin() || after == days_.end())
        return std::nullopt;
    const Day& day = *std::prev(after);
    if (day.weight <= 0)
        return std::nullopt;
    const Instant t = std::max(from, day.start + (target - day.before) / day.weight);
    return t < limit ? std::optional(t) : std::nullopt;
}

} // namespace brindle
