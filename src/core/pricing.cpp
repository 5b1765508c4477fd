#include "core/pricing.h"

#include "core/json_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <utility>
#include <vector>

namespace brindle {

using nlohmann::json;

namespace {

// How deep a kept entry may nest, counting its own object as the first level.
constexpr std::size_t kMaxEntryDepth = 64;

// The attributes of a table entry that make a price, in field order.
constexpr std::array<std::string_view, 4> priceKeys = {
    "input_cost_per_token", "output_cost_per_token", "cache_read_input_token_cost",
    "cache_creation_input_token_cost"};

// What an entry says about its prices; a slot is empty when the attribute is missing or not a
// number.
using Attributes = std::array<std::optional<double>, priceKeys.size()>;

int priceSlot(std::string_view key) {
    for (std::size_t i = 0; i < priceKeys.size(); ++i)
        if (priceKeys[i] == key)
            return static_cast<int>(i);
    return -1;
}

std::optional<Pricing::Price> priceOf(const Attributes& a) {
    if (!a[0] || !a[1])
        return std::nullopt;
    // A negative or infinite price is a fault in the table, not a price: skip the model rather
    // than show negative or endless spend.
    for (const auto& value : a)
        if (value && !(std::isfinite(*value) && *value >= 0))
            return std::nullopt;
    return Pricing::Price{*a[0], *a[1], a[2], a[3]};
}

constexpr bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// Full Unicode lower-casing, the same for table keys and looked-up names.
std::string lower(std::string_view s) {
    std::string out;
    if (isAscii(s)) {
        out.assign(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    text.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// Without white space (Unicode White_Space: blanks, tabs and line breaks) at either end.
std::string_view trimmed(std::string_view s) {
    const char* p = s.data();
    const auto length = static_cast<int32_t>(s.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(p, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(p, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Matches a pattern against the end of a name, walking back from the end. Digits are Unicode
// decimal digits, as "\d" of a regular expression; literals are ASCII, which never occurs
// inside a multi-byte UTF-8 sequence, so they compare bytewise.
class Tail {
public:
    explicit Tail(std::string_view name) : name_(name), at_(name.size()) {}

    bool digits(int count) {
        for (; count > 0; --count) {
            if (at_ == 0)
                return false;
            auto i = static_cast<int32_t>(at_);
            UChar32 c = 0;
            U8_PREV(name_.data(), 0, i, c);
            if (c < 0 || !u_isdigit(c))
                return false;
            at_ = static_cast<std::size_t>(i);
        }
        return true;
    }
    bool literal(std::string_view text) {
        if (!name_.substr(0, at_).ends_with(text))
            return false;
        at_ -= text.size();
        return true;
    }
    bool oneOf(std::string_view chars) {
        if (at_ == 0 || chars.find(name_[at_ - 1]) == std::string_view::npos)
            return false;
        --at_;
        return true;
    }
    void optional(std::string_view text) { literal(text); }
    /// Bytes matched so far.
    std::size_t length() const { return name_.size() - at_; }

private:
    std::string_view name_;
    std::size_t at_;
};

// The suffixes a proxy adds to a model's table name, removed in this order, each from what the
// previous one left. Each returns the length of its suffix, 0 when the name has none.

// "-\d{8}$": a compact release date.
std::size_t compactDate(std::string_view name) {
    Tail t(name);
    return t.digits(8) && t.literal("-") ? t.length() : 0;
}

// "-\d{4}-\d{2}-\d{2}$": an ISO release date.
std::size_t isoDate(std::string_view name) {
    Tail t(name);
    return t.digits(2) && t.literal("-") && t.digits(2) && t.literal("-") && t.digits(4) &&
                   t.literal("-")
               ? t.length()
               : 0;
}

// "[-(](minimal|low|medium|high|xhigh|max|none|auto)\)?$": a reasoning effort, after a hyphen
// or in parentheses; the parentheses need not be balanced.
std::size_t effort(std::string_view name) {
    static constexpr std::array<std::string_view, 8> levels = {"minimal", "low", "medium", "high",
                                                               "xhigh",   "max", "none",   "auto"};
    for (std::string_view level : levels) {
        Tail t(name);
        t.optional(")");
        if (t.literal(level) && t.oneOf("-("))
            return t.length();
    }
    return 0;
}

// "-(thinking|latest)$".
std::size_t variant(std::string_view name) {
    for (std::string_view word : {"-thinking", "-latest"})
        if (name.ends_with(word))
            return word.size();
    return 0;
}

// Reads a table document event by event: only four numbers per entry matter, and building a
// full document tree of the published table first takes about half as long again.
class TableReader {
public:
    using string_t = json::string_t;

    explicit TableReader(Pricing& table) : table_(table) {}

    bool null() { return value(std::nullopt); }
    bool boolean(bool) { return value(std::nullopt); }
    bool number_integer(json::number_integer_t n) { return value(static_cast<double>(n)); }
    bool number_unsigned(json::number_unsigned_t n) { return value(static_cast<double>(n)); }
    bool number_float(json::number_float_t n, const string_t&) { return value(n); }
    bool string(string_t&) { return value(std::nullopt); }
    bool binary(json::binary_t&) { return value(std::nullopt); }

    bool start_object(std::size_t) {
        if (depth_ == 0)
            isTable_ = true;
        else if (depth_ == 1 && isTable_)
            startEntry();
        else
            value(std::nullopt);
        ++depth_;
        return true;
    }
    bool end_object() {
        --depth_;
        if (depth_ == 1 && inEntry_)
            endEntry();
        else if (depth_ == 0 && isTable_)
            finish();
        return true;
    }
    bool start_array(std::size_t) {
        value(std::nullopt);
        ++depth_;
        return true;
    }
    bool end_array() {
        --depth_;
        return true;
    }
    bool key(string_t& key) {
        if (depth_ == 1)
            entryKey_ = std::move(key);
        else if (depth_ == 2 && inEntry_)
            slot_ = priceSlot(key);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    bool value(std::optional<double> number) {
        // A repeated attribute counts as it does in a document tree: the last one holds.
        if (depth_ == 2 && inEntry_ && slot_ >= 0)
            attributes_[static_cast<std::size_t>(slot_)] = number;
        // An entry that is not an object holds no price, and replaces an earlier copy.
        else if (depth_ == 1 && isTable_)
            entries_.insert_or_assign(entryKey_, std::nullopt);
        return true;
    }
    void startEntry() {
        inEntry_ = true;
        attributes_ = {};
        slot_ = -1;
    }
    void endEntry() {
        inEntry_ = false;
        // A repeated model key counts as in a document tree too: the last copy holds, even
        // when it has no price.
        entries_.insert_or_assign(std::move(entryKey_), priceOf(attributes_));
    }

    // Keys that differ only in case share one entry. The greatest original key with a price
    // wins, as when the keys are visited in sorted order, so the table does not depend on the
    // document's order of keys.
    void finish() {
        for (auto& [key, price] : entries_)
            if (price)
                table_.prices.insert_or_assign(lower(key), *price);
        entries_.clear();
    }

    Pricing& table_;
    int depth_ = 0;
    bool isTable_ = false;
    bool inEntry_ = false;
    std::string entryKey_;
    int slot_ = -1;
    Attributes attributes_;
    // Every entry by its original key, in sorted order; absent when it holds no price.
    std::map<std::string, std::optional<Pricing::Price>> entries_;
};

// Whether the value nests arrays or objects more than `limit` levels deep. Walks with its own
// stack: writing such a value back (dump) recurses once per level and would overflow the
// thread's stack long before the parser, which keeps its own, gives up.
bool nestsDeeperThan(const json& value, std::size_t limit) {
    std::vector<std::pair<const json*, std::size_t>> open{{&value, 1}};
    while (!open.empty()) {
        const auto [v, depth] = open.back();
        open.pop_back();
        if (!v->is_structured())
            continue;
        if (depth > limit)
            return true;
        for (const auto& child : *v)
            open.emplace_back(&child, depth + 1);
    }
    return false;
}

bool isSeparator(char c) {
    return c == '-' || c == '.' || c == ':';
}

} // namespace

double Pricing::Price::cost(const ModelUsage& usage) const {
    return input * usage.input + output * usage.output +
           cacheRead.value_or(input) * usage.cacheRead +
           cacheWrite.value_or(input) * usage.cacheWrite;
}

json Pricing::Price::toJson() const {
    json out = {{priceKeys[0], input}, {priceKeys[1], output}};
    if (cacheRead)
        out[priceKeys[2]] = *cacheRead;
    if (cacheWrite)
        out[priceKeys[3]] = *cacheWrite;
    return out;
}

std::optional<Pricing::Price> Pricing::Price::fromJson(const json& attributes) {
    if (!attributes.is_object())
        return std::nullopt;
    Attributes a;
    for (std::size_t i = 0; i < priceKeys.size(); ++i) {
        auto it = attributes.find(priceKeys[i]);
        if (it != attributes.end() && it->is_number())
            a[i] = it->get<double>();
    }
    return priceOf(a);
}

// Of a repeated model key the last copy counts, also when it holds no price, as with any JSON
// reader that builds the whole document.
Pricing Pricing::fromJson(std::string_view bytes) {
    Pricing table;
    TableReader reader(table);
    if (!json::sax_parse(bytes.begin(), bytes.end(), &reader))
        JsonReader::parse(bytes); // not JSON: throws with the parser's own description
    return table;
}

// Of a repeated key the last copy counts, as in fromJson: the document tree keeps the last one.
Pricing::Selection Pricing::select(std::string_view tableBytes) {
    static constexpr std::array<std::string_view, 3> providers = {"anthropic", "openai",
                                                                  "text-completion-openai"};
    json table = JsonReader::parse(tableBytes);
    json kept = json::object();
    if (table.is_object()) {
        for (auto it = table.begin(); it != table.end(); ++it) {
            if (it.key().find('/') != std::string::npos || !it->is_object())
                continue;
            auto provider = it->find("litellm_provider");
            if (provider == it->end() || !provider->is_string())
                continue;
            const auto& name = provider->get_ref<const std::string&>();
            if (std::find(providers.begin(), providers.end(), name) == providers.end())
                continue;
            // A model's attributes are a flat object with a few short lists; an entry nested
            // deeper is broken, and is dropped rather than written back.
            if (nestsDeeperThan(*it, kMaxEntryDepth))
                continue;
            kept[it.key()] = std::move(*it);
        }
    }
    return {kept.dump(), kept.size()};
}

std::optional<Pricing::Price> Pricing::price(std::string_view model) const {
    const std::string lowered = lower(trimmed(model));
    std::string_view name = lowered;
    auto known = [this](std::string_view key) -> const Price* {
        auto it = prices.find(key);
        return it == prices.end() ? nullptr : &it->second;
    };

    if (const Price* p = known(name))
        return *p;
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
        if (const Price* p = known(name))
            return *p;
    }
    for (auto suffix : {compactDate, isoDate, effort, variant}) {
        if (std::size_t length = suffix(name)) {
            name.remove_suffix(length);
            if (const Price* p = known(name))
                return *p;
        }
    }
    // The longest key that the name extends right before a separator: try the name cut at each
    // separator, from the end, instead of visiting every key.
    for (std::size_t end = name.size(); end-- > 0;)
        if (isSeparator(name[end]))
            if (const Price* p = known(name.substr(0, end)))
                return *p;
    return std::nullopt;
}

Pricing::Cost Pricing::cost(const std::map<std::string, ModelUsage>& usageByModel) const {
    Cost total;
    for (const auto& [model, usage] : usageByModel) {
        if (auto p = price(model))
            total.dollars += p->cost(usage);
        else
            total.unpriced += usage.total();
    }
    return total;
}

} // namespace brindle
