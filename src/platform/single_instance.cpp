/*
 * Keeps one Brindle per session. `claim` exports the service object, asks for the bus name without
 * queueing, and then takes the lock file whatever the bus said. A later start gets `running` and
 * calls the owner through `ask`, which `InstanceService` turns into the callbacks it holds. A lock
 * held elsewhere gives the name and the export back, so a `locked` start holds neither.
 */
#include "platform/single_instance.h"

#include "core/account.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStandardPaths>

namespace brindle {

InstanceService::InstanceService(InstanceActions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)) {}

void InstanceService::Open() {
    // Each slot does nothing when its callback was left empty.
    if (actions_.open)
        actions_.open();
}

void InstanceService::Close() {
    if (actions_.close)
        actions_.close();
}

void InstanceService::Toggle() {
    if (actions_.toggle)
        actions_.toggle();
}

void InstanceService::Connect(const QString& provider) {
    // The provider is checked before any callback runs. The error reply goes out only for a call
    // that came over the bus; a direct call just returns.
    if (!signsIn(provider.toStdString())) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("Brindle signs in to codex or claude, not \"%1\".")
                               .arg(provider.left(64)));
        return;
    }
    if (actions_.connect)
        actions_.connect(provider);
}

void InstanceService::Quit() {
    if (actions_.quit)
        actions_.quit();
}

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    if (ownsName_)
        QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(appId));
}

QString SingleInstance::lockFile() {
    // Qt falls back to a private folder under /tmp when $XDG_RUNTIME_DIR is not set.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/' +
           QString::fromLatin1(appId) + QStringLiteral(".lock");
}

SingleInstance::Claim SingleInstance::claim(QObject* service) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()) {
        bus.registerObject(QString::fromLatin1(path), service, QDBusConnection::ExportAllSlots);
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus.interface()->registerService(QString::fromLatin1(appId),
                                             QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        // Under DontQueueService this answer means another process owns the name, so the export is
        // withdrawn and this process serves nothing.
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered) {
            bus.unregisterObject(QString::fromLatin1(path));
            return Claim::running;
        }
        // A bus that fails to answer leaves the lock file to keep a second instance out.
        ownsName_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    }

    // The lock of a process that is gone is taken over: QLockFile checks the holder's id.
    lock_ = std::make_unique<QLockFile>(lockFile());
    lock_->setStaleLockTime(0);
    // A timeout of 0 answers at once instead of waiting for the holder to let go.
    if (lock_->tryLock(0))
        return Claim::first;
    QString host;
    QString app;
    // When the lock's details cannot be read, the holder stays 0, which `holder()` reports as
    // unknown.
    if (!lock_->getLockInfo(&holder_, &host, &app))
        holder_ = 0;
    lock_.reset();
    // The name is given back so that a later start's `ask` does not reach an instance without the
    // lock.
    if (ownsName_) {
        bus.unregisterService(QString::fromLatin1(appId));
        ownsName_ = false;
    }
    bus.unregisterObject(QString::fromLatin1(path));
    return Claim::locked;
}

std::optional<QString> SingleInstance::ask(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(appId), QString::fromLatin1(path), QString::fromLatin1(appId), method);
    call.setArguments(arguments);
    // Blocks for at most ten seconds; any reply that is not an error, including a normal return,
    // yields nullopt.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorMessage();
    return std::nullopt;
}

} // namespace brindle

#include "moc_single_instance.cpp"
