#include "state/store.h"

#include "core/decode_error.h"
#include "platform/private_files.h"
#include "proxy/demo_backend.h"
#include "state/kept_aside.h"
#include "state/settings.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <cmath>
#include <exception>

namespace brindle {

namespace {

const QString ledgerFile = QStringLiteral("ledger.json");
const QString historyFile = QStringLiteral("history.json");

std::optional<std::string> narrow(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return text->toStdString();
}

// BRINDLE_TICK_MS replaces the polling interval, for the checks that need many polls (and so
// many writes of the files) in little time; a value below 50 or not a number is ignored.
std::chrono::milliseconds tickFor(std::chrono::milliseconds configured) {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("BRINDLE_TICK_MS", &ok);
    return ok && ms >= 50 ? std::chrono::milliseconds(ms) : configured;
}

QCoro::Task<> fetch(Store& store, bool& done) {
    if (store.isDemo())
        co_await store.poll();
    else
        co_await store.reconnect();
    done = true;
    QCoreApplication::quit();
}

} // namespace

QString defaultDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Brindle");
}

void openInBrowser(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

void pollOnce(Store& store) {
    bool done = false;
    auto running = fetch(store, done);
    // An answer that is already in needs no event loop; quit() ends the loop otherwise.
    if (!done)
        QCoreApplication::exec();
}

Store::Store(std::optional<Demo> demo, StoreOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), isDemo_(demo.has_value()) {
    now_ = options_.clock();
    scope_ = options_.settings.scope();
    readPace();
    figuresOldAfter_ = options_.settings.figuresOldAfter();
    pricing_ = loadPricing();
    if (demo) {
        backend_ = std::make_shared<DemoBackend>(demo->accounts, demo->offline,
                                                 std::map<QString, DemoBackend::Login>{}, true,
                                                 options_.clock, options_.timeScale);
        ledger_ = std::move(demo->ledger);
        history_ = std::move(demo->history);
        return;
    }
    // A file that is missing or does not decode gives the empty value; one that exists but
    // cannot be read is remembered, so that the first save keeps it aside instead of
    // destroying what may be months of history.
    auto read = [this](const QString& name) -> std::optional<QByteArray> {
        const QString file = path(name);
        if (!QFileInfo::exists(file))
            return std::nullopt;
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            unreadable_.insert(name);
            return std::nullopt;
        }
        return in.readAll();
    };
    if (auto bytes = read(ledgerFile)) {
        try {
            ledger_ = Ledger::decode(std::string_view(bytes->constData(), bytes->size()));
        } catch (const std::exception&) {
            unreadable_.insert(ledgerFile);
        }
    }
    if (auto bytes = read(historyFile)) {
        try {
            history_ = History::decode(std::string_view(bytes->constData(), bytes->size()));
        } catch (const std::exception&) {
            unreadable_.insert(historyFile);
        }
    }
}

Store::~Store() = default;

QDateTime Store::qmlUpdatedAt() const {
    if (!updatedAt_)
        return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*updatedAt_ * 1000), Qt::UTC);
}

void Store::setQmlScope(const QString& scope) {
    setScope(scope.isEmpty() ? std::nullopt : std::optional<QString>(scope));
}

void Store::setScope(const std::optional<QString>& scope) {
    scope_ = scope;
    emit scopeChanged();
    options_.settings.setScope(scope_);
    recompute();
}

void Store::setPaceSchedule(const QString& mode) {
    if (mode == paceSchedule_)
        return;
    options_.settings.setPaceSchedule(mode);
    paceSchedule_ = options_.settings.paceSchedule();
    emit paceChanged();
    recompute();
}

void Store::setWorkDay(int isoWeekday, bool on) {
    if (isoWeekday < 1 || isoWeekday > 7 || workDays_.contains(isoWeekday) == on)
        return;
    // A week without a work day would make every day off: the last one stays.
    if (!on && workDays_.size() == 1)
        return;
    if (on)
        workDays_.insert(isoWeekday);
    else
        workDays_.erase(isoWeekday);
    options_.settings.setWorkDays(workDays_);
    emit paceChanged();
    recompute();
}

void Store::setDayOff(const std::string& dayKey, bool on) {
    if (daysOff_.contains(dayKey) == on)
        return;
    if (on)
        daysOff_.insert(dayKey);
    else
        daysOff_.erase(dayKey);
    const Calendar calendar = options_.calendar();
    if (const auto oldest = calendar.addingDays(now_, -400)) {
        const std::string first = Ledger::dayKey(*oldest, calendar);
        std::erase_if(daysOff_, [&](const std::string& day) { return day < first; });
    }
    QStringList dates;
    for (const std::string& day : daysOff_)
        dates.append(QString::fromStdString(day));
    options_.settings.setDaysOff(dates);
    emit paceChanged();
    recompute();
}

bool Store::readPace() {
    const QString mode = options_.settings.paceSchedule();
    const std::set<int> workDays = options_.settings.workDays();
    std::set<std::string> daysOff;
    for (const QString& date : options_.settings.daysOff())
        daysOff.insert(date.toStdString());
    if (mode == paceSchedule_ && workDays == workDays_ && daysOff == daysOff_)
        return false;
    paceSchedule_ = mode;
    workDays_ = workDays;
    daysOff_ = std::move(daysOff);
    return true;
}

bool Store::learning() const {
    return !Schedule::learn(history_, now_, options_.calendar());
}

Schedule Store::schedule() const {
    Schedule s;
    if (paceSchedule_ == QLatin1String("workDays")) {
        s = Schedule::workDays(workDays_);
    } else if (paceSchedule_ == QLatin1String("learned")) {
        if (auto learned = Schedule::learn(history_, now_, options_.calendar()))
            s.weekdays = *learned;
    }
    s.daysOff = daysOff_;
    return s;
}

void Store::setConnection(Connection value) {
    connection_ = value;
    emit connectionChanged();
}

void Store::setFailure(std::optional<QString> value) {
    failure_ = std::move(value);
    emit failureChanged();
}

void Store::setNow(Instant value) {
    now_ = value;
    emit nowChanged();
}

// ---- Polling ----

QCoro::Task<> Store::start() {
    QPointer<Store> self(this);
    if (!isDemo_) {
        detach(refreshPrices());
        co_await buildBackend();
        if (!self)
            co_return;
    }
    observeSleep();
    resume();
}

QCoro::Task<> Store::buildBackend() {
    QPointer<Store> self(this);
    // Reconnects may overlap while the keychain answers; the latest one wins.
    const auto generation = ++backendGeneration_;
    detach(readKey(generation));
    if (keyedGeneration_ != generation) {
        co_await qCoro(this, &Store::managementKeyRead, options_.keyPatience);
        if (!self)
            co_return;
    }
    if (generation != backendGeneration_ || keyedGeneration_ == generation)
        co_return;
    // The keyring is locked and its prompt unanswered, or it is slow: go on without the key. A
    // proxy that needs one says so, and the key is used once it comes.
    keylessGeneration_ = generation;
    backend_ = std::shared_ptr<Backend>(options_.makeBackend(options_.settings.baseURL(), {}));
}

QCoro::Task<> Store::readKey(std::uint64_t generation) {
    QPointer<Store> self(this);
    const QString key = co_await options_.settings.managementKey();
    if (!self || generation != backendGeneration_)
        co_return;
    backend_ = std::shared_ptr<Backend>(options_.makeBackend(options_.settings.baseURL(), key));
    keyedGeneration_ = generation;
    emit managementKeyRead();
    // Polling went on without the key: show at once what the proxy says with it.
    if (keylessGeneration_ == generation && timer_)
        detach(poll());
}

QCoro::Task<> Store::reconnect() {
    if (isDemo_)
        co_return;
    QPointer<Store> self(this);
    co_await buildBackend();
    if (!self)
        co_return;
    co_await poll();
}

void Store::observeSleep() {
    if (observing_ || !options_.observeSleep)
        return;
    observing_ = true;
    // Without a system bus (a container, a minimal session) the timer simply runs on.
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                this, SLOT(sleeping(bool)));
}

void Store::sleeping(bool start) {
    if (start) {
        delete timer_;
        timer_ = nullptr;
    } else {
        resume();
    }
}

void Store::resume() {
    if (timer_)
        return;
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::CoarseTimer);
    timer_->setInterval(tickFor(options_.tick));
    QObject::connect(timer_, &QTimer::timeout, this, &Store::tickOnce);
    timer_->start();
    setNow(options_.clock());
    detach(poll());
}

void Store::tickOnce() {
    ++ticks_;
    setNow(options_.clock());
    // Another program, or the person in an editor, may have changed the schedule.
    if (readPace())
        emit paceChanged();
    recompute();
    if (ticks_ % 2 == 1 && connection_ == Connection::live)
        return;
    detach(poll());
}

QCoro::Task<> Store::poll() {
    QPointer<Store> self(this);
    // The operation keeps its backend alive even when a reconnect replaces it meanwhile.
    const std::shared_ptr<Backend> backend = backend_;
    if (!backend)
        co_return;
    std::vector<Account> list;
    std::optional<QString> error;
    const Instant asked = options_.clock();
    try {
        list = co_await backend->accounts();
    } catch (const DecodeError& e) {
        // Something answers at the address, but not with a list: the parser's account of where
        // it went wrong would tell the person nothing they can act on. A list with an account
        // the decoder cannot read ("bad date next tuesday") is the proxy's, and its words say
        // what is wrong with it.
        error = e.path().empty()
                    ? QStringLiteral("The answer at the proxy's address is not a list of accounts.")
                    : QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;

    if (error) {
        ++misses_;
        if (misses_ >= 2 || connection_ == Connection::loading) {
            setConnection(Connection::offline);
            setFailure(error);
        }
        if (onMiss)
            onMiss();
    } else {
        if (lastAsked_) {
            if (const auto lag = proxyLag(accounts_, *lastAsked_, list))
                proxyLag_ = *lag;
        }
        lastAsked_ = asked;
        accounts_ = std::move(list);
        misses_ = 0;
        setNow(options_.clock());
        updatedAt_ = now_;
        emit updatedAtChanged();
        setFailure(std::nullopt);
        setConnection(Connection::live);

        if (!isDemo_) {
            std::map<std::string, Ledger::Sample> samples;
            for (const Account& account : accounts_) {
                if (!account.isMetered() || account.disabled)
                    continue;
                // Figures the proxy has not refreshed for a while say nothing of today's use:
                // the entry holds what the last fresh ones gave, and on a new day the burn
                // starts from the first fresh figures.
                if (figuresOld(account.quota.updatedAt, now_, figuresOldAfter()))
                    continue;
                if (auto window = account.window(false, now_)) {
                    samples[account.id] = {*window, account.tokens,
                                           pricing_.cost(account.usageByModel).dollars};
                }
            }
            const Ledger before = ledger_;
            ledger_.record(samples, now_, options_.calendar());
            if (ledger_ != before)
                saveLedger();
        }

        bool watches = false;
        try {
            watches = co_await backend->watchesResets();
        } catch (const std::exception&) {
            // The operation does not fail; should it anyway, the proxy watches nothing.
        }
        if (!self)
            co_return;
        watchesResets_ = watches;
        emit watchesResetsChanged();
        remember();
    }
    recompute();
    if (connection_ == Connection::live && summary_ && onPoll)
        onPoll(*summary_);
}

QCoro::Task<> Store::quietly(QCoro::Task<> refresh) {
    try {
        co_await refresh;
    } catch (const std::exception&) {
    }
}

QCoro::Task<> Store::refresh() {
    if (refreshing_ || (isDemo_ && connection_ != Connection::live))
        co_return;
    // Offline, or refused: a keyring unlocked since, a key or proxy changed outside, all need
    // the key read again and a new connection.
    if (connection_ != Connection::live) {
        co_await reconnect();
        co_return;
    }
    QPointer<Store> self(this);
    refreshing_ = true;
    emit refreshingChanged();
    const std::shared_ptr<Backend> backend = backend_;
    if (backend) {
        // Started together, awaited one after the other: all of them run at once.
        std::vector<QCoro::Task<>> refreshes;
        for (const Account& account : accounts_) {
            if (account.isMetered() && !account.disabled)
                refreshes.push_back(backend->refreshQuota(QString::fromStdString(account.id)));
        }
        for (auto& task : refreshes)
            co_await quietly(std::move(task));
    }
    if (!self)
        co_return;
    co_await poll();
    if (!self)
        co_return;
    refreshing_ = false;
    emit refreshingChanged();
}

void Store::recompute() {
    if (connection_ != Connection::live) {
        if (connection_ == Connection::offline && summary_) {
            if (!stale_) {
                stale_ = true;
                emit staleChanged();
            }
        } else {
            if (summary_) {
                summary_.reset();
                emit summaryChanged();
            }
            if (!trail_.empty()) {
                trail_.clear();
                emit trailChanged();
            }
        }
    } else {
        if (stale_) {
            stale_ = false;
            emit staleChanged();
        }
        const Calendar calendar = options_.calendar();
        Summary summary(accounts_, ledger_, narrow(scope_), now_, calendar, schedule());
        std::vector<std::string> ids;
        for (const AccountSummary& row : summary.accounts) {
            if (!row.disabled && row.longWindow)
                ids.push_back(row.id);
        }
        if (summary_ != summary) {
            summary_ = std::move(summary);
            emit summaryChanged();
        }
        // Until the first sample after midnight the ledger still holds yesterday's curve.
        auto trail = ledger_.day == Ledger::dayKey(now_, calendar)
                         ? ledger_.trail(ids)
                         : std::vector<Ledger::TrailPoint>{};
        if (trail != trail_) {
            trail_ = std::move(trail);
            emit trailChanged();
        }
    }
    face_.setFace(Face(summary_, stale_));
}

void Store::remember() {
    const Calendar calendar = options_.calendar();
    // The history records every provider, whatever the user's scope.
    const Summary all(accounts_, ledger_, std::nullopt, now_, calendar, schedule());
    if (!all.week)
        return;
    const History before = history_;
    history_.record(Ledger::dayKey(now_, calendar), all.tokensToday, all.usedToday.value_or(0),
                    all.pace, all.spendToday);
    if (history_ == before)
        return;
    emit historyChanged();
    if (!isDemo_)
        save(historyFile, history_.encode());
}

// ---- Files ----

QString Store::path(const QString& name) const {
    return QDir(options_.folder).filePath(name);
}

void Store::saveLedger() {
    save(ledgerFile, ledger_.encode());
}

void Store::save(const QString& name, const std::string& bytes) {
    if (!options_.writesFiles)
        return;
    const QString file = path(name);
    if (unreadable_.contains(name)) {
        // Keep the file that could not be read beside the new one, under a name of its own. When
        // that fails, writing would destroy it: the file stays as it is and the figures live in
        // memory only.
        const auto when = QDateTime::fromSecsSinceEpoch(
            static_cast<qint64>(std::floor(options_.clock())), Qt::UTC);
        if (!keepAside(file, when))
            return;
        unreadable_.erase(name);
    }
    // Atomic and private (PrivateFiles); errors are ignored: the figures live on in memory.
    PrivateFiles::write(file, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

QCoro::Task<> Store::toggleWatchesResets() {
    QPointer<Store> self(this);
    const std::shared_ptr<Backend> backend = backend_;
    if (backend) {
        try {
            co_await backend->setWatchesResets(!watchesResets_);
        } catch (const std::exception&) {
            // The poll below shows what the proxy really does.
        }
    }
    if (self)
        co_await poll();
}

} // namespace brindle

#include "moc_store.cpp"
