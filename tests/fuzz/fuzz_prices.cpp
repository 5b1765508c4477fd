// The price table: the whole table (fromJson) and the part the store keeps (select) decode or
// throw DecodeError, and agree with a reading of the whole document; names look up.
#include "core/decode_error.h"
#include "core/pricing.h"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

using namespace brindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Pricing table;
    try {
        table = Pricing::fromJson(bytes);
    } catch (const DecodeError&) {
        // Not JSON: select says the same.
        try {
            (void)Pricing::select(bytes);
        } catch (const DecodeError&) {
            return 0;
        }
        std::abort();
    }
    const Pricing::Selection selection = Pricing::select(bytes);
    const Pricing kept = Pricing::fromJson(selection.document);
    if (kept.prices.size() > selection.kept)
        std::abort();
    // A reader of the whole document gives the same table (repeated keys: the last counts).
    // Deep documents are left out here: writing them back recurses once per level.
    if (size < 4096) {
        const auto tree = nlohmann::json::parse(bytes);
        if (Pricing::fromJson(tree.dump()) != table)
            std::abort();
    }
    for (const auto& [key, price] : table.prices)
        (void)table.price("openai/" + key + "-2025-01-01(high)");
    (void)table.price(bytes.substr(0, 64));
    return 0;
}
