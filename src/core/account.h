#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar.h"
#include "core/resets.h"

namespace brindle {

/// The providers whose accounts Brindle signs in through the proxy, in the order it offers them.
inline constexpr std::array<std::string_view, 2> signInProviders{"codex", "claude"};

/// Whether `provider` is one of `signInProviders`: the proxy is asked to sign in to no other.
inline bool signsIn(std::string_view provider) {
    return std::find(signInProviders.begin(), signInProviders.end(), provider) !=
           signInProviders.end();
}

/// One usage window's state as the accounting sees it: use clamped into [0, 100].
struct WindowState {
    double used = 0;
    std::optional<Instant> resetsAt;

    WindowState() = default;
    /// Clamps `used` into [0, 100]; a value that is not a number reads as 0.
    WindowState(double used, std::optional<Instant> resetsAt);

    double remaining() const { return 100 - used; }
    bool exhausted() const { return used >= 100; }
    bool operator==(const WindowState&) const = default;
};

/// Cumulative token counts of one model.
struct ModelUsage {
    double input = 0;
    double output = 0;
    double cacheRead = 0;
    double cacheWrite = 0;

    double total() const { return input + output + cacheRead + cacheWrite; }
    bool operator==(const ModelUsage&) const = default;
};

struct QuotaWindow {
    std::string name;
    double used = 0;
    std::optional<Instant> resetsAt;
    std::optional<std::string> model;

    /// Named like "5h": one or more ASCII digits, then a final "h".
    bool isShort() const;
    bool operator==(const QuotaWindow&) const = default;
};

struct Quota {
    std::vector<QuotaWindow> windows;
    std::optional<Instant> updatedAt;
    std::optional<std::string> plan;
    bool operator==(const Quota&) const = default;
};

/// The state of an account's browser sign-in.
struct SignIn {
    enum class State { fine, renewSoon, expired };
    State state = State::fine;
    std::optional<Instant> until;

    static SignIn fine(std::optional<Instant> until = std::nullopt) { return {State::fine, until}; }
    static SignIn renewSoon(Instant until) { return {State::renewSoon, until}; }
    static SignIn expired() { return {State::expired, std::nullopt}; }
    bool operator==(const SignIn&) const = default;
};

/// One account of the proxy, as it reports it.
struct Account {
    /// The span before expiry in which a sign-in counts as running out soon.
    static constexpr double renewWindow = 172800;

    std::string id;
    std::string provider;
    std::string label;
    std::optional<std::string> email;
    std::string kind;
    bool disabled = false;
    /// Instants until which the proxy holds the account back, by scope; "*" is the whole account.
    std::map<std::string, Instant> cooldowns;
    std::optional<std::string> lastError;
    std::optional<Instant> expiresAt;
    std::optional<Instant> lastUsed;
    Quota quota;
    double tokens = 0;
    std::optional<Resets> resets;
    std::map<std::string, ModelUsage> usageByModel;

    bool operator==(const Account&) const = default;

    /// The display name: the e-mail, else the label, else the id.
    const std::string& name() const;
    /// Whether the ledger follows this account's use.
    bool isMetered() const;
    SignIn signIn(Instant now) const;
    /// The account's short (hours) or long (weekly) window; absent when it has none.
    std::optional<WindowState> window(bool isShort, Instant now) const;
};

} // namespace brindle
