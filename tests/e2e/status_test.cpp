/*
 * Runs the built program as a separate process in its command-line modes and checks exit codes,
 * output and which files it writes. The modes are --status in text, JSON and Waybar formats,
 * --follow, help, version, usage mistakes and a missing display, run against a FakeProxy or a
 * named demo scenario. Each test gets a fresh temporary home that the XDG variables point into,
 * with TZ set to UTC, and pointAt writes the settings file naming the proxy's address. The tests
 * expect exit status 0 for success, 1 for no display, 2 for a usage mistake and 3 for a proxy that
 * could not be read. Some tests fix the program's clock with BRINDLE_CLOCK_START and its poll
 * interval with BRINDLE_TICK_MS.
 */
#include "fake_proxy.h"
#include "support/foreign_proxy.h"
#include "support/reserved_port.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Runs the real program as a user would, with its own settings and data folders.

using nlohmann::json;

namespace {

// What one run of the program left: its exit status, or -1 when it did not end normally, and both
// output streams whole.
struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

class StatusCommand : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // The settings, data and state folders all fall inside the temporary home, so every run
        // starts without saved files and a test can check afterwards what was written there.
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_STATE_HOME", home.filePath("state"));
        // Days then start at midnight UTC, which the Waybar test relies on when it takes now − now
        // % 86400 as the start of today.
        environment.insert("TZ", "UTC");
    }

    void pointAt(const std::string& address) {
        // The folder does not exist in a fresh home; an earlier settings file is truncated and
        // replaced.
        QDir().mkpath(home.filePath("config/Brindle"));
        QFile file(home.filePath("config/Brindle/settings.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The address goes in as given, so a value that is no URL at all reaches the program
        // unchanged.
        file.write(json{{"baseURL", address}, {"runsProxy", false}}.dump().c_str());
    }

    Outcome run(const QStringList& arguments) {
        return runProgram(QStringLiteral(BRINDLE_EXECUTABLE), arguments);
    }

    Outcome runProgram(const QString& program, const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(program, arguments);
        // A timeout is an expectation, not an assertion, so the test goes on to report whatever
        // output there was.
        EXPECT_TRUE(p.waitForFinished(60000));
        // A crash yields -1, which never matches any exit status a test expects.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// acc-1 has 20% of its five hours and 40% of its week used; acc-2 is disabled and carries no
// quota. Several tests build on these figures, such as the 60% of the week that remains.
const char* kAccounts = R"([
  {"id": "acc-1", "provider": "codex", "kind": "oauth", "email": "me@example.com",
   "expires_at": "2099-01-01T00:00:00Z",
   "quota": {"plan": "pro", "windows": [
      {"name": "5h", "used": 20, "resets_at": "2099-01-01T00:00:00Z"},
      {"name": "week", "used": 40, "resets_at": "2099-01-01T00:00:00Z"}]},
   "counters": {"input_tokens": 1000}},
  {"id": "acc-2", "provider": "claude", "kind": "oauth", "disabled": true}
])";

TEST_F(StatusCommand, reports_a_live_proxy_as_json) {
    brindle::FakeProxy proxy;
    proxy.setAccounts(kAccounts);
    pointAt(proxy.baseURL());

    const Outcome r = run({"--status", "--json"});
    ASSERT_EQ(0, r.status) << r.err.toStdString();
    const json j = json::parse(r.out.toStdString());
    EXPECT_EQ("live", j["connection"]);
    // A live proxy leaves failure as JSON null, not a missing key.
    EXPECT_EQ(nullptr, j["failure"]);
    const json& s = j["summary"];
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(2u, s["accounts"].size());
    EXPECT_EQ("me@example.com", s["accounts"][0]["name"]);
    EXPECT_EQ(40, s["accounts"][0]["long"]["used"]);
    EXPECT_EQ("2099-01-01T00:00:00Z", s["accounts"][0]["long"]["resetsAt"]);
    EXPECT_TRUE(s["accounts"][1]["disabled"].get<bool>());
    // 100 less acc-1's 40% used gives 60.
    EXPECT_EQ(60, s["week"]["remaining"]);
    // One account per provider, keyed by provider name.
    EXPECT_EQ((json{{"claude", 1}, {"codex", 1}}), s["counts"]);
    EXPECT_EQ(40, j["face"]["week"]);

    // --status reads the saved files but writes none, nor makes the folder they live in.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("data/Brindle")));
}

TEST_F(StatusCommand, a_silent_proxy_exits_with_three) {
    pointAt("http://127.0.0.1:9"); // discard port: nothing listens
    const Outcome r = run({"--status", "--json"});
    // 3 is the exit status whenever the proxy could not be read, in JSON and in text alike.
    EXPECT_EQ(3, r.status);
    const json j = json::parse(r.out.toStdString());
    EXPECT_EQ("offline", j["connection"]);
    EXPECT_EQ("Could not connect to the server.", j["failure"]);
    // With nothing fetched there is no summary, only the connection state and the reason.
    EXPECT_EQ(nullptr, j["summary"]);
}

TEST_F(StatusCommand, readable_lines_for_the_demo) {
    const Outcome r = run({"--status", "--demo", "ok"});
    ASSERT_EQ(0, r.status) << r.err.toStdString();
    const QString text = QString::fromUtf8(r.out);
    EXPECT_TRUE(text.startsWith("Daily pace: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Week: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("avery@example.com (codex)")) << text.toStdString();
    EXPECT_TRUE(text.contains("casey@example.com (claude)")) << text.toStdString();
}

TEST_F(StatusCommand, demo_scenarios_and_unknown_names) {
    // The offline demo fails as a real unreachable proxy does: exit status 3 and the same failure
    // text.
    Outcome r = run({"--status", "--json", "--demo", "offline"});
    EXPECT_EQ(3, r.status);
    EXPECT_EQ("Could not connect to the server.", json::parse(r.out.toStdString())["failure"]);

    r = run({"--status", "--json", "--demo", "blocked"});
    EXPECT_EQ(0, r.status);
    EXPECT_TRUE(json::parse(r.out.toStdString())["summary"]["blocked"].get<bool>());

    r = run({"--status", "--demo", "nope"});
    // An unknown demo name is a usage mistake: status 2, the known names on standard error and
    // nothing on standard output.
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("unknown demo nope; try ok, over, low, blocked, expiring, expired, offline, empty\n",
              r.err.toStdString());
    EXPECT_TRUE(r.out.isEmpty());
}

TEST_F(StatusCommand, names_each_failure_in_its_own_words) {
    using Answer = brindle::FakeProxy::Answer;
    // One way for the proxy to fail: `failure` is the short reason shown in parentheses on the
    // first line and in the JSON, `sentence` the advice on the third line.
    struct Case {
        const char* what;
        std::function<void(brindle::FakeProxy&)> setUp;
        std::string address; // empty: the proxy's own
        const char* failure;
        const char* sentence;
    };
    const Case cases[] = {
        {"a key it was not given",
         [](auto& p) { p.setKey("secret"); },
         {},
         "The proxy wants its management key.",
         "The proxy wants its management key."},
        {"an address without a host", [](auto&) {}, "localhost 8317",
         "The proxy address is not a URL.", "The proxy address is not a URL."},
        {"a web page at the address",
         [](auto& p) {
             Answer page;
             page.body = "<html>hello</html>";
             page.contentType = "text/html";
             // Overrides the accounts route alone, so the proxy answers with HTML where a JSON
             // list belongs.
             p.answer("GET", "/api/accounts", page);
         },
         {},
         "The answer at the proxy's address is not a list of accounts.",
         "The answer at the proxy's address is not a list of accounts."},
        // The proxy's own list, with an account the decoder cannot read: its words say what.
        {"a list with a date in words",
         [](auto& p) {
             // The list is well-formed JSON; only the expiry date cannot be read.
             p.setAccounts(R"([{"id": "acc-1", "provider": "codex", "kind": "oauth",
                               "expires_at": "next tuesday"}])");
         },
         {},
         "bad date next tuesday",
         "bad date next tuesday"},
        {"another server at the address",
         [](auto& p) {
             Answer missing;
             missing.status = 404;
             missing.body = "Not Found";
             missing.contentType = "text/plain";
             p.answer("GET", "/api/accounts", missing);
         },
         {},
         "The proxy answered 404.",
         "The proxy answered 404."},
        {"a proxy that never answers",
         [](auto& p) {
             Answer hang;
             hang.kind = Answer::Kind::hang;
             p.answer("GET", "/api/accounts", hang);
         },
         {},
         "The request timed out.",
         "The request timed out."},
        {"nobody at the address", [](auto&) {}, "http://127.0.0.1:9",
         "Could not connect to the server.", "The proxy is not answering."},
        {"a redirect",
         [](auto& p) {
             Answer moved;
             moved.status = 302;
             // An escape byte in the header: the expected text keeps "[31m" but drops the ESC
             // byte, so the redirect target is shown without a control character.
             moved.headers.emplace("Location", "https://login.example.com/\x1b[31m");
             p.answer("GET", "/api/accounts", moved);
         },
         {},
         "The proxy answered with a redirect to https://login.example.com/[31m; Brindle does "
         "not follow it.",
         "The proxy answered with a redirect to https://login.example.com/[31m; Brindle does "
         "not follow it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh proxy for each case, so no override from an earlier case lingers.
        brindle::FakeProxy proxy;
        proxy.setAccounts(kAccounts);
        c.setUp(proxy);
        // An empty address means the fake proxy's own.
        pointAt(c.address.empty() ? proxy.baseURL() : c.address);
        const Outcome r = run({"--status"});
        EXPECT_EQ(3, r.status);
        // The first line names the offline state and reason, and the third holds the advice; the
        // second is not checked.
        const QStringList lines = QString::fromUtf8(r.out).split('\n');
        ASSERT_LE(3, lines.size()) << r.out.toStdString();
        EXPECT_EQ(QStringLiteral("Proxy: offline (%1)").arg(c.failure), lines[0]);
        EXPECT_EQ(c.sentence, lines[2].toStdString());
        // A second run, in JSON, must give the same failure text as the first line's parentheses.
        EXPECT_EQ(c.failure, json::parse(run({"--status", "--json"}).out.toStdString())["failure"]);
    }
}

TEST_F(StatusCommand, a_proxy_that_trickles_its_answer_fails_in_time) {
    // A byte every 3 seconds keeps a request whose timeout only counts the pauses waiting for
    // ever; the test's own time limit would end it.
    using Answer = brindle::FakeProxy::Answer;
    brindle::FakeProxy proxy;
    Answer trickle;
    trickle.kind = Answer::Kind::trickle;
    trickle.body = kAccounts;
    // Each pause of 3 s stays under a per-read timeout, so only a limit on the whole request ends
    // it.
    trickle.delay = std::chrono::seconds(3);
    proxy.answer("GET", "/api/accounts", trickle);
    pointAt(proxy.baseURL());

    const Outcome r = run({"--status", "--json"});
    EXPECT_EQ(3, r.status) << r.err.toStdString();
    const json j = json::parse(r.out.toStdString());
    EXPECT_EQ("offline", j["connection"]);
    EXPECT_EQ("The request timed out.", j["failure"]);
}

TEST_F(StatusCommand, another_users_program_at_the_address_hears_nothing) {
    // unavailable() returns a reason when the foreign proxy cannot be set up here, and the test is
    // skipped with it.
    if (const QString reason = brindle::test::ForeignProxy::unavailable(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const brindle::test::ReservedPort port;
    // Another program serving on a reserved port under its own key, so the address is taken but
    // not by a proxy Brindle may talk to.
    brindle::test::ForeignProxy foreign(BRINDLE_PROXY, port.port(), "the-persons-key");
    ASSERT_TRUE(foreign.serving()) << foreign.output().toStdString();
    pointAt(port.address().toStdString());

    const Outcome r = run({"--status"});
    EXPECT_EQ(3, r.status) << r.err.toStdString();
    const QString sentence = QStringLiteral("Another user's program answers at 127.0.0.1:%1; "
                                            "Brindle keeps your key from it.")
                                 .arg(port.port());
    const QStringList lines = QString::fromUtf8(r.out).split('\n');
    ASSERT_LE(3, lines.size()) << r.out.toStdString();
    EXPECT_EQ("Proxy: offline (" + sentence + ")", lines[0]);
    EXPECT_EQ(sentence, lines[2]);
    // No request for an /api/ path may show in what the foreign program logged.
    EXPECT_FALSE(foreign.output().contains("/api/")) << foreign.output().toStdString();
}

// What the proxy says, about itself or its accounts, is printed as text: an escape sequence in
// it (a title change, colours, a C1 CSI) never reaches the terminal.
TEST_F(StatusCommand, escape_sequences_from_the_proxy_reach_no_terminal) {
    using Answer = brindle::FakeProxy::Answer;
    // The literal is split before "2J" because a hex escape in C++ takes every hex digit that
    // follows, and "\x9b2" would be read as one escape.
    const std::string hostile = "\x1b]0;owned\x07\x1b[31mred\xc2\x9b" "2J\x1b[0m";
    struct Case {
        const char* what;
        std::function<void(brindle::FakeProxy&)> setUp;
        // The expected exit status: 3 when the proxy itself fails, 0 when only the account fields
        // carry the sequences.
        int status;
    };
    const Case cases[] = {
        {"in the proxy's error",
         [&](auto& p) {
             Answer refused;
             refused.status = 500;
             refused.body = json{{"error", hostile}}.dump();
             p.answer("GET", "/api/accounts", refused);
         },
         3},
        {"in an account's fields",
         [&](auto& p) {
             json accounts = json::parse(kAccounts);
             accounts[0]["email"] = hostile;
             accounts[0]["last_error"] = hostile;
             // The disabled account's label and provider are changed too, so text printed for an
             // inactive account is checked as well.
             accounts[1]["label"] = hostile;
             accounts[1]["provider"] = hostile;
             p.setAccounts(accounts.dump());
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        brindle::FakeProxy proxy;
        proxy.setAccounts(kAccounts);
        c.setUp(proxy);
        pointAt(proxy.baseURL());
        // Each case runs in both the plain text and the Waybar format.
        for (const QStringList& arguments : {QStringList{"--status"}, QStringList{"--status",
                                             "--format", "waybar"}}) {
            SCOPED_TRACE(arguments.join(' ').toStdString());
            const Outcome r = run(arguments);
            EXPECT_EQ(c.status, r.status) << r.err.toStdString();
            // Taking ESC, BEL and the two-byte U+009B out of `hostile` leaves exactly this text:
            // the printable part stays, only the control characters go.
            EXPECT_TRUE(r.out.contains("]0;owned[31mred2J[0m")) << r.out.toStdString();
            // The lone 0x9B byte is also found inside its UTF-8 form C2 9B, so this one check
            // catches the C1 character either way.
            for (const char* control : {"\x1b", "\x07", "\x9b"})
                EXPECT_FALSE(r.out.contains(control)) << r.out.toStdString();
        }
    }
}

TEST_F(StatusCommand, names_per_model_limits_and_old_figures) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto utc = [](qint64 t) {
        return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(Qt::ISODate).toStdString();
    };
    // Two hours old, old enough for the figures to be flagged.
    const std::string old = utc(now - 2 * 3600);
    const json accounts =
        json::array({{{"id", "acc-1"},
                      {"provider", "claude"},
                      {"kind", "oauth"},
                      {"email", "me@example.com"},
                      {"expires_at", "2099-01-01T00:00:00Z"},
                      {"quota",
                       {{"updated_at", old},
                        {"windows",
                         {{{"name", "week"}, {"used", 40}, {"resets_at", "2099-01-01T00:00:00Z"}},
                          {{"name", "week"},
                           {"used", 100},
                           {"model", "claude-opus-4-1"},
                           {"resets_at", "2099-01-01T00:00:00Z"}},
                          {{"name", "week"}, {"used", 20}, {"model", "x-7"}}}}}}},
                     // Paused: fresh figures that count for nothing.
                     {{"id", "acc-2"},
                      {"provider", "claude"},
                      {"kind", "oauth"},
                      {"disabled", true},
                      {"quota", {{"updated_at", utc(now)}, {"windows", json::array()}}}}});
    brindle::FakeProxy proxy;
    proxy.setAccounts(accounts.dump());
    pointAt(proxy.baseURL());

    const Outcome r = run({"--status", "--json"});
    ASSERT_EQ(0, r.status) << r.err.toStdString();
    const json j = json::parse(r.out.toStdString());
    // The top-level time is acc-1's two-hour-old one, not the disabled account's current one.
    EXPECT_EQ(old, j["updatedAt"]);
    EXPECT_TRUE(j["figuresOld"].get<bool>());
    const json& row = j["summary"]["accounts"][0];
    EXPECT_EQ(old, row["updatedAt"]);
    // Only the windows that name a model are listed; the one without resets_at gives a null
    // resetsAt.
    EXPECT_EQ((json{{{"model", "claude-opus-4-1"},
                     {"window", "week"},
                     {"used", 100},
                     {"resetsAt", "2099-01-01T00:00:00Z"}},
                    {{"model", "x-7"}, {"window", "week"}, {"used", 20}, {"resetsAt", nullptr}}}),
              row["models"]);
    // The per-model window counts in no pool and blocks nothing.
    EXPECT_EQ(60, j["summary"]["week"]["remaining"]);
    // Opus is at 100% of its week, yet the account stays unblocked because its pooled week is only
    // 40% used.
    EXPECT_FALSE(row["blocked"].get<bool>());

    const QString text = QString::fromUtf8(run({"--status"}).out);
    // The first line that starts with `start`, or an empty string when none does.
    const auto lineWith = [&](const char* start) {
        for (const QString& line : text.split('\n'))
            if (line.startsWith(start))
                return line;
        return QString();
    };
    // The advice names the model that is used up and how old the figures are.
    const QString sentence = lineWith("Waiting for the first numbers.");
    EXPECT_TRUE(sentence.contains("Opus is at its limit until ")) << text.toStdString();
    EXPECT_TRUE(sentence.contains("; other models have room. Figures from ")) << text.toStdString();
    EXPECT_TRUE(sentence.endsWith(": Refresh Now asks the proxy for new ones."))
        << text.toStdString();
    const QString line = lineWith("  me@example.com (claude): week 40% used");
    EXPECT_TRUE(line.contains(" · Opus: at its limit until ")) << text.toStdString();
    EXPECT_TRUE(line.contains(" · x-7: 20% of the week · as of ")) << text.toStdString();

    // Refreshed, the figures are new and nothing says otherwise.
    json fresh = accounts;
    // Only acc-1's time changes; its windows stay as they were.
    fresh[0]["quota"]["updated_at"] = utc(now);
    proxy.setAccounts(fresh.dump());
    const json after = json::parse(run({"--status", "--json"}).out.toStdString());
    EXPECT_FALSE(after["figuresOld"].get<bool>());
    // Neither the flag nor any "as of" time remains once the figures are current.
    EXPECT_FALSE(QString::fromUtf8(run({"--status"}).out).contains("as of "));
}

TEST_F(StatusCommand, an_account_whose_figures_went_old_overnight_keeps_its_room) {
    // Wednesday 2026-12-16 10:00 in Berlin. The strip left the ledger of Tuesday, polled last at
    // 21:00; both weeks start over on Monday the 21st at midnight, 120 hours after Wednesday
    // began. a's figures are fresh; b's are the ones of Tuesday 21:00, or fresh and unchanged.
    environment.insert("TZ", "Europe/Berlin");
    environment.insert("LANG", "en_US.UTF-8");
    environment.insert("BRINDLE_CLOCK_START", "2026-12-16T10:00:00");
    // Midnight starting Monday the 21st in Berlin, an hour ahead of UTC in December; Tuesday 21:00
    // and Wednesday 10:00 there are 20:00Z and 09:00Z.
    const std::string monday = "2026-12-20T23:00:00Z";
    const std::string tuesdayEvening = "2026-12-15T20:00:00Z";
    const std::string wednesdayMorning = "2026-12-16T09:00:00Z";
    // A ledger entry that starts and ends at `used`, burned nothing that day and counted `tokens`
    // at Tuesday's last poll.
    const auto entry = [&](double used, double tokens, double tokensWeek) {
        return json{{"burned", 0},
                    {"lastUsed", used},
                    {"lastReset", monday},
                    {"lastAt", tuesdayEvening},
                    {"trail", {{{"at", tuesdayEvening}, {"burned", 0}}}},
                    {"startUsed", used},
                    {"startReset", monday},
                    {"since", "2026-12-14T23:00:00Z"},
                    {"tokensToday", 0},
                    {"tokensWeek", tokensWeek},
                    {"lastTokens", tokens}};
    };
    // Dated Tuesday, so on Wednesday the program meets a ledger of a day that has ended.
    const json ledger = {{"day", "2026-12-15"},
                         {"entries", {{"a", entry(62, 1500, 500)}, {"b", entry(41, 4000, 1000)}}}};
    QDir().mkpath(home.filePath("data/Brindle"));
    QFile saved(home.filePath("data/Brindle/ledger.json"));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write(ledger.dump().c_str());
    saved.close();

    const auto account = [&](const char* id, double used, double tokens,
                             const std::string& updatedAt) {
        return json{{"id", id},
                    {"provider", "codex"},
                    {"kind", "oauth"},
                    {"expires_at", "2099-01-01T00:00:00Z"},
                    {"counters", {{"input_tokens", tokens}}},
                    {"quota",
                     {{"updated_at", updatedAt},
                      {"windows", {{{"name", "week"}, {"used", used}, {"resets_at", monday}}}}}}};
    };
    // a used 8 points in the 13 hours since Tuesday 21:00, ten of them today; the day began
    // between, at 62 + 8 × 3 / 13.
    const double burnedA = 8 * 10.0 / 13;
    // a stood at 62 + 8 × 3 / 13 ≈ 63.846 when the day began, leaving ≈ 36.154; a day is 24 of the
    // 120 hours left, so ≈ 7.231.
    const double shareA = (100 - (62 + 8 * 3.0 / 13)) * 24 / 120;
    // b has not moved from 41, leaving 59, so 59 × 24 / 120 = 11.8.
    const double shareB = 59.0 * 24 / 120;
    // Either way b's figures are those of Tuesday evening, and the expected numbers are the same
    // in both runs.
    for (const std::string& bUpdated : {tuesdayEvening, wednesdayMorning}) {
        SCOPED_TRACE(bUpdated);
        brindle::FakeProxy proxy;
        proxy.setAccounts(json::array({account("a", 70, 5500, wednesdayMorning),
                                       account("b", 41, 4000, bUpdated)})
                              .dump());
        pointAt(proxy.baseURL());
        const Outcome r = run({"--status", "--json"});
        ASSERT_EQ(0, r.status) << r.err.toStdString();
        const json j = json::parse(r.out.toStdString());
        EXPECT_EQ(bUpdated == tuesdayEvening, j["summary"]["accounts"][1]["updatedAt"] ==
                                                  tuesdayEvening);
        // The clock runs on from 10:00 while the program starts: a's split of the night moves
        // by millionths.
        const json& s = j["summary"];
        // Half of a's ≈ 6.154, about 3.077; the budget that follows is half of 7.231 + 11.8, about
        // 9.515.
        EXPECT_NEAR(burnedA / 2, s["usedToday"].get<double>(), 1e-3);
        EXPECT_NEAR((shareA + shareB) / 2, s["dailyBudget"].get<double>(), 1e-3);
        // b's share is checked much more tightly, since nothing of b moved and the running clock
        // does not reach it.
        EXPECT_NEAR(shareB, s["accounts"][1]["share"].get<double>(), 1e-9);
        EXPECT_EQ(0, s["accounts"][1]["usedToday"]);
        // a's saved 500 plus its 5500 − 1500 = 4000 new tokens, and b's saved 1000 with 4000 −
        // 4000 = 0 new.
        EXPECT_EQ(500 + 4000 + 1000, s["tokensWeek"]);
        EXPECT_EQ(nullptr, j["runsOutAt"]);
        // Saved files are the strip's: --status leaves Tuesday's ledger as it was.
        QFile kept(home.filePath("data/Brindle/ledger.json"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(ledger, json::parse(kept.readAll().toStdString()));
    }
}

// ---- Status bars ----

// The one line a Waybar module reads, parsed; fails the test unless it is one line of JSON.
json waybarLine(const Outcome& r) {
    // Waybar reads one line per update: exactly one newline, at the very end.
    EXPECT_TRUE(r.out.endsWith('\n')) << r.out.toStdString();
    EXPECT_EQ(1, r.out.count('\n')) << r.out.toStdString();
    return json::parse(r.out.toStdString());
}

// The strip's figure for a pace: held within 0…999, a whole number.
long long figure(double pace) {
    // 45.46 gives 45, −3 gives 0 and 1200 gives 999.
    return std::llround(std::clamp(pace, 0.0, 999.0));
}

TEST_F(StatusCommand, waybar_line_for_a_live_proxy) {
    // One account whose week resets three days after the start of today (UTC, as the tests
    // run), with 30% used when the day began and 40% now: today's budget is 70 / 3 points, of
    // which 10 are used, a pace of 42.86%.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Midnight UTC today, which is the program's own midnight because SetUp sets TZ to UTC.
    const qint64 dayStart = now - now % 86400;
    const auto utc = [](qint64 t) {
        return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(Qt::ISODate).toStdString();
    };
    const std::string reset = utc(dayStart + 3 * 86400);
    const json accounts =
        json::array({{{"id", "acc-1"},
                      {"provider", "codex"},
                      {"kind", "oauth"},
                      {"email", "me@example.com"},
                      {"expires_at", "2099-01-01T00:00:00Z"},
                      {"quota",
                       {{"plan", "pro"},
                        {"windows",
                         {{{"name", "5h"}, {"used", 20}, {"resets_at", reset}},
                          {{"name", "week"}, {"used", 40}, {"resets_at", reset}}}}}}}});
    // The ledger is dated today, so the program takes 30% as the day's starting point instead of
    // starting the day over.
    const json ledger = {{"day", QDateTime::fromSecsSinceEpoch(dayStart, Qt::UTC)
                                     .toString(QStringLiteral("yyyy-MM-dd"))
                                     .toStdString()},
                         {"entries",
                          {{"acc-1",
                            {{"burned", 5},
                             {"lastUsed", 35},
                             {"lastReset", reset},
                             {"lastAt", utc(dayStart + (now - dayStart) / 2)},
                             {"startUsed", 30},
                             {"startReset", reset},
                             {"since", utc(dayStart)}}}}}};
    QDir().mkpath(home.filePath("data/Brindle"));
    QFile saved(home.filePath("data/Brindle/ledger.json"));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write(ledger.dump().c_str());
    saved.close();
    brindle::FakeProxy proxy;
    proxy.setAccounts(accounts.dump());
    pointAt(proxy.baseURL());

    // Both formats tell times to the minute: they are compared from runs within one minute.
    Outcome r;
    Outcome asText;
    // minute starts at −1 so the body runs at least once; it is set at the start of each pass and
    // compared after both runs, so a pass that crosses into a new minute is repeated.
    for (qint64 minute = -1; minute != QDateTime::currentSecsSinceEpoch() / 60;) {
        minute = QDateTime::currentSecsSinceEpoch() / 60;
        r = run({"--status", "--format", "waybar"});
        asText = run({"--status", "--format", "text"});
    }
    ASSERT_EQ(0, r.status) << r.err.toStdString();
    const json line = waybarLine(r);
    // 10 of 70 / 3 ≈ 23.33 points is 42.86%, shown as 43.
    EXPECT_EQ("43%", line["text"]);
    EXPECT_EQ(43, line["percentage"]);
    // 43 is below 90, the first tone band.
    EXPECT_EQ((json{"under"}), line["class"]);
    // The tooltip holds the lines of the text format; nothing in them needs escaping here.
    EXPECT_EQ(asText.out.trimmed().toStdString(), line["tooltip"]);
    EXPECT_TRUE(line["tooltip"].get<std::string>().starts_with(
        "Daily pace: 43% under pace\nWeek: 40% used"))
        << line["tooltip"];
}

TEST_F(StatusCommand, waybar_line_when_the_proxy_does_not_answer) {
    pointAt("http://127.0.0.1:9");
    const Outcome r = run({"--status", "--format", "waybar"});
    EXPECT_EQ(3, r.status);
    const json line = waybarLine(r);
    // An en dash stands in for the figure, and the percentage key is left out rather than set to
    // null.
    EXPECT_EQ("–", line["text"]);
    EXPECT_FALSE(line.contains("percentage"));
    EXPECT_EQ((json{"none", "offline"}), line["class"]);
    EXPECT_TRUE(line["tooltip"].get<std::string>().starts_with(
        "Proxy: offline (Could not connect to the server.)\nDaily pace: –"))
        << line["tooltip"];
}

TEST_F(StatusCommand, waybar_lines_for_the_demo_follow_its_face) {
    struct Case {
        const char* demo;
        int status;
        const char* offline; // the second class, or nullptr
    };
    const Case cases[] = {{"ok", 0, nullptr},
                          {"over", 0, nullptr},
                          {"blocked", 0, nullptr},
                          {"offline", 3, "offline"}};
    for (const Case& c : cases) {
        const Outcome asJson = run({"--status", "--json", "--demo", c.demo});
        const json status = json::parse(asJson.out.toStdString());
        const Outcome r = run({"--status", "--format", "waybar", "--demo", c.demo});
        EXPECT_EQ(c.status, r.status) << c.demo;
        const json line = waybarLine(r);
        const json& face = status["face"];
        std::string tone = "none";
        // A blocked face wins over any pace; otherwise below 90 is under, 90 to 110 inclusive is
        // on and above 110 over, so 95 and 110 are on and 110.5 is over. A face with no numeric
        // pace keeps "none".
        if (face["blocked"].get<bool>())
            tone = "blocked";
        else if (face["pace"].is_number())
            tone = face["pace"].get<double>() < 90     ? "under"
                   : face["pace"].get<double>() <= 110 ? "on"
                                                       : "over";
        json classes = json::array({tone});
        if (c.offline)
            classes.push_back(c.offline);
        EXPECT_EQ(classes, line["class"]) << c.demo;
        if (face["pace"].is_number()) {
            // Rounded once from the unrounded pace, not again from the face's tenth
            // (45.46 shows 45, though its tenth 45.5 would round to 46).
            EXPECT_EQ(figure(status["summary"]["pace"].get<double>()), line["percentage"])
                << c.demo;
            // The text is the same whole number with a percent sign, as "43%".
            EXPECT_EQ(std::to_string(line["percentage"].get<long long>()) + "%", line["text"]);
        }
    }
    // All accounts at a limit: red on the strip, whatever the pace.
    EXPECT_EQ((json{"blocked"}),
              waybarLine(run({"--status", "--format", "waybar", "--demo", "blocked"}))["class"]);
}

TEST_F(StatusCommand, an_unknown_format_is_a_usage_error) {
    const Outcome r = run({"--status", "--format", "yaml", "--demo", "ok"});
    // The format is checked before anything is fetched, and its mistake exits with 2 like any
    // usage mistake.
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("brindle: unknown format yaml for --status; try text, json or waybar\n",
              r.err.toStdString());
    EXPECT_TRUE(r.out.isEmpty());
}

// ---- Command-line manners, without a display ----

class Manners : public StatusCommand {
protected:
    void SetUp() override {
        StatusCommand::SetUp();
        // The program then has no display of any kind, neither X11 nor Wayland, nor a forced Qt
        // platform.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
    }

    // Nothing was written to the settings, data or state folders.
    bool untouched() const { return QDir(home.path()).isEmpty(); }
};

TEST_F(Manners, help_version_and_mistakes_need_no_display_and_touch_no_file) {
    struct Case {
        QStringList arguments;
        int status;
        std::string out; // the start of standard output
        std::string err; // all of standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: brindle [OPTION]…\n", ""},
        {{"--version"}, 0, "Brindle " BRINDLE_VERSION "\n", ""},
        {{"--version", "-platform", "xcb"}, 0, "Brindle " BRINDLE_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "brindle: unknown option --bogus; see brindle --help\n"},
        {{"--demo", "ok", "extra"},
         2,
         "",
         "brindle: unexpected argument extra; see brindle --help\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.arguments);
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(c.status, r.status) << what;
        EXPECT_TRUE(r.out.toStdString().starts_with(c.out)) << what << ": " << r.out.toStdString();
        EXPECT_EQ(c.err, r.err.toStdString()) << what;
    }
    // The version output is checked whole here, not only its start.
    EXPECT_EQ("Brindle " BRINDLE_VERSION "\n", run({"--version"}).out.toStdString());
    EXPECT_TRUE(untouched());
}

TEST_F(Manners, no_display_is_one_sentence_and_status_one) {
    const std::pair<QStringList, const char*> cases[] = {
        {{}, "no display to show the strip on ($DISPLAY and $WAYLAND_DISPLAY are empty)"},
        {{"--demo", "ok", "--open"}, "no display to show the strip on"},
        {{"--toggle"}, "no display to show the strip on"},
    };
    for (const auto& [arguments, says] : cases) {
        const Outcome r = run(arguments);
        const std::string what = arguments.join(' ').toStdString();
        EXPECT_EQ(1, r.status) << what;
        EXPECT_TRUE(r.out.isEmpty()) << what;
        // One line in all on standard error, which still points to brindle --status.
        EXPECT_EQ(1, r.err.count('\n')) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(says)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("brindle --status")) << r.err.toStdString();
    }
    EXPECT_TRUE(untouched());
}

TEST_F(Manners, a_display_that_does_not_answer_is_one_sentence_too) {
    // No X server listens on this display (its socket would be /tmp/.X11-unix/X64999).
    environment.insert("DISPLAY", ":64999");
    const Outcome r = run({"--demo", "ok"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("brindle: cannot reach the display :64999 to show the strip on; brindle --status "
              "prints what the strip would show without one.\n",
              r.err.toStdString());
    EXPECT_TRUE(untouched());
}

TEST_F(Manners, qt_options_still_work) {
    // The offscreen platform needs no display: the strip runs there and owns the session's name,
    // until it is asked to quit.
    QProcess strip;
    strip.setProcessEnvironment(environment);
    strip.start(QStringLiteral(BRINDLE_EXECUTABLE), {"-platform", "offscreen", "--demo", "ok"});
    ASSERT_TRUE(strip.waitForStarted());
    auto bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    const QString name = QStringLiteral("io.github.brindle.Brindle");
    QElapsedTimer waited;
    waited.start();
    // Polls every 100 ms, stopping early if the program exits or 30 s pass.
    while (!bus.interface()->isServiceRegistered(name) && waited.elapsed() < 30000 &&
           strip.state() == QProcess::Running)
        strip.waitForFinished(100);
    // A name never registered fails here with the program's standard error shown.
    ASSERT_TRUE(bus.interface()->isServiceRegistered(name).value())
        << strip.readAllStandardError().toStdString();
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        name, QStringLiteral("/io/github/brindle/Brindle"), name, QStringLiteral("Quit")));
    EXPECT_NE(QDBusMessage::ErrorMessage, reply.type()) << reply.errorMessage().toStdString();
    ASSERT_TRUE(strip.waitForFinished(60000));
    EXPECT_EQ(QProcess::NormalExit, strip.exitStatus());
    EXPECT_EQ(0, strip.exitCode());
}

TEST_F(StatusCommand, follow_prints_a_line_per_change_until_stopped) {
    brindle::FakeProxy proxy;
    proxy.setAccounts(kAccounts);
    pointAt(proxy.baseURL());
    // Polls every 50 ms, so many polls that change nothing fall into each wait below.
    environment.insert("BRINDLE_TICK_MS", "50");

    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(BRINDLE_EXECUTABLE), {"--status", "--follow", "--format", "waybar"});
    // Waits up to 60 s for each piece of output and returns one whole line, or an empty string
    // when none arrives.
    const auto nextLine = [&p] {
        while (!p.canReadLine()) {
            if (!p.waitForReadyRead(60000))
                return std::string();
        }
        return p.readLine().toStdString();
    };
    const json first = json::parse(nextLine());
    // The first line comes at once, with kAccounts' 40% of the week.
    EXPECT_TRUE(first["tooltip"].get<std::string>().find("\nWeek: 40% used") != std::string::npos)
        << first["tooltip"];

    // Polls that change nothing print nothing; the account's week moving on prints one line.
    EXPECT_FALSE(p.waitForReadyRead(300)) << p.peek(4096).toStdString();
    // Only the week moves, from 40 to 55; the counters are also left out.
    std::string changed = R"([
  {"id": "acc-1", "provider": "codex", "kind": "oauth", "email": "me@example.com",
   "expires_at": "2099-01-01T00:00:00Z",
   "quota": {"plan": "pro", "windows": [
      {"name": "5h", "used": 20, "resets_at": "2099-01-01T00:00:00Z"},
      {"name": "week", "used": 55, "resets_at": "2099-01-01T00:00:00Z"}]}}])";
    proxy.setAccounts(changed);
    const json second = json::parse(nextLine());
    EXPECT_TRUE(second["tooltip"].get<std::string>().find("Week: 55% used") != std::string::npos)
        << second["tooltip"];

    p.terminate(); // SIGTERM
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(QProcess::NormalExit, p.exitStatus());
    // Ending on SIGTERM still counts as success, with exit status 0.
    EXPECT_EQ(0, p.exitCode()) << p.readAllStandardError().toStdString();
    // Following writes nothing either: no ledger, no history, no price table.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("data/Brindle")));
}

TEST_F(StatusCommand, follow_takes_up_a_schedule_changed_in_the_settings_file) {
    brindle::FakeProxy proxy;
    proxy.setAccounts(kAccounts);
    pointAt(proxy.baseURL());
    environment.insert("BRINDLE_TICK_MS", "50");
    // A Wednesday.
    environment.insert("BRINDLE_CLOCK_START", "2026-06-10T10:00:00");

    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(BRINDLE_EXECUTABLE), {"--status", "--follow", "--format", "json"});
    // Lines until one says the schedule and whether today is off as expected; a null object
    // when the program stops printing first.
    const auto lineSaying = [&p](const std::string& schedule, bool dayOff) {
        for (;;) {
            while (!p.canReadLine()) {
                if (!p.waitForReadyRead(20000))
                    return json();
            }
            json line = json::parse(p.readLine().toStdString());
            if (line["schedule"] == schedule && line["dayOff"] == dayOff)
                return line;
        }
    };
    // update() merges the given keys into the existing settings, so the address and every other
    // key survive.
    const auto rewrite = [this](const json& pace) {
        QFile old(home.filePath("config/Brindle/settings.json"));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        json settings = json::parse(old.readAll().toStdString());
        settings.update(pace);
        // As an editor saves: a new file renamed over the old one.
        QSaveFile file(home.filePath("config/Brindle/settings.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings.dump().c_str());
        ASSERT_TRUE(file.commit());
    };
    ASSERT_FALSE(lineSaying("everyDay", false).is_null());

    // With Monday as 1, the list leaves out 3, so Wednesday the 10th is a day off.
    rewrite({{"paceSchedule", "workDays"}, {"workDays", {1, 2, 4, 5}}});
    const json off = lineSaying("workDays", true);
    ASSERT_FALSE(off.is_null());
    // A day off has no pace.
    EXPECT_EQ(nullptr, off["face"]["pace"]) << off["face"];

    // Today's own date listed as a day off makes it one even when every day is a work day.
    rewrite({{"paceSchedule", "everyDay"}, {"daysOff", {"2026-06-10"}}});
    EXPECT_FALSE(lineSaying("everyDay", true).is_null());
    // An empty list gives the day back.
    rewrite({{"daysOff", json::array()}});
    EXPECT_FALSE(lineSaying("everyDay", false).is_null());

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(0, p.exitCode()) << p.readAllStandardError().toStdString();
}

TEST_F(StatusCommand, follow_ends_when_its_output_closes) {
    brindle::FakeProxy proxy;
    proxy.setAccounts(kAccounts);
    pointAt(proxy.baseURL());
    // Ticks an hour apart: Brindle must notice the closed output without waiting for one.
    environment.insert("BRINDLE_TICK_MS", "3600000");

    // As a status bar that goes away: `head` reads one line and closes the pipe; the shell
    // answers with Brindle's own exit status once Brindle has ended too.
    const Outcome r = runProgram(
        QStringLiteral("/bin/bash"),
        {"-c", QStringLiteral("\"%1\" --status --follow | head -n 1; exit ${PIPESTATUS[0]}")
                   .arg(QStringLiteral(BRINDLE_EXECUTABLE))});
    // The bash array PIPESTATUS holds Brindle's own status in its first entry, so 0 means Brindle
    // ended by itself once head had closed the pipe.
    EXPECT_EQ(0, r.status) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Daily pace: ") && r.out.contains(" · Week: 40% used"))
        << r.out.toStdString();
    // head passes on exactly the one text line it read.
    EXPECT_EQ(1, r.out.count('\n'));
}

} // namespace
