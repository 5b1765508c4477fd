/*
 * Turns account summaries into desktop notifications, each told once, by building a text key for
 * every event and keeping the keys already posted in two settings lists: "announced" for sign-ins
 * and "announcedUsage" for usage. check covers sign-in expiry, and checkUsage covers per-model
 * windows, weekly thresholds and provider limit spells, fed by usageByProvider. start connects the
 * center's responses to respond, which maps a notification's category to one of the three
 * callbacks. Until start runs, clicks reach no callback.
 */
#include "state/notifier.h"

#include "core/advice.h"
#include "core/format.h"
#include "platform/notification_center.h"
#include "state/settings.h"

#include <algorithm>
#include <cmath>

namespace brindle {

namespace {

// Categories attached to each posted notification; respond compares against these same strings to
// choose a callback, so both sides must agree.
const QString kRenew = QStringLiteral("renew");
const QString kSignIn = QStringLiteral("signin");
const QString kUsage = QStringLiteral("usage");

// How full a provider's week is when it is worth a word, lowest first.
constexpr int kThresholds[] = {80, 95};

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

/// The hour in which an instant falls, counted from 1970: it tells one window from the next.
QString hourNumber(Instant t) {
    // Dividing seconds by 3600 and truncating: 7199 gives "1" and 7200 gives "2", so two instants
    // in the same hour yield the same key part.
    return QString::number(static_cast<long long>(std::trunc(t / 3600)));
}

} // namespace

// Only references are held, so the settings and the center must outlive the notifier.
Notifier::Notifier(Settings& settings, NotificationCenter& center, QObject* parent)
    : QObject(parent), settings_(settings), center_(center) {}

void Notifier::start() {
    // Without this guard a second call would connect twice, and each click would run its callback
    // twice.
    if (started_)
        return;
    started_ = true;
    connect(&center_, &NotificationCenter::responded, this, &Notifier::respond);
}

QString Notifier::providerName(const QString& provider) {
    if (provider == QLatin1String("codex"))
        return QStringLiteral("Codex");
    if (provider == QLatin1String("claude"))
        return QStringLiteral("Claude Code");
    // Any other provider is title-cased word by word, keeping its spacing: "my  provider" becomes
    // "My  Provider" and "gEMINI" becomes "Gemini".
    QString out = provider;
    bool startOfWord = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            startOfWord = true;
        } else {
            c = startOfWord ? c.toUpper() : c.toLower();
            startOfWord = false;
        }
    }
    return out;
}

void Notifier::check(const Summary& summary, Instant now, const Calendar& calendar,
                     const std::string& locale) {
    // The stored list is copied so that a write happens only when this pass actually changed it.
    const QStringList stored = settings_.announced();
    QStringList list = stored;
    for (const AccountSummary& row : summary.accounts) {
        // Disabled rows are skipped without touching their keys, so a notice already told stays
        // told while the account is disabled.
        if (row.disabled)
            continue;
        const QString id = q(row.id);
        const QString provider = q(row.provider);
        const QString name = providerName(provider);
        const QVariantMap info{{QStringLiteral("account"), id},
                               {QStringLiteral("provider"), provider}};
        const QString expiredKey = id + QStringLiteral("|expired");
        switch (row.signIn.state) {
        case SignIn::State::fine:
            // A fine sign-in clears the expired key, so a later expiry is told again. Soon keys
            // are not cleared here; they age out under the settings' 60-entry cap.
            list.removeAll(expiredKey);
            break;
        case SignIn::State::renewSoon: {
            // A renewSoon state is taken to carry `until`, since it is dereferenced without a
            // check.
            const Instant until = *row.signIn.until;
            // The key holds the hour of expiry, so a renewal that moves the expiry to another hour
            // is warned about afresh, while repeated polls in the same hour are not.
            const QString key = id + QStringLiteral("|soon|") + hourNumber(until);
            if (list.contains(key))
                break;
            list.append(key);
            // The info map carries account and provider, which respond reads back when the action
            // is chosen.
            center_.post(
                {key, name + QStringLiteral(" sign-in runs out in ") + q(Fmt::until(until, now)),
                 q(row.name) + QStringLiteral(" stops answering ") +
                     q(Fmt::when(until, now, calendar, locale)) +
                     QStringLiteral(". Renew it now to keep going."),
                 kRenew, QStringLiteral("Renew Now"), info});
            break;
        }
        case SignIn::State::expired:
            if (list.contains(expiredKey))
                break;
            list.append(expiredKey);
            center_.post(
                {expiredKey, name + QStringLiteral(" sign-in ran out"),
                 q(row.name) + QStringLiteral(" needs to sign in again before it can answer."),
                 kSignIn, QStringLiteral("Sign In"), info});
            break;
        }
    }
    // Storing rewrites the settings file, so it is skipped when nothing new was told or cleared.
    if (list != stored)
        settings_.setAnnounced(list);
}

std::map<std::string, Summary> Notifier::usageByProvider(const std::vector<Account>& accounts,
                                                         const Ledger& ledger, Instant now,
                                                         const Calendar& calendar,
                                                         const Schedule& schedule) {
    // A first summary with no provider only lists the providers; each then gets its own summary
    // with the schedule. If a provider appears twice, emplace keeps the first.
    std::map<std::string, Summary> out;
    for (const std::string& provider :
         Summary(accounts, ledger, std::nullopt, now, calendar).providers)
        out.emplace(provider, Summary(accounts, ledger, provider, now, calendar, schedule));
    return out;
}

void Notifier::checkUsage(const std::map<std::string, Summary>& providers, Instant now,
                          const Calendar& calendar, const std::string& locale) {
    // Returning here leaves both remembered lists untouched, so turning alerts back on resumes
    // from what was already told.
    if (!settings_.usageAlerts())
        return;
    const QStringList stored = settings_.announcedUsage();
    QStringList list = stored;
    for (const auto& [id, summary] : providers) {
        const QString provider = q(id);
        const QString name = providerName(provider);
        const QVariantMap info{{QStringLiteral("provider"), provider}};
        const auto post = [&](const QString& key, const QString& title, const QString& body) {
            center_.post({key, title, body, kUsage, QStringLiteral("Open Brindle"), info, false});
        };

        // A model's own windows, told as the week's are: they stop that model only. They are
        // pooled by family, as they are named.
        for (const ModelPool& m : summary.models) {
            // The model's own name follows the provider's, as in "Codex <model name>".
            const QString what = name + QLatin1Char(' ') + q(Advice::modelName(m.model));
            // Keys take the form "<provider>|model|<model>|<window>|", followed by a threshold and
            // window hour, or by "limit" or "back".
            const QString base = provider + QStringLiteral("|model|") + q(m.model) +
                                 QLatin1Char('|') + q(m.window) + QLatin1Char('|');
            // The reset hour ties threshold keys to one window, so the next window can warn again;
            // with no reset known the key has an empty tail.
            const QString window = m.pool.nextReset ? hourNumber(*m.pool.nextReset) : QString();
            std::optional<int> passed;
            QString passedKey;
            // Thresholds run from lowest to highest, so `passed` ends as the highest one newly
            // crossed. At 96% with neither key listed, both keys are stored but only one alert,
            // for 95, is posted.
            for (const int threshold : kThresholds) {
                const QString key = base + QString::number(threshold) + QLatin1Char('|') + window;
                if (m.pool.used() < threshold || list.contains(key))
                    continue;
                list.append(key);
                passed = threshold;
                passedKey = key;
            }
            // The title tells the pool as the rows show it (93%), as the week's alert does,
            // not the threshold that was passed.
            if (passed && !m.atLimit())
                post(passedKey,
                     what + QLatin1Char(' ') + q(m.window) + QLatin1Char(' ') +
                         q(Fmt::percent(m.pool.used())) + QStringLiteral(" used"),
                     q(Fmt::percent(m.pool.remaining)) + QStringLiteral(" left") +
                         (m.pool.nextReset
                              ? QStringLiteral(" until ") +
                                    q(Fmt::when(*m.pool.nextReset, now, calendar, locale))
                              : QString()) +
                         QLatin1Char('.'));
            // The limit key carries no window hour: one spell is told once, however many polls or
            // windows it spans.
            const QString limitKey = base + QStringLiteral("limit");
            if (m.atLimit()) {
                // The spell is already told, so this model needs nothing more.
                if (list.contains(limitKey))
                    continue;
                list.append(limitKey);
                post(limitKey, what + QStringLiteral(" is at its limit"),
                     m.pool.nextReset ? QStringLiteral("Back ") +
                                            q(Fmt::when(*m.pool.nextReset, now, calendar, locale)) +
                                            QStringLiteral(". Other models have room.")
                                      : QStringLiteral("Other models have room."));
            } else if (list.removeAll(limitKey) > 0) {
                // "Is back" is posted only when a told spell ends, because removeAll returns how
                // many keys it dropped.
                post(base + QStringLiteral("back"), what + QStringLiteral(" is back"),
                     q(Advice::modelName(m.model)) + QStringLiteral(" can answer again."));
            }
        }

        // A model whose windows went away (their accounts paused or removed) ends its spell
        // without a word, so that the next one is told again.
        const QString modelKeys = provider + QStringLiteral("|model|");
        // This prefix never matches the provider-wide "<provider>|limit" key, so only per-model
        // spells are pruned here.
        list.removeIf([&](const QString& key) {
            if (!key.startsWith(modelKeys) || !key.endsWith(QStringLiteral("|limit")))
                return false;
            return std::none_of(summary.models.begin(), summary.models.end(),
                                [&](const ModelPool& m) {
                                    return key == modelKeys + q(m.model) + QLatin1Char('|') +
                                                      q(m.window) + QStringLiteral("|limit");
                                });
        });

        // The weekly count follows the same threshold scheme as the models, with keys
        // "<provider>|week|<threshold>|<reset hour>".
        if (const auto& week = summary.week) {
            // One key per threshold and weekly window: the next window starts the count over.
            const QString window = week->nextReset ? hourNumber(*week->nextReset) : QString();
            // A poll that passes both thresholds at once tells of the higher one only.
            std::optional<int> passed;
            QString passedKey;
            for (const int threshold : kThresholds) {
                const QString key = provider + QStringLiteral("|week|") +
                                    QString::number(threshold) + QLatin1Char('|') + window;
                if (week->used() < threshold || list.contains(key))
                    continue;
                list.append(key);
                passed = threshold;
                passedKey = key;
            }
            if (passed) {
                // The body gives what remains, while the title gives what is used.
                QString body = q(Fmt::percent(week->remaining)) + QStringLiteral(" left");
                if (week->nextReset)
                    body += QStringLiteral(" until ") +
                            q(Fmt::when(*week->nextReset, now, calendar, locale));
                // Today's room is the daily budget minus today's use, floored at zero: with a
                // budget of 12 and 15 used, it shows 0.
                body += QLatin1Char('.');
                // A day that weighs nothing has no room to tell of, not a room of 0%.
                if (summary.dayOff)
                    body += QStringLiteral(" Day off today.");
                else if (summary.dailyBudget)
                    body += QStringLiteral(" Today's room: ") +
                            q(Fmt::percent(std::max(0.0, *summary.dailyBudget -
                                                             summary.usedToday.value_or(0)))) +
                            QLatin1Char('.');
                // The title tells the week as the bubble shows it (86%), not the threshold that
                // was passed (80%).
                post(passedKey,
                     name + QStringLiteral(" week ") + q(Fmt::percent(week->used())) +
                         QStringLiteral(" used"),
                     body);
            }
        }

        // A spell at the limit is told once when it starts and once when it ends.
        const QString limitKey = provider + QStringLiteral("|limit");
        // A blocked provider is told once per spell; the continue only ends this provider's pass.
        if (summary.blocked) {
            if (list.contains(limitKey))
                continue; // still the same spell
            list.append(limitKey);
            post(limitKey, name + QStringLiteral(" is at its limit"),
                 summary.blockedUntil
                     ? QStringLiteral("Back in ") + q(Fmt::until(*summary.blockedUntil, now)) +
                           QLatin1Char('.')
                     : QStringLiteral("Every account is at a limit."));
        } else if (list.removeAll(limitKey) > 0) {
            // Accounts paused or removed meanwhile end the spell without anyone answering.
            const auto back = std::find_if(summary.accounts.begin(), summary.accounts.end(),
                                           [](const AccountSummary& row) { return row.ready(); });
            // If no account is ready the key is still removed, so the spell ends silently and the
            // next spell is told.
            if (back != summary.accounts.end())
                post(provider + QStringLiteral("|back"), name + QStringLiteral(" is back"),
                     q(back->name) + QStringLiteral(" can answer again."));
        }
    }
    // The usage list is saved only when it differs, for the same reason as in check.
    if (list != stored)
        settings_.setAnnouncedUsage(list);
}

void Notifier::respond(const QString& category, const QVariantMap& info) {
    const auto text = [&](const char* key) {
        // A missing or non-string value yields an empty string, so callbacks always receive a
        // QString.
        const QVariant v = info.value(QLatin1String(key));
        return v.typeId() == QMetaType::QString ? v.toString() : QString();
    };
    // Callbacks may be unset, in which case a click does nothing.
    if (category == kRenew) {
        if (onRenew)
            onRenew(text("account"));
    } else if (category == kUsage) {
        if (onOpen)
            onOpen();
    } else if (category == kSignIn && onSignIn) {
        // The account is empty for a sign-in that was not posted for a known account.
        onSignIn(text("provider"), text("account"));
    }
}

} // namespace brindle

#include "moc_notifier.cpp"
