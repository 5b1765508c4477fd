#pragma once

#include "core/calendar.h"
#include "core/summary.h"

#include <QObject>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace brindle {

class NotificationCenter;
class Settings;

/// Announces sign-ins that run out soon or ran out, and a provider's week filling up, its
/// accounts all stopped at a limit and the first of them answering again, each once. Turns a
/// response into a renewal, a new sign-in or the bubble opening. What was announced is kept in
/// the settings across launches.
class Notifier : public QObject {
    Q_OBJECT
public:
    Notifier(Settings& settings, NotificationCenter& center, QObject* parent = nullptr);

    std::function<void(const QString& account)> onRenew;
    std::function<void(const QString& provider, const QString& account)> onSignIn;
    /// A usage alert was clicked: show the figures.
    std::function<void()> onOpen;

    void start();
    /// Posts what is due for the summary's rows; called after each live poll.
    void check(const Summary& summary, Instant now, const Calendar& calendar,
               const std::string& locale);
    /// Posts the usage alerts that are due, unless the settings turned them off (then nothing
    /// is posted and nothing remembered is changed). `providers` holds one summary per
    /// provider, counting only that provider's accounts (`usageByProvider`).
    void checkUsage(const std::map<std::string, Summary>& providers, Instant now,
                    const Calendar& calendar, const std::string& locale);

    /// The summary of each metered provider's accounts on their own, whatever the counted scope.
    static std::map<std::string, Summary> usageByProvider(const std::vector<Account>& accounts,
                                                          const Ledger& ledger, Instant now,
                                                          const Calendar& calendar,
                                                          const Schedule& schedule = {});

    /// "Codex", "Claude Code", or the provider with each word capitalized.
    static QString providerName(const QString& provider);

private:
    void respond(const QString& category, const QVariantMap& info);

    Settings& settings_;
    NotificationCenter& center_;
    bool started_ = false;
};

} // namespace brindle
