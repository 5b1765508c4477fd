/*
 * Posts desktop notifications when an account's sign-in is about to run out or has run out, and
 * passes the user's answers on to the onRenew or onSignIn callbacks. check keeps the keys already
 * announced in Settings, so each warning is posted once even across runs. start must be called
 * before answers reach respond, and a second call does nothing.
 */
#include "app/notifier.h"

#include "app/platform/notification_center.h"
#include "app/settings.h"
#include "core/format.h"

#include <cmath>

namespace brindle {

namespace {

const QString kRenew = QStringLiteral("renew");
const QString kSignIn = QStringLiteral("signin");

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

Notifier::Notifier(Settings& settings, NotificationCenter& center, QObject* parent)
    : QObject(parent), settings_(settings), center_(center) {}

void Notifier::start() {
    if (started_)
        return;
    started_ = true;
    connect(&center_, &NotificationCenter::responded, this, &Notifier::respond);
}

// Fixed names for the two known providers; any other gets each space-separated word capitalised
// and the rest lowercased: "open ROUTER" becomes "Open Router".
QString Notifier::providerName(const QString& provider) {
    if (provider == QLatin1String("codex"))
        return QStringLiteral("Codex");
    if (provider == QLatin1String("claude"))
        return QStringLiteral("Claude Code");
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
    // Comparing with the stored list at the end means Settings is written only when a key was
    // added or removed.
    const QStringList stored = settings_.announced();
    QStringList list = stored;
    for (const AccountSummary& row : summary.accounts) {
        // Disabled accounts neither post anything nor change their keys.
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
            // A fine sign-in clears its expired key, so a later expiry is announced again; soon
            // keys are never removed here.
            list.removeAll(expiredKey);
            break;
        case SignIn::State::renewSoon: {
            const Instant until = *row.signIn.until;
            // The key carries the hour of the expiry instant, so a renewal that moves the expiry
            // into another hour warns again: until 7200.5 gives hour 2. renewSoon is taken to
            // always carry an until.
            const auto hourNumber = static_cast<long long>(std::trunc(until / 3600));
            const QString key = id + QStringLiteral("|soon|") + QString::number(hourNumber);
            if (list.contains(key))
                break;
            list.append(key);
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
    if (list != stored)
        settings_.setAnnounced(list);
}

// Any category other than renew counts as sign-in; text yields an empty string when the field is
// missing or is not a string.
void Notifier::respond(const QString& category, const QVariantMap& info) {
    const auto text = [&](const char* key) {
        const QVariant v = info.value(QLatin1String(key));
        return v.typeId() == QMetaType::QString ? v.toString() : QString();
    };
    if (category == kRenew) {
        if (onRenew)
            onRenew(text("account"));
    } else if (onSignIn) {
        onSignIn(text("provider"), text("account"));
    }
}

} // namespace brindle
