// Ledger::record driven by random polls: after every poll the ledger writes and reads back
// exactly as it was, whatever state the polls left it in.
#include "core/ledger.h"

#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <map>
#include <optional>
#include <string>

using namespace brindle;

namespace {

// Instants in whole seconds, as the file keeps them.
std::optional<double> maybe(FuzzedDataProvider& in, double low, double high) {
    if (!in.ConsumeBool())
        return std::nullopt;
    return in.ConsumeFloatingPointInRange(low, high);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static const Calendar berlin("Europe/Berlin", "de_DE");
    static const Calendar utc("UTC", "en_US");
    const Calendar& calendar = in.ConsumeBool() ? berlin : utc;
    // 2026-03-28T12:00:00Z: the next day is one of the short ones in Berlin.
    double now = 1774699200;
    Ledger ledger;
    const char* const ids[] = {"a", "b", "c"};
    while (in.remaining_bytes() > 0) {
        // Usually minutes apart, sometimes days; the clock may also go back.
        now += in.ConsumeIntegralInRange<int>(-3600, 3 * 86400);
        std::map<std::string, Ledger::Sample> samples;
        for (const char* id : ids) {
            if (!in.ConsumeBool())
                continue;
            const double used = in.ConsumeIntegralInRange<int>(-10, 1100) / 10.0;
            std::optional<Instant> resetsAt;
            if (in.ConsumeBool())
                resetsAt = now + in.ConsumeIntegralInRange<int>(-86400, 8 * 86400);
            samples[id] = {WindowState(used, resetsAt), maybe(in, 0, 1e7), maybe(in, 0, 100)};
        }
        if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
            ledger.rebaseSpend();
        ledger.record(samples, now, calendar);
        if (Ledger::decode(ledger.encode()) != ledger)
            std::abort();
    }
    return 0;
}
