/*
 * Measures Wire::accounts on a synthetic accounts list beside a plain nlohmann parse of the same
 * text, so the difference between them is the cost of turning JSON into accounts. Both benchmarks
 * share one body built on first use and report bytes processed from its size, so their throughputs
 * compare directly.
 */
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace {

// 200 accounts, each with two windows, saved resets and five models of usage.
std::string accountsBody() {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 200; ++i) {
        nlohmann::json usage = nlohmann::json::object();
        // Every account carries the same five model keys; only the input count varies with i.
        for (const char* model : {"gpt-5", "gpt-5-codex", "gpt-5-mini", "claude-sonnet-4-5",
                                  "claude-opus-4-1-20250805"})
            usage[model] = {{"input", 120000 + i}, {"output", 34000.5}, {"cache_read", 900000},
                            {"cache_write", 1200}};
        // The timestamps come in three forms, plain Z, fractional seconds and a +01:00 offset, so
        // parsing meets each of them.
        list.push_back({
            {"id", "account-" + std::to_string(i)},
            {"provider", i % 2 ? "codex" : "claude"},
            {"label", "Account " + std::to_string(i)},
            {"email", "person" + std::to_string(i) + "@example.com"},
            {"kind", "oauth"},
            {"disabled", false},
            {"cooldowns", {{"*", "2026-12-12T10:00:00Z"}}},
            {"expires_at", "2026-12-20T08:30:00.123Z"},
            {"last_used", "2026-12-12T09:59:58+01:00"},
            {"quota",
             {{"plan", "pro"},
              {"updated_at", "2026-12-12T09:59:00Z"},
              {"windows",
               {{{"name", "5h"}, {"used", 12.5 + i % 50}, {"resets_at", "2026-12-12T13:00:00Z"}},
                {{"name", "week"}, {"used", 41.0}, {"resets_at", "2026-12-17T00:00:00Z"}}}}}},
            {"counters", {{"input_tokens", 1e6 + i}, {"output_tokens", 2e5}, {"cache_tokens", 7e6}}},
            {"banked_resets",
             {{"inventory",
               {{"available", 2},
                {"eligible", true},
                {"selected_grant", "g1"},
                {"grants",
                 {{{"id", "g1"}, {"label", "Gift"}, {"remaining", 1},
                   {"expires_at", "2027-01-01T00:00:00Z"}, {"usable", true}},
                  {{"id", "g2"}, {"label", "Promo"}, {"remaining", 1},
                   {"expires_at", "2027-02-01T00:00:00Z"}, {"usable", true}}}}}},
              {"operation", {{"status", "applied"}, {"message", "ok"}}}}},
            {"usage_by_model", usage},
        });
    }
    // dump with no indent gives the compact form, so the byte counts are those of a compact body.
    return list.dump();
}

// Function-local static: built on the first call and reused by every later call, in both
// benchmarks.
const std::string& body() {
    static const std::string b = accountsBody();
    return b;
}

void BM_WireAccounts(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(brindle::Wire::accounts(body()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body().size()));
}
BENCHMARK(BM_WireAccounts)->Unit(benchmark::kMicrosecond);

void BM_JsonParse(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(body()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body().size()));
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMicrosecond);

} // namespace
