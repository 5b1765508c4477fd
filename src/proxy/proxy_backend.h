#pragma once

#include "proxy/backend.h"

#include <QStringList>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>

namespace brindle {

/// The Backend that speaks the management HTTP API of the local proxy under "/api/". Immutable:
/// a new address or key means a new ProxyBackend.
class ProxyBackend : public Backend {
public:
    /// `baseURL` is the address as configured (already trimmed); `key` is empty when none.
    /// `timeScale` multiplies every request timeout; tests shorten them with it.
    ProxyBackend(QString baseURL, QString key, double timeScale = 1.0);

    const QString& baseURL() const { return baseURL_; }
    const QString& key() const { return key_; }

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

    /// The address of a request: `baseURL` without one trailing "/", then "/api/", then the
    /// components, each with everything but ASCII letters, digits and "-._~" percent-escaped as
    /// UTF-8. Throws Failure when it is not a URL with a host, or when a component is "." or
    /// "..", which the URL layer would resolve as a step through the path instead of a name.
    static QUrl address(QString baseURL, const QStringList& components);

private:
    /// Sends one request under "/api/" and returns the body of a 2xx answer; any other status
    /// throws the proxy's Failure.
    QCoro::Task<QByteArray> send(QStringList components, QByteArray method,
                                 std::optional<nlohmann::json> body, double seconds) const;

    QString baseURL_;
    QString key_;
    double timeScale_;
};

} // namespace brindle
