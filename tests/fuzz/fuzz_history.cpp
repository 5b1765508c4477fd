// history.json: decodes or throws DecodeError; what decodes writes back and reads the same, and
// the month column's figures compute.
#include "core/decode_error.h"
#include "core/history.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace brindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    History history;
    try {
        history = History::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const DecodeError&) {
        return 0;
    }
    if (History::decode(history.encode()) != history)
        std::abort();

    static const Calendar calendar("Europe/Berlin", "de_DE");
    const Instant now = 1797069600; // 2026-12-12T10:00:00Z
    (void)history.busiest();
    (void)history.months(13, now, calendar);
    // A day far in the past makes thousands of month starts; the grid of the last few will do.
    const auto starts = history.monthStarts(now, 3, calendar);
    for (std::size_t i = starts.size() > 24 ? starts.size() - 24 : 0; i < starts.size(); ++i)
        (void)history.calendar(starts[i], history.busiest(), now, calendar);
    history.record("2026-12-12", 1000, 5, 90, 1.5);
    if (history.days.size() > History::limit)
        std::abort();
    return 0;
}
