/*
 * Keeps a list of accounts in memory and answers each Backend call on it after a delay scaled by
 * the pace, failing with sentences shaped like the proxy's. Browser sign-ins are remembered by
 * their state token until polled more than 2.2 seconds after they started, when they renew the
 * first expired account of that provider or add a new one. Watching resets only reads or flips a
 * flag and never waits.
 */
#include "proxy/demo_backend.h"

#include "proxy/failure.h"

#include <QCoroTimer>
#include <QTimer>
#include <QUuid>
#include <chrono>

namespace brindle {

namespace {

// Ten days in seconds, the expiry each renewal grants.
constexpr double kTenDays = 864000;

// The reset arguments are seconds after now; the short window is named "5h", the other "week".
void renewed(Account& a, Instant now, double shortUsed, double shortReset, double weekUsed,
             double weekReset) {
    a.expiresAt = now + kTenDays;
    a.quota.windows = {{"5h", shortUsed, now + shortReset, std::nullopt},
                       {"week", weekUsed, now + weekReset, std::nullopt}};
    a.quota.updatedAt = now;
}

} // namespace

DemoBackend::DemoBackend(std::vector<Account> rows, bool offline, std::map<QString, Login> logins,
                         bool resetsOn, Clock clock, double pace)
    : rows_(std::move(rows)), offline_(offline), logins_(std::move(logins)), resetsOn_(resetsOn),
      clock_(std::move(clock)), pace_(pace) {}

QCoro::Task<> DemoBackend::wait(double seconds) const {
    QTimer timer;
    timer.setSingleShot(true);
    // With pace 0.01 a 0.7 s wait lasts 7 ms; the product is truncated to whole milliseconds.
    timer.start(std::chrono::milliseconds(static_cast<long long>(seconds * pace_ * 1000)));
    co_await timer;
}

// Linear search by id; nullptr when no account has it.
Account* DemoBackend::row(const QString& id) {
    const std::string key = id.toStdString();
    for (Account& a : rows_) {
        if (a.id == key)
            return &a;
    }
    return nullptr;
}

QCoro::Task<std::vector<Account>> DemoBackend::accounts() {
    if (offline_)
        throw Failure(QStringLiteral("Could not connect to the server."));
    // A copy: QCoro 0.8 moves from an lvalue handed to co_return, which would empty the rows.
    co_return std::vector<Account>(rows_);
}

QCoro::Task<> DemoBackend::refreshQuota(QString) {
    co_await wait(0.7);
}

QCoro::Task<> DemoBackend::renew(QString id) {
    co_await wait(0.9);
    Account* a = row(id);
    // An unknown id is no error: the call only waits.
    if (!a)
        co_return;
    const Instant now = clock_();
    // Only an account whose sign-in has already expired fails; any other gets ten days from now.
    if (a->signIn(now).state == SignIn::State::expired)
        throw Failure(
            QStringLiteral("Could not validate your refresh token. Please try signing in again."));
    a->expiresAt = now + kTenDays;
}

QCoro::Task<> DemoBackend::setDisabled(QString id, bool disabled) {
    co_await wait(0.15);
    if (Account* a = row(id))
        a->disabled = disabled;
}

QCoro::Task<> DemoBackend::remove(QString id) {
    co_await wait(0.25);
    const std::string key = id.toStdString();
    // An unknown id removes nothing and raises no error.
    std::erase_if(rows_, [&](const Account& a) { return a.id == key; });
}

QCoro::Task<LoginStart> DemoBackend::startLogin(QString provider) {
    const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces);
    logins_[state] = {provider, clock_()};
    // No page is opened here, so the url stays empty.
    co_return LoginStart{state, QString()};
}

QCoro::Task<LoginStatus> DemoBackend::loginStatus(QString state) {
    const auto found = logins_.find(state);
    if (found == logins_.end())
        co_return LoginStatus::failed(QStringLiteral("unknown login"));
    const Instant now = clock_();
    // Measured on the clock, not scaled by the pace; a token stays waiting for 2.2 seconds.
    if (now - found->second.started <= 2.2)
        co_return LoginStatus::waiting();
    const std::string provider = found->second.provider.toStdString();
    // Forgotten once answered, so a later poll of the same token fails as an unknown login.
    logins_.erase(found);

    for (Account& a : rows_) {
        if (a.provider == provider && a.signIn(now).state == SignIn::State::expired) {
            // A 5-hour window at 4 points resetting in 4.8 hours and a weekly one at 12 resetting
            // in 6.25 days.
            renewed(a, now, 4, 17280, 12, 540000);
            if (!a.quota.plan)
                a.quota.plan = "pro";
            co_return LoginStatus::done(QString::fromStdString(a.name()));
        }
    }

    const std::string email = "new" + std::to_string(rows_.size() + 1) + "@example.com";
    Account a;
    a.id = state.toStdString();
    a.provider = provider;
    a.label = email;
    a.email = email;
    a.kind = "oauth";
    // A fresh 5-hour window and a weekly one at 3 points resetting in about 6.7 days.
    renewed(a, now, 0, 18000, 3, 576000);
    a.quota.plan = provider == "claude" ? "max" : "plus";
    rows_.push_back(std::move(a));
    co_return LoginStatus::done(QString::fromStdString(email));
}

QCoro::Task<bool> DemoBackend::watchesResets() {
    co_return resetsOn_;
}

QCoro::Task<> DemoBackend::setWatchesResets(bool on) {
    resetsOn_ = on;
    co_return;
}

QCoro::Task<QString> DemoBackend::useReset(QString id) {
    co_await wait(1.1);
    Account* a = row(id);
    // Fails when the account is unknown, has no resets, has no known count, or its count is below
    // one.
    if (!a || !a->resets || !a->resets->available || *a->resets->available < 1)
        throw Failure(QStringLiteral("No reset can be used right now."));
    const Instant now = clock_();
    --*a->resets->available;
    a->cooldowns.clear();
    // Every window starts over; one model's window stays that model's, or it would turn into a
    // second weekly window of the whole account.
    for (QuotaWindow& w : a->quota.windows) {
        w.used = 0;
        // 18,000 s is five hours for a short window; 604,800 s, a week, for every other.
        w.resetsAt = now + (w.isShort() ? 18000 : 604800);
    }
    a->quota.updatedAt = now;
    co_return QStringLiteral("Reset used");
}

} // namespace brindle
