/*
 * Checks how Wire decodes data. Wire::date turns internet date-time text into Instant seconds.
 * Wire::utcString writes an instant back as whole-second UTC text. Wire::accounts turns a JSON
 * account-list body into Account values. Strict fields throw DecodeError with a path like
 * "[0].quota.windows[1].used", while malformed optional extras (banked resets, per-model usage)
 * are dropped and the account is kept. The helpers in the anonymous namespace wrap Wire::accounts
 * so a test can read the error text, the error path or the single decoded account, and the
 * table-driven tests use SCOPED_TRACE so a failing case names its input.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/wire.h"

using namespace brindle;

namespace {

// Returns the DecodeError message for a body, or "no error" when decoding succeeds; an exception
// of any other type propagates and fails the test.
std::string decodeError(const std::string& body) {
    try {
        Wire::accounts(body);
    } catch (const DecodeError& e) {
        return e.what();
    }
    return "no error";
}

// Like decodeError but returns the path where decoding failed; a body that decodes yields "no
// error", which never equals an expected path, so that case fails the comparison.
std::string errorPath(const std::string& body) {
    try {
        Wire::accounts(body);
    } catch (const DecodeError& e) {
        return e.path();
    }
    return "no error";
}

// Wraps one JSON object in an array, decodes it and expects exactly one account; on an empty list
// it returns a default Account so the caller's checks fail instead of reading past the end.
Account only(const std::string& object) {
    auto list = Wire::accounts("[" + object + "]");
    EXPECT_EQ(1u, list.size());
    return list.empty() ? Account{} : list.front();
}

} // namespace

TEST(wire, dates_in_both_internet_forms) {
    struct Case {
        const char* text;
        std::optional<Instant> expected;
    };
    // 12:00 at +02:00 with .250 must be the same instant as 10:00Z plus a quarter second. A leap
    // day in a non-leap year, a space instead of T, a missing zone, a dot without digits, an
    // offset without a colon, hour 24, a bare date and trailing text must all give nullopt.
    const Case cases[] = {
        {"2026-12-12T10:00:00Z", 1797069600},
        {"2026-12-12T12:00:00.250+02:00", 1797069600.25},
        {"2026-12-12T05:30:00-04:30", 1797069600},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},
        {"2028-02-29T00:00:00Z", 1835395200},
        {"2026-02-29T00:00:00Z", std::nullopt},
        {"2026-12-12 10:00:00Z", std::nullopt},
        {"2026-12-12T10:00:00", std::nullopt},
        {"2026-12-12T10:00:00.Z", std::nullopt},
        {"2026-12-12T10:00:00+0200", std::nullopt},
        {"2026-12-12T24:00:00Z", std::nullopt},
        {"2026-12-12", std::nullopt},
        {"December 12, 2026", std::nullopt},
        {"", std::nullopt},
        {"2026-12-12T10:00:00Zjunk", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, Wire::date(c.text));
    }
}

TEST(wire, utc_string_has_whole_seconds_and_z) {
    // The .75 is dropped rather than rounded, and -0.5 writes as the second before the epoch, so
    // writing floors toward negative infinity.
    EXPECT_EQ("2026-12-12T10:00:00Z", Wire::utcString(1797069600.75));
    EXPECT_EQ("1969-12-31T23:59:59Z", Wire::utcString(-0.5));
    EXPECT_EQ("2031-07-04T23:01:02Z", Wire::utcString(*Wire::date("2031-07-04T23:01:02+00:00")));
    // Both the offset and the .999 fraction go: the hour moves back two and the fraction is
    // floored away.
    EXPECT_EQ("2031-07-04T21:01:02Z", Wire::utcString(*Wire::date("2031-07-04T23:01:02.999+02:00")));
}

TEST(wire, empty_array_is_no_accounts) {
    EXPECT_TRUE(Wire::accounts("[]").empty());
    // Whitespace around and inside the brackets is accepted.
    EXPECT_TRUE(Wire::accounts(" \n[ ]\t").empty());
}

// Explicit nulls for the optional sections and an unknown key must decode to the same defaults as
// leaving them out.
TEST(wire, an_account_with_only_an_id_gets_every_default) {
    Account expected;
    expected.id = "a1";
    EXPECT_EQ(expected, only(R"({"id":"a1"})"));
    EXPECT_EQ(expected, only(R"({"id":"a1","email":null,"quota":null,"counters":null,
                                 "banked_resets":null,"usage_by_model":null,"unknown":[1,2]})"));
}

TEST(wire, a_full_account) {
    const Account a = only(R"({
      "id": "acc-1", "provider": "codex", "label": "Work", "email": "me@example.com",
      "kind": "oauth", "disabled": true,
      "cooldowns": {"*": "2026-12-12T11:00:00Z", "gpt-5": "2026-12-12T12:00:00Z"},
      "last_error": "rate limited",
      "expires_at": "2026-12-20T00:00:00Z", "last_used": "2026-12-12T09:59:00.5Z",
      "quota": {"plan": "plus", "updated_at": "2026-12-12T09:00:00Z",
                "windows": [{"name": "5h", "used": 12.5, "resets_at": "2026-12-12T13:00:00Z"},
                            {"name": "week", "used": 40, "model": "gpt-5"}]},
      "counters": {"input_tokens": 100, "output_tokens": 20.5, "cache_tokens": null},
      "banked_resets": {"inventory": {"available": 2, "eligible": true, "selected_grant": "g1",
                         "grants": [{"id": "g1", "label": "Gift", "remaining": 2,
                                     "expires_at": "2027-01-01T00:00:00Z", "usable": true}]},
                        "operation": {"status": "applied", "message": "done"}},
      "usage_by_model": {"gpt-5": {"input": 1, "output": 2, "cache_read": 3}}
    })");
    EXPECT_EQ("acc-1", a.id);
    EXPECT_EQ("codex", a.provider);
    EXPECT_EQ("Work", a.label);
    EXPECT_EQ("me@example.com", a.email);
    EXPECT_EQ("oauth", a.kind);
    EXPECT_TRUE(a.disabled);
    // Cooldown keys are kept as written, including "*", and each value is parsed as a date.
    EXPECT_EQ((std::map<std::string, Instant>{{"*", 1797073200}, {"gpt-5", 1797076800}}),
              a.cooldowns);
    EXPECT_EQ("rate limited", a.lastError);
    EXPECT_EQ(Wire::date("2026-12-20T00:00:00Z"), a.expiresAt);
    // Fractional seconds survive in lastUsed: 1797069600 - 60 + 0.5.
    EXPECT_EQ(1797069540.5, a.lastUsed);
    EXPECT_EQ("plus", a.quota.plan);
    EXPECT_EQ(Wire::date("2026-12-12T09:00:00Z"), a.quota.updatedAt);
    ASSERT_EQ(2u, a.quota.windows.size());
    EXPECT_EQ((QuotaWindow{"5h", 12.5, Wire::date("2026-12-12T13:00:00Z"), std::nullopt}),
              a.quota.windows[0]);
    // A window without resets_at or model leaves both nullopt; used accepts integer and fractional
    // numbers alike.
    EXPECT_EQ((QuotaWindow{"week", 40, std::nullopt, "gpt-5"}), a.quota.windows[1]);
    // tokens sums the counters that are present: 100 + 20.5, and the null cache_tokens adds
    // nothing.
    EXPECT_EQ(120.5, a.tokens);
    // The nested inventory and operation objects flatten into one Resets: operation.status becomes
    // operation and operation.message becomes message.
    Resets resets;
    resets.available = 2;
    resets.eligible = true;
    resets.selectedGrant = "g1";
    resets.grants = {{"g1", "Gift", 2, Wire::date("2027-01-01T00:00:00Z"), true}};
    resets.operation = "applied";
    resets.message = "done";
    EXPECT_EQ(resets, a.resets);
    // Usage fields missing from the object default to 0, here the fourth member.
    EXPECT_EQ((std::map<std::string, ModelUsage>{{"gpt-5", {1, 2, 3, 0}}}), a.usageByModel);
}

TEST(wire, counters_sum_what_is_present) {
    EXPECT_EQ(1200, only(R"({"id":"a","counters":{"output_tokens":1200}})").tokens);
    // An empty counters object sums to zero.
    EXPECT_EQ(0, only(R"({"id":"a","counters":{}})").tokens);
}

TEST(wire, malformed_extras_are_dropped_and_the_account_kept) {
    const char* goodResets = R"({"inventory":{"available":1}})";
    const char* goodUsage = R"({"m":{"input":1}})";
    struct Case {
        const char* resets;
        const char* usage;
    };
    // Each case corrupts one extra only. For resets: a string or fractional grant count, an
    // unparsable grant date, a string available, an operation that is not an object, or an array.
    // For usage: an array, a string count or a bare number. The bad extra is cleared while the
    // other extra and the quota window still decode.
    const Case cases[] = {
        {R"({"inventory":{"grants":[{"remaining":"2"}]}})", nullptr},
        {R"({"inventory":{"grants":[{"remaining":1.5}]}})", nullptr},
        {R"({"inventory":{"grants":[{"expires_at":"soon"}]}})", nullptr},
        {R"({"inventory":{"available":"3"}})", nullptr},
        {R"({"operation":"applied"})", nullptr},
        {"[1,2]", nullptr},
        {nullptr, R"([{"input":1}])"},
        {nullptr, R"({"m":{"input":"1"}})"},
        {nullptr, R"({"m":7})"},
    };
    for (const auto& c : cases) {
        // A null pointer in the case stands for the known-good extra, so each body carries exactly
        // one malformed part.
        const std::string body = std::string(R"({"id":"a","banked_resets":)") +
                                 (c.resets ? c.resets : goodResets) + R"(,"usage_by_model":)" +
                                 (c.usage ? c.usage : goodUsage) +
                                 R"(,"quota":{"windows":[{"name":"5h","used":3}]}})";
        SCOPED_TRACE(body);
        const Account a = only(body);
        EXPECT_EQ(c.resets == nullptr, a.resets.has_value());
        EXPECT_EQ(c.usage == nullptr ? 1u : 0u, a.usageByModel.size());
        EXPECT_EQ(1u, a.quota.windows.size());
    }
    // A whole number written as 2.0 is still a whole number.
    const Account a = only(R"({"id":"a","banked_resets":{"inventory":{"grants":[{"remaining":2.0}]}}})");
    ASSERT_TRUE(a.resets);
    EXPECT_EQ(2, a.resets->grants.at(0).remaining);
}

TEST(wire, flattening_saved_resets) {
    // With a top-level error beside the inventory, available is discarded while reason and
    // eligible are kept, and count() reports 0.
    const Account a = only(R"({"id":"a","banked_resets":{
        "inventory":{"available":3,"eligible":true,"reason":"cooldown"},"error":"lookup failed"}})");
    ASSERT_TRUE(a.resets);
    EXPECT_EQ(std::nullopt, a.resets->available);
    EXPECT_EQ("lookup failed", a.resets->error);
    EXPECT_EQ("cooldown", a.resets->reason);
    EXPECT_TRUE(a.resets->eligible);
    EXPECT_EQ(0, a.resets->count());

    // An empty banked_resets object gives a present Resets holding only defaults.
    EXPECT_EQ(Resets{}, only(R"({"id":"a","banked_resets":{}})").resets);
}

TEST(wire, strict_failures_name_where_they_happened) {
    struct Case {
        const char* body;
        const char* path;
    };
    // Array indices appear as [i] and object members as .key, with the offending key, even "*", as
    // the last segment; a missing required field is named by the field expected.
    const Case cases[] = {
        {R"([{"provider":"codex"}])", "[0].id"},
        {R"([{"id":"a"},{"id":7}])", "[1].id"},
        {R"([{"id":"a","quota":{"windows":[{"name":"5h","used":1},{"name":"week"}]}}])",
         "[0].quota.windows[1].used"},
        {R"([{"id":"a","quota":{"windows":[{"used":1}]}}])", "[0].quota.windows[0].name"},
        {R"([{"id":"a","quota":{"windows":[{"name":"5h","used":"12"}]}}])",
         "[0].quota.windows[0].used"},
        {R"([{"id":"a","disabled":"yes"}])", "[0].disabled"},
        {R"([{"id":"a","cooldowns":{"*":1797069600}}])", "[0].cooldowns.*"},
        {R"([{"id":"a","counters":{"input_tokens":"5"}}])", "[0].counters.input_tokens"},
        {R"([{"id":"a","quota":[]}])", "[0].quota"},
        {R"([7])", "[0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(c.path, errorPath(c.body));
        // The message must contain the same path.
        EXPECT_NE(std::string::npos, decodeError(c.body).find(c.path));
    }
}

// The message is "bad date " followed by the raw text, while the path still points at the field;
// month 13 is rejected the same way inside a nested quota window.
TEST(wire, a_bad_date_reads_bad_date_and_the_text) {
    EXPECT_EQ("bad date next Tuesday at noon",
              decodeError(R"([{"id":"a","expires_at":"next Tuesday at noon"}])"));
    EXPECT_EQ("[0].expires_at", errorPath(R"([{"id":"a","expires_at":"next Tuesday at noon"}])"));
    EXPECT_EQ("bad date 2026-13-01T00:00:00Z",
              decodeError(R"([{"id":"a","quota":{"windows":[{"name":"5h","used":1,
                             "resets_at":"2026-13-01T00:00:00Z"}]}}])"));
}

TEST(wire, bodies_that_are_not_an_account_list_fail) {
    // Non-array bodies, a quoted array, null, an unterminated array, a number beyond double range,
    // NaN and Infinity literals, invalid UTF-8, 100000 nested brackets with and without closers,
    // and a 10 << 20 byte body must all throw DecodeError rather than crash or return.
    const std::string deep(100000, '[');
    const std::string cases[] = {
        "",
        "not json",
        "{\"id\":\"a\"}",
        "\"[]\"",
        "null",
        "[{\"id\":\"a\"}",
        "[{\"id\":\"a\",\"quota\":{\"windows\":[{\"name\":\"5h\",\"used\":1e400}]}}]",
        "[{\"id\":\"a\",\"quota\":{\"windows\":[{\"name\":\"5h\",\"used\":NaN}]}}]",
        "[{\"id\":\"a\",\"quota\":{\"windows\":[{\"name\":\"5h\",\"used\":Infinity}]}}]",
        "[{\"id\":\"\xff\xfe\"}]",
        "[{\"id\":\"\xc3\x28\"}]",
        deep,
        deep + std::string(100000, ']'),
        std::string(10 << 20, 'x'),
    };
    for (const auto& body : cases) {
        SCOPED_TRACE(body.substr(0, 60));
        EXPECT_THROW(Wire::accounts(body), DecodeError);
    }
}

TEST(wire, valid_utf8_and_escapes_survive) {
    EXPECT_EQ("jürgen@例え.jp", only(R"({"id":"a","email":"j\u00fcrgen@例え.jp"})").email);
}

TEST(wire, every_instant_read_writes_back_in_a_form_that_reads) {
    // Offsets carry these past year 9999 or before year 0 in UTC: they read as the nearest end
    // of the range that utcString writes with four digits.
    struct Case {
        const char* text;
        const char* written;
    };
    // An offset that moves an instant past the last second of year 9999, or before the first
    // second of year 0, reads as that end second, so its written form still has four-digit years.
    const Case cases[] = {
        {"9999-12-31T23:59:59-01:00", "9999-12-31T23:59:59Z"},
        {"9999-12-31T23:30:00.5-23:59", "9999-12-31T23:59:59Z"},
        {"0000-01-01T00:00:00+00:01", "0000-01-01T00:00:00Z"},
        {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
        {"2026-12-13T04:00:00-05:00", "2026-12-13T09:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = Wire::date(c.text);
        ASSERT_TRUE(t);
        const std::string written = Wire::utcString(*t);
        EXPECT_EQ(c.written, written);
        const auto back = Wire::date(written);
        ASSERT_TRUE(back);
        // Reading the written text back gives the floor of the original instant, since writing
        // drops fractions.
        EXPECT_EQ(std::floor(*t), *back);
    }
    // Instants no date names still write a date that reads.
    for (double t : {1e300, -1e300, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(Wire::date(Wire::utcString(t))) << t;
}
