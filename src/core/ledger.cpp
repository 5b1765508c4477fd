// Stand-in for the ledger: only what the summary reads (burned, share). The full ledger
// (record, trail, rebaseSpend, encode, decode, dayKey) replaces this file.
#include "core/ledger.h"

#include <algorithm>

namespace brindle {

namespace {
constexpr double kWeek = 604800;
constexpr double kDay = 86400;
} // namespace

double Ledger::burned(const std::string& id) const {
    const auto it = entries.find(id);
    return it == entries.end() ? 0 : it->second.burned;
}

double Ledger::share(const std::string& id, Instant now, const Calendar& calendar) const {
    const auto it = entries.find(id);
    if (it == entries.end())
        return 0;
    const Entry& e = it->second;
    const Instant dayStart = calendar.startOfDay(now);
    const Instant dayEnd = calendar.addingDays(dayStart, 1).value_or(dayStart + kDay);
    const Instant from = e.since.value_or(dayStart);
    const double span = std::max(0.0, dayEnd - from);
    const double left = std::max(0.0, 100 - e.startUsed);
    if (e.startReset && *e.startReset > from) {
        // What was left at the start is spread evenly until the reset; after it, a fresh window.
        const double toReset = *e.startReset - from;
        double share = toReset <= span ? left : span * left / toReset;
        if (*e.startReset < dayEnd)
            share += (dayEnd - *e.startReset) * 100 / kWeek;
        return share;
    }
    return span * left / kWeek;
}

} // namespace brindle
