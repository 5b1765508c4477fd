#pragma once

#include "proxy/backend.h"
#include "state/settings.h"
#include "state/store.h"

#include <QCoroTask>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace brindle::test {

/// What every fake backend of a test answers, and what they were asked. Shared by all the
/// backends a store builds, so that it survives a reconnect. Held operations and sleeps resume
/// directly inside release() and wake(), so a test sees their effects on the next line.
class Script {
public:
    std::vector<Account> rows;
    /// accounts() fails with this text while it is set.
    std::optional<QString> listFailure;
    /// When set, accounts() refuses a backend built with another key, as the proxy answers 401.
    std::optional<QString> wantsKey;
    /// Operation name ("renew", "setDisabled", "remove", "useReset", "startLogin",
    /// "loginStatus", "refreshQuota") → the text it fails with.
    std::map<QString, QString> failures;
    /// Operations that wait for release() before they answer.
    std::set<QString> held;
    bool watches = false;
    LoginStart start{QStringLiteral("state-1"), QStringLiteral("https://example.com/sign-in")};
    /// loginStatus answers in order; once they are used up, it answers waiting.
    std::deque<LoginStatus> statuses;
    QString resetMessage = QStringLiteral("Reset used");

    /// Every call, as "operation" or "operation id", in the order they were made.
    QStringList calls;
    /// Runs at every call, before it waits or answers.
    std::function<void(const QString& call)> onCall;
    /// The address and key of every backend built.
    std::vector<std::pair<QString, QString>> built;

    /// The sleeps asked of the store's sleep function, in milliseconds; each waits until it
    /// is released unless `sleepsPass`.
    std::vector<long long> sleeps;
    std::vector<bool> awake;
    bool sleepsPass = true;

    void release(const QString& operation);
    void wake(std::size_t sleep);
    /// Lets every waiting operation and sleep look again at what it waits for.
    void resume();
    int count(const QString& call) const { return static_cast<int>(calls.count(call)); }

    BackendFactory factory();
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleeper();

    /// Suspends the caller until the next resume().
    struct Pause {
        Script& script;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { script.waiting_.push_back(waiting); }
        void await_resume() const noexcept {}
    };

private:
    std::vector<std::coroutine_handle<>> waiting_;
};

/// A Backend that answers from a Script.
class FakeBackend : public Backend {
public:
    FakeBackend(Script& script, QString key) : script_(script), key_(std::move(key)) {}

    QCoro::Task<std::vector<Account>> accounts() override;
    QCoro::Task<> refreshQuota(QString id) override;
    QCoro::Task<> renew(QString id) override;
    QCoro::Task<> setDisabled(QString id, bool disabled) override;
    QCoro::Task<> remove(QString id) override;
    QCoro::Task<LoginStart> startLogin(QString provider) override;
    QCoro::Task<LoginStatus> loginStatus(QString state) override;
    QCoro::Task<bool> watchesResets() override;
    QCoro::Task<> setWatchesResets(bool on) override;
    QCoro::Task<QString> useReset(QString id) override;

private:
    /// Records the call, waits while the operation is held, then throws its failure if any.
    QCoro::Task<> enter(QString operation, QString call);

    Script& script_;
    QString key_;
};

/// A keychain in memory that a test can lock as a keyring behind its unlock prompt: a read while
/// it is locked waits until unlock(), or answers empty once the prompt is dismissed.
class MemoryKeychain : public Keychain {
public:
    explicit MemoryKeychain(Script& script) : script_(script) {}
    QCoro::Task<QString> read(QString service) override;
    QCoro::Task<> write(QString service, QString secret) override;

    void lock() {
        locked_ = true;
        dismissed_ = false;
    }
    void unlock();
    void dismiss();
    int reads = 0;

private:
    Script& script_;
    bool locked_ = false;
    bool dismissed_ = false;
    std::map<QString, QString> items_;
};

/// A store's surroundings: a temporary data folder and settings file, a clock the test moves,
/// a UTC calendar, a scripted backend and a browser that only records.
struct Rig {
    static constexpr Instant start = 1'796'040'000; // 2026-11-30T12:00:00Z, a Monday

    Rig();
    ~Rig();

    QTemporaryDir dir;
    QString folder;
    Script script;
    Instant clock = start;
    MemoryKeychain* keychain = nullptr; // owned by the settings
    Settings settings;
    std::vector<QUrl> opened;
    std::unique_ptr<Store> store;

    StoreOptions options();
    Store& make(std::optional<Demo> demo = std::nullopt);
    Store& make(StoreOptions options, std::optional<Demo> demo = std::nullopt);
    /// make() and start(), without a system bus observer.
    Store& started(std::optional<Demo> demo = std::nullopt);

    QString file(const QString& name) const;
    QByteArray bytes(const QString& name) const;
    void put(const QString& name, const QByteArray& bytes) const;
};

const Calendar& utc();

/// A metered account with a five-hour and a weekly window.
Account account(const std::string& id, double weekUsed, const std::string& provider = "codex");

} // namespace brindle::test
