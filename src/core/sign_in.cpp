#include <algorithm>

#include "core/account.h"

namespace brindle {

namespace {
// A sign-in that lapsed this recently may still be honoured while the proxy refreshes it.
constexpr double kExpiryGrace = 120;
} // namespace

SignIn Account::signIn(Instant now) const {
    if (kind != "oauth" || !expiresAt)
        return SignIn::fine();
    if (now - *expiresAt > kExpiryGrace)
        return SignIn::expired();
    // Claude sign-ins renew themselves; they are never "running out".
    if (provider == "claude")
        return SignIn::fine(expiresAt);
    if (*expiresAt - now < renewWindow)
        return SignIn::renewSoon(*expiresAt);
    return SignIn::fine(expiresAt);
}

bool Resets::needsReview() const {
    return operation == "pending" || operation == "unknown";
}

std::int64_t Resets::count() const {
    if (needsReview())
        return 0;
    return std::max<std::int64_t>(available.value_or(0), 0);
}

std::optional<Instant> Resets::soonestExpiry() const {
    std::optional<Instant> soonest;
    for (const auto& g : grants) {
        if (g.remaining > 0 && g.expiresAt && (!soonest || *g.expiresAt < *soonest))
            soonest = g.expiresAt;
    }
    return soonest;
}

} // namespace brindle
