/*
 * Implements JsonReader, in which each reader holds a JSON value, the parent reader it was reached
 * from, and the key or index that led to it. `member`, `element` and the optional readers build
 * child readers that point back at their parent, so a child must not outlive that parent. Every
 * accessor checks the value's type first. On a mismatch it throws DecodeError, whose message and
 * path field give the way from the root, rebuilt by walking the parents. A parse error carries an
 * empty path.
 */
#include "core/json_reader.h"

#include <cmath>
#include <vector>

#include "core/decode_error.h"
#include "core/wire.h"

namespace brindle {

using nlohmann::json;

std::string JsonReader::path() const {
    // Collects the readers from this one up to the root, which has no parent and is left out, then
    // walks them root first. A member adds ".key" and an array element adds "[i]" with no dot,
    // giving paths such as "entries.a.trail[2].at".
    std::vector<const JsonReader*> chain;
    for (const JsonReader* r = this; r->parent_; r = r->parent_)
        chain.push_back(r);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const JsonReader& r = **it;
        if (r.parent_->value_.is_array()) {
            out += '[' + std::to_string(r.index_) + ']';
        } else {
            if (!out.empty())
                out += '.';
            out += r.key_;
        }
    }
    return out;
}

json JsonReader::parse(std::string_view bytes) {
    try {
        return json::parse(bytes.begin(), bytes.end());
    } catch (const json::exception& e) {
        throw DecodeError(std::string("The data is not valid JSON: ") + e.what(), {});
    }
}

void JsonReader::fail(const std::string& message) const {
    const std::string where = path();
    throw DecodeError(where.empty() ? message : message + " at " + where, where);
}

void JsonReader::typeMismatch(const char* expected) const {
    fail(std::string("Expected ") + expected + " but found " +
         (value_.is_number() ? "a number" : std::string(value_.type_name())));
}

void JsonReader::requireObject() const {
    if (!value_.is_object())
        typeMismatch("an object");
}

std::size_t JsonReader::arraySize() const {
    if (!value_.is_array())
        typeMismatch("an array");
    return value_.size();
}

const json* JsonReader::find(std::string_view key) const {
    requireObject();
    auto it = value_.find(key);
    // A JSON null counts as absent here, so the optional readers return nullopt for it, and
    // `member` fails on it as it would on a missing key.
    if (it == value_.end() || it->is_null())
        return nullptr;
    return &*it;
}

JsonReader JsonReader::member(std::string_view key) const {
    if (const json* v = find(key))
        return {*v, this, key, 0};
    // The failing reader wraps a shared null value only so that `path()` ends with the missing
    // key, as in "No value for key \"days\" at days".
    static const json missing;
    JsonReader(missing, this, key, 0).fail("No value for key \"" + std::string(key) + "\"");
}

std::string JsonReader::string() const {
    if (!value_.is_string())
        typeMismatch("a string");
    return value_.get_ref<const std::string&>();
}

double JsonReader::number() const {
    if (!value_.is_number())
        typeMismatch("a number");
    return value_.get<double>();
}

std::int64_t JsonReader::integer() const {
    if (value_.is_number_integer()) {
        // Unsigned values above INT64_MAX are rejected here because they do not fit an int64_t.
        if (value_.is_number_unsigned() && value_.get<std::uint64_t>() > INT64_MAX)
            fail("Number is too large for an integer");
        return value_.get<std::int64_t>();
    }
    // 2.0 is a whole number; 2.5 is not.
    if (value_.is_number_float()) {
        const double d = value_.get<double>();
        // The bound keeps the cast below 2^63, about 9.22e18, where it would overflow.
        if (std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return static_cast<std::int64_t>(d);
        fail("Expected a whole number");
    }
    typeMismatch("an integer");
}

bool JsonReader::boolean() const {
    if (!value_.is_boolean())
        typeMismatch("a boolean");
    return value_.get<bool>();
}

Instant JsonReader::date() const {
    // Binds the stored string by reference after the type check, so it is not copied.
    const std::string& text = [&]() -> const std::string& {
        if (!value_.is_string())
            typeMismatch("a date string");
        return value_.get_ref<const std::string&>();
    }();
    auto t = Wire::date(text);
    if (!t)
        throw DecodeError("bad date " + text, path());
    return *t;
}

std::optional<std::string> JsonReader::optionalString(std::string_view key) const {
    if (const json* v = find(key))
        return JsonReader(*v, this, key, 0).string();
    return std::nullopt;
}

std::optional<double> JsonReader::optionalNumber(std::string_view key) const {
    if (const json* v = find(key))
        return JsonReader(*v, this, key, 0).number();
    return std::nullopt;
}

std::optional<bool> JsonReader::optionalBool(std::string_view key) const {
    if (const json* v = find(key))
        return JsonReader(*v, this, key, 0).boolean();
    return std::nullopt;
}

std::optional<Instant> JsonReader::optionalDate(std::string_view key) const {
    if (const json* v = find(key))
        return JsonReader(*v, this, key, 0).date();
    return std::nullopt;
}

} // namespace brindle
