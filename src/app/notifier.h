#pragma once

#include "core/calendar.h"
#include "core/summary.h"

#include <QObject>
#include <functional>
#include <string>

namespace brindle {

class NotificationCenter;
class Settings;

/// Announces sign-ins that run out soon or ran out, each once, and turns a response into a
/// renewal or a new sign-in. What was announced is kept in the settings across launches.
class Notifier : public QObject {
    Q_OBJECT
public:
    Notifier(Settings& settings, NotificationCenter& center, QObject* parent = nullptr);

    std::function<void(const QString& account)> onRenew;
    std::function<void(const QString& provider, const QString& account)> onSignIn;

    void start();
    /// Posts what is due for the summary's rows; called after each live poll.
    void check(const Summary& summary, Instant now, const Calendar& calendar,
               const std::string& locale);

    /// "Codex", "Claude Code", or the provider with each word capitalized.
    static QString providerName(const QString& provider);

private:
    void respond(const QString& category, const QVariantMap& info);

    Settings& settings_;
    NotificationCenter& center_;
    bool started_ = false;
};

} // namespace brindle
