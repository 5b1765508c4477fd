/*
 * Tests ProxyBackend, the typed client for the proxy's management API, against FakeProxy
 * instances. answer builds a canned reply. failureOf runs a task to completion and turns Failure,
 * DecodeError and other exceptions into strings that can be compared. escaped restates the
 * path-component encoding on its own terms. The tests check each exchange's method, target,
 * Authorization header and JSON body, including two-step operations: settings are changed by
 * reading the revision and then sending a PATCH, and a reset is spent by getting a quote and then
 * redeeming it. They also check how answers and broken JSON become results or Failure texts, how
 * addresses and ids are checked before sending, that the key stays out of failure messages, and
 * the per-operation timeouts scaled by the constructor's third argument.
 */
#include "core/decode_error.h"
#include "fake_proxy.h"
#include "proxy/failure.h"
#include "proxy/proxy_backend.h"
#include "support/qt_printers.h"
#include "support/reserved_port.h"
#include "support/wait_for.h"

#include <functional>
#include <gtest/gtest.h>

namespace brindle {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Kind = FakeProxy::Answer::Kind;
using Operation = std::function<QCoro::Task<>(ProxyBackend&)>;

// Two accounts. The first has an email-shaped id, two quota windows and one usable grant, g1, that
// is already selected, which gives id escaping, quota decoding and reset redemption data to work
// on. The second has only an id and a provider.
constexpr auto scenario = R"([
  {"id": "user@example.com", "provider": "codex", "kind": "oauth", "email": "user@example.com",
   "quota": {"windows": [{"name": "5h", "used": 12.5}, {"name": "week", "used": 40}]},
   "banked_resets": {"inventory": {"available": 1, "eligible": true, "selected_grant": "g1",
                     "grants": [{"id": "g1", "label": "Weekly", "remaining": 1, "usable": true}]}}},
  {"id": "b", "provider": "claude"}
])";

QString base(const FakeProxy& proxy) {
    return QString::fromStdString(proxy.baseURL());
}

// The delay defaults to none; the timeout tests pass one to make an answer late.
FakeProxy::Answer answer(int status, std::string body, std::chrono::milliseconds delay = 0ms) {
    FakeProxy::Answer a;
    a.status = status;
    a.body = std::move(body);
    a.delay = delay;
    return a;
}

/// What the task threw: a Failure's message, "DecodeError: …", or "(no failure)".
template <typename T> QString failureOf(QCoro::Task<T> task) {
    // The handlers are ordered so that Failure and DecodeError get their own prefixes before the
    // general std::exception handler is reached.
    try {
        test::waitFor(std::move(task));
    } catch (const Failure& failure) {
        return failure.message();
    } catch (const DecodeError& error) {
        return "DecodeError: " + QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        return "other: " + QString::fromUtf8(error.what());
    }
    return "(no failure)";
}

/// The rule for path components, written independently of the code under test.
std::string escaped(const std::string& component) {
    std::string out;
    // Letters, digits and -._~ stay as they are, and every other byte becomes %XX in uppercase
    // hex. So '@' becomes %40, and each byte of a multi-byte UTF-8 character gets its own escape.
    // The check c < 0x80 stops locale-dependent letters above ASCII from passing unescaped.
    for (const unsigned char c : component) {
        if (std::isalnum(c) && c < 0x80)
            out += static_cast<char>(c);
        else if (c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else {
            char hex[4];
            // Four bytes hold the percent sign, two hex digits and the terminating null.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// One expected request. An absent body means the request must carry no body and no Content-Type.
struct Exchange {
    std::string method;
    std::string target;
    std::optional<json> body;
};

TEST(proxy_backend, each_operation_sends_its_exchanges) {
    struct Case {
        const char* name;
        Operation run;
        std::vector<Exchange> expected;
    };
    // The '@' of the id is escaped as %40, just as escaped() does it.
    const std::string account = "/api/accounts/user%40example.com";
    // Operations that return a value are wrapped in coroutines that drop it, so every case fits
    // the Operation type.
    const std::vector<Case> cases = {
        {"accounts",
         [](ProxyBackend& b) -> QCoro::Task<> { co_await b.accounts(); },
         {{"GET", "/api/accounts", {}}}},
        {"refreshQuota",
         [](ProxyBackend& b) { return b.refreshQuota("user@example.com"); },
         {{"POST", account + "/quota/refresh", {}}}},
        {"renew",
         [](ProxyBackend& b) { return b.renew("user@example.com"); },
         {{"POST", account + "/refresh", {}}}},
        {"setDisabled",
         [](ProxyBackend& b) { return b.setDisabled("user@example.com", true); },
         {{"POST", account + "/toggle", json{{"disabled", true}}}}},
        {"setDisabled false",
         [](ProxyBackend& b) { return b.setDisabled("user@example.com", false); },
         {{"POST", account + "/toggle", json{{"disabled", false}}}}},
        {"remove",
         [](ProxyBackend& b) { return b.remove("user@example.com"); },
         {{"DELETE", account, {}}}},
        {"startLogin",
         [](ProxyBackend& b) -> QCoro::Task<> { co_await b.startLogin("codex"); },
         {{"POST", "/api/login/codex", {}}}},
        {"loginStatus",
         [](ProxyBackend& b) -> QCoro::Task<> {
             // A sign-in is started first so that the fake has a state-1 to report on; both
             // requests are expected, in this order.
             co_await b.startLogin("codex");
             co_await b.loginStatus("state-1");
         },
         {{"POST", "/api/login/codex", {}}, {"GET", "/api/login/state-1", {}}}},
        {"watchesResets",
         [](ProxyBackend& b) -> QCoro::Task<> { co_await b.watchesResets(); },
         {{"GET", "/api/overview", {}}}},
        {"setWatchesResets",
         [](ProxyBackend& b) { return b.setWatchesResets(true); },
         {{"GET", "/api/config/settings", {}},
          {"PATCH", "/api/config/settings",
           json{{"revision", "rev-1"}, {"changes", {{"banked-resets", true}}}}}}},
        {"useReset",
         [](ProxyBackend& b) -> QCoro::Task<> { co_await b.useReset("user@example.com"); },
         {{"GET", account + "/banked-resets", {}},
          {"POST", account + "/banked-resets",
           json{{"action", "redeem"},
                {"request_id", "quote-1"},
                {"grant_id", "g1"},
                {"confirmed", true}}}}},
    };
    // A fresh fake for each case keeps request logs and account changes from carrying over between
    // cases.
    for (const Case& c : cases) {
        FakeProxy proxy;
        proxy.setAccounts(scenario);
        // The key set on the fake and given to the backend must appear on every request as a
        // Bearer header.
        proxy.setKey("k3y");
        ProxyBackend backend(base(proxy), "k3y");
        EXPECT_EQ("(no failure)", failureOf(c.run(backend))) << c.name;

        const auto requests = proxy.requests();
        ASSERT_EQ(c.expected.size(), requests.size()) << c.name;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const Exchange& expected = c.expected[i];
            const FakeProxy::Request& request = requests[i];
            EXPECT_EQ(expected.method, request.method) << c.name;
            EXPECT_EQ(expected.target, request.target) << c.name;
            EXPECT_EQ("Bearer k3y", request.header("Authorization")) << c.name;
            // JSON bodies are compared after parsing, so key order and spacing do not matter; a
            // bodyless request must also have no Content-Type.
            if (expected.body) {
                EXPECT_EQ(*expected.body, json::parse(request.body)) << c.name;
                EXPECT_EQ("application/json", request.header("Content-Type")) << c.name;
            } else {
                EXPECT_EQ("", request.body) << c.name;
                EXPECT_EQ(std::nullopt, request.header("Content-Type")) << c.name;
            }
        }
    }
}

TEST(proxy_backend, accounts_are_decoded_from_the_list) {
    FakeProxy proxy;
    proxy.setAccounts(scenario);
    ProxyBackend backend(base(proxy), "");
    const std::vector<Account> accounts = test::waitFor(backend.accounts());
    ASSERT_EQ(2u, accounts.size());
    EXPECT_EQ("user@example.com", accounts[0].id);
    EXPECT_EQ("codex", accounts[0].provider);
    ASSERT_EQ(2u, accounts[0].quota.windows.size());
    EXPECT_EQ(12.5, accounts[0].quota.windows[0].used);
    // resets is filled from the banked_resets inventory, and the selected grant survives decoding.
    ASSERT_TRUE(accounts[0].resets.has_value());
    EXPECT_EQ(std::optional<std::string>("g1"), accounts[0].resets->selectedGrant);
    EXPECT_EQ("b", accounts[1].id);
}

TEST(proxy_backend, account_actions_change_the_proxy) {
    FakeProxy proxy;
    proxy.setAccounts(scenario);
    ProxyBackend backend(base(proxy), "");

    test::waitFor(backend.setDisabled("b", true));
    EXPECT_EQ(true, proxy.accounts()[1]["disabled"]);
    test::waitFor(backend.remove("user@example.com"));
    EXPECT_EQ(1u, proxy.accounts().size());
    // Once the account is removed, renewing it gets the proxy's not-found sentence as a Failure.
    EXPECT_EQ("No such account.", failureOf(backend.renew("user@example.com")));
}

TEST(proxy_backend, sign_in_waits_then_finishes) {
    FakeProxy proxy;
    // The first argument makes two status polls answer waiting, as the lines below show, before
    // the third one returns the message.
    proxy.setLogin(2, {{"status", "done"}, {"message", "Signed in as user@example.com."}});
    ProxyBackend backend(base(proxy), "");

    const LoginStart start = test::waitFor(backend.startLogin("claude"));
    EXPECT_EQ((LoginStart{"state-1", "https://auth.example.test/claude?state=state-1"}), start);
    EXPECT_EQ(LoginStatus::waiting(), test::waitFor(backend.loginStatus(start.state)));
    EXPECT_EQ(LoginStatus::waiting(), test::waitFor(backend.loginStatus(start.state)));
    EXPECT_EQ(LoginStatus::done("Signed in as user@example.com."),
              test::waitFor(backend.loginStatus(start.state)));
}

TEST(proxy_backend, saved_reset_watching_is_switched_against_the_revision) {
    FakeProxy proxy;
    ProxyBackend backend(base(proxy), "");
    // A fresh fake starts with watching turned off. Each accepted change advances its revision, so
    // two changes lead from rev-1 to rev-3.
    EXPECT_FALSE(test::waitFor(backend.watchesResets()));

    test::waitFor(backend.setWatchesResets(true));
    EXPECT_TRUE(proxy.watchesResets());
    EXPECT_TRUE(test::waitFor(backend.watchesResets()));
    test::waitFor(backend.setWatchesResets(false));
    EXPECT_FALSE(test::waitFor(backend.watchesResets()));
    EXPECT_EQ("rev-3", proxy.revision());
}

TEST(proxy_backend, change_of_settings_with_a_stale_revision_fails_with_the_proxys_words) {
    FakeProxy proxy;
    // The settings read is overridden to give rev-0. The PATCH then carries a revision the fake
    // does not hold, and its sentence comes back word for word.
    proxy.answer("GET", "/api/config/settings", answer(200, R"({"revision": "rev-0"})"));
    ProxyBackend backend(base(proxy), "");
    EXPECT_EQ("The settings changed in the meantime.", failureOf(backend.setWatchesResets(true)));
    EXPECT_FALSE(proxy.watchesResets());
}

TEST(proxy_backend, settings_without_a_revision_send_no_change) {
    // A missing revision, a numeric one and a body that is not an object all stop the change
    // before any PATCH is sent.
    for (const char* body : {R"({"settings": {}})", R"({"revision": 3})", "[]"}) {
        FakeProxy proxy;
        proxy.answer("GET", "/api/config/settings", answer(200, body));
        ProxyBackend backend(base(proxy), "");
        EXPECT_EQ("The proxy did not give its settings.", failureOf(backend.setWatchesResets(true)))
            << body;
        EXPECT_TRUE(proxy.requests("PATCH", "/api/config/settings").empty()) << body;
    }
}

TEST(proxy_backend, saved_reset_is_spent_at_the_proxy) {
    FakeProxy proxy;
    proxy.setAccounts(scenario);
    ProxyBackend backend(base(proxy), "");
    EXPECT_EQ("Reset used", test::waitFor(backend.useReset("user@example.com")));
    // Spending the reset lowers available from 1 to 0. After that, a second attempt finds nothing
    // to use.
    EXPECT_EQ(0, proxy.accounts()[0]["banked_resets"]["inventory"]["available"]);
    EXPECT_EQ("No saved reset is available.", failureOf(backend.useReset("user@example.com")));
}

TEST(proxy_backend, reset_redeem_reads_the_proxys_answers) {
    struct Case {
        const char* quote;  // the answer of GET …/banked-resets
        const char* redeem; // the answer of POST …/banked-resets; null: no POST expected
        QString expected;   // the result, or the failure's message
        std::optional<json> redeemBody = std::nullopt;
    };
    // Pending and unknown statuses leave the result open, so the message sends the person to the
    // dashboard instead of claiming either result.
    const QString unsure = "The reset may or may not have been used. Settle it on the dashboard "
                           "before trying again.";
    const char* quote = R"({"quote": "q1", "inventory": {"selected_grant": "g1"}})";
    // Quote cases come first. A quote that is missing, empty or not a string stops before
    // redeeming, and the message is the inventory's reason if it is a string, otherwise the error
    // string, otherwise a fixed sentence. In the first case the reason wins although error is also
    // present; in the second the reason is a number, so error is used.
    const std::vector<Case> cases = {
        {R"({"quote": "", "inventory": {"reason": "Not eligible until Monday."}, "error": "x"})",
         nullptr, "Not eligible until Monday."},
        {R"({"inventory": {"reason": 5}, "error": "Lookup failed."})", nullptr, "Lookup failed."},
        {R"({"inventory": {}})", nullptr, "No reset can be used right now."},
        {R"({"quote": 7, "inventory": {"selected_grant": "g1"}})", nullptr,
         "No reset can be used right now."},
        {"[]", nullptr, "No reset can be used right now."},
        {quote, R"({"operation": {"status": "applied"}})", "Reset used",
         json{{"action", "redeem"}, {"request_id", "q1"}, {"grant_id", "g1"}, {"confirmed", true}}},
        {R"({"quote": "q2"})",
         R"({"operation": {"status": "reconciled_used", "message": "Week window reset."}})",
         "Week window reset.",
         json{{"action", "redeem"}, {"request_id", "q2"}, {"grant_id", ""}, {"confirmed", true}}},
        {quote, R"({"operation": {"status": "applied", "message": ""}})", "Reset used"},
        {quote, R"({"operation": {"status": "pending", "message": "Working on it."}})", unsure},
        {quote, R"({"operation": {"status": "unknown"}})", unsure},
        {quote, R"({"operation": {"status": "rejected", "message": "Grant expired."}})",
         "Grant expired."},
        {quote, R"({"operation": {"status": "rejected"}})", "The reset was not used."},
        {quote, R"({"operation": {"message": "No status."}})", "No status."},
        {quote, R"({"operation": "applied"})", "The reset was not used."},
        {quote, "{}", "The reset was not used."},
    };
    const std::string target = "/api/accounts/a/banked-resets";
    // For redemption, applied and reconciled_used succeed with the proxy's message, or with "Reset
    // used" when it is empty or missing. rejected uses the message or a fixed sentence, and
    // pending or unknown give the unsure text. A message without a status is passed on, while a
    // non-object operation, or none at all, reads as not used. A quote without an inventory sends
    // an empty grant_id.
    for (const Case& c : cases) {
        FakeProxy proxy;
        proxy.answer("GET", target, answer(200, c.quote));
        // When no redeem answer is registered, the count check below proves that no POST was sent.
        if (c.redeem)
            proxy.answer("POST", target, answer(200, c.redeem));
        ProxyBackend backend(base(proxy), "");

        QString outcome;
        // Failures become the outcome, so results and failure messages compare in one column.
        try {
            outcome = test::waitFor(backend.useReset("a"));
        } catch (const Failure& failure) {
            outcome = failure.message();
        }
        EXPECT_EQ(c.expected, outcome) << c.quote << " / " << (c.redeem ? c.redeem : "");
        const auto posts = proxy.requests("POST", target);
        EXPECT_EQ(c.redeem ? 1u : 0u, posts.size()) << c.quote;
        // Only cases that list a body check it; the others check only that the POST was sent.
        if (c.redeemBody && !posts.empty()) {
            EXPECT_EQ(*c.redeemBody, json::parse(posts[0].body));
        }
    }
}

TEST(proxy_backend, sign_in_status_reads_the_proxys_answer) {
    struct Case {
        const char* body;
        LoginStatus expected;
    };
    // Only lowercase "done" and "error" end the wait. Anything else, including DONE, a number, an
    // empty object or an array, still reads as waiting. A message that is not a string counts as
    // empty, and an error without a message gets a default sentence.
    const std::vector<Case> cases = {
        {R"({"status": "pending"})", LoginStatus::waiting()},
        {R"({"status": "done", "message": "Signed in."})", LoginStatus::done("Signed in.")},
        {R"({"status": "done"})", LoginStatus::done("")},
        {R"({"status": "done", "message": 3})", LoginStatus::done("")},
        {R"({"status": "error"})", LoginStatus::failed("The sign-in did not finish.")},
        {R"({"status": "error", "message": "Access denied."})",
         LoginStatus::failed("Access denied.")},
        {R"({"status": "DONE"})", LoginStatus::waiting()},
        {R"({"status": 5})", LoginStatus::waiting()},
        {"{}", LoginStatus::waiting()},
        {R"(["done"])", LoginStatus::waiting()},
    };
    for (const Case& c : cases) {
        FakeProxy proxy;
        proxy.answer("GET", "/api/login/s", answer(200, c.body));
        ProxyBackend backend(base(proxy), "");
        EXPECT_EQ(c.expected, test::waitFor(backend.loginStatus("s"))) << c.body;
    }
}

TEST(proxy_backend, answers_that_are_no_json_document_fail_to_decode) {
    // Only the GET of each operation is answered. For setWatchesResets and useReset that GET is
    // the first step, so decoding fails before any second request.
    const std::vector<std::pair<const char*, Operation>> operations = {
        {"/api/login/s", [](ProxyBackend& b) -> QCoro::Task<> { co_await b.loginStatus("s"); }},
        {"/api/accounts", [](ProxyBackend& b) -> QCoro::Task<> { co_await b.accounts(); }},
        {"/api/config/settings", [](ProxyBackend& b) { return b.setWatchesResets(true); }},
        {"/api/accounts/a/banked-resets",
         [](ProxyBackend& b) -> QCoro::Task<> { co_await b.useReset("a"); }},
    };
    for (const char* body :
         {"", "not json", "{\"status\": \"do", "\"done\"", "42", "{\"status\": \"\xff\xfe\"}"}) {
        for (const auto& [target, run] : operations) {
            FakeProxy proxy;
            proxy.answer("GET", target, answer(200, body));
            ProxyBackend backend(base(proxy), "");
            EXPECT_TRUE(failureOf(run(backend)).startsWith("DecodeError: "))
                << target << " " << body;
        }
    }
}

TEST(proxy_backend, sign_in_start_needs_state_and_address) {
    struct Case {
        const char* body;
        QString expected;
    };
    // Both state and url must be strings. If either is missing or not a string, or the body is not
    // an object, the same sentence is returned.
    const std::vector<Case> cases = {
        {R"({"state": "s", "url": 5})", "The proxy did not start a sign-in."},
        {R"({"state": "s"})", "The proxy did not start a sign-in."},
        {R"({"url": "https://x"})", "The proxy did not start a sign-in."},
        {"[]", "The proxy did not start a sign-in."},
        {R"({"state": "s", "url": "https://x"})", "(no failure)"},
    };
    for (const Case& c : cases) {
        FakeProxy proxy;
        proxy.answer("POST", "/api/login/codex", answer(200, c.body));
        ProxyBackend backend(base(proxy), "");
        EXPECT_EQ(c.expected, failureOf(backend.startLogin("codex"))) << c.body;
    }
}

TEST(proxy_backend, failed_answers_read_as_the_proxys_message_or_status) {
    struct Case {
        int status;
        const char* body;
        QString expected;
    };
    // A 401 always reads as a key problem, whatever its body. Other failing statuses use a string
    // error field from a JSON object and otherwise name the status number: a numeric error, a
    // message field, an array or undecodable bytes all fall back to the number. Any 2xx succeeds,
    // even a 299 with a body that is not JSON.
    const std::vector<Case> cases = {
        {401, R"({"error": "bad key"})", "The proxy wants its management key."},
        {401, "", "The proxy wants its management key."},
        {404, "<html>Not Found</html>", "The proxy answered 404."},
        {500, R"({"error": 7})", "The proxy answered 500."},
        {500, R"({"error": "Database locked."})", "Database locked."},
        {409, R"({"message": "x"})", "The proxy answered 409."},
        {400, R"(["error"])", "The proxy answered 400."},
        {503, "{\"error\": \"\xff\"}", "The proxy answered 503."},
        {302, "", "The proxy answered 302."},
        {204, "", "(no failure)"},
        {299, "whatever", "(no failure)"},
    };
    for (const Case& c : cases) {
        FakeProxy proxy;
        proxy.answer("POST", "/api/accounts/a/refresh", answer(c.status, c.body));
        ProxyBackend backend(base(proxy), "");
        EXPECT_EQ(c.expected, failureOf(backend.renew("a"))) << c.status << " " << c.body;
    }
}

TEST(proxy_backend, a_redirect_fails_in_its_own_words_and_is_not_followed) {
    FakeProxy elsewhere; // where the answers point; nothing may reach it
    const std::string there = elsewhere.baseURL() + "/api/accounts";
    struct Case {
        int status;
        std::string location; // as sent
        std::string shown;    // as the sentence prints it
    };
    // The last case shows truncation: a 300-character location is cut to its first 199 characters,
    // followed by a trailing mark.
    const std::vector<Case> cases = {
        {302, there, there},
        {301, "/login", "/login"},
        {307, there, there},
        {308, "https://proxy.example.com/api/accounts", "https://proxy.example.com/api/accounts"},
        // Escapes that would move a terminal's cursor or colour it, a bell, and a mark that
        // would turn the text around all stay out of the sentence.
        {303, "\x1b[2J\x1b[31mhttp://evil.example/\x07x\xe2\x80\xae",
         "[2J[31mhttp://evil.example/x"},
        {302, std::string(300, 'a'), std::string(199, 'a') + "\xe2\x80\xa6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        FakeProxy proxy;
        FakeProxy::Answer moved = answer(c.status, R"({"error": "Moved."})");
        moved.headers.emplace("Location", c.location);
        proxy.answer("GET", "/api/accounts", moved);
        // A non-empty key is given so that any redirect that was followed would carry it.
        // `elsewhere` seeing no request shows that none was followed.
        ProxyBackend backend(base(proxy), "secret");
        EXPECT_EQ(QString::fromStdString("The proxy answered with a redirect to " + c.shown +
                                         "; Brindle does not follow it."),
                  failureOf(backend.accounts()));
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(proxy_backend, the_time_of_a_request_bounds_its_whole_answer) {
    // A byte now and then keeps an idle timeout from ever ending the request: each comes well
    // within it, the whole answer long after.
    FakeProxy proxy;
    FakeProxy::Answer trickle;
    trickle.kind = Kind::trickle;
    // Scaled by 0.04, the 5 s accounts timeout becomes 200 ms. 202 bytes sent 50 ms apart take
    // about ten seconds, yet no single gap comes near the idle limit.
    trickle.body = "[" + std::string(200, ' ') + "]";
    trickle.delay = 50ms;
    proxy.answer("GET", "/api/accounts", trickle);
    EXPECT_EQ("The request timed out.", failureOf(ProxyBackend(base(proxy), "", 0.04).accounts()));
}

TEST(proxy_backend, request_path_follows_the_base_address) {
    struct Case {
        const char* suffix; // after "http://127.0.0.1:<port>"
        const char* target;
    };
    // One trailing slash on the base is dropped before "/api" is appended, and a base path such as
    // /proxy stays as a prefix.
    for (const Case& c :
         {Case{"", "/api/accounts"}, Case{"/", "/api/accounts"},
          Case{"/proxy", "/proxy/api/accounts"}, Case{"/proxy/", "/proxy/api/accounts"}}) {
        FakeProxy proxy;
        ProxyBackend backend(base(proxy) + c.suffix, "");
        failureOf(backend.accounts()); // the stand-in knows no "/proxy/api/…"
        ASSERT_EQ(1u, proxy.requests().size()) << c.suffix;
        EXPECT_EQ(c.target, proxy.requests()[0].target) << c.suffix;
    }
}

TEST(proxy_backend, only_one_trailing_slash_is_removed) {
    // Qt merges the remaining "//" before sending, so this is seen on the address only.
    EXPECT_EQ("http://127.0.0.1:8317//api/accounts",
              ProxyBackend::address("http://127.0.0.1:8317//", {"accounts"}).toString());
    EXPECT_EQ("http://127.0.0.1:8317/api/accounts",
              ProxyBackend::address("http://127.0.0.1:8317/", {"accounts"}).toString());
}

TEST(proxy_backend, address_that_is_not_a_url_fails_before_sending) {
    FakeProxy proxy;
    // Addresses without a scheme or host, with a space or a bad percent escape, relative ones and
    // the empty string are all rejected before any request.
    const std::vector<QString> addresses = {
        "",          "localhost:8317",     "127.0.0.1:8317", "http://:8317",      "http:/x",
        "not a url", base(proxy) + "/a b", "/api/relative",  base(proxy) + "/%zz"};
    for (const QString& address : addresses) {
        ProxyBackend backend(address, "k");
        EXPECT_EQ("The proxy address is not a URL.", failureOf(backend.accounts())) << address;
        // watchesResets reports false instead of throwing, even when the address itself is
        // unusable.
        EXPECT_FALSE(test::waitFor(backend.watchesResets())) << address;
    }
    EXPECT_TRUE(proxy.requests().empty());
}

TEST(proxy_backend, every_id_travels_as_exactly_one_path_component) {
    // The ids include slashes, dot sequences, query and fragment marks, percent signs, spaces,
    // non-ASCII letters and other punctuation. Each must reach the fake as one escaped component
    // and decode back to the same id.
    const std::vector<std::string> ids = {
        "user@example.com", "a/b", "../x", "a/../b", "a..b", "..x", "what?", "a#b", "100%", "%2F",
        "two words",        "é",   "名前", "+&=;,:", "a\\b", "~-_."};
    json accounts = json::array();
    for (const std::string& id : ids)
        accounts.push_back({{"id", id}});
    FakeProxy proxy;
    proxy.setAccounts(accounts.dump());
    ProxyBackend backend(base(proxy), "");

    for (const std::string& id : ids) {
        // The log is cleared for each id, so requests() holds only this renew.
        proxy.clearRequests();
        EXPECT_EQ("(no failure)", failureOf(backend.renew(QString::fromStdString(id)))) << id;
        const auto requests = proxy.requests();
        ASSERT_EQ(1u, requests.size()) << id;
        EXPECT_EQ("/api/accounts/" + escaped(id) + "/refresh", requests[0].target) << id;
        EXPECT_EQ((std::vector<std::string>{"api", "accounts", id, "refresh"}),
                  requests[0].components())
            << id;
    }
}

TEST(proxy_backend, dot_segment_ids_are_refused_before_sending) {
    FakeProxy proxy;
    ProxyBackend backend(base(proxy), "");
    // Ids that are exactly a dot segment would be resolved away by URL path normalisation, so they
    // are refused. Ids that only contain dots are sent, as the previous test shows.
    for (const QString id : {".", ".."}) {
        EXPECT_EQ(R"(An id of "." or ".." cannot be sent to the proxy.)",
                  failureOf(backend.remove(id)))
            << id;
        EXPECT_EQ(R"(An id of "." or ".." cannot be sent to the proxy.)",
                  failureOf(backend.loginStatus(id)))
            << id;
    }
    EXPECT_TRUE(proxy.requests().empty());
}

TEST(proxy_backend, key_is_sent_only_when_there_is_one) {
    // An empty key sends no Authorization header at all. A key with blanks, a slash and a
    // non-ASCII letter is still sent after "Bearer" as UTF-8.
    for (const QString key : {"", "k", "a key with blanks/é"}) {
        FakeProxy proxy;
        ProxyBackend backend(base(proxy), key);
        test::waitFor(backend.accounts());
        const auto sent = proxy.requests().at(0).header("Authorization");
        if (key.isEmpty()) {
            EXPECT_EQ(std::nullopt, sent);
        } else {
            EXPECT_EQ("Bearer " + key.toStdString(), sent);
        }
    }
}

TEST(proxy_backend, key_with_a_line_break_is_not_sent) {
    FakeProxy proxy;
    for (const QString& key :
         {QString("key\n"), QString("a\r\nX-Injected: 1"), QString::fromUtf8("a\0b", 3)}) {
        ProxyBackend backend(base(proxy), key);
        EXPECT_EQ("The management key contains a line break.", failureOf(backend.accounts()));
    }
    EXPECT_TRUE(proxy.requests().empty());
}

TEST(proxy_backend, key_appears_in_no_failure) {
    const std::string key = "s3cr3t-management-key";
    // Every failure path is provoked here: a 401 body that echoes the key, a cut connection, a 500
    // body holding the key, and a settings answer slower than the 5 s timeout scaled by 0.02. The
    // last two come from a closed port and an invalid address.
    FakeProxy proxy;
    proxy.answer("GET", "/api/accounts",
                 answer(401, R"({"error": "wrong key s3cr3t-management-key"})"));
    FakeProxy::Answer cut = answer(200, std::string(10'000, ' '));
    cut.kind = Kind::cut;
    proxy.answer("POST", "/api/accounts/a/refresh", cut);
    proxy.answer("DELETE", "/api/accounts/a", answer(500, "s3cr3t"));
    proxy.answer("GET", "/api/config/settings", answer(200, "{}", 2s));
    ProxyBackend backend(base(proxy), QString::fromStdString(key), 0.02);
    const test::ReservedPort nothingListens;
    ProxyBackend down(nothingListens.address(), QString::fromStdString(key));

    const std::vector<QString> failures = {
        failureOf(backend.accounts()),  failureOf(backend.renew("a")),
        failureOf(backend.remove("a")), failureOf(backend.setWatchesResets(true)),
        failureOf(down.accounts()),     failureOf(ProxyBackend("bad url", "k").accounts())};
    for (const QString& failure : failures) {
        EXPECT_NE("(no failure)", failure);
        EXPECT_FALSE(failure.contains(QString::fromStdString(key))) << failure;
    }
}

TEST(proxy_backend, watching_saved_resets_is_false_on_any_failure) {
    struct Case {
        const char* name;
        FakeProxy::Answer overview;
        bool expected;
    };
    FakeProxy::Answer hang;
    hang.kind = Kind::hang;
    // Only a JSON object whose banked_resets is exactly true gives true. Wrong types, the
    // hyphenated key, a non-object, a body that is not JSON, an error status and a hang all read
    // as false.
    const std::vector<Case> cases = {
        {"true", answer(200, R"({"banked_resets": true})"), true},
        {"false", answer(200, R"({"banked_resets": false})"), false},
        {"string", answer(200, R"({"banked_resets": "true"})"), false},
        {"number", answer(200, R"({"banked_resets": 1})"), false},
        {"missing", answer(200, R"({"banked-resets": true})"), false},
        {"array", answer(200, R"([true])"), false},
        {"not json", answer(200, "yes"), false},
        {"status", answer(500, R"({"banked_resets": true})"), false},
        {"hang", hang, false},
    };
    for (const Case& c : cases) {
        FakeProxy proxy;
        proxy.answer("GET", "/api/overview", c.overview);
        ProxyBackend backend(base(proxy), "", 0.02);
        EXPECT_EQ(c.expected, test::waitFor(backend.watchesResets())) << c.name;
    }
    const test::ReservedPort nothingListens;
    EXPECT_FALSE(test::waitFor(ProxyBackend(nothingListens.address(), "").watchesResets()));
}

TEST(proxy_backend, quota_refresh_swallows_every_failure) {
    FakeProxy proxy;
    proxy.answer("POST", "/api/accounts/a/quota/refresh", answer(500, R"({"error": "boom"})"));
    FakeProxy::Answer hang;
    hang.kind = Kind::hang;
    proxy.answer("POST", "/api/accounts/h/quota/refresh", hang);
    // Scaled by 0.01, the timeout ends the hung refresh quickly. That failure is swallowed, just
    // like the 500 and the refused connection.
    ProxyBackend backend(base(proxy), "", 0.01);
    EXPECT_EQ("(no failure)", failureOf(backend.refreshQuota("a")));
    EXPECT_EQ("(no failure)", failureOf(backend.refreshQuota("h")));
    const test::ReservedPort nothingListens;
    EXPECT_EQ("(no failure)",
              failureOf(ProxyBackend(nothingListens.address(), "").refreshQuota("a")));
    // The failing refresh is sent once and not retried.
    EXPECT_EQ(1u, proxy.requests("POST", "/api/accounts/a/quota/refresh").size());
}

TEST(proxy_backend, broken_answers_fail_without_harm) {
    struct Case {
        const char* name;
        FakeProxy::Answer accounts;
        QString expected; // a prefix of the failure
    };
    // 100 000 spaces inside the brackets leave room for the cut to fall in the middle of the body.
    FakeProxy::Answer cut = answer(200, "[" + std::string(100'000, ' ') + "]");
    cut.kind = Kind::cut;
    FakeProxy::Answer huge = answer(200, std::string(50 * 1024 * 1024, ' '));
    huge.contentType = "application/octet-stream";
    // Bad UTF-8, a body that is not JSON, a body that is not a list, and an entry without an id
    // all share the DecodeError prefix. The oversized answer instead fails as a Failure, before
    // any decoding.
    const std::vector<Case> cases = {
        {"invalid UTF-8", answer(200, "[{\"id\": \"\xc3\x28\"}]"), "DecodeError: "},
        {"not json", answer(200, "<html>"), "DecodeError: "},
        {"not a list", answer(200, R"({"id": "a"})"), "DecodeError: "},
        {"no id", answer(200, R"([{"provider": "codex"}])"), "DecodeError: "},
        {"huge", huge, "The proxy's answer is too large."},
    };
    for (const Case& c : cases) {
        FakeProxy proxy;
        proxy.answer("GET", "/api/accounts", c.accounts);
        ProxyBackend backend(base(proxy), "");
        const QString failure = failureOf(backend.accounts());
        EXPECT_TRUE(failure.startsWith(c.expected)) << c.name << ": " << failure.toStdString();
    }
    FakeProxy proxy;
    proxy.answer("GET", "/api/accounts", cut);
    // A connection cut in the middle of the body must be a transport Failure, not a decode error
    // of the partial bytes.
    const QString failure = failureOf(ProxyBackend(base(proxy), "").accounts());
    EXPECT_NE("(no failure)", failure);
    EXPECT_FALSE(failure.startsWith("DecodeError")) << failure.toStdString();
}

TEST(proxy_backend, transport_failures_read_as_plain_sentences) {
    FakeProxy proxy;
    proxy.answer("GET", "/api/accounts", answer(200, "[]", 1s));
    // The 5 s timeout scaled by 0.04 is 200 ms, which the 1 s delay exceeds.
    EXPECT_EQ("The request timed out.", failureOf(ProxyBackend(base(proxy), "", 0.04).accounts()));
    const test::ReservedPort nothingListens;
    EXPECT_EQ("Could not connect to the server.",
              failureOf(ProxyBackend(nothingListens.address(), "").accounts()));
}

TEST(proxy_backend, each_request_waits_its_own_timeout) {
    // Timeouts shrink by `scale`; each answer comes `delay` late, between the timeout of a
    // shorter operation and that of this one (or beyond this one's, when it should time out).
    // An answer that must arrive in time has most of its timeout to spare, so that a busy
    // machine does not make it late.
    struct Case {
        const char* name;
        std::string method;
        std::string target;
        double scale;
        std::chrono::milliseconds delay;
        Operation run;
        bool timesOut;
    };
    const std::string account = "/api/accounts/a";
    // For example, accounts at 5 s times 0.06 gives 300 ms, which a 600 ms delay exceeds, while
    // start login at 15 s times 0.1 gives 1.5 s, which 800 ms beats. Redeem at 60 s times 0.04
    // gives 2.4 s against a 1.5 s delay, whereas the quote at 30 s times 0.02 gives only 600 ms
    // against 900 ms.
    const std::vector<Case> cases = {
        {"accounts 5 s", "GET", "/api/accounts", 0.06, 600ms,
         [](ProxyBackend& b) -> QCoro::Task<> { co_await b.accounts(); }, true},
        {"toggle 5 s", "POST", account + "/toggle", 0.06, 600ms,
         [](ProxyBackend& b) { return b.setDisabled("a", true); }, true},
        {"remove 5 s", "DELETE", account, 0.06, 600ms,
         [](ProxyBackend& b) { return b.remove("a"); }, true},
        {"login status 5 s", "GET", "/api/login/s", 0.06, 600ms,
         [](ProxyBackend& b) -> QCoro::Task<> { co_await b.loginStatus("s"); }, true},
        {"settings 5 s", "GET", "/api/config/settings", 0.06, 600ms,
         [](ProxyBackend& b) { return b.setWatchesResets(true); }, true},
        {"start login 15 s", "POST", "/api/login/codex", 0.1, 800ms,
         [](ProxyBackend& b) -> QCoro::Task<> { co_await b.startLogin("codex"); }, false},
        {"settings change 15 s", "PATCH", "/api/config/settings", 0.1, 800ms,
         [](ProxyBackend& b) { return b.setWatchesResets(true); }, false},
        {"renew 30 s", "POST", account + "/refresh", 0.06, 1000ms,
         [](ProxyBackend& b) { return b.renew("a"); }, false},
        {"quote 30 s", "GET", account + "/banked-resets", 0.02, 900ms,
         [](ProxyBackend& b) -> QCoro::Task<> { co_await b.useReset("a"); }, true},
        {"redeem 60 s", "POST", account + "/banked-resets", 0.04, 1500ms,
         [](ProxyBackend& b) -> QCoro::Task<> { co_await b.useReset("a"); }, false},
    };
    for (const Case& c : cases) {
        FakeProxy proxy;
        // Each case gets account a with one reset, and a sign-in that finishes at once, so the
        // steps of an operation that are not being slowed answer quickly.
        proxy.setAccounts(R"([{"id": "a", "banked_resets": {"inventory": {"available": 1}}}])");
        proxy.setLogin(0, {{"status", "done"}});
        // The slow answer's body fits the step it replaces: a redeem result for the POST, a quote
        // for the GET, an empty list for accounts, and otherwise an object with a revision, a
        // state and a url, so that settings and sign-in reads succeed.
        FakeProxy::Answer slow = answer(200,
                                        c.method == "POST" && c.target.ends_with("banked-resets")
                                            ? R"({"operation": {"status": "applied"}})"
                                            : R"({"revision": "rev-1", "state": "s", "url": "u"})",
                                        c.delay);
        if (c.target == "/api/accounts")
            slow.body = "[]";
        if (c.target.ends_with("banked-resets") && c.method == "GET")
            slow.body = R"({"quote": "q"})";
        proxy.answer(c.method, c.target, slow);
        // The scale shrinks every timeout of this backend, which keeps each case short while
        // preserving how the operations' timeouts compare.
        ProxyBackend backend(base(proxy), "", c.scale);
        const QString failure = failureOf(c.run(backend));
        EXPECT_EQ(c.timesOut ? "The request timed out." : "(no failure)", failure) << c.name;
    }
}

} // namespace
} // namespace brindle
