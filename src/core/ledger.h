#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/account.h"
#include "core/calendar.h"

namespace brindle {

/// The per-day record of how much of each account's weekly window was burned, keyed by id.
struct Ledger {
    struct TrailPoint {
        Instant at = 0;
        double burned = 0;
        bool operator==(const TrailPoint&) const = default;
    };
    struct Entry {
        double burned = 0;
        double lastUsed = 0;
        std::optional<Instant> lastReset;
        Instant lastAt = 0;
        std::vector<TrailPoint> trail;
        double startUsed = 0;
        std::optional<Instant> startReset;
        std::optional<Instant> since;
        double tokensToday = 0;
        double tokensWeek = 0;
        std::optional<double> lastTokens;
        double spendToday = 0;
        double spendWeek = 0;
        std::optional<double> lastSpend;
        bool operator==(const Entry&) const = default;
    };
    struct Sample {
        WindowState window;
        std::optional<double> tokens;
        std::optional<double> spend;
    };
    std::string day;
    std::map<std::string, Entry> entries;
    bool operator==(const Ledger&) const = default;
    static std::string dayKey(Instant t, const Calendar& calendar);
    void record(const std::map<std::string, Sample>& samples, Instant now,
                const Calendar& calendar);
    double burned(const std::string& id) const;
    double share(const std::string& id, Instant now, const Calendar& calendar) const;
    std::vector<TrailPoint> trail(const std::vector<std::string>& ids) const;
    void rebaseSpend();
    std::string encode() const;
    static Ledger decode(std::string_view bytes);
};

} // namespace brindle
