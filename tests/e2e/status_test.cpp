#include "fake_proxy.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Runs the real program as a user would, with its own settings and data folders.

using nlohmann::json;

namespace {

struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

class StatusCommand : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_STATE_HOME", home.filePath("state"));
        environment.insert("TZ", "UTC");
    }

    void pointAt(const std::string& address) {
        QDir().mkpath(home.filePath("config/Brindle"));
        QFile file(home.filePath("config/Brindle/settings.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json{{"baseURL", address}, {"runsProxy", false}}.dump().c_str());
    }

    Outcome run(const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral(BRINDLE_EXECUTABLE), arguments);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

const char* kAccounts = R"([
  {"id": "acc-1", "provider": "codex", "kind": "oauth", "email": "me@example.com",
   "expires_at": "2099-01-01T00:00:00Z",
   "quota": {"plan": "pro", "windows": [
      {"name": "5h", "used": 20, "resets_at": "2099-01-01T00:00:00Z"},
      {"name": "week", "used": 40, "resets_at": "2099-01-01T00:00:00Z"}]},
   "counters": {"input_tokens": 1000}},
  {"id": "acc-2", "provider": "claude", "kind": "oauth", "disabled": true}
])";

} // namespace

TEST_F(StatusCommand, reports_a_live_proxy_as_json) {
    brindle::FakeProxy proxy;
    proxy.setAccounts(kAccounts);
    pointAt(proxy.baseURL());

    const Outcome r = run({"--status", "--json"});
    ASSERT_EQ(0, r.status) << r.err.toStdString();
    const json j = json::parse(r.out.toStdString());
    EXPECT_EQ("live", j["connection"]);
    EXPECT_EQ(nullptr, j["failure"]);
    const json& s = j["summary"];
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(2u, s["accounts"].size());
    EXPECT_EQ("me@example.com", s["accounts"][0]["name"]);
    EXPECT_EQ(40, s["accounts"][0]["long"]["used"]);
    EXPECT_EQ("2099-01-01T00:00:00Z", s["accounts"][0]["long"]["resetsAt"]);
    EXPECT_TRUE(s["accounts"][1]["disabled"].get<bool>());
    EXPECT_EQ(60, s["week"]["remaining"]);
    EXPECT_EQ((json{{"claude", 1}, {"codex", 1}}), s["counts"]);
    EXPECT_EQ(40, j["face"]["week"]);

    // --status reads the saved files but writes none, nor makes the folder they live in.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("data/Brindle")));
}

TEST_F(StatusCommand, a_silent_proxy_exits_with_three) {
    pointAt("http://127.0.0.1:9"); // discard port: nothing listens
    const Outcome r = run({"--status", "--json"});
    EXPECT_EQ(3, r.status);
    const json j = json::parse(r.out.toStdString());
    EXPECT_EQ("offline", j["connection"]);
    EXPECT_EQ("Could not connect to the server.", j["failure"]);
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
    Outcome r = run({"--status", "--json", "--demo", "offline"});
    EXPECT_EQ(3, r.status);
    EXPECT_EQ("Could not connect to the server.", json::parse(r.out.toStdString())["failure"]);

    r = run({"--status", "--json", "--demo", "blocked"});
    EXPECT_EQ(0, r.status);
    EXPECT_TRUE(json::parse(r.out.toStdString())["summary"]["blocked"].get<bool>());

    r = run({"--status", "--demo", "nope"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("unknown demo nope; try ok, over, low, blocked, expiring, expired, offline, empty\n",
              r.err.toStdString());
    EXPECT_TRUE(r.out.isEmpty());
}
