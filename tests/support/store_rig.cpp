/*
 * Test doubles for the store: a Script drives a fake backend, a sleep function and a keychain, and
 * a Rig owns settings, a temporary folder and the Store built from them. Waiting coroutines
 * co_await Script::Pause. resume() restarts every waiting handle at once, so each waiting loop
 * here rechecks its condition and pauses again if it still holds. Backend calls are logged, can be
 * held by operation name and can fail with a scripted message.
 */
#include "store_rig.h"

#include "proxy/failure.h"
#include "wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brindle::test {

namespace {

QCoro::Task<> nap(Script& script, std::size_t index) {
    // A sleep never ends by time: only wake() on its index, or sleepsPass being set when it began,
    // lets it finish.
    while (!script.awake[index])
        co_await Script::Pause{script};
}

} // namespace

void Script::release(const QString& operation) {
    held.erase(operation);
    resume();
}

void Script::wake(std::size_t sleep) {
    awake.at(sleep) = true;
    resume();
}

void Script::resume() {
    // Because the list is taken before resuming, handles added during the loop wait for the next
    // resume().
    auto waiting = std::exchange(waiting_, {});
    for (auto handle : waiting)
        handle.resume();
}

BackendFactory Script::factory() {
    return [this](QString baseURL, QString key) -> std::unique_ptr<Backend> {
        // Each backend built is recorded with its address and key, and every one shares this
        // script.
        built.emplace_back(baseURL, key);
        return std::make_unique<FakeBackend>(*this, key);
    };
}

std::function<QCoro::Task<>(std::chrono::milliseconds)> Script::sleeper() {
    return [this](std::chrono::milliseconds duration) {
        sleeps.push_back(duration.count());
        // awake gets the same index as sleeps, and nap() polls that index.
        awake.push_back(sleepsPass);
        return nap(*this, sleeps.size() - 1);
    };
}

QCoro::Task<> FakeBackend::enter(QString operation, QString call) {
    Script& s = script_;
    s.calls.append(call);
    if (s.onCall)
        s.onCall(call);
    // The call is logged before it is held. A held call that is also scripted to fail throws only
    // after release().
    while (s.held.contains(operation))
        co_await Script::Pause{s};
    if (auto failure = s.failures.find(operation); failure != s.failures.end())
        throw Failure(failure->second);
}

QCoro::Task<std::vector<Account>> FakeBackend::accounts() {
    // The answer is what the rows were when the proxy was asked.
    const std::vector<Account> rows = script_.rows;
    co_await enter(QStringLiteral("accounts"), QStringLiteral("accounts"));
    if (script_.listFailure)
        throw Failure(*script_.listFailure);
    // When wantsKey is set, only a backend built with that key gets the rows.
    if (script_.wantsKey && key_ != *script_.wantsKey)
        throw Failure(QStringLiteral("The proxy wants its management key."));
    co_return rows;
}

QCoro::Task<> FakeBackend::refreshQuota(QString id) {
    try {
        co_await enter(QStringLiteral("refreshQuota"), QStringLiteral("refreshQuota ") + id);
    } catch (const std::exception&) {
        // Never fails, like the proxy client.
    }
}

QCoro::Task<> FakeBackend::renew(QString id) {
    co_await enter(QStringLiteral("renew"), QStringLiteral("renew ") + id);
}

QCoro::Task<> FakeBackend::setDisabled(QString id, bool disabled) {
    co_await enter(QStringLiteral("setDisabled"),
                   QStringLiteral("setDisabled %1 %2").arg(id).arg(disabled));
    for (Account& a : script_.rows) {
        if (a.id == id.toStdString())
            a.disabled = disabled;
    }
}

QCoro::Task<> FakeBackend::remove(QString id) {
    co_await enter(QStringLiteral("remove"), QStringLiteral("remove ") + id);
    std::erase_if(script_.rows, [&](const Account& a) { return a.id == id.toStdString(); });
}

QCoro::Task<LoginStart> FakeBackend::startLogin(QString provider) {
    co_await enter(QStringLiteral("startLogin"), QStringLiteral("startLogin ") + provider);
    co_return LoginStart(script_.start); // a copy: QCoro 0.8 moves from a co_returned lvalue
}

QCoro::Task<LoginStatus> FakeBackend::loginStatus(QString state) {
    co_await enter(QStringLiteral("loginStatus"), QStringLiteral("loginStatus ") + state);
    // Statuses are handed out in order, one per call; once they run out, every call reports
    // waiting.
    if (script_.statuses.empty())
        co_return LoginStatus::waiting();
    LoginStatus status = script_.statuses.front();
    script_.statuses.pop_front();
    co_return status;
}

QCoro::Task<bool> FakeBackend::watchesResets() {
    // This is logged but never held and never failing, because it does not pass through enter().
    script_.calls.append(QStringLiteral("watchesResets"));
    co_return script_.watches;
}

QCoro::Task<> FakeBackend::setWatchesResets(bool on) {
    co_await enter(QStringLiteral("setWatchesResets"), QStringLiteral("setWatchesResets"));
    script_.watches = on;
}

QCoro::Task<QString> FakeBackend::useReset(QString id) {
    co_await enter(QStringLiteral("useReset"), QStringLiteral("useReset ") + id);
    co_return QString(script_.resetMessage);
}

QCoro::Task<QString> MemoryKeychain::read(QString service) {
    ++reads;
    // A locked keychain blocks every read until unlock() or dismiss(). After dismiss() alone, the
    // read returns an empty string.
    while (locked_ && !dismissed_)
        co_await Script::Pause{script_};
    if (locked_)
        co_return QString();
    const auto found = items_.find(service);
    co_return found == items_.end() ? QString() : found->second;
}

QCoro::Task<> MemoryKeychain::write(QString service, QString secret) {
    items_.erase(service);
    // Writing an empty secret removes the entry.
    if (!secret.isEmpty())
        items_[service] = secret;
    co_return;
}

void MemoryKeychain::unlock() {
    locked_ = false;
    script_.resume();
}

void MemoryKeychain::dismiss() {
    dismissed_ = true;
    script_.resume();
}

Rig::Rig()
    : folder(dir.filePath(QStringLiteral("data/Brindle"))),
      settings(dir.filePath(QStringLiteral("config/Brindle/settings.json")), [this] {
          // The keychain is made inside settings' argument. The owning pointer goes to settings,
          // and tests keep a raw pointer in keychain.
          auto owned = std::make_unique<MemoryKeychain>(script);
          keychain = owned.get();
          return owned;
      }()) {}

Rig::~Rig() {
    // Resetting here ends the store before any other member is destroyed, whatever their
    // declaration order.
    store.reset();
}

StoreOptions Rig::options() {
    return StoreOptions{
        .settings = settings,
        .clock = [this] { return clock; },
        .calendar = [] { return utc(); },
        .locale = [] { return std::string("en_US"); },
        .folder = folder,
        .makeBackend = script.factory(),
        .openURL = [this](const QUrl& url) { opened.push_back(url); },
        // Nothing listens there: a test that wants a download serves one.
        .pricesURL = QUrl(QStringLiteral("http://127.0.0.1:9/prices.json")),
        .sleep = script.sleeper(),
        .observeSleep = false,
    };
}

Store& Rig::make(std::optional<Demo> demo) {
    return make(options(), std::move(demo));
}

Store& Rig::make(StoreOptions options, std::optional<Demo> demo) {
    // The old store is destroyed before the new one is built, so two never exist at once over the
    // same folder and settings.
    store.reset();
    store = std::make_unique<Store>(std::move(demo), std::move(options));
    return *store;
}

Store& Rig::started(std::optional<Demo> demo) {
    Store& s = make(std::move(demo));
    // Waits in the event loop until start() has finished.
    test::waitFor(s.start());
    return s;
}

QString Rig::file(const QString& name) const {
    return QDir(folder).filePath(name);
}

QByteArray Rig::bytes(const QString& name) const {
    QFile in(file(name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void Rig::put(const QString& name, const QByteArray& bytes) const {
    // The folder is created first if needed. If the file cannot be opened, nothing is written.
    QDir().mkpath(folder);
    QFile out(file(name));
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
}

const Calendar& utc() {
    static const Calendar calendar("UTC", "en_US");
    return calendar;
}

Account account(const std::string& id, double weekUsed, const std::string& provider) {
    Account a;
    a.id = id;
    a.provider = provider;
    a.label = id;
    a.email = id + "@example.com";
    a.kind = "oauth";
    // Every date is relative to Rig::start: expiry is ten days on, the five-hour window (10 used)
    // resets in three hours, and the week window resets in three days.
    a.expiresAt = Rig::start + 10 * 86400;
    a.quota.windows = {{"5h", 10, Rig::start + 3 * 3600, std::nullopt},
                       {"week", weekUsed, Rig::start + 3 * 86400, std::nullopt}};
    a.quota.updatedAt = Rig::start;
    a.quota.plan = "pro";
    return a;
}

} // namespace brindle::test
