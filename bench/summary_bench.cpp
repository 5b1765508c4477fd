/*
 * Times building a Summary from fifty fixed accounts and their ledger entries: once plain, once
 * with a work-day schedule, once scoped to one provider. Each benchmark builds its Fixture outside
 * the timed loop, so only the Summary constructor is measured, and all of them use one constant
 * now, so results do not depend on the wall clock.
 */
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/summary.h"

namespace {

using namespace brindle;

// A fixed instant in seconds; every time in the fixture is an offset from it.
constexpr Instant now = 1'780'000'000;

// 50 accounts of two providers, each with both windows, a cool-down, saved resets and a
// ledger entry with a day's trail; a few disabled.
struct Fixture {
    std::vector<Account> accounts;
    Ledger ledger;
    Calendar calendar{"Europe/Berlin", "de_DE"};

    Fixture() {
        for (int i = 0; i < 50; ++i) {
            Account a;
            a.id = "account-" + std::to_string(i);
            a.provider = i % 2 ? "codex" : "claude";
            a.email = "person" + std::to_string(i) + "@example.com";
            a.kind = "oauth";
            // Disables accounts 9, 19, 29, 39 and 49: five of the fifty.
            a.disabled = i % 10 == 9;
            // Cool-downs end 0, 30 or 60 seconds after now, cycling with i.
            a.cooldowns["*"] = now + (i % 3) * 30;
            a.expiresAt = now + i * 3600;
            a.lastUsed = now - i * 10;
            a.quota.plan = "pro";
            // Three windows each: a five-hour one, a week one, and a week one scoped to the model
            // gpt-5.
            a.quota.windows = {{"5h", 10.0 + i, now + 3600, std::nullopt},
                               {"week", 40.0 + i % 30, now + 3 * 86400 + i * 600, std::nullopt},
                               {"week", 5, now + 86400, "gpt-5"}};
            a.resets = Resets{};
            a.resets->available = i % 3;
            accounts.push_back(a);

            Ledger::Entry e;
            e.burned = i % 7;
            e.lastUsed = 40.0 + i % 30;
            e.startUsed = 35;
            e.startReset = now + 3 * 86400;
            e.since = now - 8 * 3600;
            // Points 300 s apart starting at since, with the value rising 0.05 per point to 4.95.
            for (int p = 0; p < 100; ++p)
                e.trail.push_back({now - 8 * 3600 + p * 300, p * 0.05});
            e.tokensToday = 1e6 * i;
            e.spendToday = 1.5 * i;
            ledger.entries[a.id] = e;
        }
    }
};

void BM_Summary(benchmark::State& state) {
    const Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(Summary(f.accounts, f.ledger, std::nullopt, now, f.calendar));
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMicrosecond);

// The same with Monday to Friday and a day off: every share, tomorrow's budget and the week's
// even mark go through weighted time.
void BM_SummaryWorkDays(benchmark::State& state) {
    const Fixture f;
    Schedule schedule = Schedule::workDays({1, 2, 3, 4, 5});
    schedule.daysOff = {"2026-05-29"};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Summary(f.accounts, f.ledger, std::nullopt, now, f.calendar, schedule));
}
BENCHMARK(BM_SummaryWorkDays)->Unit(benchmark::kMicrosecond);

void BM_SummaryScoped(benchmark::State& state) {
    const Fixture f;
    // One of the two provider strings the fixture uses, the one given to odd-indexed accounts.
    const std::optional<std::string> scope = "codex";
    for (auto _ : state)
        benchmark::DoNotOptimize(Summary(f.accounts, f.ledger, scope, now, f.calendar));
}
BENCHMARK(BM_SummaryScoped)->Unit(benchmark::kMicrosecond);

} // namespace
