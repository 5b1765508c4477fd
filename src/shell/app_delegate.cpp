#include "shell/app_delegate.h"

#include "indicator/indicator.h"
#include "platform/login_item.h"
#include "platform/stop_signals.h"
#include "platform/x11_window.h"
#include "strip/strip_controller.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <algorithm>

namespace brindle {

namespace {

constexpr int kArrangeCheckMs = 60'000;

/// Lets a task run on by itself: QCoro keeps a started coroutine alive until it ends.
void detach(QCoro::Task<> task) {
    Q_UNUSED(task);
}

} // namespace

AppDelegate::AppDelegate(std::optional<Demo> demo, bool opens, std::optional<QString> connects,
                         bool cycles, QObject* parent)
    : QObject(parent),
      ownSettings_(demo ? std::make_unique<Settings>(Settings::InMemory{})
                        : std::make_unique<Settings>()),
      settings_(*ownSettings_), look_(settings_, desktop_),
      store_(std::make_unique<Store>(std::move(demo), StoreOptions{settings_})),
      notifier_(settings_, center_), dock_(dockHost_, systemNow),
      opens_(opens || connects.has_value()), cycles_(cycles), connects_(std::move(connects)) {
    useProxySetup(ProxyRunnerSetup::standard());
    installMenu();
}

void AppDelegate::useProxySetup(ProxyRunnerSetup setup) {
    proxy_ =
        std::make_unique<ProxyRunner>([this] { return settings_.runsProxy(); },
                                      [this] { return settings_.baseURL(); }, std::move(setup));
}

AppDelegate::~AppDelegate() {
    // The indicator, the strip and its bubble read the store; they go first.
    indicator_.reset();
    strip_.reset();
}

void AppDelegate::launched() {
    QPointer<AppDelegate> self(this);
    // No software updater on this platform, so nothing to start before the strip.
    BubbleActions actions;
    actions.close = [] {};
    actions.openDashboard = [self] {
        if (self && self->openDashboard)
            self->openDashboard();
    };
    actions.editAddress = [self] {
        if (self && self->editAddress)
            self->editAddress();
    };

    strip_ = std::make_unique<StripController>(
        *store_, actions, StripSetup{.settings = settings_, .dock = dock_, .look = &look_});
    strip_->setMakeMenu([self]() -> QMenu* { return self && self->menu ? self->menu() : nullptr; });
    strip_->onDocked = [self] {
        if (self)
            self->openAtLoginOnce();
    };
    indicator_ = std::make_unique<Indicator>(store_->face());
    indicator_->menu().source = [self] {
        if (!self)
            return std::vector<MenuItem>();
        // GNOME's tray opens the menu on a click and sends Activate only on a double click: the
        // menu's first item opens the bubble, so one click and one choice always reach it.
        MenuEntry details;
        details.title = QStringLiteral("Show Details");
        details.action = QStringLiteral("openBubble");
        MenuEntry rule;
        rule.kind = MenuEntry::Kind::separator;
        std::vector<MenuEntry> entries{details, rule};
        for (MenuEntry& e : menuEntries(self->menuState()))
            entries.push_back(std::move(e));
        return trayMenu(entries, [self](const QString& action, const QVariant& value) {
            if (self)
                self->act(action, value);
        });
    };
    indicator_->onActivate = [self](const Indicator::Click& click) {
        if (!self || !self->strip_)
            return;
        self->lastClick_ = click.point.toPoint();
        if (self->strip_->isOpen())
            self->strip_->close();
        else
            self->strip_->openAt(click.point, click.area, click.screen, click.docks);
    };
    indicator_->onContextMenu = [self](QPoint at) {
        if (!self || !self->menu)
            return;
        if (QMenu* shown = self->menu()) {
            shown->setAttribute(Qt::WA_DeleteOnClose);
            shown->popup(at);
        }
    };
    connect(indicator_.get(), &Indicator::hostAvailableChanged, this, &AppDelegate::arrange);
    // A dock that moves or a panel that goes changes where the strip could stand.
    connect(strip_.get(), &StripController::desktopChanged, this, &AppDelegate::arrange);
    // A slow safety check: a tray host some watchers register without a signal, and a dock
    // drawn by the shell itself (GNOME's), which announces nothing but the work area.
    arrangeTimer_.setInterval(kArrangeCheckMs);
    arrangeTimer_.setTimerType(Qt::VeryCoarseTimer);
    connect(&arrangeTimer_, &QTimer::timeout, this, [this] {
        // The tray's answer comes later, and arranges again when it changed.
        if (indicator_)
            indicator_->item().checkHost();
        arrange();
    });
    arrangeTimer_.start();
    arrange();

    if (!store_->isDemo()) {
        // "Open at Login" starts the program that runs now, wherever it was installed since.
        LoginItem::follow(QCoreApplication::applicationFilePath());
        notifier_.start();
        notifier_.onRenew = [self](const QString& id) {
            if (self)
                detach([](QPointer<AppDelegate> app, QString account) -> QCoro::Task<> {
                    co_await app->store_->renew(account);
                }(self, id));
        };
        notifier_.onSignIn = [self](const QString& provider, const QString& id) {
            if (!self)
                return;
            self->store_->connect(provider, id);
            self->openBubble();
        };
        notifier_.onOpen = [self] {
            if (self)
                self->openBubble();
        };
        store_->onPoll = [self](const Summary&) {
            if (self)
                self->polled();
        };
        store_->onMiss = [self] {
            if (self)
                detach(self->proxy_->startIfNeeded());
        };
    }

    signals_ = std::make_unique<StopSignals>();
    connect(signals_.get(), &StopSignals::received, this, [this] {
        leave();
        QCoreApplication::exit(0);
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::leave);
    observePowerOff();

    detach(startUp());
}

QCoro::Task<> AppDelegate::startUp() {
    QPointer<AppDelegate> self(this);
    if (!store_->isDemo()) {
        co_await proxy_->startIfNeeded();
        if (!self)
            co_return;
    }
    co_await store_->start();
    if (!self)
        co_return;
    if (opens_) {
        if (stripShown_)
            strip_->openAtLaunch(30);
        else
            openBubble();
    }
    if (cycles_)
        strip_->cycle();
    if (connects_)
        store_->connect(*connects_);
}

void AppDelegate::arrange() {
    if (!strip_ || !indicator_ || left_)
        return;
    const Forms shown = forms(settings_.showIn(), indicator_->hostAvailable(), strip_->hasFloor());
    if (shown.tray)
        indicator_->show();
    else
        indicator_->hide();
    if (shown.strip && !stripShown_)
        strip_->show();
    else if (!shown.strip && stripShown_)
        strip_->hide();
    stripShown_ = shown.strip;
}

void AppDelegate::openBubble() {
    if (!strip_)
        return;
    if (stripShown_) {
        if (strip_->isOpen())
            return;
        strip_->open();
        if (!strip_->isOpen())
            strip_->openAtLaunch(30);
        return;
    }
    if (strip_->isOpen())
        return;
    QPoint at = lastClick_;
    if (at.isNull()) {
        // Never clicked yet (opened from the tray's menu, a notification or the command line):
        // below a top bar where the pointer is across it, as the tray's menu was just there;
        // elsewhere the pointer is as good a guess as any. Through XWayland the pointer is
        // where an X window last saw it, never over the shell's own bar and menus: there the
        // bubble hangs from the bar's right end, where the shell keeps its tray.
        const bool pointerKnown = !X11Window::onWaylandSession();
        const QPoint pointer = QCursor::pos();
        const QScreen* on = pointerKnown ? QGuiApplication::screenAt(pointer) : nullptr;
        if (!on)
            on = QGuiApplication::primaryScreen();
        if (on) {
            const QRect area = on->availableGeometry();
            if (area.top() > on->geometry().top())
                at = QPoint(pointerKnown ? std::clamp(pointer.x(), area.left(), area.right())
                                         : area.right(),
                            area.top() - 1);
        }
    }
    const Indicator::Click click = Indicator::clickAt(at);
    strip_->openAt(click.point, click.area, click.screen, click.docks);
}

void AppDelegate::toggleBubble() {
    if (strip_ && strip_->isOpen())
        strip_->close();
    else
        openBubble();
}

void AppDelegate::polled() {
    const Instant now = systemNow();
    const Calendar calendar = currentCalendar();
    const std::string locale = currentLocale();
    // A sign-in is the person's whatever the strip counts: "Count" narrows the figures, not
    // which sign-ins are renewed or told about.
    const Summary all(store_->accounts(), store_->ledger(), std::nullopt, now, calendar);
    if (settings_.autoRenew()) {
        for (const AccountSummary& row : all.accounts) {
            const QString id = QString::fromStdString(row.id);
            if (row.disabled || store_->working().contains(id) ||
                row.signIn.state != SignIn::State::renewSoon)
                continue;
            // The store's set of accounts at work keeps a second renewal of the same one out.
            detach([](QPointer<AppDelegate> app, QString account) -> QCoro::Task<> {
                if (app)
                    co_await app->store_->renew(account);
            }(this, id));
        }
    }
    // The demo's accounts are made up: nothing about them reaches the desktop.
    if (store_->isDemo())
        return;
    notifier_.check(all, now, calendar, locale);
    notifier_.checkUsage(
        Notifier::usageByProvider(store_->accounts(), store_->ledger(), now, calendar,
                                  store_->schedule()),
        now, calendar, locale);
}

void AppDelegate::openAtLoginOnce() {
    if (store_->isDemo() || settings_.offeredLogin())
        return;
    // Not from a folder others can change; the offer waits for a start from a safer place.
    if (LoginItem::exposedFolder(QCoreApplication::applicationFilePath()))
        return;
    settings_.setOfferedLogin(true);
    if (!LoginItem::isEnabled())
        LoginItem::enable(QCoreApplication::applicationFilePath()); // a failure is ignored
}

void AppDelegate::observePowerOff() {
    // Without a system bus (a container, a minimal session) nothing announces a power-off.
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"),
                QStringLiteral("PrepareForShutdown"), this, SLOT(shuttingDown(bool)));
}

InstanceActions instanceActions(const std::unique_ptr<AppDelegate>& delegate) {
    InstanceActions actions;
    actions.open = [&delegate] {
        if (delegate && delegate->strip())
            delegate->openBubble();
    };
    actions.close = [&delegate] {
        if (delegate && delegate->strip())
            delegate->strip()->close();
    };
    actions.toggle = [&delegate] {
        if (!delegate || !delegate->strip())
            return;
        delegate->toggleBubble();
    };
    actions.connect = [&delegate](const QString& provider) {
        if (!delegate || !delegate->strip())
            return;
        delegate->store().connect(provider);
        delegate->openBubble();
    };
    actions.quit = [] { QCoreApplication::quit(); };
    return actions;
}

void AppDelegate::shuttingDown(bool start) {
    if (start)
        poweringOff_ = true;
}

void AppDelegate::leave() {
    if (left_)
        return;
    left_ = true;
    QProcess* child = proxy_->process();
    if (child && child->state() != QProcess::NotRunning)
        proxy_->terminate();
    arrangeTimer_.stop();
    if (indicator_)
        indicator_->hide();
    if (!poweringOff_ && strip_)
        strip_->leaveDock();
}

} // namespace brindle

#include "moc_app_delegate.cpp"
