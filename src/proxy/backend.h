#pragma once

#include "core/account.h"

#include <QCoroTask>
#include <QString>
#include <vector>

namespace brindle {

/// Where the proxy's management API listens unless the user names another address.
inline constexpr auto builtInProxyAddress = "http://127.0.0.1:8317";

/// The proxy's answer to the start of a browser sign-in.
struct LoginStart {
    QString state; // the token for loginStatus
    QString url;   // the page the user must open
    bool operator==(const LoginStart&) const = default;
};

struct LoginStatus {
    enum class Kind { done, failed, waiting };
    Kind kind = Kind::waiting;
    QString message;

    static LoginStatus done(QString message) { return {Kind::done, std::move(message)}; }
    static LoginStatus failed(QString message) { return {Kind::failed, std::move(message)}; }
    static LoginStatus waiting() { return {}; }
    bool operator==(const LoginStatus&) const = default;
};

/// Everything Brindle does to accounts. Operations run on the main thread and throw a
/// std::exception whose what() is the text to show (usually a Failure); the ones documented
/// as not failing swallow their errors. Arguments are taken by value: they outlive suspensions.
class Backend {
public:
    virtual ~Backend() = default;

    virtual QCoro::Task<std::vector<Account>> accounts() = 0;
    /// Never fails.
    virtual QCoro::Task<> refreshQuota(QString id) = 0;
    virtual QCoro::Task<> renew(QString id) = 0;
    virtual QCoro::Task<> setDisabled(QString id, bool disabled) = 0;
    virtual QCoro::Task<> remove(QString id) = 0;
    virtual QCoro::Task<LoginStart> startLogin(QString provider) = 0;
    virtual QCoro::Task<LoginStatus> loginStatus(QString state) = 0;
    /// Never fails; false on any error.
    virtual QCoro::Task<bool> watchesResets() = 0;
    virtual QCoro::Task<> setWatchesResets(bool on) = 0;
    /// Returns the text to show on success.
    virtual QCoro::Task<QString> useReset(QString id) = 0;
};

} // namespace brindle
