// The proxy's account list: decodes or throws DecodeError; what decodes makes a summary and a
// ledger poll that reads back, and its instants write back in a form that reads.
#include "core/decode_error.h"
#include "core/face.h"
#include "core/ledger.h"
#include "core/pricing.h"
#include "core/summary.h"
#include "core/wire.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>

using namespace brindle;

namespace {

void writesBack(std::optional<Instant> t) {
    if (t && !Wire::date(Wire::utcString(*t)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<Account> accounts;
    try {
        accounts = Wire::accounts(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const DecodeError&) {
        return 0;
    }
    static const Calendar calendar("Europe/Berlin", "de_DE");
    static const Pricing pricing = Pricing::fromJson(
        R"({"gpt-5": {"input_cost_per_token": 1.25e-6, "output_cost_per_token": 1e-5}})");
    const Instant now = 1797069600; // 2026-12-12T10:00:00Z

    std::map<std::string, Ledger::Sample> samples;
    for (const Account& a : accounts) {
        writesBack(a.expiresAt);
        writesBack(a.lastUsed);
        writesBack(a.quota.updatedAt);
        for (const auto& w : a.quota.windows)
            writesBack(w.resetsAt);
        for (const auto& [scope, until] : a.cooldowns)
            writesBack(until);
        if (a.isMetered() && !a.disabled)
            if (auto w = a.window(false, now))
                samples[a.id] = {*w, a.tokens, pricing.cost(a.usageByModel).dollars};
    }
    Ledger ledger;
    ledger.record(samples, now, calendar);
    ledger.record(samples, now + 600, calendar);
    // Reset times may carry fractions of a second, which the file drops: after one trip through
    // it the ledger reads back exactly.
    const std::string bytes = ledger.encode();
    if (Ledger::decode(bytes).encode() != bytes)
        std::abort();
    const Summary summary(accounts, ledger, std::nullopt, now + 600, calendar);
    const Face face(summary, false);
    (void)face;
    return 0;
}
