/*
 * Turns numbers and instants into the short English texts the interface shows. Number helpers
 * clamp or round values (halves away from zero) into percentages, figures, token counts, dollar
 * amounts and time remaining. Every date text goes through `format`: it resolves a skeleton into a
 * locale's pattern, cached per thread, and formats with a copy of the given Calendar, so texts
 * follow that calendar's zone. `interfaceLocale` reduces a POSIX locale name to English with the
 * user's region.
 */
#include "core/format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <utility>

namespace brindle::Fmt {

namespace {

// Fixed notation with a point whatever LC_NUMERIC says: the texts are English, and Qt sets the
// C library's locale from the environment, where printf would write "1,20B" under de_DE.
std::string fixed(double v, int decimals) {
    char buf[64];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // A number whose text would not fit in 64 characters gives an empty string, not a cut-off one.
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

// Rounds halves away from zero, as the texts expect (std::round does exactly that).
long long rounded(double x) {
    return std::llround(x);
}

// Resolving a skeleton means building a pattern generator, which loads locale data; the
// bubble formats many dates per frame it changes, so resolved patterns are remembered.
icu::UnicodeString bestPattern(const std::string& skeleton, const std::string& locale) {
    // Each thread keeps its own cache, so no locking is needed. Entries are never removed, and
    // each is keyed by (locale, skeleton).
    thread_local std::map<std::pair<std::string, std::string>, icu::UnicodeString> patterns;
    auto key = std::make_pair(locale, skeleton);
    if (auto it = patterns.find(key); it != patterns.end())
        return it->second;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(locale.c_str()), status));
    // When the generator cannot be built or cannot match, the skeleton itself is used as the
    // pattern. That fallback is cached too, so it is not retried.
    icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(skeleton);
    if (U_SUCCESS(status)) {
        icu::UnicodeString best =
            generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
        if (U_SUCCESS(status))
            pattern = best;
    }
    return patterns.emplace(std::move(key), pattern).first->second;
}

} // namespace

std::string percent(double x) {
    const long long n = rounded(x);
    // Example: 0.3 rounds to 0 and reads "<1%"; 99.6 rounds to 100 and reads ">99%"; 100 reads
    // "100%".
    if (x > 0 && n == 0)
        return "<1%";
    if (x < 100 && n == 100)
        return ">99%";
    return std::to_string(n) + "%";
}

std::string figure(double value, double cap) {
    // max before min: a cap below 0 would make std::clamp undefined. A NaN reads as nothing used
    // rather than reaching the integer conversion.
    const double shown = std::min(std::max(std::isnan(value) ? 0.0 : value, 0.0), cap);
    if (cap > 100)
        return std::to_string(std::llround(shown));
    std::string text = percent(shown);
    text.erase(std::remove(text.begin(), text.end(), '%'), text.end());
    return text;
}

std::string tokens(double x) {
    const double v = std::max(x, 0.0);
    static constexpr std::pair<double, char> units[] = {
        {1e12, 'T'}, {1e9, 'B'}, {1e6, 'M'}, {1e3, 'K'}};
    for (const auto& [unit, letter] : units) {
        // The 0.9995 threshold moves a value up to the next unit when it would round to 1000 of
        // the lower one. Example: 999,600 becomes "1M", not "1000K".
        if (v < unit * 0.9995)
            continue;
        const double q = v / unit;
        // Keeps about three significant digits: 12.345K gives 1 decimal, "12.3K"; 123.4K gives
        // "123K". Trailing zeros are then dropped, so "1.50" becomes "1.5".
        std::string text = fixed(q, q >= 99.95 ? 0 : q >= 9.995 ? 1 : 2);
        if (text.find('.') != std::string::npos) {
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.')
                text.pop_back();
        }
        return text + letter;
    }
    return std::to_string(rounded(v));
}

std::string money(double x) {
    const double v = std::max(x, 0.0);
    // Example: 0.004 gives "$0", 3.4 gives "$3.40", 123.4 gives "$123", and 1500 gives "$1.5K".
    if (v < 0.005)
        return "$0";
    if (v < 10)
        return "$" + fixed(v, 2);
    if (v < 999.5)
        return "$" + std::to_string(rounded(v));
    return "$" + tokens(v);
}

std::string until(Instant date, Instant now) {
    const long long s = rounded(date - now);
    char buf[48];
    // A past date or one under a minute away reads "<1m". Example: 3900 s gives "1h 05m", and
    // 90000 s gives "1d 1h".
    if (s < 60)
        return "<1m";
    if (s < 3600)
        std::snprintf(buf, sizeof buf, "%lldm", s / 60);
    else if (s < 86400)
        std::snprintf(buf, sizeof buf, "%lldh %02lldm", s / 3600, s % 3600 / 60);
    else
        std::snprintf(buf, sizeof buf, "%lldd %lldh", s / 86400, s % 86400 / 3600);
    return buf;
}

std::string format(Instant date, const std::string& skeleton, const Calendar& calendar,
                   const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(bestPattern(skeleton, locale), icu::Locale(locale.c_str()),
                                    status);
    if (U_FAILURE(status))
        return {};
    // ICU copies the calendar, so the formatter uses its zone and the caller's Calendar is left
    // unchanged.
    formatter.setCalendar(calendar.icu());
    icu::UnicodeString text;
    // Seconds to ICU's milliseconds.
    formatter.format(date * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string day(Instant date, const Calendar& calendar, const std::string& locale) {
    return format(date, "EEEMMMd", calendar, locale);
}

std::string hour(Instant date, const Calendar& calendar, const std::string& locale) {
    return format(date, "jm", calendar, locale);
}

std::string weekdayTime(Instant date, const Calendar& calendar, const std::string& locale) {
    return format(date, "EEEjm", calendar, locale);
}

std::string shortReset(Instant date, Instant now, const Calendar& calendar,
                       const std::string& locale) {
    // Also covers dates already past, which `until` shows as "<1m".
    if (date - now < 86400)
        return until(date, now);
    return weekdayTime(date, calendar, locale);
}

std::string when(Instant date, Instant now, const Calendar& calendar, const std::string& locale) {
    const std::string time = hour(date, calendar, locale);
    // Compares local day starts, so the count is of calendar days. Example: now Monday 22:00 and
    // date Tuesday 09:00 gives 1, "tomorrow". A failed count reads as today, and past days fall
    // through to the full date.
    const auto d = calendar.days(calendar.startOfDay(now), calendar.startOfDay(date));
    if (!d || *d == 0)
        return "today " + time;
    if (*d == 1)
        return "tomorrow " + time;
    return format(date, "EEEMMMd", calendar, locale) + " at " + time;
}

std::string interfaceLocale(const std::string& timeLocale) {
    // language[_REGION][.codeset][@modifier]: only the region is kept.
    const std::string name = timeLocale.substr(0, timeLocale.find_first_of(".@"));
    const auto underscore = name.find_first_of("_-");
    if (name.empty() || name == "C" || name == "POSIX")
        return "en_US";
    // A bare language such as "fr" has no region, so it gives "en".
    if (underscore == std::string::npos)
        return "en";
    std::string region = name.substr(underscore + 1);
    // A script before the region ("sr_Latn_RS") is skipped: only letters or digits that name a
    // region (two letters, three digits) are kept.
    if (const auto next = region.find_first_of("_-"); next != std::string::npos)
        region = region.substr(next + 1);
    const bool letters =
        region.size() == 2 && std::all_of(region.begin(), region.end(), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c));
        });
    const bool digits = region.size() == 3 && std::all_of(region.begin(), region.end(), [](char c) {
                            return std::isdigit(static_cast<unsigned char>(c));
                        });
    // Only two letters or three digits count as a region: "es_419" gives "en_419", and anything
    // else gives "en".
    if (!letters && !digits)
        return "en";
    // A lowercase region is upper-cased, so "de-de" gives "en_DE".
    for (char& c : region)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "en_" + region;
}

} // namespace brindle::Fmt
