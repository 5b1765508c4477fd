// ledger.json: decodes or throws DecodeError; what decodes writes back and reads the same, and
// its figures (trail, share, a further poll) compute.
#include "core/decode_error.h"
#include "core/ledger.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace brindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Ledger ledger;
    try {
        ledger = Ledger::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const DecodeError&) {
        return 0;
    }
    // Instants are written in whole seconds: after one trip the file is stable.
    const std::string bytes = ledger.encode();
    const Ledger back = Ledger::decode(bytes);
    if (back.encode() != bytes)
        std::abort();

    static const Calendar calendar("America/New_York", "en_US");
    const Instant now = 1797069600; // 2026-12-12T10:00:00Z
    std::vector<std::string> ids;
    std::map<std::string, Ledger::Sample> samples;
    for (const auto& [id, entry] : ledger.entries) {
        ids.push_back(id);
        (void)ledger.share(id, now, calendar);
        samples[id] = {WindowState(entry.lastUsed + 1, entry.lastReset), entry.lastTokens,
                       entry.lastSpend};
    }
    (void)ledger.trail(ids);
    ledger.record(samples, now, calendar);
    const std::string after = ledger.encode();
    if (Ledger::decode(after).encode() != after)
        std::abort();
    return 0;
}
