#include "core/ledger.h"
#include "core/wire.h"

#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace {

using brindle::Instant;
using brindle::Ledger;

constexpr int kAccounts = 50;
constexpr double kPoll = 30; // the store polls every second 15-second tick while live

std::map<std::string, Ledger::Sample> samples(Instant reset, int step) {
    std::map<std::string, Ledger::Sample> out;
    for (int i = 0; i < kAccounts; ++i) {
        const double used = 10 + (i % 7) + step * 0.001;
        out.emplace("account-" + std::to_string(i),
                    Ledger::Sample{brindle::WindowState(used, reset + i * 60), 1e6 + step * 900.0,
                                   2.5 + step * 0.01});
    }
    return out;
}

// Steady state: 50 accounts with a day's worth of trail; each iteration is one poll.
void BM_LedgerRecord(benchmark::State& state) {
    const brindle::Calendar calendar("Europe/Berlin", "de_DE");
    const Instant morning = *brindle::Wire::date("2026-06-10T06:00:00Z");
    const Instant reset = morning + 3 * 86400;

    Ledger ledger;
    Instant now = morning;
    int step = 0;
    // Ten hours of polls: a trail of 120 points per account.
    for (; now < morning + 10 * 3600; now += kPoll)
        ledger.record(samples(reset, step++), now, calendar);

    // Each poll brings a little more use, tokens and spend; moving the 50 samples on costs
    // next to nothing beside the fold-in.
    auto next = samples(reset, step);
    for (auto _ : state) {
        for (auto& [id, s] : next) {
            s.window = brindle::WindowState(s.window.used + 0.001, s.window.resetsAt);
            *s.tokens += 900;
            *s.spend += 0.01;
        }
        ledger.record(next, now, calendar);
        now += kPoll;
        benchmark::DoNotOptimize(ledger);
    }
    state.SetItemsProcessed(state.iterations() * kAccounts);
}
BENCHMARK(BM_LedgerRecord)->Unit(benchmark::kMicrosecond);

} // namespace
