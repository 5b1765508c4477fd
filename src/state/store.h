#pragma once

#include "core/history.h"
#include "core/ledger.h"
#include "core/pricing.h"
#include "core/summary.h"
#include "platform/clock.h"
#include "proxy/backend.h"
#include "proxy/demo.h"
#include "state/face_model.h"
#include "state/login_flow.h"
#include "state/notice.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QTimer;

namespace brindle {

class Settings;

/// Builds the backend for a proxy address and management key.
using BackendFactory = std::function<std::unique_ptr<Backend>(QString baseURL, QString key)>;

/// The production factory: a ProxyBackend for the address and key.
std::unique_ptr<Backend> makeProxyBackend(QString baseURL, QString key);

/// Where ledger.json, history.json and prices.json live: $XDG_DATA_HOME/Brindle.
QString defaultDataFolder();

/// Opens an address in the desktop's default browser.
void openInBrowser(const QUrl& url);

/// Suspends the calling task for the duration on a timer of the main thread.
QCoro::Task<> systemSleep(std::chrono::milliseconds duration);

/// What the store depends on, with the real ones as defaults; tests replace them.
struct StoreOptions {
    /// The LiteLLM project's published price table.
    static constexpr auto pricesAddress = "https://raw.githubusercontent.com/BerriAI/litellm/main/"
                                          "model_prices_and_context_window.json";

    Settings& settings;
    Clock clock = systemNow;
    /// The user's calendar and locale, asked afresh for every computation.
    std::function<Calendar()> calendar = currentCalendar;
    std::function<std::string()> locale = currentLocale;
    QString folder = defaultDataFolder();
    BackendFactory makeBackend = makeProxyBackend;
    std::function<void(const QUrl&)> openURL = openInBrowser;
    QUrl pricesURL = QUrl(QString::fromLatin1(pricesAddress));
    /// The table bundled with the application, used until a download is cached.
    QString bundledPrices = QStringLiteral(":/prices.json");
    /// A price table larger than this is dropped unread.
    qint64 pricesLimit = 64 * 1024 * 1024;
    /// The polling timer's interval.
    std::chrono::milliseconds tick = std::chrono::seconds(15);
    /// The waits of the sign-in loop and of the notices; tests count and release them.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep = systemSleep;
    /// Multiplies the sign-in sleep, the notice lifetimes, the price download's timeout and the
    /// demo backend's delays; tests shorten them.
    double timeScale = 1.0;
    /// How long the first poll waits for the management key. A locked keyring waits for the user
    /// to unlock it, which may be never: the store polls without the key after this and uses it
    /// as soon as it comes.
    std::chrono::milliseconds keyPatience = std::chrono::seconds(1);
    /// Stop polling while the machine sleeps (logind on the system bus).
    bool observeSleep = true;
    /// Write ledger.json and history.json when they change, and download the price table into
    /// prices.json; off for `--status`, which writes nothing.
    bool writesFiles = true;
};

/// The application's one state object: the connection to the proxy, the accounts, the ledger,
/// the price table and the history; the polling loop, the three files in the data folder, and
/// the account actions. The views read its properties; every assignment of a property emits its
/// signal, and derived ones (summary, trail, stale, the face) are assigned only when they change.
///
/// Main thread only. Its asynchronous operations are coroutines that may overlap; each applies
/// its own result when it resumes. A task dropped by its caller runs on to its end; tasks that
/// resume after the store is gone stop without touching it.
class Store : public QObject {
    Q_OBJECT
    Q_PROPERTY(int connection READ qmlConnection NOTIFY connectionChanged)
    Q_PROPERTY(bool stale READ stale NOTIFY staleChanged)
    Q_PROPERTY(QString failure READ qmlFailure NOTIFY failureChanged)
    Q_PROPERTY(QDateTime updatedAt READ qmlUpdatedAt NOTIFY updatedAtChanged)
    Q_PROPERTY(double now READ now NOTIFY nowChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool watchesResets READ watchesResets NOTIFY watchesResetsChanged)
    Q_PROPERTY(QString scope READ qmlScope WRITE setQmlScope NOTIFY scopeChanged)

public:
    /// With a demo the store runs on the demo's accounts, ledger and history and touches no
    /// file. Without one it loads ledger.json and history.json; the proxy backend is built by
    /// start(), because the management key is read asynchronously from the keychain.
    Store(std::optional<Demo> demo, StoreOptions options, QObject* parent = nullptr);
    ~Store() override;

    // ---- Published state ----
    const std::optional<Summary>& summary() const { return summary_; }
    Connection connection() const { return connection_; }
    bool stale() const { return stale_; }
    const std::optional<QString>& failure() const { return failure_; }
    std::optional<Instant> updatedAt() const { return updatedAt_; }
    Instant now() const { return now_; }
    bool refreshing() const { return refreshing_; }
    const std::vector<Ledger::TrailPoint>& trail() const { return trail_; }
    const History& history() const { return history_; }
    bool watchesResets() const { return watchesResets_; }
    const std::set<QString>& working() const { return working_; }
    const std::map<QString, Notice>& notices() const { return notices_; }
    const std::optional<LoginFlow>& login() const { return login_; }
    const std::optional<QString>& scope() const { return scope_; }
    /// Persists the choice under the settings key "scope" and recomputes at once.
    void setScope(const std::optional<QString>& scope);

    /// Seconds after which the proxy's figures for an account count as old (settings key
    /// "figuresOldAfter", read at start), with how far the proxy's clock has been seen to run
    /// behind this one (`proxyLag`). Such figures feed no burn into the ledger.
    double figuresOldAfter() const { return figuresOldAfter_ + proxyLag_; }

    // ---- The pace's schedule; each change is saved in the settings and recomputed at once ----
    /// "everyDay", "workDays" or "learned" (settings key "paceSchedule").
    const QString& paceSchedule() const { return paceSchedule_; }
    void setPaceSchedule(const QString& mode);
    /// The ISO weekdays (1 = Monday … 7 = Sunday) of "workDays"; never none, so the last one
    /// cannot be taken off.
    const std::set<int>& workDays() const { return workDays_; }
    void setWorkDay(int isoWeekday, bool on);
    /// Day keys of the days off.
    const std::set<std::string>& daysOff() const { return daysOff_; }
    /// Marks or unmarks a day off; days more than 400 days old leave the setting.
    void setDayOff(const std::string& dayKey, bool on);
    /// The history is too short to learn the weekdays from: "learned" counts every day alike.
    bool learning() const;
    /// The schedule the figures follow now.
    Schedule schedule() const;

    FaceModel& face() { return face_; }
    const FaceModel& face() const { return face_; }
    bool isDemo() const { return isDemo_; }
    /// The accounts of the last successful poll.
    const std::vector<Account>& accounts() const { return accounts_; }
    const Ledger& ledger() const { return ledger_; }
    const Pricing& pricing() const { return pricing_; }

    // The same state in the types QML reads: absent reads as empty or invalid.
    int qmlConnection() const { return static_cast<int>(connection_); }
    QString qmlFailure() const { return failure_.value_or(QString()); }
    QDateTime qmlUpdatedAt() const;
    QString qmlScope() const { return scope_.value_or(QString()); }
    void setQmlScope(const QString& scope);

    /// Called after every poll that leaves the store live with a summary.
    std::function<void(const Summary&)> onPoll;
    /// Called after every failed poll.
    std::function<void()> onMiss;

    // ---- Polling ----
    /// Begins polling and, outside demo mode, the price refresh. Called once. Outside demo mode
    /// it first reads the management key and builds the backend, waiting for the key no longer
    /// than `keyPatience`; the task ends once polling runs (the first poll is under way). Before
    /// that, polls and account actions do nothing.
    QCoro::Task<> start();
    /// Asks the proxy for its accounts once and applies the answer. Never throws.
    QCoro::Task<> poll();
    /// "Refresh Now": has the proxy re-read every metered quota, then polls. While the proxy does
    /// not answer (or refuses the key) it reads the key again and reconnects instead.
    QCoro::Task<> refresh();
    /// Rebuilds the backend from the current address and key, then polls; nothing in demo mode.
    QCoro::Task<> reconnect();
    /// One firing of the timer: read the pace's settings again and recompute on every tick,
    /// poll on every tick while loading or offline and on every second tick while live.
    void tickOnce();
    /// Downloads the published price table when the cached one is older than a week, and uses
    /// it when it holds enough entries; nothing in demo mode or when the store writes no files.
    /// start() runs it; never throws, never blocks.
    QCoro::Task<> refreshPrices();
    /// Asks the proxy to switch its saved-reset watching the other way (a failure is ignored),
    /// then polls, which reads the proxy's setting back.
    QCoro::Task<> toggleWatchesResets();

    // ---- Account actions ----
    /// Begins a browser sign-in for the provider, replacing any running one; `account` is the
    /// account being signed in again. The flow is published as `login`.
    void connect(QString provider, std::optional<QString> account = std::nullopt);
    /// Cancels the sign-in and clears `login`.
    void endLogin();
    /// Renews the account's sign-in; true on success.
    QCoro::Task<bool> renew(QString id);
    /// Pauses (true) or resumes (false) the account.
    QCoro::Task<> setDisabled(QString id, bool disabled);
    /// Removes the account from the proxy.
    QCoro::Task<> disconnect(QString id);
    /// Spends one of the account's saved resets.
    QCoro::Task<> useReset(QString id);

signals:
    void summaryChanged();
    void connectionChanged();
    void staleChanged();
    void failureChanged();
    void updatedAtChanged();
    void nowChanged();
    void refreshingChanged();
    void trailChanged();
    void historyChanged();
    void watchesResetsChanged();
    void workingChanged();
    void noticesChanged();
    void loginChanged();
    void scopeChanged();
    void paceChanged();
    /// A read of the management key ended and the backend now uses what it gave.
    void managementKeyRead();

private slots:
    /// logind's PrepareForSleep: true before the machine sleeps, false after it woke.
    void sleeping(bool start);

private:
    /// Lets a task run on by itself: QCoro keeps a started coroutine alive until it ends.
    static void detach(QCoro::Task<> task) { Q_UNUSED(task); }

    void resume();
    /// Takes the pace's schedule from the settings; true when it changed. The file is small
    /// and read at every tick, so a change made outside the program shows within one.
    bool readPace();
    void recompute();
    void remember();
    void saveLedger();
    /// Writes `bytes` atomically to the named file of the data folder.
    void save(const QString& name, const std::string& bytes);
    /// The named file of the data folder. The folder is made only by the writes: a store that
    /// writes nothing leaves no trace.
    QString path(const QString& name) const;
    Pricing loadPricing() const;
    void observeSleep();

    /// The account changes that differ only in what the proxy is asked.
    enum class Change { pause, resume, remove };
    /// Asks the proxy for the change under the account's guard, then polls; a failure is shown
    /// as a notice under the account.
    QCoro::Task<> change(QString id, Change change);
    // Awaits a quota refresh, whose failure changes nothing: the poll after it shows whatever
    // the proxy has.
    static QCoro::Task<> quietly(QCoro::Task<> refresh);

    QCoro::Task<> buildBackend();
    QCoro::Task<> readKey(std::uint64_t generation);
    QCoro::Task<> signIn(std::uint64_t generation, QString provider);
    void setPhase(std::uint64_t generation, LoginFlow::Phase phase);
    /// Shows a notice under the account for a while (seconds before time scaling).
    void say(const QString& id, const Notice& notice, double seconds);
    /// The guard of the account actions: false when an action on the account is running.
    bool enter(const QString& id);
    void leave(const QString& id);
    QString dayText(Instant date) const;

    void setConnection(Connection value);
    void setFailure(std::optional<QString> value);
    void setNow(Instant value);

    StoreOptions options_;
    const bool isDemo_;
    std::shared_ptr<Backend> backend_;
    std::uint64_t backendGeneration_ = 0;
    /// The generation whose key read ended, and the one that went on without waiting for it.
    std::uint64_t keyedGeneration_ = 0;
    std::uint64_t keylessGeneration_ = 0;
    std::vector<Account> accounts_;
    Ledger ledger_;
    Pricing pricing_;
    int misses_ = 0;
    long long ticks_ = 0;
    QTimer* timer_ = nullptr;
    bool observing_ = false;
    std::uint64_t loginGeneration_ = 0;
    /// Files that existed at construction but could not be read: kept aside before the first
    /// write replaces them.
    std::set<QString> unreadable_;
    FaceModel face_;

    std::optional<Summary> summary_;
    Connection connection_ = Connection::loading;
    bool stale_ = false;
    std::optional<QString> failure_;
    std::optional<Instant> updatedAt_;
    Instant now_ = 0;
    bool refreshing_ = false;
    std::vector<Ledger::TrailPoint> trail_;
    History history_;
    bool watchesResets_ = false;
    std::set<QString> working_;
    std::map<QString, Notice> notices_;
    std::optional<LoginFlow> login_;
    std::optional<QString> scope_;
    QString paceSchedule_;
    double figuresOldAfter_ = Summary::figuresOldAfter;
    /// When the last answer that was a list was asked for, and the lag of the proxy's clock its
    /// stamps and the one before last told.
    std::optional<Instant> lastAsked_;
    double proxyLag_ = 0;
    std::set<int> workDays_;
    std::set<std::string> daysOff_;
};

/// For the one-off commands: polls once (outside demo mode with a backend built from the current
/// settings first) and runs the application's event loop until the answer is applied.
void pollOnce(Store& store);

} // namespace brindle
