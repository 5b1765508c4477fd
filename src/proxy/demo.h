#pragma once

#include "core/account.h"
#include "core/history.h"
#include "core/ledger.h"

#include <optional>
#include <string>
#include <vector>

namespace brindle {

/// Made-up accounts, a ledger and a history for one named scenario, built once at start so
/// that every state of the strip and the bubble can be shown without a proxy.
struct Demo {
    Instant now = 0;
    std::vector<Account> accounts;
    Ledger ledger;
    History history;
    /// The backend refuses every listing.
    bool offline = false;

    /// "ok", "over", "low", "blocked", "expiring", "expired", "offline" or "empty"; any other
    /// name is no scenario.
    static std::optional<Demo> make(const std::string& name, Instant now, const Calendar& calendar);
    static const std::vector<std::string>& scenarios();

    /// Tokens per percentage point of a weekly window, dollars per token, and the points of
    /// the weekly window that make a daily pace of 100 %.
    static constexpr double tokensPerPoint = 41'300'000;
    static constexpr double dollarsPerToken = 0.00000045;
    static constexpr double pointsPerDay = 14.3;
};

} // namespace brindle
