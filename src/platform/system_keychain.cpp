// The management key in the desktop's keychain (the Secret Service: GNOME Keyring, KWallet)
// through QtKeychain: one item per service, under an empty key.

#include <QStringDecoder>

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include "platform/keychain.h"

namespace brindle {

namespace {

/// Runs a job to its end. The job stays ours (no auto-delete): QCoro resumes through a queued
/// connection whose context is the job, so a job deleted first would never resume us.
QCoro::Task<> run(QKeychain::Job& job) {
    job.setAutoDelete(false);
    // Never a clear-text file next to the settings when the Secret Service is missing.
    job.setInsecureFallback(false);
    job.setKey(QString());
    job.start(); // queued: the connection below is in place before the job can finish
    co_await qCoro(&job, &QKeychain::Job::finished);
}

class SystemKeychain final : public Keychain {
public:
    QCoro::Task<QString> read(QString service) override {
        QKeychain::ReadPasswordJob job(service);
        co_await run(job);
        if (job.error() != QKeychain::NoError) {
            co_return QString();
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString key = utf8(job.binaryData());
        co_return utf8.hasError() ? QString() : key;
    }

    QCoro::Task<> write(QString service, QString secret) override {
        {
            QKeychain::DeletePasswordJob job(service);
            co_await run(job); // no item to delete is as good as a deleted one
        }
        if (secret.isEmpty()) {
            co_return;
        }
        QKeychain::WritePasswordJob job(service);
        job.setTextData(secret); // stored as the key's UTF-8 bytes
        co_await run(job);       // a failed add leaves no key, which reads back as empty
    }
};

} // namespace

std::unique_ptr<Keychain> makeSystemKeychain() {
    return std::make_unique<SystemKeychain>();
}

} // namespace brindle
