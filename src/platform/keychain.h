#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

namespace brindle {

/// Where the management key lives: the desktop's Secret Service in production.
class Keychain {
public:
    virtual ~Keychain() = default;
    /// The secret stored under `service`; empty when there is none or it cannot be read.
    virtual QCoro::Task<QString> read(QString service) = 0;
    /// Deletes every item of `service`, then stores `secret` unless it is empty. Never fails.
    virtual QCoro::Task<> write(QString service, QString secret) = 0;
};

/// The Secret Service keychain through QtKeychain.
std::unique_ptr<Keychain> makeSystemKeychain();

} // namespace brindle
