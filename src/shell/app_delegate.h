#pragma once

#include "look/look.h"
#include "platform/desktop_settings.h"
#include "platform/linux_dock_host.h"
#include "platform/notification_center.h"
#include "platform/single_instance.h"
#include "proxy/demo.h"
#include "proxy/proxy_runner.h"
#include "shell/app_menu.h"
#include "state/notifier.h"
#include "state/settings.h"
#include "state/store.h"
#include "strip/dock_space.h"

#include <QCoroTask>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace brindle {

class Indicator;
class StopSignals;
class StripController;

/// Creates and wires the application's parts at launch and tidies up at the end: the store, the
/// proxy runner, the notifier and the strip; the callbacks between them; the stop signals and
/// the power-off announcement; and the login item the first time the strip docks. Owns them all
/// for the life of the process. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    /// `opens` opens the bubble at launch, as does `connects`, which also starts a sign-in for
    /// that provider; `cycles` runs the strip's open-and-close loop.
    AppDelegate(std::optional<Demo> demo, bool opens, std::optional<QString> connects,
                bool cycles = false, QObject* parent = nullptr);
    ~AppDelegate() override;

    /// Runs the proxy from `setup` instead of the standard place and address: for tests, before
    /// `launched()`.
    void useProxySetup(ProxyRunnerSetup setup);

    /// The application has started: shows the strip, wires the callbacks and the signals, then
    /// starts the proxy when it should run, the store, and what the command line asked for.
    void launched();
    /// The end, from a stop signal or when the application quits: stops the proxy child this
    /// application started, and gives the Dock back its tiles unless the system powers off.
    /// Runs once.
    void leave();

    /// The application menu, shown on a right click on the strip.
    std::function<QMenu*()> menu;
    /// The bubble's actions that the menu also offers.
    std::function<void()> openDashboard;
    std::function<void()> editAddress;

    Settings& settings() { return settings_; }
    Look& look() { return look_; }
    const DesktopSettings& desktop() const { return desktop_; }
    Store& store() { return *store_; }
    ProxyRunner& proxy() { return *proxy_; }
    StripController* strip() { return strip_.get(); }
    /// The indicator in the panel's tray; null before `launched()`.
    Indicator* indicator() { return indicator_.get(); }
    /// Shows the strip, the indicator or both, as "Show In" says and the desktop allows; run
    /// again every few seconds and whenever a tray comes or goes.
    void arrange();
    /// Opens the bubble: over the strip where it shows, else at the indicator (where it was
    /// last clicked, else at the top bar's right end).
    void openBubble();
    /// Closes the bubble when open, else opens it as `openBubble` does.
    void toggleBubble();
    bool poweringOff() const { return poweringOff_; }

private slots:
    /// logind's PrepareForShutdown: true when the system is about to power off.
    void shuttingDown(bool start);

private:
    QCoro::Task<> startUp();
    /// After a live poll: renewals and the notices, over every account whatever the strip counts.
    void polled();
    void installMenu();
    MenuState menuState();
    void act(const QString& action, const QVariant& value);
    QCoro::Task<> askForAddress();
    void openAtLoginOnce();
    void observePowerOff();

    // The demo's settings live in memory: it reads and writes none of the user's.
    std::unique_ptr<Settings> ownSettings_;
    Settings& settings_;
    PortalSettings desktop_;
    Look look_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<ProxyRunner> proxy_;
    DBusNotificationCenter center_;
    Notifier notifier_;
    LinuxDockHost dockHost_;
    DockSpace dock_;
    std::unique_ptr<StripController> strip_;
    std::unique_ptr<Indicator> indicator_;
    QTimer arrangeTimer_;
    bool stripShown_ = false;
    // Where the indicator was last clicked, on screen; null before the first click.
    QPoint lastClick_;
    std::unique_ptr<StopSignals> signals_;
    bool opens_;
    bool cycles_;
    bool poweringOff_ = false;
    bool left_ = false;
    std::optional<QString> connects_;
};

/// What the running Brindle does when another start, or another program on the session bus,
/// asks (`InstanceService`): nothing until `delegate` holds one that has launched.
InstanceActions instanceActions(const std::unique_ptr<AppDelegate>& delegate);

} // namespace brindle
