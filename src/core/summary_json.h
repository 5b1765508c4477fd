#pragma once

#include <nlohmann/json.hpp>

#include "core/face.h"
#include "core/summary.h"

namespace brindle {

/// JSON forms of the figures for scripts and status bars: every field under its own name,
/// instants as UTC internet date-times, absent optionals as null, numbers unrounded.
nlohmann::json toJson(const Summary& summary);
nlohmann::json toJson(const AccountSummary& row);
nlohmann::json toJson(const Face& face);
const char* name(Connection connection);
const char* name(Pace pace);

} // namespace brindle
