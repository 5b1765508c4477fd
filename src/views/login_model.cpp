/*
 * Keeps the new sign-in row in step with the store. refresh runs once on construction and again on
 * each change of the store's login, scope or summary. Each run builds a View from scratch and
 * emits changed only when it differs from the last. A flow for an existing account leaves the row
 * hidden. add, cancel and retry pass the user's choices straight to the store.
 */
#include "views/login_model.h"

#include "state/notifier.h"
#include "state/store.h"

#include <QVariantMap>
#include <algorithm>

namespace brindle {

namespace {

// The provider "Count" shows alone, when the store's scope names one the summary knows.
std::optional<QString> countedAlone(const Store& store) {
    // Absent when the store has no scope or no summary, or when the scope names a provider missing
    // from the summary's list.
    const auto& scope = store.scope();
    const auto& summary = store.summary();
    if (!scope || !summary)
        return std::nullopt;
    const auto& providers = summary->providers;
    if (std::find(providers.begin(), providers.end(), scope->toStdString()) == providers.end())
        return std::nullopt;
    return scope;
}

} // namespace

LoginModel::LoginModel(Store& store, QObject* parent) : QObject(parent), store_(store) {
    connect(&store_, &Store::loginChanged, this, &LoginModel::refresh);
    // The done line says where the new account went when "Count" leaves it out.
    connect(&store_, &Store::scopeChanged, this, &LoginModel::refresh);
    connect(&store_, &Store::summaryChanged, this, &LoginModel::refresh);
    refresh();
}

QVariantList LoginModel::choices() const {
    QVariantList out;
    // This list fixes the menu's order; each item's text wraps the provider's display name.
    for (const char* provider : {"codex", "claude"}) {
        const QString id = QString::fromLatin1(provider);
        out.push_back(QVariantMap{
            {QStringLiteral("provider"), id},
            {QStringLiteral("text"),
             QStringLiteral("Add a ") + Notifier::providerName(id) + QStringLiteral(" Account")}});
    }
    return out;
}

void LoginModel::add(const QString& provider) {
    // No account means the sign-in is for a new account.
    store_.connect(provider, std::nullopt);
}

void LoginModel::cancel() {
    store_.endLogin();
}

void LoginModel::retry() {
    // Does nothing without a running flow; it reuses the flow's provider and account.
    if (const auto& flow = store_.login())
        store_.connect(flow->provider, flow->account);
}

void LoginModel::refresh() {
    View view;
    const std::optional<LoginFlow>& flow = store_.login();
    // A flow with an account set is a sign-in again, which that account's own row shows, so this
    // row stays hidden.
    if (flow && !flow->account) {
        const QString name = Notifier::providerName(flow->provider);
        view.shown = true;
        view.provider = flow->provider;
        switch (flow->phase.kind) {
        case LoginFlow::Phase::Kind::waiting:
            view.phase = QStringLiteral("waiting");
            view.title = QStringLiteral("Adding ") + name;
            view.line = QStringLiteral("Finish in your browser");
            view.lineHue = QStringLiteral("secondary");
            break;
        case LoginFlow::Phase::Kind::done:
            view.phase = QStringLiteral("done");
            // The flow's message, when it has one, names the account just added; otherwise the
            // provider's name stands in.
            view.title = flow->phase.message.isEmpty() ? name : flow->phase.message;
            view.line = QStringLiteral("Added");
            // Only when Count shows a single provider other than the one just added: adding one
            // provider while Count shows another tells the user where the account went.
            if (const auto counted = countedAlone(store_); counted && *counted != flow->provider)
                view.line += QString::fromUtf8(" — counted under ") + name +
                             QStringLiteral("; Count shows ") + Notifier::providerName(*counted);
            view.lineHue = QStringLiteral("green");
            break;
        case LoginFlow::Phase::Kind::failed:
            view.phase = QStringLiteral("failed");
            view.title = name + QStringLiteral(" was not added");
            view.line = flow->phase.message;
            view.lineHue = QStringLiteral("red");
            break;
        }
    }
    // The comparison spares QML a re-read when a store change leaves the row as it was, such as a
    // summary update with no sign-in running.
    if (view == view_)
        return;
    view_ = std::move(view);
    emit changed();
}

} // namespace brindle

#include "moc_login_model.cpp"
