/*
 * Table-driven checks of the account model: sign-in state around expiry, the display-name
 * fallback, which quota window names count as short, when an account is metered, clamping of
 * window use, the figures derived from resets and grants, and which window Account::window picks.
 * Most tests loop over a case array under SCOPED_TRACE so a failing row names itself, with times
 * written as offsets from now.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/account.h"
#include "support/time_fixtures.h"

using namespace brindle;

namespace {

// Kind defaults to the exact lowercase "oauth" that the sign-in rows depend on.
Account signedIn(const std::string& provider, std::optional<Instant> expiresAt,
                 const std::string& kind = "oauth") {
    Account a;
    a.id = "a";
    a.provider = provider;
    a.kind = kind;
    a.expiresAt = expiresAt;
    return a;
}

} // namespace

TEST(account, sign_in_state) {
    struct Case {
        const char* what;
        Account account;
        SignIn expected;
    };
    // For the first provider, an expiry under 48 hours away asks for renewal (47h does, 48h does
    // not), and a lapse of up to 120 seconds still reads as renew soon while 121 reads as expired.
    // The other provider is fine with 1h left. Any kind but lowercase "oauth", or no expiry at
    // all, is fine with no date.
    const Case cases[] = {
        {"codex 47h left", signedIn("codex", now + 47 * hour), SignIn::renewSoon(now + 47 * hour)},
        {"codex 48h left", signedIn("codex", now + 48 * hour), SignIn::fine(now + 48 * hour)},
        {"codex lapsed 60s ago", signedIn("codex", now - 60), SignIn::renewSoon(now - 60)},
        {"codex lapsed 120s ago", signedIn("codex", now - 120), SignIn::renewSoon(now - 120)},
        {"codex lapsed 121s ago", signedIn("codex", now - 121), SignIn::expired()},
        {"claude 1h left", signedIn("claude", now + hour), SignIn::fine(now + hour)},
        {"claude lapsed 121s ago", signedIn("claude", now - 121), SignIn::expired()},
        {"api key, lapsed", signedIn("codex", now - 86400, "api_key"), SignIn::fine()},
        {"OAuth is not oauth", signedIn("codex", now - 86400, "OAuth"), SignIn::fine()},
        {"no expiry", signedIn("codex", std::nullopt), SignIn::fine()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, c.account.signIn(now));
    }
}

TEST(account, name_falls_back_from_email_to_label_to_id) {
    Account a;
    a.id = "id-1";
    EXPECT_EQ("id-1", a.name());
    // Empty strings count as absent, so the name still falls through to the id.
    a.email = "";
    a.label = "";
    EXPECT_EQ("id-1", a.name());
    a.label = "Work";
    EXPECT_EQ("Work", a.name());
    a.email = "me@example.com";
    EXPECT_EQ("me@example.com", a.name());
}

TEST(account, short_window_names) {
    struct Case {
        const char* name;
        bool isShort;
    };
    // Short means digits followed directly by a lowercase h, so "0h" counts. A space, a leading h,
    // an upper-case H, a longer unit word, a day unit, a digit from another script and the empty
    // name do not.
    const Case cases[] = {{"5h", true},    {"24h", true},   {"h", false},     {"week", false},
                          {"5 h", false},  {"h5", false},   {"5H", false},    {"12hours", false},
                          {"7d", false},   {"", false},     {"٥h", false},    {"0h", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.isShort, (QuotaWindow{c.name, 0, {}, {}}).isShort());
    }
}

TEST(account, metered) {
    struct Case {
        const char* kind;
        const char* provider;
        std::vector<QuotaWindow> windows;
        bool metered;
    };
    // OAuth accounts of the first two providers are metered even with no windows. The third
    // provider's account is not metered with only a model window, but is once an account-wide
    // window joins it. An API-key account is not metered, and a blank kind and provider is metered
    // with an account-wide window.
    const Case cases[] = {
        {"oauth", "claude", {}, true},
        {"oauth", "codex", {}, true},
        {"oauth", "gemini", {{"week", 1, {}, "gemini-pro"}}, false},
        {"oauth", "gemini", {{"week", 1, {}, "gemini-pro"}, {"week", 1, {}, {}}}, true},
        {"api_key", "codex", {}, false},
        {"", "", {{"5h", 0, {}, {}}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + "/" + c.provider);
        Account a;
        a.kind = c.kind;
        a.provider = c.provider;
        a.quota.windows = c.windows;
        EXPECT_EQ(c.metered, a.isMetered());
    }
}

TEST(account, model_usage_total) {
    EXPECT_EQ(10, (ModelUsage{1, 2, 3, 4}).total());
}

TEST(window_state, clamps_and_reads_nan_as_zero) {
    EXPECT_EQ(100, WindowState(140, {}).used);
    EXPECT_EQ(0, WindowState(-3, {}).used);
    // Here NaN becomes 0 and +infinity clamps to 100, while Account::window drops a non-finite
    // window instead (see window_choice).
    EXPECT_EQ(0, WindowState(std::nan(""), {}).used);
    EXPECT_EQ(100, WindowState(std::numeric_limits<double>::infinity(), {}).used);
    EXPECT_TRUE(WindowState(100, {}).exhausted());
    EXPECT_EQ(60, WindowState(40, {}).remaining());
}

TEST(resets, derived_figures) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> available;
        std::optional<std::string> operation;
        bool needsReview;
        std::int64_t count;
    };
    // The pending and unknown operations need review and count 0 whatever is available. Applied
    // and reconciled count the available figure, and a negative or absent figure counts 0.
    const Case cases[] = {
        {"pending", 2, "pending", true, 0},      {"unknown", 2, "unknown", true, 0},
        {"applied", 2, "applied", false, 2},     {"reconciled", 2, "reconciled_used", false, 2},
        {"negative", -1, std::nullopt, false, 0}, {"absent", std::nullopt, std::nullopt, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Resets r;
        r.available = c.available;
        r.operation = c.operation;
        EXPECT_EQ(c.needsReview, r.needsReview());
        EXPECT_EQ(c.count, r.count());
    }
}

TEST(resets, soonest_expiry_skips_spent_and_undated_grants) {
    Resets r;
    // The grant with 0 in its third field is skipped and the undated one ignored, so 7 days beats
    // 14 even though its last flag is false. A lone undated grant leaves no expiry.
    r.grants = {{"spent", "", 0, now + 86400, true},
                {"later", "", 1, now + 14 * 86400, true},
                {"next week", "", 1, now + 7 * 86400, false},
                {"undated", "", 5, std::nullopt, true}};
    EXPECT_EQ(now + 7 * 86400, r.soonestExpiry());
    r.grants = {{"undated", "", 5, std::nullopt, true}};
    EXPECT_EQ(std::nullopt, r.soonestExpiry());
}

TEST(account, window_choice) {
    auto windows = [](std::vector<QuotaWindow> w) {
        Account a;
        a.quota.windows = std::move(w);
        return a;
    };
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        Account account;
        bool isShort;
        std::optional<WindowState> expected;
    };
    // A model-specific window is not counted. Among the other windows of the asked length, the
    // greatest use wins and brings its own reset. A reset already past gives 0 used and no reset,
    // and the 80% window resetting exactly at now loses to the 20% one. A non-finite use drops the
    // window, while 130 clamps to 100.
    const Case cases[] = {
        {"none", windows({}), false, std::nullopt},
        {"only a model window", windows({{"week", 50, {}, "gpt-5"}}), false, std::nullopt},
        {"greatest use wins", windows({{"week", 30, now + 10, {}}, {"weekly", 70, now + 20, {}}}),
         false, WindowState(70, now + 20)},
        {"short only when asked", windows({{"5h", 30, {}, {}}, {"week", 10, {}, {}}}), true,
         WindowState(30, {})},
        {"h and 12hours are long", windows({{"h", 5, {}, {}}, {"12hours", 9, {}, {}}}), false,
         WindowState(9, {})},
        {"12h is short", windows({{"12h", 5, {}, {}}}), false, std::nullopt},
        {"reset a minute ago", windows({{"week", 80, now - 60, {}}}), false, WindowState(0, {})},
        {"stale one skipped", windows({{"week", 80, now, {}}, {"w2", 20, now + 5, {}}}), false,
         WindowState(20, now + 5)},
        {"non-finite is no window", windows({{"week", inf, {}, {}}}), false, std::nullopt},
        {"clamped", windows({{"week", 130, {}, {}}}), false, WindowState(100, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, c.account.window(c.isShort, now));
    }
}
