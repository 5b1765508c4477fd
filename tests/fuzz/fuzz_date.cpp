// Dates: every instant read writes back in a form that reads as the same whole second.
#include "core/wire.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto t = brindle::Wire::date(text);
    if (!t)
        return 0;
    const auto back = brindle::Wire::date(brindle::Wire::utcString(*t));
    if (!back || *back != std::floor(*t))
        std::abort();
    return 0;
}
