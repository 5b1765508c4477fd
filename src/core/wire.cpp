/*
 * Parses RFC 3339 date-times into instants, writes instants back as UTC strings, and decodes the
 * proxy's JSON account list into Account values. date() checks each fixed field by its position
 * and reads an optional fraction and a Z or ±HH:MM offset. It then turns the civil date into days
 * since 1970-01-01 and clamps the result into the range that utcString can write. accounts()
 * parses the body once and walks the array through JsonReader, passing each element to
 * decodeAccount, which calls the smaller decoders for its nested blocks. A DecodeError propagates
 * out of accounts(), except inside the banked-resets and usage-by-model blocks, where it empties
 * only that block.
 */
#include "core/wire.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/json_reader.h"

namespace brindle::Wire {

namespace {

using nlohmann::json;

// Days from 1970-01-01 to the given proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts January and February as the last months of the previous year, so any leap day falls
    // at the end of the counted year; the bool subtracts 1 or 0.
    y -= m <= 2;
    // Floor division for negative years: y = -1 gives era -1 rather than 0, so yoe stays within
    // 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March, with March as month 0. For example, 1 March gives (0 +
    // 2) / 5 + 0 = 0 and 1 April gives (153 + 2) / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // Adds 365 days per year, plus a leap day every fourth year, less one every hundredth; the
    // 400th-year day is covered by the era count.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in a 400-year era, and 719468 moves the origin from 0000-03-01
    // to 1970-01-01. Tracing 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, so
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil; it is used only by utcString, whose input is already clamped to the
// years 0 to 9999.
void civilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Floor division again, so days before 0000-03-01 fall in era -1.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days at the 4-, 100- and 400-year marks before dividing by 365, which keeps
    // the last day of a leap year in its own year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Maps the March-based month index back to 1..12.
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next civil year, which undoes the shift in daysFromCivil.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthLength(int y, int m) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12 or the table read leaves the array; date() checks the month before calling
    // this.
    return m == 2 && isLeap(y) ? 29 : lengths[m - 1];
}

// Reads exactly `n` ASCII digits at `p`.
bool digits(std::string_view s, std::size_t p, std::size_t n, int& out) {
    // Checks the bounds before any read. A failure after some digits leaves a partial value in
    // out, which callers ignore because they return at once.
    if (p + n > s.size())
        return false;
    out = 0;
    for (std::size_t i = p; i < p + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// The instants Brindle can write back with a four-digit year: 0000-01-01T00:00:00Z to
// 9999-12-31T23:59:59Z. An offset can carry a date at either end of the range past it.
constexpr double kEarliest = -62167219200;
constexpr double kLatest = 253402300799;

double clamped(double t) {
    // A NaN compares false on both sides and comes back unchanged, which is why utcString tests
    // for NaN before calling this.
    return std::clamp(t, kEarliest, kLatest);
}

} // namespace

// An instant before year 0 or after year 9999 in UTC (an offset moves a date past either end)
// reads as the nearest end, so that utcString writes it back in a form this reads.
std::optional<Instant> date(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SS[.f+](Z|±HH:MM)
    int year, month, day, hour, minute, second;
    // Twenty characters is the shortest valid form (19 fixed characters plus "Z"), which lets
    // s[19] be read below without another bounds check. digits() checks its own bounds, so it can
    // run before the length test.
    if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) ||
        s[7] != '-' || !digits(s, 8, 2, day) || s[10] != 'T' || !digits(s, 11, 2, hour) ||
        s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
        return std::nullopt;
    // The month is range-checked before monthLength so that its table index stays in bounds. A
    // second of 60 is rejected.
    if (month < 1 || month > 12 || day < 1 || day > monthLength(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;

    std::size_t p = 19;
    double fraction = 0;
    // Any number of fraction digits is accepted and summed as a double, so precision beyond about
    // fifteen digits is lost.
    if (s[p] == '.') {
        const std::size_t start = ++p;
        double scale = 0.1;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
            fraction += (s[p] - '0') * scale;
            scale /= 10;
            ++p;
        }
        // A dot followed by no digit, as in "00:00:00.Z", is rejected.
        if (p == start)
            return std::nullopt;
    }

    int offset = 0;
    // p can equal the size after a fraction, so it is tested before s[p] is read.
    if (p < s.size() && s[p] == 'Z') {
        ++p;
    } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        int oh, om;
        // Checks "±HH:MM" piece by piece, with digits() guarding each pair of digits and the
        // explicit test guarding the colon.
        if (!digits(s, p + 1, 2, oh) || p + 3 >= s.size() || s[p + 3] != ':' ||
            !digits(s, p + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offset = (oh * 60 + om) * 60 * (s[p] == '-' ? -1 : 1);
        p += 6;
    } else {
        return std::nullopt;
    }
    // Trailing characters of any kind make the whole string invalid.
    if (p != s.size())
        return std::nullopt;

    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month),
                                            static_cast<unsigned>(day));
    // "1970-01-01T01:00:00+01:00" gives days 0, so secs = 3600 - 3600 = 0.
    const std::int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second - offset;
    // Clamped into the range utcString writes, so every instant read can be written and read
    // back; only a date within a day of year 0 or 10000 moves.
    return clamped(static_cast<double>(secs) + fraction);
}

// An instant outside the years 0 to 9999 writes as the nearest end of that range, one that is
// not a number as the epoch.
std::string utcString(Instant t) {
    // Outside the range it writes the nearest end, which reads back; casting a double beyond
    // the integer range would be undefined.
    const auto secs = static_cast<std::int64_t>(std::floor(std::isnan(t) ? 0 : clamped(t)));
    std::int64_t days = secs / 86400;
    // C++ division truncates toward zero, so negative instants need the correction below.
    std::int64_t rem = secs % 86400;
    // secs = -1 gives days 0 and rem -1, which becomes days -1 and rem 86399, written as
    // 1969-12-31T23:59:59Z.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    int y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[40];
    // floor drops the fraction, and the clamp keeps the year within 0..9999, so %04d always yields
    // exactly four digits.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", y, m, d,
                  static_cast<int>(rem / 3600), static_cast<int>(rem % 3600 / 60),
                  static_cast<int>(rem % 60));
    return buf;
}

namespace {

// name and used are read through member(); model and resets_at are optional.
QuotaWindow decodeWindow(const JsonReader& r) {
    r.requireObject();
    QuotaWindow w;
    w.name = r.member("name").string();
    w.used = r.member("used").number();
    w.model = r.optionalString("model");
    w.resetsAt = r.optionalDate("resets_at");
    return w;
}

Quota decodeQuota(const JsonReader& r) {
    r.requireObject();
    Quota q;
    // Without a "windows" member the quota keeps an empty window list.
    if (r.find("windows")) {
        const JsonReader windows = r.member("windows");
        const std::size_t n = windows.arraySize();
        q.windows.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            q.windows.push_back(decodeWindow(windows.element(i)));
    }
    q.updatedAt = r.optionalDate("updated_at");
    q.plan = r.optionalString("plan");
    return q;
}

double decodeCounters(const JsonReader& r) {
    r.requireObject();
    double sum = 0;
    // A missing counter adds 0, so an empty object sums to 0.
    for (const char* key : {"input_tokens", "output_tokens", "cache_tokens"})
        sum += r.optionalNumber(key).value_or(0);
    return sum;
}

Resets::Grant decodeGrant(const JsonReader& r) {
    r.requireObject();
    Resets::Grant g;
    g.id = r.optionalString("id").value_or("");
    g.label = r.optionalString("label").value_or("");
    // A missing "remaining" counts as 0, while a present one must read as an integer.
    g.remaining = r.find("remaining") ? r.member("remaining").integer() : 0;
    g.expiresAt = r.optionalDate("expires_at");
    g.usable = r.optionalBool("usable").value_or(false);
    return g;
}

Resets decodeResets(const JsonReader& r) {
    r.requireObject();
    Resets out;
    out.error = r.optionalString("error");
    if (r.find("inventory")) {
        const JsonReader inv = r.member("inventory");
        inv.requireObject();
        if (inv.find("available")) {
            // The count is read even when an error is present, so a malformed count still fails
            // the block; it is stored only without an error.
            const std::int64_t available = inv.member("available").integer();
            if (!out.error)
                out.available = available;
        }
        out.eligible = inv.optionalBool("eligible").value_or(false);
        if (inv.find("grants")) {
            const JsonReader grants = inv.member("grants");
            const std::size_t n = grants.arraySize();
            for (std::size_t i = 0; i < n; ++i)
                out.grants.push_back(decodeGrant(grants.element(i)));
        }
        out.selectedGrant = inv.optionalString("selected_grant");
        out.reason = inv.optionalString("reason");
    }
    if (r.find("operation")) {
        const JsonReader op = r.member("operation");
        op.requireObject();
        out.operation = op.optionalString("status");
        out.message = op.optionalString("message");
    }
    return out;
}

std::map<std::string, ModelUsage> decodeUsage(const JsonReader& r) {
    r.requireObject();
    std::map<std::string, ModelUsage> out;
    // Only the keys are used from items(); each value is read again through member() to get a
    // JsonReader with its checks.
    for (const auto& [model, value] : r.value().items()) {
        const JsonReader u = r.member(model);
        u.requireObject();
        out.emplace(model, ModelUsage{u.optionalNumber("input").value_or(0),
                                      u.optionalNumber("output").value_or(0),
                                      u.optionalNumber("cache_read").value_or(0),
                                      u.optionalNumber("cache_write").value_or(0)});
    }
    return out;
}

Account decodeAccount(const JsonReader& r) {
    r.requireObject();
    Account a;
    a.id = r.member("id").string();
    a.provider = r.optionalString("provider").value_or("");
    a.label = r.optionalString("label").value_or("");
    a.email = r.optionalString("email");
    a.kind = r.optionalString("kind").value_or("");
    a.disabled = r.optionalBool("disabled").value_or(false);
    if (r.find("cooldowns")) {
        const JsonReader cooldowns = r.member("cooldowns");
        cooldowns.requireObject();
        // Every cooldown value must read as a date. This block has no try, so one bad entry fails
        // the whole account and with it accounts().
        for (const auto& item : cooldowns.value().items())
            a.cooldowns.emplace(item.key(), cooldowns.member(item.key()).date());
    }
    a.lastError = r.optionalString("last_error");
    a.expiresAt = r.optionalDate("expires_at");
    a.lastUsed = r.optionalDate("last_used");
    if (r.find("quota"))
        a.quota = decodeQuota(r.member("quota"));
    if (r.find("counters"))
        a.tokens = decodeCounters(r.member("counters"));
    // The optional extras are forgiving: a malformed block is dropped, the account kept.
    if (r.find("banked_resets")) {
        try {
            a.resets = decodeResets(r.member("banked_resets"));
        } catch (const DecodeError&) {
            // Leaves no resets rather than a partly filled value.
            a.resets.reset();
        }
    }
    if (r.find("usage_by_model")) {
        try {
            a.usageByModel = decodeUsage(r.member("usage_by_model"));
        } catch (const DecodeError&) {
            a.usageByModel.clear();
        }
    }
    return a;
}

} // namespace

// The root must be an array; the accounts keep the array's order, and any DecodeError leaves
// nothing returned.
std::vector<Account> accounts(std::string_view body) {
    const json doc = JsonReader::parse(body);
    const JsonReader root(doc);
    const std::size_t n = root.arraySize();
    std::vector<Account> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(decodeAccount(root.element(i)));
    return out;
}

} // namespace brindle::Wire
