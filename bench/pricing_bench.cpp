#include "core/pricing.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// The snapshot's entries repeated under provider-routed keys until the document is as large as
// the published table (about 1.6 MB); the original keys stay, so real names resolve.
std::string publishedSizeTable() {
    std::ifstream in(BRINDLE_SOURCE_DIR "/tests/fixtures/litellm-prices.json", std::ios::binary);
    const auto snapshot =
        nlohmann::json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    nlohmann::json table = snapshot;
    std::string document = table.dump(2);
    for (int copy = 1; document.size() < 1'600'000; ++copy) {
        for (const auto& [key, value] : snapshot.items())
            table["copy" + std::to_string(copy) + "/" + key] = value;
        document = table.dump(2);
    }
    return document;
}

const std::string& document() {
    static const std::string d = publishedSizeTable();
    return d;
}

// Names as a proxy reports them: the first ten are found by exact look-up, provider prefix,
// date or effort suffix; the other ten need the longest-prefix fallback (the last one finds
// nothing after trying every cut).
std::vector<std::string> proxyNames() {
    const char* names[] = {
        "claude-sonnet-4-5-20250929",
        "Claude-Opus-4-1 ",
        "gpt-5-codex(high)",
        "openai/gpt-5",
        "gpt-5.1-codex-max-xhigh",
        "claude-opus-4-6-thinking",
        "gpt-5-mini-2025-08-07",
        "anthropic/claude-haiku-4-5-20251001",
        "gpt-5.2-codex-medium",
        "o4-mini(high)",
        "gpt-5.5-codex",
        "gpt-5.4-codex-high",
        "claude-opus-4-7-fast",
        "claude-sonnet-4-6-1m",
        "gpt-5.3-codex-spark-preview",
        "gpt-4.1-mini-fast",
        "claude-haiku-4-5-fast-20251001",
        "openai/gpt-5.1-codex-mini-2025",
        "o3-pro-deep",
        "llama-3.3-70b-instruct",
    };
    std::vector<std::string> out;
    while (out.size() < 1000)
        out.insert(out.end(), std::begin(names), std::end(names));
    out.resize(1000);
    return out;
}

void BM_PricingBuild(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(brindle::Pricing::fromJson(document()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document().size()));
    state.counters["models"] =
        static_cast<double>(brindle::Pricing::fromJson(document()).prices.size());
}
BENCHMARK(BM_PricingBuild)->Unit(benchmark::kMillisecond);

// What the store does with a download: select, then build from the selection.
void BM_PricingSelectAndBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto selection = brindle::Pricing::select(document());
        benchmark::DoNotOptimize(brindle::Pricing::fromJson(selection.document));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document().size()));
}
BENCHMARK(BM_PricingSelectAndBuild)->Unit(benchmark::kMillisecond);

// One iteration is 1,000 look-ups.
void BM_PricingThousandLookups(benchmark::State& state) {
    const brindle::Pricing table = brindle::Pricing::fromJson(document());
    const std::vector<std::string> names = proxyNames();
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(table.price(name));
}
BENCHMARK(BM_PricingThousandLookups)->Unit(benchmark::kMicrosecond);

} // namespace
