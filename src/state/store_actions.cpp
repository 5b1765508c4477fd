// The store's account actions: browser sign-ins, renewals, pausing, removal and saved resets.
// Each one calls the backend, polls so that the views show the new state, and reports its
// outcome as a short-lived notice under the account.

#include "core/format.h"
#include "state/store.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <exception>

namespace brindle {

QCoro::Task<> systemSleep(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

namespace {

/// The proxy is asked this often whether the sign-in finished, at most this many times
/// (about ten minutes).
constexpr double loginInterval = 1.5;
constexpr int loginTries = 400;

std::chrono::milliseconds scaled(double seconds, double scale) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * scale * 1000));
}

QString textOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

void Store::say(const QString& id, const Notice& notice, double seconds) {
    notices_[id] = notice;
    emit noticesChanged();
    auto expire = [](QPointer<Store> self, QCoro::Task<> sleep, QString id,
                     Notice notice) -> QCoro::Task<> {
        co_await std::move(sleep);
        if (!self)
            co_return;
        // A newer notice for the same account outlives this one's timer.
        const auto it = self->notices_.find(id);
        if (it == self->notices_.end() || it->second != notice)
            co_return;
        self->notices_.erase(it);
        emit self->noticesChanged();
    };
    detach(expire(this, options_.sleep(scaled(seconds, options_.timeScale)), id, notice));
}

bool Store::enter(const QString& id) {
    if (working_.contains(id))
        return false;
    working_.insert(id);
    emit workingChanged();
    return true;
}

void Store::leave(const QString& id) {
    working_.erase(id);
    emit workingChanged();
}

QString Store::dayText(Instant date) const {
    return QString::fromStdString(Fmt::day(date, options_.calendar(), options_.locale()));
}

QCoro::Task<bool> Store::renew(QString id) {
    const std::shared_ptr<Backend> backend = backend_;
    if (!backend || !enter(id))
        co_return false;
    QPointer<Store> self(this);
    bool renewed = true;
    try {
        co_await backend->renew(id);
    } catch (const std::exception&) {
        renewed = false;
    }
    if (!self)
        co_return false;
    if (!renewed) {
        // What the proxy said is of no use here: the way out is a new sign-in.
        say(id, {QStringLiteral("Could not renew. Sign in again."), false}, 5);
        leave(id);
        co_return false;
    }
    co_await poll();
    if (!self)
        co_return true;
    QString text = QStringLiteral("Renewed");
    const std::string key = id.toStdString();
    for (const Account& account : accounts_) {
        if (account.id == key) {
            if (account.expiresAt)
                text = QStringLiteral("Renewed until ") + dayText(*account.expiresAt);
            break;
        }
    }
    say(id, {text, true}, 3);
    leave(id);
    co_return true;
}

QCoro::Task<> Store::setDisabled(QString id, bool disabled) {
    return change(std::move(id), disabled ? Change::pause : Change::resume);
}

QCoro::Task<> Store::disconnect(QString id) {
    // The account leaves the list with the poll that follows; no notice is needed.
    return change(std::move(id), Change::remove);
}

QCoro::Task<> Store::change(QString id, Change change) {
    const std::shared_ptr<Backend> backend = backend_;
    // Checked before the backend is asked: its task starts running as soon as it is made.
    if (!backend || !enter(id))
        co_return;
    QPointer<Store> self(this);
    std::optional<QString> error;
    try {
        if (change == Change::remove)
            co_await backend->remove(id);
        else
            co_await backend->setDisabled(id, change == Change::pause);
    } catch (const std::exception& e) {
        error = textOf(e);
    }
    if (!self)
        co_return;
    if (error) {
        say(id, {*error, false}, 6);
    } else {
        co_await poll();
        if (!self)
            co_return;
    }
    leave(id);
}

QCoro::Task<> Store::useReset(QString id) {
    const std::shared_ptr<Backend> backend = backend_;
    if (!backend || !enter(id))
        co_return;
    QPointer<Store> self(this);
    std::optional<QString> message;
    std::optional<QString> error;
    try {
        message = co_await backend->useReset(id);
    } catch (const std::exception& e) {
        error = textOf(e);
    }
    if (!self)
        co_return;
    if (message) {
        co_await quietly(backend->refreshQuota(id));
        if (!self)
            co_return;
        co_await poll();
        if (!self)
            co_return;
        say(id, {*message, true}, 4);
    } else {
        // The failure may have changed the account all the same (a reset in review): the row
        // is brought up to date before the error is shown under it.
        co_await poll();
        if (!self)
            co_return;
        say(id, {error.value_or(QString()), false}, 8);
    }
    leave(id);
}

// ---- Browser sign-in ----

void Store::connect(QString provider, std::optional<QString> account) {
    // QCoro tasks cannot be cancelled: a running sign-in notices that its generation is
    // outdated after each suspension and stops without a trace.
    const auto generation = ++loginGeneration_;
    login_ = LoginFlow{provider, std::move(account), LoginFlow::Phase::waiting(), QString()};
    emit loginChanged();
    detach(signIn(generation, std::move(provider)));
}

void Store::endLogin() {
    ++loginGeneration_;
    login_.reset();
    emit loginChanged();
}

void Store::setPhase(std::uint64_t generation, LoginFlow::Phase phase) {
    if (generation != loginGeneration_ || !login_)
        return;
    login_->phase = std::move(phase);
    emit loginChanged();
}

QCoro::Task<> Store::signIn(std::uint64_t generation, QString provider) {
    QPointer<Store> self(this);
    const auto cancelled = [&] { return !self || generation != loginGeneration_ || !login_; };
    const std::shared_ptr<Backend> backend = backend_;
    if (!backend) {
        setPhase(generation,
                 LoginFlow::Phase::failed(QStringLiteral("Could not connect to the server.")));
        co_return;
    }
    const auto interval = scaled(loginInterval, options_.timeScale);
    std::optional<QString> error;
    try {
        const LoginStart start = co_await backend->startLogin(provider);
        if (cancelled())
            co_return;
        login_->url = start.url;
        emit loginChanged();
        // The address comes from the proxy: only a web page is handed to the desktop, never a
        // file, a program or another scheme's handler.
        const QUrl url(start.url, QUrl::StrictMode);
        const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
        if (!start.url.isEmpty() && url.isValid() &&
            (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
            options_.openURL(url);

        for (int n = 0;; ++n) {
            co_await options_.sleep(interval);
            if (cancelled())
                co_return;
            const LoginStatus status = co_await backend->loginStatus(start.state);
            if (cancelled())
                co_return;
            switch (status.kind) {
            case LoginStatus::Kind::done:
                co_await poll();
                if (cancelled())
                    co_return;
                setPhase(generation, LoginFlow::Phase::done(status.message));
                co_return;
            case LoginStatus::Kind::failed:
                setPhase(generation, LoginFlow::Phase::failed(status.message));
                co_return;
            case LoginStatus::Kind::waiting:
                if (n == loginTries - 1) {
                    setPhase(generation, LoginFlow::Phase::failed(QStringLiteral(
                                             "The sign-in page was left open too long.")));
                    co_return;
                }
                break;
            }
        }
    } catch (const std::exception& e) {
        error = textOf(e);
    }
    if (error && !cancelled())
        setPhase(generation, LoginFlow::Phase::failed(*error));
}

} // namespace brindle
