#include "core/ledger.h"

#include "core/decode_error.h"
#include "core/json_reader.h"
#include "core/wire.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace brindle {

namespace {

using nlohmann::json;

constexpr double kWeek = 604800;
// A reset time that moves by less than this is the same window, re-estimated by the provider.
constexpr double kSameWindow = 3600;
constexpr double kTrailStep = 300;

std::optional<double> finiteOrAbsent(std::optional<double> x) {
    return x && std::isfinite(*x) ? x : std::nullopt;
}

// The part of the interval (from, now] that falls on the day starting at dayStart.
double todayPart(Instant from, Instant now, Instant dayStart) {
    if (!(from < dayStart && now > from))
        return 1;
    const double r = (now - dayStart) / (now - from);
    if (r >= 0 && r < 1)
        return r;
    if (r < 0)
        return 0;
    return 1;
}

// Moves one cumulative counter (tokens or dollars) on by a sample's value.
void count(double& today, double& week, std::optional<double>& last, std::optional<double> value,
           double f, bool sameWindow) {
    if (!value) {
        if (!sameWindow)
            week = 0;
        return;
    }
    if (last) {
        // A counter that went down started over: all of it is new.
        const double delta = *last <= *value ? *value - *last : *value;
        today += f * delta;
        week = sameWindow ? week + delta : delta;
    }
    last = value;
}

Ledger::Entry freshEntry(const Ledger::Sample& s, Instant now) {
    Ledger::Entry e;
    e.lastUsed = s.window.used;
    e.lastReset = s.window.resetsAt;
    e.lastAt = now;
    e.trail = {{now, 0}};
    e.startUsed = s.window.used;
    e.startReset = s.window.resetsAt;
    e.since = now;
    e.lastTokens = s.tokens;
    e.lastSpend = s.spend;
    return e;
}

bool sameWindowAs(const Ledger::Entry& e, const WindowState& w) {
    return e.lastReset && w.resetsAt ? std::fabs(*w.resetsAt - *e.lastReset) < kSameWindow
                                     : w.used >= e.lastUsed;
}

void appendToTrail(Ledger::Entry& e, Instant now) {
    // The day's first point is never overwritten, so the curve always starts where it began.
    if (e.trail.size() >= 2 && now - e.trail.back().at < kTrailStep)
        e.trail.back().burned = e.burned;
    else
        e.trail.push_back({now, e.burned});
}

// The first sample of an entry carried into the day without one: its window's use since the
// last sample came in with figures that were old, so today's burn starts from this sample, as
// a new entry's would. The counters are the proxy's own and never old: the week's take the
// whole step, today's the part of it that fell today, as for any interval.
void resume(Ledger::Entry& e, const Ledger::Sample& s, Instant now, Instant dayStart) {
    const WindowState& w = s.window;
    const double f = todayPart(e.lastAt, now, dayStart);
    const bool sameWindow = sameWindowAs(e, w);
    count(e.tokensToday, e.tokensWeek, e.lastTokens, s.tokens, f, sameWindow);
    count(e.spendToday, e.spendWeek, e.lastSpend, s.spend, f, sameWindow);
    e.burned = 0;
    e.trail = {{now, 0}};
    e.startUsed = w.used;
    e.startReset = w.resetsAt;
    e.since = now;
    e.lastUsed = w.used;
    e.lastReset = w.resetsAt;
    e.lastAt = now;
}

void fold(Ledger::Entry& e, const Ledger::Sample& s, Instant now, Instant dayStart) {
    const WindowState& w = s.window;
    const double f = todayPart(e.lastAt, now, dayStart);
    const bool sameWindow = sameWindowAs(e, w);

    double b = 0;
    if (sameWindow) {
        const double d = std::max(0.0, w.used - e.lastUsed);
        b = e.burned + f * d;
        if (!e.since) {
            e.startUsed = e.lastUsed + (1 - f) * d;
            e.startReset = w.resetsAt;
        }
    } else {
        // Only the new window's use counts; what the old one used before its reset is lost.
        const Instant m = std::max(e.lastReset.value_or(e.lastAt), e.lastAt);
        const double g = todayPart(m, now, dayStart);
        b = e.burned + w.used * g;
        if (!e.since) {
            if (m < dayStart) {
                e.startUsed = w.used * (1 - g);
                e.startReset = w.resetsAt;
            } else {
                e.startUsed = e.lastUsed;
                e.startReset = e.lastReset;
            }
        }
    }
    if (!e.since)
        e.since = dayStart;
    e.burned = std::min(b, 100.0);

    count(e.tokensToday, e.tokensWeek, e.lastTokens, s.tokens, f, sameWindow);
    count(e.spendToday, e.spendWeek, e.lastSpend, s.spend, f, sameWindow);

    e.lastUsed = w.used;
    e.lastReset = w.resetsAt;
    e.lastAt = now;
    appendToTrail(e, now);
}

} // namespace

std::string Ledger::dayKey(Instant t, const Calendar& calendar) {
    const DateParts p = calendar.parts(t);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}

void Ledger::record(const std::map<std::string, Sample>& samples, Instant now,
                    const Calendar& calendar) {
    if (!std::isfinite(now))
        return;
    const std::string key = dayKey(now, calendar);
    const Instant dayStart = calendar.startOfDay(now);

    // Told before the day's change rolls every entry over, which leaves them all looking so.
    std::set<std::string> carried;
    for (const auto& [id, e] : entries) {
        if (e.carried())
            carried.insert(id);
    }
    if (key != day) {
        day = key;
        // An account the poll has no figures for (old ones, a pause, a window gone) keeps its
        // entry, so that it keeps its room today and its week's counters; one unheard of for
        // more than a week describes a window that has started over since, and goes.
        std::erase_if(entries, [&](const auto& kv) {
            return !samples.contains(kv.first) && !(now - kv.second.lastAt <= kWeek);
        });
        for (auto& [id, e] : entries)
            e = e.rolledOver();
    }

    for (const auto& [id, given] : samples) {
        if (!std::isfinite(given.window.used))
            continue;
        // Rebuilt through WindowState's constructor, which keeps `used` within [0, 100].
        const Sample s{WindowState(given.window.used, finiteOrAbsent(given.window.resetsAt)),
                       finiteOrAbsent(given.tokens), finiteOrAbsent(given.spend)};
        auto it = entries.find(id);
        if (it == entries.end())
            entries.emplace(id, freshEntry(s, now));
        else if (carried.contains(id))
            resume(it->second, s, now, dayStart);
        else
            fold(it->second, s, now, dayStart);
    }
}

Ledger::Entry Ledger::Entry::rolledOver() const {
    Entry e = *this;
    e.burned = 0;
    e.trail.clear();
    e.tokensToday = 0;
    e.spendToday = 0;
    e.startUsed = lastUsed;
    e.startReset = lastReset;
    e.since.reset();
    return e;
}

double Ledger::burned(const std::string& id) const {
    auto it = entries.find(id);
    return it == entries.end() ? 0 : it->second.burned;
}

double Ledger::Entry::share(Instant dayStart, Instant dayEnd, const WorkTime& work) const {
    const Instant from = since.value_or(dayStart);
    const double span = work.between(from, dayEnd);
    const double left = std::max(0.0, 100 - startUsed);

    if (startReset && *startReset > from) {
        const double toReset = work.between(from, *startReset);
        // A day off takes nothing; a work day with no other work time before the reset, all.
        double share = span == 0 ? 0 : toReset <= span ? left : span * left / toReset;
        // The fresh window after a reset within today, spread over its week.
        if (*startReset < dayEnd) {
            if (const double week = work.over(*startReset, kWeek); week > 0)
                share += work.between(*startReset, dayEnd) * 100 / week;
        }
        return share;
    }
    const double week = work.over(from, kWeek);
    return week > 0 ? span * left / week : 0;
}

double Ledger::share(const std::string& id, Instant now, const Calendar& calendar,
                     const Schedule& schedule) const {
    auto it = entries.find(id);
    if (it == entries.end())
        return 0;
    const Instant dayStart = calendar.startOfDay(now);
    const Instant dayEnd = calendar.startOfDay(dayStart, 1).value_or(dayStart + kDay);
    return it->second.share(dayStart, dayEnd, WorkTime(schedule, calendar, now));
}

std::vector<Ledger::TrailPoint> Ledger::trail(const std::vector<std::string>& ids) const {
    if (ids.empty())
        return {};
    std::vector<const std::vector<TrailPoint>*> trails;
    for (const auto& id : ids) {
        auto it = entries.find(id);
        if (it != entries.end() && !it->second.trail.empty())
            trails.push_back(&it->second.trail);
    }
    if (trails.empty())
        return {};

    std::vector<Instant> instants;
    for (const auto* t : trails)
        for (const auto& p : *t)
            instants.push_back(p.at);
    std::sort(instants.begin(), instants.end());
    instants.erase(std::unique(instants.begin(), instants.end()), instants.end());

    // Each trail's value at an instant is the burn of its newest point (the highest index, as
    // a trail out of order after the clock went back holds them) at or before that instant.
    // Its points sorted by instant, with the highest index seen so far, answer that for the
    // ascending instants in one walk, however the trail is ordered.
    struct Cursor {
        const std::vector<TrailPoint>* points;
        std::vector<std::pair<Instant, std::size_t>> byInstant;
        std::size_t next = 0;   // entries of byInstant passed
        std::size_t newest = 0; // highest index passed
    };
    std::vector<Cursor> cursors;
    cursors.reserve(trails.size());
    for (const auto* t : trails) {
        Cursor c{t, {}};
        c.byInstant.reserve(t->size());
        for (std::size_t i = 0; i < t->size(); ++i)
            c.byInstant.emplace_back((*t)[i].at, i);
        if (!std::is_sorted(c.byInstant.begin(), c.byInstant.end()))
            std::sort(c.byInstant.begin(), c.byInstant.end());
        cursors.push_back(std::move(c));
    }

    std::vector<TrailPoint> out;
    out.reserve(instants.size());
    const double n = static_cast<double>(ids.size());
    for (const Instant t : instants) {
        double sum = 0;
        for (auto& c : cursors) {
            while (c.next < c.byInstant.size() && c.byInstant[c.next].first <= t)
                c.newest = std::max(c.newest, c.byInstant[c.next++].second);
            if (c.next > 0)
                sum += (*c.points)[c.newest].burned;
        }
        out.push_back({t, sum / n});
    }
    return out;
}

void Ledger::rebaseSpend() {
    for (auto& [id, e] : entries)
        e.lastSpend.reset();
}

// ---- ledger.json ----

namespace {

json encodeEntry(const Ledger::Entry& e) {
    json j = json::object();
    auto put = [&j](const char* key, const auto& value) {
        if (value)
            j[key] = *value;
    };
    auto putDate = [&j](const char* key, const std::optional<Instant>& t) {
        if (t)
            j[key] = Wire::utcString(*t);
    };
    json trail = json::array();
    for (const auto& p : e.trail)
        trail.push_back({{"at", Wire::utcString(p.at)}, {"burned", p.burned}});

    j["burned"] = e.burned;
    j["lastUsed"] = e.lastUsed;
    putDate("lastReset", e.lastReset);
    j["lastAt"] = Wire::utcString(e.lastAt);
    j["trail"] = std::move(trail);
    j["startUsed"] = e.startUsed;
    putDate("startReset", e.startReset);
    // An absent start reset is left out only where reading fills in the same: older files
    // without the key read it as the last reset.
    if (!e.startReset && e.lastReset)
        j["startReset"] = nullptr;
    putDate("since", e.since);
    j["tokensToday"] = e.tokensToday;
    j["tokensWeek"] = e.tokensWeek;
    put("lastTokens", e.lastTokens);
    j["spendToday"] = e.spendToday;
    j["spendWeek"] = e.spendWeek;
    put("lastSpend", e.lastSpend);
    return j;
}

Ledger::TrailPoint decodePoint(const JsonReader& r) {
    r.requireObject();
    return {r.member("at").date(), r.member("burned").number()};
}

Ledger::Entry decodeEntry(const JsonReader& r) {
    r.requireObject();
    Ledger::Entry e;
    e.burned = r.member("burned").number();
    e.lastUsed = r.member("lastUsed").number();
    e.lastReset = r.optionalDate("lastReset");
    e.lastAt = r.member("lastAt").date();
    if (r.find("trail")) {
        const JsonReader trail = r.member("trail");
        const std::size_t n = trail.arraySize();
        e.trail.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            e.trail.push_back(decodePoint(trail.element(i)));
    }
    // Files from before the start of day was kept: assume today's burn came on top of it.
    e.startUsed = r.optionalNumber("startUsed").value_or(std::max(0.0, e.lastUsed - e.burned));
    // A null start reset is an absent one; only a missing key marks an older file.
    e.startReset = r.value().contains("startReset") ? r.optionalDate("startReset") : e.lastReset;
    e.since = r.optionalDate("since");
    e.tokensToday = r.optionalNumber("tokensToday").value_or(0);
    e.tokensWeek = r.optionalNumber("tokensWeek").value_or(0);
    e.lastTokens = r.optionalNumber("lastTokens");
    e.spendToday = r.optionalNumber("spendToday").value_or(0);
    e.spendWeek = r.optionalNumber("spendWeek").value_or(0);
    e.lastSpend = r.optionalNumber("lastSpend");
    return e;
}

} // namespace

std::string Ledger::encode() const {
    json entriesJson = json::object();
    for (const auto& [id, e] : entries)
        entriesJson[id] = encodeEntry(e);
    return json{{"day", day}, {"entries", std::move(entriesJson)}}.dump();
}

Ledger Ledger::decode(std::string_view bytes) {
    const json doc = JsonReader::parse(bytes);
    const JsonReader root(doc);
    root.requireObject();
    Ledger ledger;
    ledger.day = root.member("day").string();
    const JsonReader entries = root.member("entries");
    entries.requireObject();
    for (auto it = entries.value().begin(); it != entries.value().end(); ++it)
        ledger.entries.emplace(it.key(), decodeEntry(entries.member(it.key())));
    return ledger;
}

} // namespace brindle
