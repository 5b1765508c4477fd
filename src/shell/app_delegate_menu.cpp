// The strip's context menu: what it offers is decided in app_menu.cpp; what its items do is here.

#include "indicator/indicator.h"
#include "platform/clock.h"
#include "platform/login_item.h"
#include "shell/app_delegate.h"
#include "shell/app_menu.h"
#include "strip/strip_controller.h"
#include "strip/strip_ui.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <memory>

namespace brindle {

namespace {

// Takes the started coroutine by value and drops it, so a caller can launch work without awaiting
// it; nothing here waits for or reads its result.
void detachTask(QCoro::Task<> task) {
    Q_UNUSED(task);
}

} // namespace

// Built afresh for every right-click, so each item reflects the state at that moment.
MenuState AppDelegate::menuState() {
    MenuState s;
    if (const auto& summary = store_->summary()) {
        s.hasSummary = true;
        for (const auto& provider : summary->providers)
            s.providers.push_back(QString::fromStdString(provider));
    }
    s.scope = store_->scope();
    s.dockHorizontal = dock_.isHorizontal();
    s.inDock = settings_.inDock();
    // Before `launched()` there is no strip or indicator, so these fall back to false and to the
    // saved alignment.
    s.docked = strip_ && strip_->ui().docked();
    s.stripShown = stripShown_;
    s.alignment = strip_ ? strip_->ui().alignment() : settings_.alignment();
    s.look = settings_.look();
    s.paceSchedule = store_->paceSchedule();
    s.workDays = store_->workDays();
    s.learning = store_->learning();
    s.firstWeekday = currentCalendar().firstWeekday();
    s.autoRenew = settings_.autoRenew();
    s.usageAlerts = settings_.usageAlerts();
    s.live = store_->connection() == Connection::live;
    s.watchesResets = store_->watchesResets();
    s.proxyFound = ProxyRunner::binary().has_value();
    s.runsProxy = settings_.runsProxy();
    s.openAtLogin = LoginItem::isEnabled();
    s.loginRefusal = LoginItem::refusal(QCoreApplication::applicationFilePath());
    s.showIn = settings_.showIn();
    s.trayHost = indicator_ && indicator_->hostAvailable();
    // XDG_CURRENT_DESKTOP is a colon-separated list: "ubuntu:GNOME" splits into two names and
    // matches GNOME regardless of case.
    s.gnome = qEnvironmentVariable("XDG_CURRENT_DESKTOP")
                  .split(QLatin1Char(':'))
                  .contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
    return s;
}

void AppDelegate::installMenu() {
    // A new QMenu is built on every call, dressed dark only when a strip exists and shows dark,
    // light otherwise.
    menu = [this] {
        QMenu* built = buildMenu(
            menuEntries(menuState()),
            [this](const QString& action, const QVariant& value) { act(action, value); });
        dress(built, strip_ && strip_->appearance() == Look::Appearance::dark);
        return built;
    };
    openDashboard = [this] {
        // An address that is not a valid http or https URL with a host yields nothing, and the
        // strip then stays as it is.
        const auto url = dashboardAddress(settings_.baseURL());
        if (!url)
            return;
        QDesktopServices::openUrl(*url);
        if (strip_)
            strip_->close();
    };
    editAddress = [this] {
        // The strip closes first so the bubble is not left open behind the modal dialog.
        if (strip_)
            strip_->close();
        detachTask(askForAddress());
    };
}

QCoro::Task<> AppDelegate::askForAddress() {
    // Each co_await may resume after the delegate is gone, so `self` is checked before members are
    // touched again.
    QPointer<AppDelegate> self(this);
    const QString key = co_await settings_.managementKey();
    if (!self)
        co_return;
    const auto answer = askAddress(settings_.baseURL(), key);
    // askAddress runs a modal dialog and returns nothing on Cancel; the delegate can be destroyed
    // during that nested loop.
    if (!answer || !self)
        co_return;
    // The address is stored first and the key is awaited next; reconnect runs only once both are
    // saved.
    settings_.setBaseURL(answer->address);
    co_await settings_.setManagementKey(answer->key);
    if (self)
        co_await store_->reconnect();
}

void AppDelegate::act(const QString& action, const QVariant& value) {
    if (action == QLatin1String("refresh")) {
        detachTask(store_->refresh());
    } else if (action == QLatin1String("openDashboard")) {
        openDashboard();
    } else if (action == QLatin1String("pickScope")) {
        // The "All Subscriptions" entry carries no value, so the invalid QVariant clears the scope
        // and every provider is counted.
        store_->setScope(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    } else if (action == QLatin1String("toggleInDock")) {
        if (strip_)
            strip_->setInDock(!settings_.inDock());
    } else if (action == QLatin1String("pickAlignment")) {
        if (strip_)
            strip_->ui().pickAlignment(value.toString()); // also saved under "alignment"
    } else if (action == QLatin1String("openBubble")) {
        openBubble();
    } else if (action == QLatin1String("pickShowIn")) {
        settings_.setShowIn(value.toString());
        arrange();
    } else if (action == QLatin1String("pickLook")) {
        settings_.setLook(value.toString());
        if (strip_)
            strip_->redress();
    } else if (action == QLatin1String("pickPace")) {
        store_->setPaceSchedule(value.toString());
    } else if (action == QLatin1String("toggleWorkDay")) {
        // The value is an ISO weekday from the menu (7 = Sunday). If 6 is already in the set it is
        // removed, otherwise it is added.
        store_->setWorkDay(value.toInt(), !store_->workDays().contains(value.toInt()));
    } else if (action == QLatin1String("toggleAutoRenew")) {
        settings_.setAutoRenew(!settings_.autoRenew());
        // Turning renewal on while a summary is present acts on it at once instead of waiting for
        // the next poll.
        if (settings_.autoRenew() && store_->summary())
            polled();
    } else if (action == QLatin1String("toggleUsageAlerts")) {
        settings_.setUsageAlerts(!settings_.usageAlerts()); // the next poll sees it
    } else if (action == QLatin1String("toggleResets")) {
        detachTask(store_->toggleWatchesResets());
    } else if (action == QLatin1String("toggleRunsProxy")) {
        settings_.setRunsProxy(!settings_.runsProxy());
        if (settings_.runsProxy()) {
            // `self` is passed as a parameter rather than captured: parameters are copied into the
            // coroutine frame, whereas captures would dangle once the temporary lambda ends. It is
            // valid when the call starts.
            detachTask([](QPointer<AppDelegate> self) -> QCoro::Task<> {
                co_await self->proxy_->startIfNeeded();
                if (self)
                    co_await self->store_->poll();
            }(this));
        } else {
            // The child may take its grace to end; the strip and the bubble go on meanwhile.
            detachTask(proxy_->stop());
        }
    } else if (action == QLatin1String("toggleLogin")) {
        // The new state is the opposite of what the system reports now. On failure, the alert is
        // modal and is deleted when exec returns.
        const bool on = !LoginItem::isEnabled();
        QString error;
        const bool ok = on ? LoginItem::enable(QCoreApplication::applicationFilePath(), &error)
                           : LoginItem::disable(&error);
        if (!ok) {
            std::unique_ptr<QMessageBox> alert(loginFailure(on, error));
            alert->show();
            alert->raise();
            alert->activateWindow();
            alert->exec();
        }
    } else if (action == QLatin1String("editAddress")) {
        editAddress();
    } else if (action == QLatin1String("quit")) {
        QCoreApplication::quit();
    }
}

} // namespace brindle
