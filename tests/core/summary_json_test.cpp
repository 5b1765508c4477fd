/*
 * Tests that toJson writes a Summary's figures and each account row under their own keys, and
 * writes a Face and an empty Summary. Every time comes from one fixed instant, so each expected
 * string is a plain offset from it. accounts() gives one live account, with quota windows, resets
 * and a sign-in that expires in an hour, and one disabled account with nothing else set.
 */
#include <gtest/gtest.h>

#include "core/summary_json.h"
#include "core/wire.h"
#include "support/time_fixtures.h"

using namespace brindle;
using nlohmann::json;

namespace {

// The quota's updatedAt, 600 seconds earlier, is why both the summary and the row show 11:50.
const Instant summarisedAt = *Wire::date("2026-12-12T12:00:00Z");

std::vector<Account> accounts() {
    Account a;
    a.id = "a";
    a.provider = "codex";
    a.kind = "oauth";
    a.email = "a@example.com";
    a.expiresAt = summarisedAt + 3600;
    a.quota.plan = "pro";
    // The 5h window is fully used and resets 1800 seconds on, at 12:30, the time both
    // short.nextReset and blockedUntil are expected to show. Only the model-tagged week window
    // appears in the row's models.
    a.quota.windows = {{"5h", 100, summarisedAt + 1800, std::nullopt},
                       {"week", 40.25, summarisedAt + 86400, std::nullopt},
                       {"week", 100, summarisedAt + 7200, "claude-opus-4-1"}};
    a.quota.updatedAt = summarisedAt - 600;
    a.resets = Resets{
        2, true, {{"g", "Gift", 2, summarisedAt + 9 * 86400, true}}, "g", {}, {}, "applied", {}};
    Account b;
    b.id = "b";
    b.provider = "claude";
    b.kind = "oauth";
    b.disabled = true;
    return {a, b};
}

} // namespace

TEST(summary_json, every_field_under_its_own_name) {
    Ledger ledger;
    // Keying the ledger to the summary's own day lets its burn of 3.5 count as usedToday.
    ledger.day = Ledger::dayKey(summarisedAt, utc);
    ledger.entries["a"].burned = 3.5;
    const json j = toJson(Summary(accounts(), ledger, std::nullopt, summarisedAt, utc));

    for (const char* key : {"accounts", "providers", "week", "short", "usedToday", "dailyBudget",
                            "pace", "tomorrowBudget", "evenRemaining", "tokensToday", "tokensWeek",
                            "spendToday", "spendWeek", "counts", "resets", "blocked",
                            "blockedUntil", "signedOut", "renewSoon", "updatedAt"})
        EXPECT_TRUE(j.contains(key)) << key;
    // With the twenty keys above, this size check leaves no room for any unexpected key.
    EXPECT_EQ(20u, j.size());
    EXPECT_EQ("2026-12-12T11:50:00Z", j["updatedAt"]);
    EXPECT_EQ(json::array({"claude", "codex"}), j["providers"]);
    EXPECT_EQ((json{{"claude", 1}, {"codex", 1}}), j["counts"]);
    // 100 minus the week window's 40.25 used gives 59.75.
    EXPECT_EQ(59.75, j["week"]["remaining"]);
    EXPECT_EQ("2026-12-12T12:30:00Z", j["short"]["nextReset"]);
    EXPECT_EQ(3.5, j["usedToday"]);
    EXPECT_TRUE(j["blocked"].get<bool>());
    EXPECT_EQ("2026-12-12T12:30:00Z", j["blockedUntil"]);

    const json& row = j["accounts"][0];
    EXPECT_EQ(21u, row.size());
    EXPECT_EQ((json::array({{{"model", "claude-opus-4-1"},
                             {"window", "week"},
                             {"used", 100},
                             {"resetsAt", "2026-12-12T14:00:00Z"}}})),
              row["models"]);
    EXPECT_EQ("2026-12-12T11:50:00Z", row["updatedAt"]);
    EXPECT_EQ("a@example.com", row["name"]);
    EXPECT_EQ((json{{"used", 40.25}, {"resetsAt", "2026-12-13T12:00:00Z"}}), row["long"]);
    // The sign-in expires at 13:00, one hour after the summary, and the row calls it renewSoon.
    EXPECT_EQ((json{{"state", "renewSoon"}, {"until", "2026-12-12T13:00:00Z"}}), row["signIn"]);
    EXPECT_EQ(nullptr, row["error"]);
    EXPECT_EQ(nullptr, row["lastUsed"]);
    EXPECT_EQ(2, row["resets"]["available"]);
    EXPECT_EQ("2026-12-21T12:00:00Z", row["resets"]["grants"][0]["expiresAt"]);
    EXPECT_EQ(nullptr, row["resets"]["reason"]);

    const json& disabled = j["accounts"][1];
    EXPECT_TRUE(disabled["disabled"].get<bool>());
    // A disabled account shows null or empty for everything it never set.
    EXPECT_EQ(nullptr, disabled["long"]);
    EXPECT_EQ(nullptr, disabled["resets"]);
    EXPECT_EQ(json::array(), disabled["models"]);
    EXPECT_EQ(nullptr, disabled["updatedAt"]);
    EXPECT_EQ((json{{"state", "fine"}, {"until", nullptr}}), disabled["signIn"]);
}

TEST(summary_json, face_and_empty_summary) {
    // A default Summary gives null for its optional figures and empty containers.
    const json empty = toJson(Summary{});
    EXPECT_EQ(nullptr, empty["week"]);
    EXPECT_EQ(nullptr, empty["pace"]);
    EXPECT_EQ(json::array(), empty["accounts"]);
    EXPECT_EQ(json::object(), empty["counts"]);

    Face face;
    face.pace = 104.5;
    face.weekPace = Pace::over;
    face.mark = "clock.fill";
    face.markTint = "orange";
    EXPECT_EQ((json{{"pace", 104.5}, {"blocked", false}, {"week", nullptr}, {"weekPace", "over"},
                    {"stale", false}, {"mark", "clock.fill"}, {"markTint", "orange"}}),
              toJson(face));
    EXPECT_STREQ("offline", name(Connection::offline));
}
