#pragma once

#include "core/account.h"

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace brindle {

/// API prices per token from the LiteLLM model price table, for what the proxy's tokens would
/// have cost. Built from the table's JSON; looks up the model names the proxy reports.
struct Pricing {
    /// Dollars per token of one model.
    struct Price {
        double input = 0;
        double output = 0;
        /// Cached reads are charged at `input` when absent.
        std::optional<double> cacheRead;
        /// Cache creation is charged at `input` when absent.
        std::optional<double> cacheWrite;

        bool operator==(const Price&) const = default;

        double cost(const ModelUsage& usage) const;

        /// The table's own attributes: "input_cost_per_token", "output_cost_per_token",
        /// "cache_read_input_token_cost", "cache_creation_input_token_cost".
        nlohmann::json toJson() const;
        /// A model's attributes in the table → its price; absent when they hold no usable price
        /// (input or output missing or not a number, or any price negative).
        static std::optional<Price> fromJson(const nlohmann::json& attributes);
    };

    struct Cost {
        double dollars = 0;
        /// Tokens of models that have no price.
        double unpriced = 0;
        bool operator==(const Cost&) const = default;
    };

    /// The part of a published table that the store keeps.
    struct Selection {
        /// The kept entries as one JSON object, their values unchanged.
        std::string document;
        std::size_t kept = 0;
        bool operator==(const Selection&) const = default;
    };

    /// By lower-case model key. An empty table prices nothing.
    std::map<std::string, Price, std::less<>> prices;

    bool operator==(const Pricing&) const = default;

    /// Builds the table from a price-table document. Throws DecodeError only when the bytes are
    /// not JSON; entries without usable prices are skipped and a document that is not an object
    /// gives an empty table.
    static Pricing fromJson(std::string_view bytes);

    /// Keeps the entries of the providers whose sign-ins the proxy holds ("anthropic", "openai",
    /// "text-completion-openai") and drops provider-routed keys (those with a "/"). Throws
    /// DecodeError when the bytes are not JSON.
    static Selection select(std::string_view tableBytes);

    /// The price of a model as the proxy names it: case, surrounding white space, provider
    /// prefixes, release dates and reasoning-effort suffixes do not matter, and a name that
    /// extends a known model (after "-", "." or ":") takes the longest such model's price.
    std::optional<Price> price(std::string_view model) const;

    Cost cost(const std::map<std::string, ModelUsage>& usageByModel) const;
};

} // namespace brindle
