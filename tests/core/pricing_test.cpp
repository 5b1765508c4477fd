/*
 * Tests the Pricing table. fromJson turns a price document into a map from lower-cased keys to
 * Price values. price() normalises a model name reported by a proxy: it handles whitespace, case,
 * provider prefixes, and date and effort suffixes, then falls back to the longest key that is a
 * prefix of the name. cost() adds up priced usage and counts the tokens it could not price.
 * select() filters the raw document, fromJson reads the result, and several tests chain select,
 * fromJson and price in that order; a fixture snapshot, read once, runs the same path at full
 * size.
 */
#include "core/decode_error.h"
#include "core/pricing.h"

#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

using namespace brindle;
using Price = Pricing::Price;
using nlohmann::json;

namespace {

// A table in which every key has a price of its own, so that a found price names its key.
Pricing tableOf(std::initializer_list<const char*> keys) {
    Pricing table;
    // Prices start at 1 and rise by one per key, with output ten times input, so for {"a", "b"}
    // "a" gets {1, 10} and "b" gets {2, 20}; a repeated key is overwritten by its later, larger
    // price.
    double n = 1;
    for (const char* key : keys) {
        table.prices[key] = Price{n, 10 * n, std::nullopt, std::nullopt};
        ++n;
    }
    return table;
}

// Reverse lookup: returns the key whose stored price equals what price(name) found, which only
// names a key because tableOf makes every price distinct.
std::optional<std::string> keyFound(const Pricing& table, const std::string& name) {
    auto price = table.price(name);
    if (!price)
        return std::nullopt;
    for (const auto& [key, value] : table.prices)
        if (value == *price)
            return key;
    // Keeps "found a price that no key holds" apart from "found nothing", so such a mismatch fails
    // with a readable value.
    return "a price that is not in the table";
}

std::string snapshot() {
    // If the fixture cannot be opened the stream yields nothing, and an empty string makes
    // fromJson and select throw DecodeError, so a missing file fails loudly.
    std::ifstream in(BRINDLE_SOURCE_DIR "/tests/fixtures/litellm-prices.json", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string& snapshotBytes() {
    // A function-local static reads the file once, on first use, and every snapshot test shares
    // the same bytes.
    static const std::string bytes = snapshot();
    return bytes;
}

} // namespace

TEST(pricing, lookup_normalises_the_proxy_names) {
    // The keys set up competition: "gpt-5-2025" against date stripping, and "gpt-5-codex" against
    // the shorter "gpt-5" prefix.
    const Pricing table = tableOf(
        {"claude-sonnet-4-5", "claude-opus-4-1", "gpt-5", "gpt-5-codex", "gpt-5-2025", "o3"});
    struct Case {
        const char* name;
        std::optional<std::string> key;
    };
    // Accepted forms include surrounding ASCII and wider Unicode whitespace, any case, one or more
    // leading "provider/" segments, an effort word in parentheses or after a dash, and a lone
    // opening or closing parenthesis. Names are rejected by a space before "(high)", an unknown
    // effort word, an extra ")", an underscore separator, a leading character, a segment after the
    // name, or a name shorter than any key.
    const Case cases[] = {
        {"claude-sonnet-4-5", "claude-sonnet-4-5"},
        {"Claude-Sonnet-4-5-20250929 ", "claude-sonnet-4-5"},
        {"\t CLAUDE-SONNET-4-5\r\n", "claude-sonnet-4-5"},
        {"\u00a0gpt-5\u3000", "gpt-5"},
        {"openai/gpt-5", "gpt-5"},
        {"OpenRouter/OpenAI/GPT-5", "gpt-5"},
        {"gpt-5(high)", "gpt-5"},
        {"gpt-5-high", "gpt-5"},
        {"gpt-5(high", "gpt-5"},
        {"gpt-5-high)", "gpt-5"},
        {"gpt-5(minimal)", "gpt-5"},
        {"gpt-5(low)", "gpt-5"},
        {"gpt-5(medium)", "gpt-5"},
        {"gpt-5(xhigh)", "gpt-5"},
        {"gpt-5(max)", "gpt-5"},
        {"gpt-5(none)", "gpt-5"},
        {"gpt-5(auto)", "gpt-5"},
        {"gpt-5-codex-high", "gpt-5-codex"},
        {"gpt-5-codex(xhigh)", "gpt-5-codex"},
        {"claude-opus-4-1-thinking", "claude-opus-4-1"},
        {"claude-opus-4-1-latest", "claude-opus-4-1"},
        // The ISO date goes before the longest-prefix rule could pick "gpt-5-2025".
        {"gpt-5-2025-08-07", "gpt-5"},
        // Cumulative: the date goes, then the effort suffix.
        {"gpt-5(high)-20250807", "gpt-5"},
        {"gpt-5-codex(high)-2025-08-07", "gpt-5-codex"},
        // Any decimal digits make a date, as in a regular expression.
        {"gpt-5(high)-\u0662\u0660\u0662\u0665\u0660\u0668\u0660\u0667", "gpt-5"},
        {"o3-20250416", "o3"},
        {"gpt-5x", std::nullopt},
        {"gpt-5_codex", std::nullopt},
        {"gpt-5 (high)", std::nullopt},
        {"gpt-5(higher)", std::nullopt},
        {"gpt-5(high))", std::nullopt},
        {"xgpt-5", std::nullopt},
        {"openai/", std::nullopt},
        {"gpt-5/openai", std::nullopt},
        {"gpt", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    // Streaming the name into the failure message shows which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(c.key, keyFound(table, c.name)) << c.name;
}

TEST(pricing, prefix_fallback_takes_the_longest_key_before_a_separator) {
    // Without "gpt-5.1", the name "gpt-5.1-mini" can only fall back to "gpt-5", because "." after
    // it counts as a separator. "gpt-5.1-codex" is not a prefix of that name.
    const Pricing withoutMinor = tableOf({"gpt-5", "gpt-5.1-codex"});
    const Pricing withMinor = tableOf({"gpt-5", "gpt-5.1", "gpt-5.1-codex"});
    struct Case {
        // A reference member is fine here because both tables are locals declared before the array
        // and outlive it.
        const Pricing& table;
        const char* name;
        std::optional<std::string> key;
    };
    // ":" and "." act as separators, while "x" and a space do not. So "gpt-5.1x" skips "gpt-5.1"
    // and falls back to "gpt-5", but "gpt-5x" and "gpt-5 mini" find nothing.
    const Case cases[] = {
        {withoutMinor, "gpt-5.1-mini", "gpt-5"},
        {withMinor, "gpt-5.1-mini", "gpt-5.1"},
        {withMinor, "gpt-5.1-codex-max-preview", "gpt-5.1-codex"},
        {withMinor, "gpt-5.1:free", "gpt-5.1"},
        {withMinor, "openai/GPT-5.1.2-high", "gpt-5.1"},
        {withMinor, "gpt-5.1x", "gpt-5"},
        {withMinor, "gpt-5x", std::nullopt},
        {withMinor, "gpt-5 mini", std::nullopt},
        {withMinor, "gpt-", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, keyFound(c.table, c.name)) << c.name;
}

TEST(pricing, lower_cases_keys_and_names_beyond_ascii) {
    // Lower-casing reaches beyond ASCII in both directions: the stored key loses its capital
    // accented letter, and so does a lookup name that also carries an eight-digit date suffix.
    const Pricing table = Pricing::fromJson(
        R"({"ÉCLAIR-1": {"input_cost_per_token": 1, "output_cost_per_token": 2}})");
    ASSERT_EQ(1u, table.prices.count("éclair-1"));
    EXPECT_EQ((Price{1, 2, std::nullopt, std::nullopt}), table.price("Éclair-1-20250101"));
}

TEST(pricing, table_keeps_only_entries_with_usable_prices) {
    // An entry survives only with numeric, non-negative input and output costs. Text, booleans,
    // objects, arrays or a missing value drop the whole entry, and so do non-object entries. A
    // non-numeric cache cost becomes nullopt, but a negative cache cost drops the entry. Nested
    // extras are ignored and keys are lower-cased.
    const Pricing table = Pricing::fromJson(R"({
        "plain": {"input_cost_per_token": 1e-6, "output_cost_per_token": 2e-6},
        "whole-numbers": {"input_cost_per_token": 0, "output_cost_per_token": 3},
        "cached": {"input_cost_per_token": 3e-6, "output_cost_per_token": 1.5e-5,
                   "cache_read_input_token_cost": 3e-7, "cache_creation_input_token_cost": 3.75e-6},
        "odd-cache": {"input_cost_per_token": 1, "output_cost_per_token": 2,
                      "cache_read_input_token_cost": "0.5", "cache_creation_input_token_cost": null},
        "Mixed-Case": {"input_cost_per_token": 4, "output_cost_per_token": 5},
        "nested-extras": {"input_cost_per_token": 6, "output_cost_per_token": 7,
                          "tiers": {"input_cost_per_token": 9, "output_cost_per_token": 9},
                          "list": [{"cache_read_input_token_cost": 9}], "mode": "chat"},
        "text-price": {"input_cost_per_token": "1e-6", "output_cost_per_token": 2e-6},
        "no-output": {"input_cost_per_token": 1e-6},
        "no-prices": {"mode": "chat"},
        "bool-price": {"input_cost_per_token": true, "output_cost_per_token": 1},
        "negative": {"input_cost_per_token": -1e-6, "output_cost_per_token": 2e-6},
        "negative-cache": {"input_cost_per_token": 1, "output_cost_per_token": 2,
                           "cache_read_input_token_cost": -1},
        "nested-price": {"input_cost_per_token": {"value": 1}, "output_cost_per_token": [2]},
        "empty": {},
        "array": [1, 2],
        "text": "gpt",
        "nothing": null,
        "number": 3
    })");
    // The comparator must match the type of table.prices, because map equality needs identical map
    // types.
    const std::map<std::string, Price, std::less<>> expected = {
        {"plain", {1e-6, 2e-6, std::nullopt, std::nullopt}},
        {"whole-numbers", {0, 3, std::nullopt, std::nullopt}},
        {"cached", {3e-6, 1.5e-5, 3e-7, 3.75e-6}},
        {"odd-cache", {1, 2, std::nullopt, std::nullopt}},
        {"mixed-case", {4, 5, std::nullopt, std::nullopt}},
        {"nested-extras", {6, 7, std::nullopt, std::nullopt}},
    };
    EXPECT_EQ(expected, table.prices);
}

TEST(pricing, keys_differing_in_case_share_one_entry_whatever_their_order) {
    // Two keys that lower-case to the same string must leave one entry, and the result must not
    // depend on which comes first in the document.
    const Pricing forward = Pricing::fromJson(R"({
        "GPT-5": {"input_cost_per_token": 1, "output_cost_per_token": 1},
        "gpt-5": {"input_cost_per_token": 2, "output_cost_per_token": 2}})");
    const Pricing backward = Pricing::fromJson(R"({
        "gpt-5": {"input_cost_per_token": 2, "output_cost_per_token": 2},
        "GPT-5": {"input_cost_per_token": 1, "output_cost_per_token": 1}})");
    EXPECT_EQ(1u, forward.prices.size());
    EXPECT_EQ(forward, backward);
}

TEST(pricing, document_that_is_not_a_table_gives_an_empty_table) {
    // Any non-object top level, and an empty object with surrounding whitespace, parse without
    // error but give no entries.
    for (const char* document :
         {"[]", R"([{"input_cost_per_token": 1, "output_cost_per_token": 2}])", "42", "null",
          R"("gpt-5")", "{}", " \n{ } "})
        EXPECT_TRUE(Pricing::fromJson(document).prices.empty()) << document;
}

TEST(pricing, bytes_that_are_not_json_fail) {
    // Each input is malformed in its own way: empty, truncated, not JSON, trailing text, a number
    // beyond double range, the non-standard NaN literal, or a key holding an invalid byte. select
    // must reject every one as fromJson does.
    for (const char* bytes :
         {"", "{", "not json", R"({"a": {"input_cost_per_token": 1}} trailing)",
          R"({"a": {"input_cost_per_token": 1e400, "output_cost_per_token": 1}})",
          R"({"a": {"input_cost_per_token": NaN, "output_cost_per_token": 1}})",
          "{\"a\xff\": {}}"}) {
        EXPECT_THROW(Pricing::fromJson(bytes), DecodeError) << bytes;
        EXPECT_THROW(Pricing::select(bytes), DecodeError) << bytes;
    }
}

TEST(pricing, price_cost_charges_missing_cache_prices_at_input) {
    // The fields line up with the Price fields: input, output, cache read and cache creation, so
    // each term below multiplies matching positions.
    const ModelUsage usage{1000, 200, 5000, 300};
    struct Case {
        Price price;
        double dollars;
    };
    // A missing cache price is charged at the input price. In the second case that gives 2000 +
    // 2000 + 10000 + 600 = 14600.
    const Case cases[] = {
        {{2, 10, 0.5, 3}, 2 * 1000 + 10 * 200 + 0.5 * 5000 + 3 * 300},
        {{2, 10, std::nullopt, std::nullopt}, 2 * 1000 + 10 * 200 + 2 * 5000 + 2 * 300},
        {{2, 10, 0.5, std::nullopt}, 2 * 1000 + 10 * 200 + 0.5 * 5000 + 2 * 300},
        {{2, 10, std::nullopt, 3}, 2 * 1000 + 10 * 200 + 2 * 5000 + 3 * 300},
        {{0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.dollars, c.price.cost(usage)) << c.price.toJson().dump();
}

TEST(pricing, cost_adds_priced_models_and_counts_unpriced_tokens) {
    Pricing table;
    // With no cache-creation price, cache-creation tokens cost the input price of 2.
    table.prices["gpt-5"] = {2, 10, 1, std::nullopt};
    const std::map<std::string, ModelUsage> usage = {
        {"gpt-5-codex-high", {100, 10, 1000, 5}},
        {"OpenAI/GPT-5", {1, 2, 3, 4}},
        {"mystery-model", {1, 2, 3, 4}},
        {"another", {0.5, 0, 0, 0}},
    };
    // "gpt-5-codex-high" reaches "gpt-5" through the effort suffix and the prefix fallback, and
    // "OpenAI/GPT-5" through the prefix and case rules. That gives 1310 + 33 = 1343 dollars.
    const double priced = (2 * 100 + 10 * 10 + 1 * 1000 + 2 * 5) + (2 * 1 + 10 * 2 + 1 * 3 + 2 * 4);
    // Unpriced counts every token kind of each unpriced model, fractions included: 1+2+3+4 for
    // "mystery-model" plus 0.5 for "another" is 10.5.
    EXPECT_EQ((Pricing::Cost{priced, 10.5}), table.cost(usage));
    // With an empty table every model is unpriced, adding 100+10+1000+5 = 1115 and 1+2+3+4 = 10.
    EXPECT_EQ((Pricing::Cost{0, 10.5 + 1115 + 10}), Pricing{}.cost(usage));
    EXPECT_EQ((Pricing::Cost{0, 0}), table.cost({}));
}

TEST(pricing, empty_table_prices_nothing) {
    // An empty object gives the same table as default construction, and no name, the empty one
    // included, finds a price.
    const Pricing empty = Pricing::fromJson("{}");
    EXPECT_EQ(Pricing{}, empty);
    for (const char* name : {"gpt-5", "", "claude-sonnet-4-5-20250929"})
        EXPECT_EQ(std::nullopt, empty.price(name)) << name;
}

TEST(pricing, tables_compare_by_their_prices) {
    // Equality covers keys and all four price fields, so a missing cache price or a different key
    // makes tables unequal.
    const char* document = R"({"gpt-5": {"input_cost_per_token": 1, "output_cost_per_token": 2,
                                          "cache_read_input_token_cost": 0.5}})";
    EXPECT_EQ(Pricing::fromJson(document), Pricing::fromJson(document));
    EXPECT_NE(Pricing::fromJson(document),
              Pricing::fromJson(R"({"gpt-5": {"input_cost_per_token": 1,
                                               "output_cost_per_token": 2}})"));
    EXPECT_NE(Pricing::fromJson(document),
              Pricing::fromJson(R"({"gpt-5-mini": {"input_cost_per_token": 1,
                                    "output_cost_per_token": 2, "cache_read_input_token_cost": 0.5}})"));
}

TEST(pricing, price_codes_with_the_table_keys) {
    // toJson writes the same member names fromJson reads and leaves out cache members that are
    // nullopt.
    EXPECT_EQ(json::parse(R"({"input_cost_per_token": 1.5, "output_cost_per_token": 2,
                              "cache_read_input_token_cost": 0.25,
                              "cache_creation_input_token_cost": 3})"),
              (Price{1.5, 2, 0.25, 3}).toJson());
    EXPECT_EQ(json::parse(R"({"input_cost_per_token": 1.5, "output_cost_per_token": 2})"),
              (Price{1.5, 2, std::nullopt, std::nullopt}).toJson());
    // The round trip keeps a zero cache-creation price apart from an absent one.
    for (const Price& price : {Price{1e-6, 2e-6, 3e-7, 4e-6}, Price{1, 2, std::nullopt, 0},
                               Price{0, 0, std::nullopt, std::nullopt}})
        EXPECT_EQ(price, Price::fromJson(price.toJson())) << price.toJson().dump();
    EXPECT_EQ(std::nullopt, Price::fromJson(json::parse(R"({"input_cost_per_token": 1})")));
    EXPECT_EQ(std::nullopt, Price::fromJson(json::parse(R"([1, 2])")));
    EXPECT_EQ(std::nullopt, Price::fromJson(json::parse(
                                R"({"input_cost_per_token": -1, "output_cost_per_token": 2})")));
}

TEST(pricing, selection_keeps_the_proxy_providers_unchanged) {
    // Only these three entries, with their exact provider strings, are expected to survive, with
    // every extra member unchanged.
    const json kept = json::parse(R"({
        "gpt-5": {"litellm_provider": "openai", "input_cost_per_token": 1.25e-6,
                  "mode": "chat", "tiers": {"above_272k": [1, 2]}},
        "claude-opus-4-1": {"litellm_provider": "anthropic", "input_cost_per_token": 1.5e-5},
        "davinci-002": {"litellm_provider": "text-completion-openai"}
    })");
    json table = kept;
    // Dropped entries: a slashed key even with an accepted provider, a different provider, no
    // provider at all even when priced, a numeric provider, an accepted name in other case, a
    // non-object and null.
    table.update(json::parse(R"({
        "azure/gpt-5": {"litellm_provider": "openai", "input_cost_per_token": 1},
        "gemini-2.5-pro": {"litellm_provider": "gemini"},
        "no-provider": {"input_cost_per_token": 1, "output_cost_per_token": 1},
        "numeric-provider": {"litellm_provider": 5},
        "capital-provider": {"litellm_provider": "OpenAI"},
        "not-an-object": "openai",
        "sample_spec": null
    })"));
    // The input is indented text, so select must work on formatted input, not only compact JSON.
    const Pricing::Selection selection = Pricing::select(table.dump(2));
    EXPECT_EQ(3u, selection.kept);
    EXPECT_EQ(kept, json::parse(selection.document));

    // Non-object and empty documents give zero kept entries and write back an empty object.
    for (const char* document : {"[]", "{}", "7"}) {
        const Pricing::Selection none = Pricing::select(document);
        EXPECT_EQ(0u, none.kept) << document;
        EXPECT_EQ(json::object(), json::parse(none.document)) << document;
    }
}

TEST(pricing, selection_drops_an_entry_nested_too_deep_to_write_back) {
    // One broken entry of a published table: a member of 200,000 nested arrays.
    const std::size_t levels = 200000;
    // A value nested 200,000 arrays deep, 400,000 characters long, placed inside one otherwise
    // acceptable entry.
    const std::string deep = std::string(levels, '[') + std::string(levels, ']');
    const std::string table = R"({"gpt-5": {"litellm_provider": "openai", "input_cost_per_token": 1,
        "output_cost_per_token": 2}, "broken": {"litellm_provider": "openai", "extra": )" +
                              deep + "}}";
    // select must not throw on this. It drops only the entry too deep to write back and keeps the
    // priced one beside it.
    const Pricing::Selection selection = Pricing::select(table);
    EXPECT_EQ(1u, selection.kept);
    const json kept = json::parse(selection.document);
    EXPECT_EQ(1u, kept.size());
    EXPECT_TRUE(kept.contains("gpt-5"));
    // A model's own short lists and objects are kept.
    const std::string modest = R"({"gpt-5": {"litellm_provider": "openai", "extra": )" +
                               std::string(40, '[') + std::string(40, ']') + "}}";
    // Forty levels of nesting stay within what select writes back.
    EXPECT_EQ(1u, Pricing::select(modest).kept);
}

TEST(pricing, the_last_copy_of_a_repeated_model_counts_everywhere) {
    struct Case {
        const char* what;
        const char* table;
        std::optional<Pricing::Price> price;
    };
    // "last without a price" shows that a later unpriced copy erases an earlier priced one rather
    // than falling back to it.
    const Case cases[] = {
        {"last without a price",
         R"({"gpt-5": {"litellm_provider": "openai", "input_cost_per_token": 1,
                       "output_cost_per_token": 2},
             "gpt-5": {"litellm_provider": "openai"}})",
         std::nullopt},
        {"last not an object",
         R"({"gpt-5": {"litellm_provider": "openai", "input_cost_per_token": 1,
                       "output_cost_per_token": 2},
             "gpt-5": 3})",
         std::nullopt},
        {"last with another price",
         R"({"gpt-5": {"litellm_provider": "openai", "input_cost_per_token": 1,
                       "output_cost_per_token": 2},
             "gpt-5": {"litellm_provider": "openai", "input_cost_per_token": 3,
                       "output_cost_per_token": 4}})",
         Pricing::Price{3, 4, std::nullopt, std::nullopt}},
        {"first without a price",
         R"({"gpt-5": [], "gpt-5": {"litellm_provider": "openai", "input_cost_per_token": 5,
                                    "output_cost_per_token": 6}})",
         Pricing::Price{5, 6, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Pricing direct = Pricing::fromJson(c.table);
        // The written selection must resolve repeated keys as direct parsing does, and so must a
        // parse-and-dump through the json library.
        const Pricing selected = Pricing::fromJson(Pricing::select(c.table).document);
        const Pricing tree = Pricing::fromJson(json::parse(c.table).dump());
        EXPECT_EQ(c.price, direct.price("gpt-5"));
        EXPECT_EQ(direct, selected);
        EXPECT_EQ(direct, tree);
    }
}

TEST(pricing, snapshot_selection_keeps_the_priced_providers) {
    const json raw = json::parse(snapshotBytes());
    const Pricing::Selection selection = Pricing::select(snapshotBytes());
    const json kept = json::parse(selection.document);

    // 128 "openai", 26 "anthropic" and 2 "text-completion-openai" entries in the snapshot.
    EXPECT_EQ(156u, selection.kept);
    EXPECT_GT(selection.kept, 50u);
    // The kept count must match the number of members the written document holds.
    EXPECT_EQ(selection.kept, kept.size());
    // Each kept entry must equal its entry in the raw snapshot, value for value.
    for (const auto& [key, value] : kept.items())
        EXPECT_EQ(raw.at(key), value) << key;
    EXPECT_FALSE(kept.contains("gemini-2.5-pro"));
}

TEST(pricing, snapshot_prices_the_names_a_proxy_reports) {
    // The same path a proxy account takes: select the snapshot, read it, then look up the reported
    // names.
    const Pricing table = Pricing::fromJson(Pricing::select(snapshotBytes()).document);
    const std::optional<Price> none;
    const Price sonnet45{3e-06, 1.5e-05, 3e-07, 3.75e-06};
    const Price opus41{1.5e-05, 7.5e-05, 1.5e-06, 1.875e-05};
    const Price gpt5{1.25e-06, 1e-05, 1.25e-07,
                     std::nullopt}; // also gpt-5-codex, gpt-5.1-codex-max
    struct Case {
        const char* name;
        std::optional<Price> price;
    };
    // Names without a key of their own fall back by prefix. "gpt-5.1-codex-max(xhigh)" loses its
    // effort word and then takes the gpt5 price.
    const Case cases[] = {
        {"claude-sonnet-4-5-20250929", sonnet45},
        {"Claude-Sonnet-4-5-20250929\n", sonnet45},
        {"claude-sonnet-4-5-thinking", sonnet45},
        {"anthropic/claude-opus-4-1", opus41},
        {"claude-opus-4-1-thinking", opus41},
        {"claude-haiku-4-5-20251001", Price{1e-06, 5e-06, 1e-07, 1.25e-06}},
        {"gpt-5-2025-08-07", gpt5},
        {"openai/gpt-5", gpt5},
        {"gpt-5(high)", gpt5},
        {" GPT-5 ", gpt5},
        {"gpt-5-codex-high", gpt5},
        {"gpt-5.1-codex-max(xhigh)", gpt5},
        {"gpt-5.1-codex-mini-high", Price{2.5e-07, 2e-06, 2.5e-08, std::nullopt}},
        {"gpt-5-mini-latest", Price{2.5e-07, 2e-06, 2.5e-08, std::nullopt}},
        {"gpt-5.4-mini-2026-03-17", Price{7.5e-07, 4.5e-06, 7.5e-08, std::nullopt}},
        {"gpt-5.6-terra-xhigh", Price{2.5e-06, 1.5e-05, 2.5e-07, 3.125e-06}},
        {"gpt-5.5-codex", Price{5e-06, 3e-05, 5e-07, std::nullopt}},
        {"o3-mini(high)", Price{1.1e-06, 4.4e-06, 5.5e-07, std::nullopt}},
        {"gpt-4o-mini-2024-07-18", Price{1.5e-07, 6e-07, 7.5e-08, std::nullopt}},
        // Another provider's model, dropped by the selection.
        {"gemini-2.5-pro", none},
        // Listed without an output price.
        {"gpt-image-1", none},
        {"llama-3-70b", none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.price, table.price(c.name)) << c.name;
}

TEST(pricing, snapshot_cost_of_a_proxy_account) {
    const Pricing table = Pricing::fromJson(Pricing::select(snapshotBytes()).document);
    const std::map<std::string, ModelUsage> usage = {
        {"gpt-5-codex-high", {1e6, 1e5, 2e6, 0}},
        {"claude-sonnet-4-5-20250929", {1000, 2000, 3e5, 4e4}},
        {"gemini-2.5-pro", {10, 20, 30, 40}},
    };
    // The codex usage priced at gpt5 gives 1.25 + 1.0 + 0.25 + 0 dollars. The sonnet usage gives
    // 0.003 + 0.03 + 0.09 + 0.15.
    const Pricing::Cost cost = table.cost(usage);
    // A tolerance is needed because decimal prices do not sum exactly in double arithmetic.
    EXPECT_NEAR(1.25 + 1.0 + 0.25 + 0.003 + 0.03 + 0.09 + 0.15, cost.dollars, 1e-12);
    // The one unpriced model contributes 10 + 20 + 30 + 40 = 100 tokens.
    EXPECT_EQ(100, cost.unpriced);
}

TEST(pricing, whole_snapshot_keeps_other_providers_for_direct_use) {
    // Reading the snapshot without select keeps entries from every provider, so a model the
    // selection drops is priced here.
    const Pricing table = Pricing::fromJson(snapshotBytes());
    EXPECT_EQ((Price{1.25e-06, 1e-05, 1.25e-07, std::nullopt}), table.price("gemini-2.5-pro"));
}
