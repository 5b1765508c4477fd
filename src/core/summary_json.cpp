/*
 * Turns the summary figures into nlohmann JSON for scripts and status bars. `toJson(Summary)`
 * writes each row through `toJson(AccountSummary)`. Both build their objects from small helpers in
 * the anonymous namespace. Those helpers write an absent optional as null, an instant as a
 * `Wire::utcString` text, and a window, pool, per-model list, sign-in or resets record as its own
 * nested object. `name` gives the string forms of `Connection` and `Pace` that these outputs and
 * other callers use.
 */
#include "core/summary_json.h"

#include "core/wire.h"

namespace brindle {

namespace {

using nlohmann::json;

// Any absent value becomes JSON null; a present one goes through nlohmann's own conversion for
// `T`, so `T` must be convertible to `json`.
template <typename T> json optional(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// Instants are kept apart from `optional` so they come out as UTC text rather than as bare
// numbers.
json instant(const std::optional<Instant>& t) {
    return t ? json(Wire::utcString(*t)) : json(nullptr);
}

// The hours and weekly windows share this shape: `used` and `resetsAt`, or null when the account
// has no such window.
json window(const std::optional<WindowState>& w) {
    if (!w)
        return nullptr;
    return {{"used", w->used}, {"resetsAt", instant(w->resetsAt)}};
}

json pool(const std::optional<Pool>& p) {
    if (!p)
        return nullptr;
    return {{"remaining", p->remaining},
            {"count", p->count},
            {"exhausted", p->exhausted},
            {"nextReset", instant(p->nextReset)}};
}

// An account without per-model windows yields an empty array, never null, so readers can always
// iterate `models`.
json models(const std::vector<ModelLimit>& limits) {
    json out = json::array();
    for (const auto& m : limits)
        out.push_back({{"model", m.model},
                       {"window", m.window},
                       {"used", m.state.used},
                       {"resetsAt", instant(m.state.resetsAt)}});
    return out;
}

json signIn(const SignIn& s) {
    static const char* states[] = {"fine", "renewSoon", "expired"};
    // The index is the enumerator's value, so this array's order must follow the order in which
    // `SignIn::State` declares its states.
    return {{"state", states[static_cast<int>(s.state)]}, {"until", instant(s.until)}};
}

json resets(const std::optional<Resets>& r) {
    if (!r)
        return nullptr;
    json grants = json::array();
    for (const auto& g : r->grants)
        grants.push_back({{"id", g.id},
                          {"label", g.label},
                          {"remaining", g.remaining},
                          {"expiresAt", instant(g.expiresAt)},
                          {"usable", g.usable}});
    // The proxy's raw fields go out as they are; `count()` and `needsReview()` are not applied
    // here. `available` therefore appears even while `operation` is pending.
    return {{"available", optional(r->available)},
            {"eligible", r->eligible},
            {"grants", grants},
            {"selectedGrant", optional(r->selectedGrant)},
            {"reason", optional(r->reason)},
            {"error", optional(r->error)},
            {"operation", optional(r->operation)},
            {"message", optional(r->message)}};
}

} // namespace

const char* name(Connection connection) {
    switch (connection) {
    case Connection::loading:
        return "loading";
    case Connection::offline:
        return "offline";
    case Connection::live:
        return "live";
    }
    // Only reached for a value outside the enumerators; it then falls back to the first state.
    return "loading";
}

const char* name(Pace pace) {
    switch (pace) {
    case Pace::under:
        return "under";
    case Pace::on:
        return "on";
    case Pace::over:
        return "over";
    }
    // As above, a value outside the enumerators reads as the middle pace.
    return "on";
}

// The account's hours and weekly windows go out under "short" and "long", the names C++ keywords
// kept off the fields.
json toJson(const AccountSummary& r) {
    return {{"id", r.id},
            {"name", r.name},
            {"provider", r.provider},
            {"plan", optional(r.plan)},
            {"short", window(r.shortWindow)},
            {"long", window(r.longWindow)},
            {"disabled", r.disabled},
            {"signIn", signIn(r.signIn)},
            {"blocked", r.blocked},
            {"blockedUntil", instant(r.blockedUntil)},
            {"error", optional(r.error)},
            {"usedToday", r.usedToday},
            {"share", r.share},
            {"tokensToday", r.tokensToday},
            {"tokensWeek", r.tokensWeek},
            {"spendToday", r.spendToday},
            {"spendWeek", r.spendWeek},
            {"resets", resets(r.resets)},
            {"lastUsed", instant(r.lastUsed)},
            {"models", models(r.models)},
            {"updatedAt", instant(r.updatedAt)}};
}

json toJson(const Summary& s) {
    json rows = json::array();
    for (const auto& row : s.accounts)
        rows.push_back(toJson(row));
    return {{"accounts", rows},
            {"providers", s.providers},
            {"week", pool(s.week)},
            {"short", pool(s.shortPool)},
            {"usedToday", optional(s.usedToday)},
            {"dailyBudget", optional(s.dailyBudget)},
            {"pace", optional(s.pace)},
            {"tomorrowBudget", optional(s.tomorrowBudget)},
            {"evenRemaining", optional(s.evenRemaining)},
            {"tokensToday", s.tokensToday},
            {"tokensWeek", s.tokensWeek},
            {"spendToday", s.spendToday},
            {"spendWeek", s.spendWeek},
            {"counts", s.counts},
            {"resets", s.resets},
            {"blocked", s.blocked},
            {"blockedUntil", instant(s.blockedUntil)},
            {"signedOut", s.signedOut},
            {"renewSoon", s.renewSoon},
            {"updatedAt", instant(s.updatedAt)}};
}

// `weekPace` is written as its word through `name(Pace)`; the optional fields become null when
// absent.
json toJson(const Face& f) {
    return {{"pace", optional(f.pace)},       {"blocked", f.blocked},
            {"week", optional(f.week)},       {"weekPace", name(f.weekPace)},
            {"stale", f.stale},               {"mark", optional(f.mark)},
            {"markTint", optional(f.markTint)}};
}

} // namespace brindle
