/*
 * Builds the demo scenarios: a fixed table of rows per scenario name becomes accounts with quota
 * windows, saved resets and ledger entries, and a seeded generator fills up to 150 past days of
 * history. Demo::make looks the name up, turns each row into an Account with account(), adds what
 * the table cannot hold with addExtras(), and then, only for rows not yet expired, attaches resets
 * by row position and a ledger entry. Every time is an offset from the `now` passed in, so a
 * scenario looks alike whenever it is built.
 */
#include "proxy/demo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace brindle {

namespace {

// One account of a scenario; its id also chooses its identity, and a negative expiresIn means the
// sign-in lapsed that many days ago.
struct Row {
    const char* id;
    double fiveHourUsed;
    double fiveHourReset; // hours
    double weekUsed;
    double weekReset; // hours
    double burned;
    double expiresIn; // days
};

// "offline" and "empty" both list no rows; only the offline flag set in Demo::make tells them
// apart.
const std::map<std::string, std::vector<Row>>& table() {
    static const std::map<std::string, std::vector<Row>> rows = {
        {"ok",
         {{"a", 22, 3.4, 31, 76, 9, 8},
          {"b", 8, 4.6, 44, 101, 14, 6},
          {"c", 35, 1.2, 38, 52, 6, 0.3}}},
        {"over",
         {{"a", 64, 2.1, 58, 76, 21, 8},
          {"b", 40, 4.6, 66, 101, 17, 6},
          {"c", 55, 1.2, 49, 52, 24, 0.3}}},
        {"low", {{"a", 71, 1.4, 88, 21, 24, 8}, {"b", 96, 0.7, 79, 46, 31, 6}}},
        {"blocked", {{"a", 100, 0.7, 64, 60, 22, 8}, {"b", 100, 1.9, 71, 84, 18, 6}}},
        {"expiring", {{"a", 22, 3.4, 31, 76, 9, 1.8}, {"b", 8, 4.6, 44, 101, 14, 6}}},
        {"expired", {{"a", 0, 0, 0, 0, 0, -170}, {"b", 0, 0, 0, 0, 0, -170}}},
        {"offline", {}},
        {"empty", {}},
    };
    return rows;
}

struct Identity {
    const char* provider;
    const char* plan;
    const char* email;
};

Identity identity(const std::string& id) {
    if (id == "a")
        return {"codex", "pro", "avery@example.com"};
    if (id == "b")
        return {"codex", "pro", "blake@example.com"};
    // Any id other than "a" or "b" gets the Claude identity.
    return {"claude", "max", "casey@example.com"};
}

Account account(const Row& row, Instant now) {
    const Identity who = identity(row.id);
    Account a;
    a.id = row.id;
    a.provider = who.provider;
    a.label = row.id;
    a.email = who.email;
    a.kind = "oauth";
    // Days become seconds: "expired" rows at -170 expire 170 × 86400 s before now, and such rows
    // get no quota windows, plan or update time.
    a.expiresAt = now + row.expiresIn * 86400;
    if (row.expiresIn >= 0) {
        a.quota.windows = {{"5h", row.fiveHourUsed, now + row.fiveHourReset * 3600, std::nullopt},
                           {"week", row.weekUsed, now + row.weekReset * 3600, std::nullopt}};
        a.quota.updatedAt = now;
        a.quota.plan = who.plan;
    }
    return a;
}

Resets resetsOfRow(std::size_t index, Instant now) {
    Resets r;
    // Grants expire 9, 15 and 21 days out by position; only the first two rows have any, with 2
    // and 1 resets available.
    const double expiresAt = now + (9 + 6 * static_cast<double>(index)) * 86400;
    if (index == 0) {
        r.available = 2;
        r.eligible = true;
        r.grants = {{"g0", "Subscription reset", 2, expiresAt, true}};
    } else if (index == 1) {
        r.available = 1;
        r.eligible = true;
        r.grants = {{"g1", "Subscription reset", 1, expiresAt, true}};
    } else {
        r.available = 0;
    }
    return r;
}

// A slow morning, then a rise to the day's figure.
double trailShape(double x) {
    // Both branches give 0.08 at x = 0.4, and the curve reaches 1 at x = 1, so the trail ends at
    // the row's full burned figure.
    return x < 0.4 ? 0.08 * x / 0.4 : 0.08 + 0.92 * std::pow((x - 0.4) / 0.6, 1.6);
}

Ledger::Entry entry(const Row& row, const Account& a, Instant now, Instant dayStart) {
    Ledger::Entry e;
    const auto week = a.window(false, now);
    e.burned = row.burned;
    // Without the window that a.window(false, now) returns, the last reading is 0 with no reset
    // time.
    e.lastUsed = week ? week->used : 0;
    e.lastReset = week ? week->resetsAt : std::nullopt;
    e.lastAt = now;
    // At least ten minutes, so a demo built just after the day starts still spreads its 25 trail
    // points apart.
    const double span = std::max(now - dayStart, 600.0);
    for (int i = 0; i <= 24; ++i) {
        const double x = i / 24.0;
        e.trail.push_back({dayStart + x * span, row.burned * trailShape(x)});
    }
    // Clamped at 0; for row "a" of "ok", 31 − 9 leaves 22 points used at the day's start.
    e.startUsed = std::max(row.weekUsed - row.burned, 0.0);
    e.startReset = e.lastReset;
    e.since = dayStart;
    // For that row, 9 points make 371,700,000 tokens and about 167.27 dollars today.
    e.tokensToday = row.burned * Demo::tokensPerPoint;
    e.tokensWeek = week ? row.weekUsed * Demo::tokensPerPoint : 0;
    e.spendToday = e.tokensToday * Demo::dollarsPerToken;
    e.spendWeek = e.tokensWeek * Demo::dollarsPerToken;
    return e;
}

// The same made-up past for every run: a 64-bit linear congruential generator.
class Draws {
public:
    double next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 31 bits divided by 2^31 give a value in [0, 1).
        return static_cast<double>(state_ >> 33) / 2147483648.0;
    }

private:
    std::uint64_t state_ = 11400714819323198485ULL;
};

History pastDays(std::size_t accountCount, Instant dayStart, const Calendar& calendar) {
    History h;
    Draws draws;
    for (int k = 1; k <= 150; ++k) {
        const auto day = calendar.addingDays(dayStart, -k);
        // Drawn before the calendar check, so a day the calendar cannot give does not shift the
        // later draws.
        const double r = draws.next();
        if (!day)
            continue;
        const int weekday = calendar.parts(*day).weekday;
        // The calendar's weekdays 1 and 7 count as the weekend.
        const bool weekend = weekday == 1 || weekday == 7;
        const double base = weekend ? 5 : 13;
        // About 45 % of weekend days and 8 % of weekdays get no entry, and they use no second
        // draw.
        if (r < (weekend ? 0.45 : 0.08))
            continue;
        // Older days shrink a little: a weekday one day back with a second draw of 0.5 gives
        // 0.9975 × 0.9 × 13 ≈ 11.67 points, recorded as about 82 % of the daily pace.
        const double used = (1 - k / 400.0) * (0.35 + 1.1 * draws.next()) * base;
        // Scaled by the account count, so "offline" and "empty" record days with zero tokens and
        // spend.
        const double tokens = used * Demo::tokensPerPoint * static_cast<double>(accountCount);
        h.record(Ledger::dayKey(*day, calendar), tokens, used, used / Demo::pointsPerDay * 100,
                 tokens * Demo::dollarsPerToken);
    }
    return h;
}

// What the table leaves out: a weekly limit of one model on the Claude account (with room in
// "ok", used up in "over" while its pools have room) and, in "over", one account whose figures
// the proxy last refreshed two and a half hours ago.
void addExtras(const std::string& scenario, Account& a, Instant now) {
    // Only "ok" and "over" hold an account "c".
    if (a.id == "c" && (scenario == "ok" || scenario == "over")) {
        const bool over = scenario == "over";
        a.quota.windows.push_back(
            {"week", over ? 100.0 : 62.0, now + (over ? 30 : 52) * 3600.0, "opus"});
    }
    if (a.id == "b" && scenario == "over")
        a.quota.updatedAt = now - 2.5 * 3600;
}

} // namespace

const std::vector<std::string>& Demo::scenarios() {
    static const std::vector<std::string> names = {"ok",       "over",    "low",     "blocked",
                                                   "expiring", "expired", "offline", "empty"};
    return names;
}

std::optional<Demo> Demo::make(const std::string& name, Instant now, const Calendar& calendar) {
    const auto& rows = table();
    const auto found = rows.find(name);
    if (found == rows.end())
        return std::nullopt;

    Demo demo;
    demo.now = now;
    demo.offline = name == "offline";
    const Instant dayStart = calendar.startOfDay(now);
    demo.ledger.day = Ledger::dayKey(now, calendar);

    const std::vector<Row>& scenario = found->second;
    for (std::size_t i = 0; i < scenario.size(); ++i) {
        const Row& row = scenario[i];
        Account a = account(row, now);
        addExtras(name, a, now);
        // In "blocked" each account carries a "*" cooldown until its first window resets, or none
        // when that window has no reset time.
        if (name == "blocked") {
            // Held back until the five-hour window starts over.
            if (!a.quota.windows.empty() && a.quota.windows.front().resetsAt)
                a.cooldowns["*"] = *a.quota.windows.front().resetsAt;
            else
                a.cooldowns.erase("*");
        }
        // Expired rows get neither resets nor a ledger entry; resets follow the row's position,
        // not its id.
        if (row.expiresIn >= 0) {
            a.resets = resetsOfRow(i, now);
            demo.ledger.entries[a.id] = entry(row, a, now, dayStart);
        }
        demo.accounts.push_back(std::move(a));
    }
    // History depends only on the account count, the day and the calendar, not on the scenario's
    // figures.
    demo.history = pastDays(scenario.size(), dayStart, calendar);
    return demo;
}

} // namespace brindle
