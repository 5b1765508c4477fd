#pragma once

#include "platform/clock.h"
#include "proxy/backend.h"

#include <map>
#include <utility>
#include <vector>

namespace brindle {

/// A Backend over made-up accounts in memory that imitates the proxy's answers and delays,
/// including browser sign-ins and saved resets.
class DemoBackend : public Backend {
public:
    struct Login {
        QString provider;
        Instant started = 0;
    };

    /// `pace` scales every wait (1 = the proxy's own pace); tests pass a small one.
    DemoBackend(std::vector<Account> rows, bool offline, std::map<QString, Login> logins = {},
                bool resetsOn = true, Clock clock = systemNow, double pace = 1.0);

    const std::vector<Account>& rows() const { return rows_; }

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
    QCoro::Task<> wait(double seconds) const;
    Account* row(const QString& id);

    std::vector<Account> rows_;
    bool offline_;
    std::map<QString, Login> logins_;
    bool resetsOn_;
    Clock clock_;
    double pace_;
};

} // namespace brindle
