#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/calendar.h"

namespace brindle {

/// Saved resets an account holds: grants that start a usage window over when redeemed.
struct Resets {
    struct Grant {
        std::string id;
        std::string label;
        std::int64_t remaining = 0;
        std::optional<Instant> expiresAt;
        bool usable = false;
        bool operator==(const Grant&) const = default;
    };

    std::optional<std::int64_t> available;
    bool eligible = false;
    std::vector<Grant> grants;
    std::optional<std::string> selectedGrant;
    std::optional<std::string> reason;
    std::optional<std::string> error;
    /// Status of the last redeem: "applied", "reconciled_used", "pending", "unknown" or other.
    std::optional<std::string> operation;
    std::optional<std::string> message;

    bool operator==(const Resets&) const = default;

    /// The last redeem may or may not have been applied.
    bool needsReview() const;
    /// Usable saved resets as the views show them.
    std::int64_t count() const;
    /// When the next grant that still holds resets lapses.
    std::optional<Instant> soonestExpiry() const;
};

} // namespace brindle
