#pragma once

#include "platform/keychain.h"
#include "proxy/backend.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <set>

class QJsonObject;
class QJsonValue;

namespace brindle {

/// The user's preferences: a typed JSON object in settings.json, written atomically, and the
/// management key in the keychain. Nothing is cached: every read goes to the file, so a value
/// written anywhere is seen by the next read everywhere. Used on the main thread only.
class Settings {
public:
    static constexpr auto builtInAddress = builtInProxyAddress;
    static constexpr auto keychainService = "cwtth.gybwkhqwk.leukh.lhoupdaqvj-ims";

    /// `file` defaults to $XDG_CONFIG_HOME/Brindle/settings.json; `keychain` to the system one.
    explicit Settings(QString file = {}, std::unique_ptr<Keychain> keychain = {});
    /// Settings that start from the defaults and live in memory only, the key included: the
    /// demo's, which must leave the user's own untouched.
    struct InMemory {};
    explicit Settings(InMemory);
    ~Settings();

    QString file() const { return file_; }

    QString baseURL() const;
    void setBaseURL(const QString& text);

    QCoro::Task<QString> managementKey() const;
    QCoro::Task<> setManagementKey(QString key);

    bool runsProxy() const;
    void setRunsProxy(bool on);
    bool inDock() const;
    void setInDock(bool on);
    /// What the sign-in notices have told, and apart from it what the usage alerts have told:
    /// each list keeps its latest 60 entries.
    QStringList announced() const;
    void setAnnounced(const QStringList& keys);
    QStringList announcedUsage() const;
    void setAnnouncedUsage(const QStringList& keys);
    std::optional<QString> scope() const;
    void setScope(const std::optional<QString>& provider);
    QString alignment() const;
    void setAlignment(const QString& alignment);
    QString look() const;
    void setLook(const QString& look);
    /// Where Brindle shows itself: "auto" (the default: the panel's tray where one runs and no
    /// bottom panel or dock is there for the strip, else the strip), "tray", "strip" or "both".
    /// An unknown value reads as "auto".
    QString showIn() const;
    void setShowIn(const QString& place);
    bool autoRenew() const;
    void setAutoRenew(bool on);
    /// Warnings as a week fills up, and word when a limit stops a provider and when it lifts.
    bool usageAlerts() const;
    void setUsageAlerts(bool on);
    bool offeredLogin() const;
    void setOfferedLogin(bool on);
    /// How the pace spreads the week: "everyDay" (the default), "workDays" or "learned".
    QString paceSchedule() const;
    void setPaceSchedule(const QString& mode);
    /// The ISO weekdays (1 = Monday … 7 = Sunday) of "workDays": Monday to Friday until set,
    /// and when the stored list is empty or holds anything but whole numbers 1 to 7.
    std::set<int> workDays() const;
    void setWorkDays(const std::set<int>& isoWeekdays);
    /// How old, in seconds, the proxy's figures for an account may be before the bubble says
    /// so: the key "figuresOldAfter" holds minutes, 30 unless it is a positive number.
    double figuresOldAfter() const;
    /// ISO dates ("YYYY-MM-DD", read by `readDayKey`) that weigh nothing, oldest first; other
    /// entries are left out.
    QStringList daysOff() const;
    void setDaysOff(const QStringList& dates);

private:
    QJsonValue value(const QString& key) const;
    void store(const QString& key, const QJsonValue& value);
    bool flag(const QString& key, bool fallback) const;
    QString text(const QString& key, const QString& fallback) const;

    QString file_;
    std::unique_ptr<Keychain> keychain_;
    std::unique_ptr<QJsonObject> memory_;
};

} // namespace brindle
