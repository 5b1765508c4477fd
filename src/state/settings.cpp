#include "state/settings.h"

#include "state/kept_aside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace brindle {

namespace {

constexpr qsizetype maxAnnounced = 60;

QString defaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Brindle/settings.json");
}

/// The stored object, and whether a file is there that cannot be read as one.
struct Stored {
    QJsonObject object;
    bool unreadable = false;
};

Stored readStored(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {{}, in.exists()};
    const auto document = QJsonDocument::fromJson(in.readAll());
    if (!document.isObject())
        return {{}, true};
    return {document.object(), false};
}

/// A missing, unreadable or malformed file reads as no values at all.
QJsonObject load(const QString& file) {
    return readStored(file).object;
}

QJsonValue value(const QString& file, const QString& key) {
    return load(file).value(key);
}

/// Rewrites the file from what it holds plus the one change, atomically: every other key stays,
/// unknown ones included. An undefined value removes the key. A file that cannot be read is
/// kept aside first (`keepAside`), so that the one key written does not replace every choice
/// in it; when it cannot be moved nothing is written. Write errors (a read-only folder, a full
/// disk) are ignored.
void store(const QString& file, const QString& key, const QJsonValue& value) {
    auto [object, unreadable] = readStored(file);
    if (unreadable && !keepAside(file, QDateTime::currentDateTimeUtc()))
        return;
    if (value.isUndefined()) {
        object.remove(key);
    } else {
        object.insert(key, value);
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        return;
    }
    // QJsonObject keeps its keys sorted, so the file is written with sorted keys.
    out.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    out.commit();
}

bool flag(const QString& file, const QString& key, bool fallback) {
    const auto stored = value(file, key);
    return stored.isBool() ? stored.toBool() : fallback;
}

QString text(const QString& file, const QString& key, const QString& fallback) {
    const auto stored = value(file, key);
    return stored.isString() ? stored.toString() : fallback;
}

} // namespace

Settings::Settings(QString file, std::unique_ptr<Keychain> keychain)
    : file_(file.isEmpty() ? defaultFile() : std::move(file)),
      keychain_(keychain ? std::move(keychain) : makeSystemKeychain()) {}

Settings::~Settings() = default;

QString Settings::baseURL() const {
    // QString::trimmed drops white space and line breaks alike (including U+0085 and U+2028).
    const auto address = text(file_, QStringLiteral("baseURL"), {}).trimmed();
    return address.isEmpty() ? QString::fromLatin1(builtInAddress) : address;
}

void Settings::setBaseURL(const QString& text) {
    store(file_, QStringLiteral("baseURL"), text.trimmed());
}

QCoro::Task<QString> Settings::managementKey() const {
    co_return co_await keychain_->read(QString::fromLatin1(keychainService));
}

QCoro::Task<> Settings::setManagementKey(QString key) {
    co_await keychain_->write(QString::fromLatin1(keychainService), std::move(key));
}

bool Settings::runsProxy() const {
    return flag(file_, QStringLiteral("runsProxy"), true);
}

void Settings::setRunsProxy(bool on) {
    store(file_, QStringLiteral("runsProxy"), on);
}

bool Settings::inDock() const {
    return flag(file_, QStringLiteral("inDock"), true);
}

void Settings::setInDock(bool on) {
    store(file_, QStringLiteral("inDock"), on);
}

QStringList Settings::announced() const {
    const auto stored = value(file_, QStringLiteral("announced"));
    if (!stored.isArray()) {
        return {};
    }
    QStringList keys;
    for (const auto& entry : stored.toArray()) {
        if (!entry.isString()) {
            return {}; // one stray element makes the whole list malformed
        }
        keys.append(entry.toString());
    }
    return keys;
}

void Settings::setAnnounced(const QStringList& keys) {
    const auto kept = keys.size() > maxAnnounced ? keys.mid(keys.size() - maxAnnounced) : keys;
    store(file_, QStringLiteral("announced"), QJsonArray::fromStringList(kept));
}

std::optional<QString> Settings::scope() const {
    const auto stored = value(file_, QStringLiteral("scope"));
    if (!stored.isString()) {
        return std::nullopt;
    }
    return stored.toString();
}

void Settings::setScope(const std::optional<QString>& provider) {
    store(file_, QStringLiteral("scope"), provider ? QJsonValue(*provider) : QJsonValue::Undefined);
}

QString Settings::alignment() const {
    return text(file_, QStringLiteral("alignment"), QStringLiteral("center"));
}

void Settings::setAlignment(const QString& alignment) {
    store(file_, QStringLiteral("alignment"), alignment);
}

QString Settings::look() const {
    return text(file_, QStringLiteral("look"), QStringLiteral("auto"));
}

void Settings::setLook(const QString& look) {
    store(file_, QStringLiteral("look"), look);
}

bool Settings::autoRenew() const {
    return flag(file_, QStringLiteral("autoRenew"), false);
}

void Settings::setAutoRenew(bool on) {
    store(file_, QStringLiteral("autoRenew"), on);
}

bool Settings::usageAlerts() const {
    return flag(file_, QStringLiteral("usageAlerts"), true);
}

void Settings::setUsageAlerts(bool on) {
    store(file_, QStringLiteral("usageAlerts"), on);
}

bool Settings::offeredLogin() const {
    return flag(file_, QStringLiteral("offeredLogin"), false);
}

void Settings::setOfferedLogin(bool on) {
    store(file_, QStringLiteral("offeredLogin"), on);
}

} // namespace brindle
