#include "state/settings.h"

#include "core/schedule.h"
#include "platform/private_files.h"
#include "state/kept_aside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <cmath>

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
QJsonValue valueIn(const QString& file, const QString& key) {
    return readStored(file).object.value(key);
}

/// Rewrites the file from what it holds plus the one change, atomically: every other key stays,
/// unknown ones included. An undefined value removes the key. A file that cannot be read is
/// kept aside first (`keepAside`), so that the one key written does not replace every choice
/// in it; when it cannot be moved nothing is written. Write errors (a read-only folder, a full
/// disk) are ignored.
void storeIn(const QString& file, const QString& key, const QJsonValue& value) {
    auto [object, unreadable] = readStored(file);
    if (unreadable && !keepAside(file, QDateTime::currentDateTimeUtc()))
        return;
    if (value.isUndefined()) {
        object.remove(key);
    } else {
        object.insert(key, value);
    }
    // QJsonObject keeps its keys sorted, so the file is written with sorted keys.
    PrivateFiles::write(file, QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QStringList strings(const QJsonValue& stored) {
    if (!stored.isArray())
        return {};
    QStringList out;
    for (const auto& entry : stored.toArray()) {
        if (!entry.isString())
            return {}; // one stray element makes the whole list malformed
        out.append(entry.toString());
    }
    return out;
}

QJsonArray lastAnnounced(const QStringList& keys) {
    return QJsonArray::fromStringList(
        keys.size() > maxAnnounced ? keys.mid(keys.size() - maxAnnounced) : keys);
}

// Older files kept the usage alerts' keys in "announced" beside the sign-ins'. Theirs name a
// provider's week or limit spell: "codex|week|80|491234", "codex|limit".
bool isUsageKey(const QString& key) {
    return key.contains(QLatin1String("|week|")) || key.endsWith(QLatin1String("|limit"));
}

/// Secrets kept for the life of the process only.
class MemoryKeychain : public Keychain {
public:
    QCoro::Task<QString> read(QString service) override { co_return secrets_.value(service); }
    QCoro::Task<> write(QString service, QString secret) override {
        if (secret.isEmpty())
            secrets_.remove(service);
        else
            secrets_.insert(service, secret);
        co_return;
    }

private:
    QHash<QString, QString> secrets_;
};

} // namespace

Settings::Settings(QString file, std::unique_ptr<Keychain> keychain)
    : file_(file.isEmpty() ? defaultFile() : std::move(file)),
      keychain_(keychain ? std::move(keychain) : makeSystemKeychain()) {}

Settings::Settings(InMemory)
    : keychain_(std::make_unique<MemoryKeychain>()), memory_(std::make_unique<QJsonObject>()) {}

Settings::~Settings() = default;

QJsonValue Settings::value(const QString& key) const {
    return memory_ ? memory_->value(key) : valueIn(file_, key);
}

void Settings::store(const QString& key, const QJsonValue& value) {
    if (!memory_) {
        storeIn(file_, key, value);
    } else if (value.isUndefined()) {
        memory_->remove(key);
    } else {
        memory_->insert(key, value);
    }
}

bool Settings::flag(const QString& key, bool fallback) const {
    const auto stored = value(key);
    return stored.isBool() ? stored.toBool() : fallback;
}

QString Settings::text(const QString& key, const QString& fallback) const {
    const auto stored = value(key);
    return stored.isString() ? stored.toString() : fallback;
}

QString Settings::baseURL() const {
    // QString::trimmed drops white space and line breaks alike (including U+0085 and U+2028).
    const auto address = text(QStringLiteral("baseURL"), {}).trimmed();
    return address.isEmpty() ? QString::fromLatin1(builtInAddress) : address;
}

void Settings::setBaseURL(const QString& text) {
    store(QStringLiteral("baseURL"), text.trimmed());
}

QCoro::Task<QString> Settings::managementKey() const {
    co_return co_await keychain_->read(QString::fromLatin1(keychainService));
}

QCoro::Task<> Settings::setManagementKey(QString key) {
    co_await keychain_->write(QString::fromLatin1(keychainService), std::move(key));
}

bool Settings::runsProxy() const {
    return flag(QStringLiteral("runsProxy"), true);
}

void Settings::setRunsProxy(bool on) {
    store(QStringLiteral("runsProxy"), on);
}

bool Settings::inDock() const {
    return flag(QStringLiteral("inDock"), true);
}

void Settings::setInDock(bool on) {
    store(QStringLiteral("inDock"), on);
}

QStringList Settings::announced() const {
    QStringList keys = strings(value(QStringLiteral("announced")));
    keys.removeIf(isUsageKey);
    return keys;
}

void Settings::setAnnounced(const QStringList& keys) {
    // The usage alerts' keys of an older file move to their own list before this one loses them.
    if (value(QStringLiteral("announcedUsage")).isUndefined()) {
        if (const QStringList usage = announcedUsage(); !usage.isEmpty())
            setAnnouncedUsage(usage);
    }
    store(QStringLiteral("announced"), lastAnnounced(keys));
}

QStringList Settings::announcedUsage() const {
    const QJsonValue stored = value(QStringLiteral("announcedUsage"));
    if (!stored.isUndefined())
        return strings(stored);
    QStringList keys = strings(value(QStringLiteral("announced")));
    keys.removeIf([](const QString& key) { return !isUsageKey(key); });
    return keys;
}

void Settings::setAnnouncedUsage(const QStringList& keys) {
    store(QStringLiteral("announcedUsage"), lastAnnounced(keys));
}

std::optional<QString> Settings::scope() const {
    const auto stored = value(QStringLiteral("scope"));
    if (!stored.isString()) {
        return std::nullopt;
    }
    return stored.toString();
}

void Settings::setScope(const std::optional<QString>& provider) {
    store(QStringLiteral("scope"), provider ? QJsonValue(*provider) : QJsonValue::Undefined);
}

QString Settings::alignment() const {
    return text(QStringLiteral("alignment"), QStringLiteral("center"));
}

void Settings::setAlignment(const QString& alignment) {
    store(QStringLiteral("alignment"), alignment);
}

QString Settings::look() const {
    return text(QStringLiteral("look"), QStringLiteral("auto"));
}

void Settings::setLook(const QString& look) {
    store(QStringLiteral("look"), look);
}

QString Settings::showIn() const {
    const QString value = text(QStringLiteral("showIn"), QStringLiteral("auto"));
    static const QStringList known{QStringLiteral("auto"), QStringLiteral("tray"),
                                   QStringLiteral("strip"), QStringLiteral("both")};
    return known.contains(value) ? value : QStringLiteral("auto");
}

void Settings::setShowIn(const QString& place) {
    store(QStringLiteral("showIn"), place);
}

bool Settings::autoRenew() const {
    return flag(QStringLiteral("autoRenew"), false);
}

void Settings::setAutoRenew(bool on) {
    store(QStringLiteral("autoRenew"), on);
}

bool Settings::usageAlerts() const {
    return flag(QStringLiteral("usageAlerts"), true);
}

void Settings::setUsageAlerts(bool on) {
    store(QStringLiteral("usageAlerts"), on);
}

bool Settings::offeredLogin() const {
    return flag(QStringLiteral("offeredLogin"), false);
}

void Settings::setOfferedLogin(bool on) {
    store(QStringLiteral("offeredLogin"), on);
}

double Settings::figuresOldAfter() const {
    const QJsonValue minutes = value(QStringLiteral("figuresOldAfter"));
    if (!minutes.isDouble() || !(minutes.toDouble() > 0) || !std::isfinite(minutes.toDouble()))
        return 1800;
    return minutes.toDouble() * 60;
}

QString Settings::paceSchedule() const {
    const QString mode = text(QStringLiteral("paceSchedule"), QStringLiteral("everyDay"));
    const bool known = mode == QLatin1String("workDays") || mode == QLatin1String("learned");
    return known ? mode : QStringLiteral("everyDay");
}

void Settings::setPaceSchedule(const QString& mode) {
    store(QStringLiteral("paceSchedule"), mode);
}

std::set<int> Settings::workDays() const {
    const QJsonValue stored = value(QStringLiteral("workDays"));
    if (!stored.isArray())
        return {1, 2, 3, 4, 5};
    // Read whole or not at all: dropping what does not read one by one could leave a week
    // without a work day, in which every day is off.
    std::set<int> days;
    for (const QJsonValue& day : stored.toArray()) {
        const double iso = day.toDouble(0);
        if (!day.isDouble() || iso != std::floor(iso) || iso < 1 || iso > 7)
            return {1, 2, 3, 4, 5};
        days.insert(static_cast<int>(iso));
    }
    return days.empty() ? std::set<int>{1, 2, 3, 4, 5} : days;
}

void Settings::setWorkDays(const std::set<int>& isoWeekdays) {
    QJsonArray days;
    for (const int iso : isoWeekdays)
        days.append(iso);
    store(QStringLiteral("workDays"), days);
}

QStringList Settings::daysOff() const {
    QStringList dates = strings(value(QStringLiteral("daysOff")));
    // The figures and the month view match days by these keys exactly: a date written any
    // other way would count in one and not show in the other.
    dates.removeIf([](const QString& date) { return !readDayKey(date.toStdString()); });
    dates.sort();
    dates.removeDuplicates();
    return dates;
}

void Settings::setDaysOff(const QStringList& dates) {
    store(QStringLiteral("daysOff"), QJsonArray::fromStringList(dates));
}

} // namespace brindle
