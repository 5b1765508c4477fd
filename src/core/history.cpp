/*
 * Keeps per-day usage records in the `days` map, keyed by day key. The map's ordering makes its
 * first entries the oldest days and lets a month's days be found by key prefix. `record` merges
 * each new reading into the stored day by keeping the larger figures and drops the oldest days
 * beyond `limit`. The display helpers read the map through a Calendar: month totals, the month
 * starts a pager steps through, and a month laid out in weeks of cells with heat levels. `encode`
 * and `decode` write and read the map as a JSON object under "days".
 */
#include "core/history.h"

#include "core/json_reader.h"
#include "core/ledger.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace brindle {

namespace {

using nlohmann::json;

// Example: "2025-03", the prefix that day keys of that month are matched by in `months`.
std::string monthKey(Instant t, const Calendar& calendar) {
    const DateParts p = calendar.parts(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d", p.year, p.month);
    return buf;
}

// NaN or infinity becomes 0, so the `max` merges below ignore it.
double finiteOrZero(double x) {
    return std::isfinite(x) ? x : 0;
}

// Heat level 0 to 4: tokens against `most`, or 1 for a day with points but no tokens.
int heatLevel(const std::optional<History::Day>& day, double most) {
    if (!day)
        return 0;
    if (most > 0 && day->tokens > 0)
        return static_cast<int>(std::min(4.0, std::ceil(day->tokens / most * 4)));
    return day->used > 0 ? 1 : 0;
}

// "YYYY-MM-DD" split into three whole integers.
std::optional<std::array<int, 3>> keyParts(std::string_view key) {
    std::array<int, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dash = key.find('-');
        // Each of the first two parts must end in a dash, and the last must not contain one.
        if ((dash == std::string_view::npos) != (i == 2))
            return std::nullopt;
        const std::string_view part = key.substr(0, dash);
        const char* end = part.data() + part.size();
        const auto [ptr, ec] = std::from_chars(part.data(), end, out[i]);
        if (part.empty() || ec != std::errc() || ptr != end)
            return std::nullopt;
        key.remove_prefix(i == 2 ? key.size() : dash + 1);
    }
    return out;
}

} // namespace

// Each figure keeps the larger of the stored and new values, so a lower reading never lowers a
// day. The pace is replaced only by a new finite one.
void History::record(const std::string& key, double tokens, double used, std::optional<double> pace,
                     double spend) {
    const auto it = days.find(key);
    // Stored value, or an empty day for a new key.
    const Day stored = it == days.end() ? Day{} : it->second;
    if (pace && !std::isfinite(*pace))
        pace.reset();

    const Day day{std::max(stored.tokens, finiteOrZero(tokens)),
                  std::max(stored.used, finiteOrZero(used)), pace ? pace : stored.pace,
                  std::max(stored.spend, finiteOrZero(spend))};
    // A day with nothing in it is not worth a record.
    if (day == stored)
        return;
    // Example: stored tokens 500 with a new reading of 300 keeps 500.
    days[key] = day;
    // Keys sort chronologically, so the map's first keys are the oldest days.
    while (days.size() > limit)
        days.erase(days.begin());
}

double History::busiest() const {
    double most = 0;
    for (const auto& [key, day] : days)
        most = std::max(most, day.tokens);
    return most;
}

std::vector<History::Month> History::months(int count, Instant endingOn,
                                            const Calendar& calendar) const {
    // Lists `count` months ending with the one holding `endingOn`, newest first: count 3 ending in
    // March gives March, February, January.
    const auto first = calendar.startOfMonth(endingOn);
    if (!first)
        return {};
    std::vector<Month> out;
    for (int i = 0; i < count; ++i) {
        const auto m = calendar.addingMonths(*first, -i);
        if (!m)
            continue;
        Month month;
        month.id = monthKey(*m, calendar);
        month.start = *m;
        // The month's keys are contiguous from `lower_bound`, so the walk stops at the first key
        // without the prefix.
        for (auto it = days.lower_bound(month.id);
             it != days.end() && it->first.starts_with(month.id); ++it) {
            const Day& d = it->second;
            month.tokens += d.tokens;
            month.used += d.used;
            month.spend += d.spend;
            // Spending alone does not make a day active.
            if (d.tokens > 0 || d.used > 0)
                ++month.activeDays;
        }
        out.push_back(std::move(month));
    }
    return out;
}

std::vector<Instant> History::monthStarts(Instant endingOn, int least,
                                          const Calendar& calendar) const {
    // Lists month starts oldest first: at least `least` months, reaching back to the oldest record
    // kept within `limit` days.
    const auto first = calendar.startOfMonth(endingOn);
    if (!first)
        return {};
    int span = std::max(least, 1) - 1;
    // Only the days a history can hold count: a stray record from long ago (a clock that was
    // wrong, a hand-edited file) would otherwise stretch the pager over centuries.
    auto oldestKept = days.begin();
    // When the cutoff cannot be computed, the oldest record of all is used.
    if (const auto cutoff = calendar.addingDays(endingOn, -static_cast<int>(limit)))
        oldestKept = days.lower_bound(Ledger::dayKey(*cutoff, calendar));
    if (oldestKept != days.end()) {
        if (const auto parts = keyParts(oldestKept->first)) {
            if (const auto oldest = calendar.date((*parts)[0], (*parts)[1], 1))
                span = std::max(span, calendar.months(*oldest, *first).value_or(0));
        }
    }
    std::vector<Instant> out;
    out.reserve(static_cast<std::size_t>(span) + 1);
    for (int back = span; back >= 0; --back)
        if (const auto m = calendar.addingMonths(*first, -back))
            out.push_back(*m);
    return out;
}

std::vector<History::Week> History::calendar(Instant of, double most, Instant today,
                                             const Calendar& calendar) const {
    const auto first = calendar.startOfMonth(of);
    if (!first)
        return {};
    const auto length = calendar.daysInMonth(*first);
    if (!length)
        return {};

    // Blank cells before day 1. Example: a month starting on Wednesday (4) with Monday (2) as the
    // first weekday gives (4 − 2 + 7) % 7 = 2.
    const int lead = (calendar.parts(*first).weekday - calendar.firstWeekday() + 7) % 7;
    const Instant todayStart = calendar.startOfDay(today);

    std::vector<std::optional<Cell>> cells(static_cast<std::size_t>(lead));
    for (int i = 0; i < *length; ++i) {
        const auto date = calendar.addingDays(*first, i);
        if (!date)
            continue;
        Cell cell;
        cell.id = Ledger::dayKey(*date, calendar);
        cell.date = *date;
        if (const auto it = days.find(cell.id); it != days.end())
            cell.day = it->second;
        cell.level = heatLevel(cell.day, most);
        // Only days after today's start count as future, so today itself is not.
        cell.future = *date > todayStart;
        cells.push_back(std::move(cell));
    }
    // Pads the grid to whole weeks with empty cells: 2 blanks plus 31 days gives 33, padded to 35.
    cells.resize((cells.size() + 6) / 7 * 7);

    std::vector<Week> weeks(cells.size() / 7);
    for (std::size_t i = 0; i < cells.size(); ++i)
        weeks[i / 7][i % 7] = std::move(cells[i]);
    return weeks;
}

// ---- history.json ----

std::string History::encode() const {
    json daysJson = json::object();
    for (const auto& [key, day] : days) {
        json d = {{"tokens", day.tokens}, {"used", day.used}, {"spend", day.spend}};
        // The pace is written only when present, so its absence survives a round trip.
        if (day.pace)
            d["pace"] = *day.pace;
        daysJson[key] = std::move(d);
    }
    return json{{"days", std::move(daysJson)}}.dump();
}

// Each level is checked with `requireObject` before its members are read.
History History::decode(std::string_view bytes) {
    const json doc = JsonReader::parse(bytes);
    const JsonReader root(doc);
    root.requireObject();
    const JsonReader daysReader = root.member("days");
    daysReader.requireObject();
    History history;
    for (auto it = daysReader.value().begin(); it != daysReader.value().end(); ++it) {
        const JsonReader r = daysReader.member(it.key());
        r.requireObject();
        // A day never uses less than nothing: a negative amount (an edited file) reads as 0,
        // as `record` would have kept it, so no figure learned from it turns negative.
        const auto amount = [&](const char* key) {
            // A missing or negative amount reads as 0. The pace is kept as given.
            return std::max(0.0, r.optionalNumber(key).value_or(0));
        };
        // Decoded days are taken as stored: no merging and no `limit` is applied here, only in
        // `record`.
        history.days.emplace(it.key(), Day{amount("tokens"), amount("used"),
                                           r.optionalNumber("pace"), amount("spend")});
    }
    return history;
}

} // namespace brindle
