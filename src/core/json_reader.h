#pragma once

// Strict, path-aware reading of nlohmann::json values for the core's decoders.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/calendar.h"

namespace brindle {

/// A JSON value and the way to it from the document's root. Readers throw DecodeError naming
/// that way; an absent member and a JSON null are the same to the optional readers.
class JsonReader {
public:
    explicit JsonReader(const nlohmann::json& value) : value_(value) {}

    const nlohmann::json& value() const { return value_; }
    std::string path() const;

    /// Parses `bytes`; a document that is not JSON throws DecodeError with the parser's text.
    static nlohmann::json parse(std::string_view bytes);

    /// The member under `key`, or nullptr when it is absent or null. Requires an object.
    const nlohmann::json* find(std::string_view key) const;
    JsonReader member(std::string_view key) const; // absent → DecodeError
    JsonReader element(std::size_t index) const { return {value_[index], this, {}, index}; }

    void requireObject() const;
    std::size_t arraySize() const; // requires an array
    std::string string() const;
    double number() const;
    std::int64_t integer() const;
    bool boolean() const;
    /// An internet date-time string; a string of any other form fails with "bad date <text>".
    Instant date() const;

    std::optional<std::string> optionalString(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    std::optional<bool> optionalBool(std::string_view key) const;
    std::optional<Instant> optionalDate(std::string_view key) const;

    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void typeMismatch(const char* expected) const;

private:
    JsonReader(const nlohmann::json& value, const JsonReader* parent, std::string_view key,
               std::size_t index)
        : value_(value), parent_(parent), key_(key), index_(index) {}

    const nlohmann::json& value_;
    const JsonReader* parent_ = nullptr;
    std::string_view key_;
    std::size_t index_ = 0;
};

} // namespace brindle
