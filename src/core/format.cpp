#include "core/format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <utility>

namespace brindle::Fmt {

namespace {

std::string printf1(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Rounds halves away from zero, as the texts expect (std::round does exactly that).
long long rounded(double x) {
    return std::llround(x);
}

// Resolving a skeleton means building a pattern generator, which loads locale data; the
// bubble formats many dates per frame it changes, so resolved patterns are remembered.
icu::UnicodeString bestPattern(const std::string& skeleton, const std::string& locale) {
    thread_local std::map<std::pair<std::string, std::string>, icu::UnicodeString> patterns;
    auto key = std::make_pair(locale, skeleton);
    if (auto it = patterns.find(key); it != patterns.end())
        return it->second;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(locale.c_str()), status));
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
        if (v < unit * 0.9995)
            continue;
        const double q = v / unit;
        const char* fmt = q >= 99.95 ? "%.0f" : q >= 9.995 ? "%.1f" : "%.2f";
        std::string text = printf1(fmt, q);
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
    if (v < 0.005)
        return "$0";
    if (v < 10)
        return "$" + printf1("%.2f", v);
    if (v < 999.5)
        return "$" + std::to_string(rounded(v));
    return "$" + tokens(v);
}

std::string until(Instant date, Instant now) {
    const long long s = rounded(date - now);
    char buf[48];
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
    formatter.setCalendar(calendar.icu());
    icu::UnicodeString text;
    formatter.format(date * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string day(Instant date, const Calendar& calendar, const std::string& locale) {
    return format(date, "EEEMMMd", calendar, locale);
}

std::string hour(Instant date, const Calendar& calendar, const std::string& locale) {
    const std::string text = format(date, "j", calendar, locale);
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    bool hasLetter = false;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        hasLetter = hasLetter || u_isalpha(u.char32At(i));
    if (!hasLetter)
        return format(date, "jmm", calendar, locale);
    icu::UnicodeString compact;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const UChar32 c = u.char32At(i);
        if (!u_isUWhiteSpace(c))
            compact.append(c);
    }
    std::string out;
    compact.toUTF8String(out);
    return out;
}

std::string shortReset(Instant date, Instant now, const Calendar& calendar,
                       const std::string& locale) {
    if (date - now < 86400)
        return until(date, now);
    return format(date, "EEE", calendar, locale) + " " + hour(date, calendar, locale);
}

std::string when(Instant date, Instant now, const Calendar& calendar, const std::string& locale) {
    const std::string time = format(date, "jmm", calendar, locale);
    const auto d = calendar.days(calendar.startOfDay(now), calendar.startOfDay(date));
    if (!d || *d == 0)
        return "today " + time;
    if (*d == 1)
        return "tomorrow " + time;
    return format(date, "EEEMMMd", calendar, locale) + " at " + time;
}

} // namespace brindle::Fmt
