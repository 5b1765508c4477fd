/*
 * Answers questions about one account: clamped window use, whether a window counts in hours by its
 * name, the display name, whether use is metered, and which usage window of a kind to show.
 */
#include "core/account.h"

#include <algorithm>
#include <cmath>

namespace brindle {

// Example: 140 becomes 100, −5 becomes 0, NaN becomes 0.
WindowState::WindowState(double used, std::optional<Instant> resetsAt)
    : used(std::isnan(used) ? 0 : std::clamp(used, 0.0, 100.0)), resetsAt(resetsAt) {}

bool QuotaWindow::isShort() const {
    // "5h" and "24h" pass; "h", "5d" and "1.5h" fail.
    if (name.size() < 2 || name.back() != 'h')
        return false;
    return std::all_of(name.begin(), name.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

const std::string& Account::name() const {
    if (email && !email->empty())
        return *email;
    if (!label.empty())
        return label;
    return id;
}

bool Account::isMetered() const {
    // Any other account is metered only if it has a window that is not tied to a model.
    if (kind == "oauth" && (provider == "claude" || provider == "codex"))
        return true;
    return std::any_of(quota.windows.begin(), quota.windows.end(),
                       [](const QuotaWindow& w) { return !w.model; });
}

std::optional<WindowState> Account::window(bool isShort, Instant now) const {
    // Separates having no window of this kind (absent) from having only windows that have already
    // reset (use 0, no reset time). Example: 5h windows at 40 % (reset passed) and 20 % (reset
    // ahead) give 20 %.
    bool anyCandidate = false;
    const QuotaWindow* best = nullptr;
    for (const auto& w : quota.windows) {
        if (w.model || !std::isfinite(w.used) || w.isShort() != isShort)
            continue;
        anyCandidate = true;
        if (w.resetsAt && *w.resetsAt <= now)
            continue; // already started over
        if (!best || w.used > best->used)
            best = &w;
    }
    if (!anyCandidate)
        return std::nullopt;
    if (!best)
        return WindowState(0, std::nullopt);
    return WindowState(best->used, best->resetsAt);
}

} // namespace brindle
