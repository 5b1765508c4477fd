#include "core/history.h"
#include "core/ledger.h"
#include "support/patience.h"
#include "support/reserved_port.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <optional>
#include <random>

// Kills the real program with SIGKILL at random moments while it polls a proxy whose accounts
// move on all the time, so that it writes ledger.json, history.json and settings.json again and
// again; after every kill each file must read in full, holding the old content or a new one.

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

std::optional<QByteArray> contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Whether the bytes are a whole file of their kind.
bool ledgerReads(const QByteArray& bytes) {
    try {
        brindle::Ledger::decode(bytes.toStdString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool historyReads(const QByteArray& bytes) {
    try {
        brindle::History::decode(bytes.toStdString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool settingsRead(const QByteArray& bytes) {
    QJsonParseError error;
    return QJsonDocument::fromJson(bytes, &error).isObject() &&
           error.error == QJsonParseError::NoError;
}

// Two accounts whose sign-ins run out and come back at every step of the proxy's drift, so the
// program announces them and writes the settings too.
const char* kAccounts = R"([
  {"id": "acc-1", "provider": "codex", "kind": "oauth", "email": "one@example.com",
   "quota": {"windows": [{"name": "5h", "used": 20}, {"name": "week", "used": 40}]},
   "counters": {"input_tokens": 1000}},
  {"id": "acc-2", "provider": "claude", "kind": "oauth", "email": "two@example.com",
   "quota": {"windows": [{"name": "week", "used": 10}]},
   "counters": {"input_tokens": 50}}
])";

} // namespace

TEST(crash_consistency, files_hold_the_old_or_the_new_content_after_every_kill) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const brindle::test::ReservedPort reserved;
    const int port = reserved.port();
    write(home.filePath("proxy/accounts.json"), kAccounts);
    write(home.filePath("proxy/config.yaml"),
          QString("port: %1\naccounts: accounts.json\ndrift: 150\n").arg(port).toUtf8());
    QProcess proxy;
    proxy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proxy.start(BRINDLE_PROXY, {"--config", home.filePath("proxy/config.yaml"), "serve"});
    ASSERT_TRUE(proxy.waitForReadyRead(10000));

    write(home.filePath("config/Brindle/settings.json"),
          QString(R"({"baseURL": "http://127.0.0.1:%1", "runsProxy": false})").arg(port).toUtf8());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.filePath("home"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_STATE_HOME", home.filePath("state"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("BRINDLE_TICK_MS", "100");

    struct File {
        QString path;
        std::function<bool(const QByteArray&)> reads;
        std::optional<QByteArray> last;
        int changes = 0;
    };
    std::map<QString, File> files = {
        {"ledger", {home.filePath("data/Brindle/ledger.json"), ledgerReads, {}, 0}},
        {"history", {home.filePath("data/Brindle/history.json"), historyReads, {}, 0}},
        {"settings", {home.filePath("config/Brindle/settings.json"), settingsRead, {}, 0}},
    };
    for (auto& [name, file] : files)
        file.last = contents(file.path);

    // A fixed seed: a failure comes back the same way.
    std::mt19937 random(13);
    std::uniform_int_distribution<int> lifetime(0, 800);
    const int kills = 40;
    for (int run = 0; run < kills; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        QProcess brindle;
        brindle.setProcessEnvironment(environment);
        brindle.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        brindle.start(BRINDLE_EXECUTABLE, QStringList());
        ASSERT_TRUE(brindle.waitForStarted(10000));
        // Once it has polled and written the ledger, it writes on every poll: kill it at a
        // random moment of that, however long it took to start.
        const auto& ledger = files.at("ledger");
        QDeadlineTimer patience(brindle::test::patience);
        while (contents(ledger.path) == ledger.last && !patience.hasExpired())
            QThread::msleep(20);
        ASSERT_NE(contents(ledger.path), ledger.last) << "the ledger was not written";
        QThread::msleep(static_cast<unsigned long>(lifetime(random)));
        ASSERT_EQ(QProcess::Running, brindle.state()) << "brindle ended on its own";
        ::kill(static_cast<pid_t>(brindle.processId()), SIGKILL);
        ASSERT_TRUE(brindle.waitForFinished(10000));

        for (auto& [name, file] : files) {
            SCOPED_TRACE(name.toStdString());
            const auto now = contents(file.path);
            if (file.last) {
                ASSERT_TRUE(now) << "the file is gone";
            }
            if (!now)
                continue;
            ASSERT_FALSE(now->isEmpty());
            if (now != file.last) {
                ASSERT_TRUE(file.reads(*now)) << now->toStdString();
                ++file.changes;
            }
            file.last = now;
        }
    }
    // The program did write all three while it was being killed, the ledger at every run.
    EXPECT_EQ(kills, files.at("ledger").changes);
    EXPECT_GE(files.at("history").changes, 1);
    EXPECT_GE(files.at("settings").changes, 1);
    // A write killed halfway leaves only its temporary file behind, never a file in its place.
    QStringList left;
    for (const char* folder : {"data/Brindle", "config/Brindle"})
        for (const QString& name : QDir(home.filePath(folder)).entryList(QDir::Files))
            if (name != "ledger.json" && name != "history.json" && name != "settings.json")
                left.append(name);
    std::cout << "changes seen: ledger " << files.at("ledger").changes << ", history "
              << files.at("history").changes << ", settings " << files.at("settings").changes
              << "; temporary files left by the kills: " << left.size() << std::endl;
    proxy.terminate();
    proxy.waitForFinished(5000);
}
