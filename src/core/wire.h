#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/account.h"
#include "core/decode_error.h"

namespace brindle::Wire {

/// An RFC 3339 internet date-time, with or without fractional seconds; absent otherwise.
std::optional<Instant> date(std::string_view text);

/// The instant as an internet date-time in UTC with whole seconds and "Z".
std::string utcString(Instant t);

/// Decodes the body of the proxy's account list. Throws DecodeError; never returns a partial list.
std::vector<Account> accounts(std::string_view body);

} // namespace brindle::Wire
