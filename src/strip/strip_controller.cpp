#include "strip/strip_controller.h"

#include "bubble/bubble_controller.h"
#include "bubble/bubble_geometry.h"
#include "look/view_engine.h"
#include "motion/motion.h"
#include "platform/tiling_ipc.h"
#include "platform/x11_window.h"
#include "state/settings.h"
#include "state/store.h"
#include "strip/floating_panel.h"
#include "strip/strip_face.h"
#include "strip/strip_hosting_view.h"
#include "strip/strip_ui.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QScreen>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace brindle {

namespace {

constexpr double kDistantPast = -std::numeric_limits<double>::infinity();
// The Dock announces nothing when its tiles shift (an application launched or quit beside
// them): while the strip sits in its tiles, waits for them or still holds them, it looks again
// this often. No Linux desktop has such a Dock; there the strip waits for the window system.
constexpr int kDockCheckMs = 3000;
// sway, i3 and Hyprland announce nothing when a bar of another program (waybar, a layer-shell
// surface beyond any X window) starts, quits or changes its height: under those alone the strip
// looks again this often.
constexpr int kTilingCheckMs = 60'000;
// Re-placement during a burst: 30 times a second.
constexpr int kBurstEveryMs = 1000 / 30;
// A dock that slides away announces each step: the strip follows at most this often.
constexpr int kDockSettleMs = 50;
// Bursts after the screens changed, and after reserving or switching docking.
constexpr double kScreensBurst = 1.2;
constexpr double kDockBurst = 6.0;
// Tiles are given back at most this often, and reserved at most this often.
constexpr double kUnreserveEvery = 20;
constexpr double kReserveEvery = 8;
// The appearance is asked again at most this often unless it signals a change.
constexpr double kDressEvery = 20;
// The region that takes clicks reaches this far beyond the drawn strip.
constexpr double kReach = 3;
// A floating strip's window reaches this far to either side of it, for its shadow and badge.
constexpr double kSide = 12;
// The strip's corners, as its view rounds them.
constexpr double kCornerRadius = 14;
// The gap above the strip that its reserved band keeps free, as the bubble keeps it: maximised
// windows end where the open bubble would.
constexpr double kBandGap = 8;
// How long a finished sign-in stays on show before it is cleared.
constexpr int kSignInShownMs = 1800;
constexpr int kLaunchRetryMs = 900;
constexpr double kCycleSeconds = 3.2;

const QUrl kRoot(QStringLiteral("qrc:/qt/qml/Brindle/StripRoot.qml"));

// Whole pixels with each edge at its nearest pixel line.
QRect pixels(const QRectF& r) {
    return r.toRect();
}

// The view reports an all-zero frame until it has laid the strip out.
bool laidOut(const QRectF& frame) {
    return frame != QRectF();
}

// A dock or panel along the bottom of the screen: across its lower half, wider than high.
bool alongBottom(const StripScreen& on, const QRectF& dock) {
    return dock.center().y() > on.frame.center().y() && dock.width() > dock.height();
}

bool finished(const std::optional<LoginFlow>& login) {
    return login && login->phase.kind == LoginFlow::Phase::Kind::done;
}

} // namespace

std::vector<StripScreen> desktopScreens() {
    std::vector<StripScreen> list;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        list.push_back({primary, primary->geometry(), primary->availableGeometry(), {}});
    for (QScreen* s : QGuiApplication::screens()) {
        if (s != primary)
            list.push_back({s, s->geometry(), s->availableGeometry(), {}});
    }
    // Docks that reserve no room (an XFCE dock, plank, a Plasma panel that windows may cover)
    // leave the available geometry alone, yet the strip must not stand on them.
    const auto docks = X11Window::docks();
    // A tiling compositor's bars are no X windows: only the compositor knows the room they take.
    const auto areas = X11Window::placesWindowsItself() ? tilingWorkAreas() : std::vector<QRect>();
    for (StripScreen& screen : list) {
        for (const QRect& dock : docks) {
            if (screen.frame.intersects(dock))
                screen.docks.emplace_back(dock);
        }
        for (const QRect& area : areas) {
            if (screen.frame.intersects(area))
                screen.visible = screen.visible.intersected(area);
        }
    }
    return list;
}

StripController::StripController(Store& store, BubbleActions actions, StripSetup setup,
                                 QObject* parent)
    : QObject(parent), store_(store), setup_(std::move(setup)),
      ui_(std::make_unique<StripUI>(setup_.settings)),
      face_(std::make_unique<StripFace>(store.face())),
      panel_(std::make_unique<FloatingPanel>(QSize(800, static_cast<int>(floatingHeight)))),
      burstUntil_(kDistantPast), lastReserve_(kDistantPast), dressed_(kDistantPast) {
    host_ = new StripHostingView(panel_->contentItem());
    // The strip shares the views' engine with the bubble: one set of loaded types, and one
    // `Theme`, whose appearance the strip's root sets for both.
    QQmlComponent component(&viewEngine(), kRoot);
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("face"), QVariant::fromValue(face_.get())},
         {QStringLiteral("ui"), QVariant::fromValue(ui_.get())}});
    if (auto* root = qobject_cast<QQuickItem*>(made)) {
        root->setParent(host_);
        host_->setRoot(root);
    } else {
        qWarning("brindle: the strip's view: %s", qPrintable(component.errorString()));
        delete made;
    }
    ui_->watch(panel_.get());
    fit(1.0);

    QPointer<StripController> self(this);
    const BubbleActions shell = actions;
    actions.close = [self, shell] {
        if (self)
            self->close();
        if (shell.close)
            shell.close();
    };
    bubble_ = std::make_unique<BubbleController>(store_, actions);
    bubble_->setParentWindow(panel_.get());
    bubble_->onDismiss = [self] {
        if (self)
            self->close();
    };
    ui_->onToggle = [self] {
        if (!self)
            return;
        if (self->ui_->open())
            self->close();
        else
            self->open();
    };
    ui_->onLayout = [self] {
        if (self)
            self->pointerMoved();
    };
    connect(ui_.get(), &StripUI::badgeChanged, this, &StripController::pointerMoved);

    // A finished sign-in stays on show for a moment, then goes unless someone cleared it.
    connect(&store_, &Store::loginChanged, this, [this] {
        if (!finished(store_.login()))
            return;
        QTimer::singleShot(kSignInShownMs, this, [this] {
            if (finished(store_.login()))
                store_.endLogin();
        });
    });

    dockCheck_.setInterval(kDockCheckMs);
    dockCheck_.setTimerType(Qt::CoarseTimer);
    connect(&dockCheck_, &QTimer::timeout, this, &StripController::place);
    tilingCheck_.setInterval(kTilingCheckMs);
    tilingCheck_.setTimerType(Qt::VeryCoarseTimer);
    connect(&tilingCheck_, &QTimer::timeout, this, &StripController::place);
    dockTimer_.setInterval(kDockSettleMs);
    dockTimer_.setSingleShot(true);
    connect(&dockTimer_, &QTimer::timeout, this, [this] {
        emit desktopChanged();
        place();
    });
    burstTimer_.setInterval(kBurstEveryMs);
    burstTimer_.setTimerType(Qt::PreciseTimer);
    connect(&burstTimer_, &QTimer::timeout, this, [this] {
        place();
        if (setup_.clock() > burstUntil_)
            burstTimer_.stop();
    });
}

StripController::~StripController() {
    // The views go before the engine that made them.
    bubble_.reset();
    panel_.reset();
}

QQuickItem* StripController::root() const {
    return host_ ? host_->root() : nullptr;
}

void StripController::setMakeMenu(std::function<QMenu*()> makeMenu) {
    host_->makeMenu = std::move(makeMenu);
}

void StripController::show() {
    hidden_ = false;
    setup_.dock.releaseOldPlace();
    left_ = false;
    // The window system is listened to before the first placement, which learns the docks to
    // follow: nothing asks again later unless something changes.
    if (!watching_) {
        watching_ = true;
        const auto screens = QGuiApplication::screens();
        for (QScreen* s : screens)
            watchScreen(s);
        auto* app = qGuiApp;
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
            watchScreen(s);
            screensChanged();
        });
        connect(app, &QGuiApplication::screenRemoved, this, &StripController::screensChanged);
        connect(app, &QGuiApplication::primaryScreenChanged, this,
                &StripController::screensChanged);
        // A dock that reserves no room changes no screen: its window says when it moves.
        QPointer<StripController> self(this);
        const auto settle = [self] {
            if (self && !self->dockTimer_.isActive())
                self->dockTimer_.start();
        };
        X11Window::watchDocks(settle);
        if (X11Window::placesWindowsItself())
            watchTilingWorkAreas(this, settle);
    }
    if (X11Window::placesWindowsItself() && !tilingCheck_.isActive())
        tilingCheck_.start();
    place();
}

void StripController::watchScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &StripController::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &StripController::screensChanged);
}

void StripController::screensChanged() {
    setup_.dock.clearCaches();
    emit desktopChanged();
    follow(kScreensBurst);
}

void StripController::place() {
    // A dock or a screen that changes while Brindle shows in the tray alone leaves it there.
    if (left_ || hidden_)
        return;
    DockSpace& space = setup_.dock;
    const Instant now = setup_.clock();
    if (!setup_.settings.inDock() || !space.isHorizontal() || !space.canHold()) {
        if (space.isReserved() && now - lastReserve_ > kUnreserveEvery) {
            lastReserve_ = now;
            space.unreserve();
        }
        // Tiles still held go back at a later look.
        checkDock(space.isReserved());
        floatAboveBottom();
        return;
    }
    checkDock(true);
    if (!space.isReserved()) {
        // The Dock restarts with the new tiles; the strip waits hidden until it can sit in them.
        if (panel_->isVisible())
            panel_->hide();
        if (!space.isSettled())
            return;
        if (now - lastReserve_ <= kReserveEvery)
            return;
        lastReserve_ = now;
        space.reserve();
        follow(kDockBurst);
        return;
    }
    if (const auto found = space.locate()) {
        dock(*found);
        return;
    }
    // Docking is wanted but the tiles cannot be found: hidden, not floating.
    dockPlace_.reset();
    if (panel_->isVisible()) {
        close();
        panel_->hide();
    }
}

void StripController::checkDock(bool on) {
    if (!on)
        dockCheck_.stop();
    else if (!dockCheck_.isActive())
        dockCheck_.start();
}

void StripController::dock(const DockSpace::Place& place) {
    trackPointer(false);
    standAlone(std::nullopt, 0);
    dockPlace_ = place;
    if (!ui_->docked()) {
        ui_->setDocked(true);
        panel_->setMouseRegion(std::nullopt);
        panel_->setDrawnRegion(std::nullopt);
        if (onDocked)
            onDocked();
    }
    const double scale = place.pitch / referencePitch;
    const QRectF frame = fromDock(place.frame);
    if (frame != placed_ || ui_->scale() != scale) {
        setPlaced(frame);
        ui_->setScale(scale);
        fit(scale);
        if (ui_->open()) {
            // The Dock moved under the open bubble: follow it there on the next turn.
            QTimer::singleShot(0, this, [this] {
                follow(kScreensBurst);
                reopen();
            });
        }
    }
    if (!panel_->isVisible())
        panel_->present(true);
    dress();
}

void StripController::floatAboveBottom() {
    trackPointer(true);
    dockPlace_.reset();
    if (ui_->docked()) {
        ui_->setDocked(false);
        ui_->setScale(1.0);
        panel_->setMouseRegion(QRegion());
        pointerMoved();
    }
    const auto on = screen();
    if (!on)
        return;
    // The strip is laid out across the screen's width and its window ends where the panel
    // begins: the strip stands above its shadow's room, just above the panel. A window over the
    // panel would have XFCE's hide.
    const double bottom = floorOf(*on);
    const QRectF frame(on->frame.x(), bottom - floatingHeight, on->frame.width(), floatingHeight);
    if (frame != placed_) {
        setPlaced(frame);
        fit(1.0);
        close();
    }
    if (!panel_->isVisible())
        panel_->present(false);
    standAlone(on, bottom);
    dress();
}

void StripController::standAlone(const std::optional<StripScreen>& on, double floor) {
    QRect band;
    const QRectF strip = stripOnScreen();
    // At the screen's bottom edge, with no panel there. A tiling compositor keeps its own
    // room and does not hear the strip, which it leaves unmanaged.
    if (on && !strip.isEmpty() && floor >= on->frame.y() + on->frame.height() - 0.5 &&
        !X11Window::placesWindowsItself()) {
        const int top = qFloor(strip.top() - kBandGap);
        band = QRect(qRound(on->frame.x()), top, qRound(on->frame.width()), qRound(floor) - top);
    }
    if (band == band_)
        return;
    released_ = band.isEmpty() ? band_ : QRect();
    band_ = band;
    X11Window::reserveBottom(band_);
}

double StripController::floorOf(const StripScreen& on) const {
    // Across the whole width, as the visible frame would be: the strip's window goes wherever
    // the strip is dragged and must clear every panel, and the strip keeps its height.
    double top = on.visible.y() + on.visible.height();
    // The strip's own band leaves the work area short by as much: no panel stands there.
    const double edge = on.frame.y() + on.frame.height();
    if (top >= edge - 0.5)
        released_ = QRect();
    for (const QRect& own : {band_, released_}) {
        if (!own.isEmpty() && std::abs(edge - own.height() - top) < 1)
            top = edge;
    }
    for (const QRectF& dock : on.docks) {
        if (alongBottom(on, dock))
            top = std::min(top, dock.top());
    }
    return top;
}

void StripController::setPlaced(const QRectF& frame) {
    placed_ = frame;
    fitWindow();
}

// A floating strip is laid out across the screen's width (where it rests, glides and is dragged)
// but its window holds only the strip and its shadow, and moves with it: the view is shifted by
// as much, so the strip stays put within the window and a move is only the window's.
void StripController::fitWindow() {
    QRect window = pixels(placed_);
    const QRectF f = ui_->frame();
    if (!ui_->docked() && laidOut(f) && !placed_.isEmpty()) {
        const double scale = ui_->scale();
        const double width = std::min(placed_.width(), std::ceil(f.width() * scale) + 2 * kSide);
        const double left =
            std::clamp(std::round(f.x() * scale - kSide), 0.0, placed_.width() - width);
        window = QRect(qRound(placed_.x() + left), qRound(placed_.y()), qRound(width),
                       qRound(placed_.height()));
    }
    windowLeft_ = window.x() - placed_.x();
    host_->setX(-windowLeft_);
    if (panel_->geometry() != window)
        panel_->setGeometry(window);
}

void StripController::fit(double scale) {
    if (scale <= 0)
        return;
    const QSizeF size = placed_.isEmpty() ? QSizeF(panel_->size()) : placed_.size();
    host_->fit(size, scale);
    pointerMoved();
}

void StripController::follow(double seconds) {
    burstUntil_ = std::max(burstUntil_, setup_.clock() + seconds);
    if (!burstTimer_.isActive())
        burstTimer_.start();
}

// An input shape lets the window system route each click by itself, so nothing needs to watch
// the pointer: tracking only switches between the whole window (docked) and the strip alone.
void StripController::trackPointer(bool on) {
    tracking_ = on;
}

void StripController::pointerMoved() {
    fitWindow();
    if (ui_->docked() || !tracking_ || !laidOut(ui_->frame()))
        return;
    const double scale = ui_->scale();
    const QRectF f = ui_->frame();
    const QRectF inWindow(f.x() * scale - windowLeft_, f.y() * scale, f.width() * scale,
                          f.height() * scale);
    const QRectF reach = inWindow.adjusted(-kReach, -kReach, kReach, kReach);
    panel_->setMouseRegion(QRegion(reach.toAlignedRect()));
    QRegion drawn = X11Window::roundedRegion(inWindow, kCornerRadius * scale);
    // The badge's disc stands out of the strip's corner.
    if (const QRectF b = ui_->badge(); !b.isEmpty()) {
        const QRectF disc(b.x() * scale - windowLeft_, b.y() * scale, b.width() * scale,
                          b.height() * scale);
        drawn |= QRegion(disc.adjusted(-1, -1, 1, 1).toAlignedRect(), QRegion::Ellipse);
    }
    panel_->setDrawnRegion(drawn);
}

std::optional<StripScreen> StripController::screen() const {
    const auto list = setup_.screens();
    if (list.empty())
        return std::nullopt;
    if (dockPlace_) {
        const QRectF frame = fromDock(dockPlace_->frame);
        for (const StripScreen& s : list) {
            if (s.frame.intersects(frame))
                return s;
        }
    }
    // A screen with a panel or a dock along its bottom.
    for (const StripScreen& s : list) {
        const bool docked = std::any_of(s.docks.begin(), s.docks.end(),
                                        [&s](const QRectF& d) { return alongBottom(s, d); });
        if (docked || s.visible.y() + s.visible.height() < s.frame.y() + s.frame.height() - 1)
            return s;
    }
    return list.front();
}

QRectF StripController::fromDock(const QRectF& rect) const {
    const auto list = setup_.screens();
    const double height = list.empty() ? 0 : list.front().frame.height();
    return BubbleGeometry::flipped(rect, height);
}

double StripController::fromDockY(double y) const {
    const auto list = setup_.screens();
    return (list.empty() ? 0 : list.front().frame.height()) - y;
}

QRectF StripController::stripOnScreen() const {
    const QRectF f = ui_->frame();
    if (!laidOut(f))
        return {};
    const double scale = ui_->scale();
    return {placed_.x() + f.x() * scale, placed_.y() + f.y() * scale, f.width() * scale,
            f.height() * scale};
}

void StripController::open() {
    if (!laidOut(ui_->frame()))
        return;
    ui_->setOpen(true);
    showBubble();
}

void StripController::reopen() {
    if (ui_->open() && laidOut(ui_->frame()))
        showBubble();
}

void StripController::showBubble() {
    bubble_->setParentWindow(panel_.get());
    std::optional<double> above;
    std::optional<QRectF> within;
    if (dockPlace_) {
        above = fromDockY(dockPlace_->top);
        within = fromDock(dockPlace_->bar);
    }
    const auto on = screen();
    std::optional<BubbleController::Room> room;
    if (on) {
        room = BubbleController::Room{on->frame, on->docks};
        // Where the desktop draws its own panels and docks (GNOME Shell's top bar and dock)
        // there are no windows for them: only the work area leaves their room out. The
        // window manager would move a window that reaches into it.
        const QRectF& f = on->frame;
        const QRectF& v = on->visible;
        const QRectF outside[] = {QRectF(f.left(), f.top(), f.width(), v.top() - f.top()),
                                  QRectF(f.left(), v.bottom(), f.width(), f.bottom() - v.bottom()),
                                  QRectF(f.left(), v.top(), v.left() - f.left(), v.height()),
                                  QRectF(v.right(), v.top(), f.right() - v.right(), v.height())};
        for (const QRectF& band : outside) {
            if (!band.isEmpty() && !v.isEmpty())
                room->docks.push_back(band);
        }
    }
    bubble_->show(stripOnScreen(), above, within, on ? on->screen : nullptr, room);
}

void StripController::openAt(QPointF point, const QRectF& area, QScreen* on,
                             const std::vector<QRectF>& docks) {
    // The bubble belongs to the strip's window only while that shows: KWin keeps a transient of
    // a hidden window hidden.
    bubble_->setParentWindow(panel_->isVisible() ? panel_.get() : nullptr);
    // Opened from the tray, the strip does not look pressed.
    ui_->setOpen(false);
    bubble_->showAt(point, area, on, docks);
}

bool StripController::isOpen() const {
    return ui_->open() || bubble_->isShown();
}

void StripController::hide() {
    hidden_ = true;
    dockCheck_.stop();
    tilingCheck_.stop();
    burstTimer_.stop();
    dockTimer_.stop();
    if (ui_->open())
        close();
    panel_->hide();
    // The band was the strip's: with the strip gone, maximised windows have it back.
    standAlone(std::nullopt, 0);
}

bool StripController::hasFloor() const {
    const auto on = screen();
    // The strip's own band is no floor: it would keep the strip where a tray could hold it.
    return on && floorOf(*on) < on->frame.y() + on->frame.height() - 1;
}

void StripController::close() {
    if (!isOpen())
        return;
    bubble_->hide();
    ui_->setOpen(false);
    // A sign-in still waiting in the browser survives; a finished or failed one is done with.
    const auto& login = store_.login();
    if (login && login->phase.kind != LoginFlow::Phase::Kind::waiting)
        store_.endLogin();
}

void StripController::openAtLaunch(int tries) {
    QTimer::singleShot(kLaunchRetryMs, this, [this, tries] {
        if (laidOut(ui_->frame()) && panel_->isVisible() &&
            store_.connection() != Connection::loading) {
            open();
        } else if (tries >= 1) {
            openAtLaunch(tries - 1);
        }
    });
}

void StripController::cycle() {
    QTimer::singleShot(static_cast<int>(std::lround(Motion::seconds(kCycleSeconds) * 1000)), this,
                       [this] {
                           if (laidOut(ui_->frame()) && panel_->isVisible()) {
                               if (ui_->open())
                                   close();
                               else
                                   open();
                           }
                           cycle();
                       });
}

void StripController::leaveDock() {
    left_ = true;
    dockCheck_.stop();
    tilingCheck_.stop();
    dockTimer_.stop();
    burstTimer_.stop();
    panel_->hide();
    setup_.dock.unreserve();
}

void StripController::setInDock(bool on) {
    setup_.settings.setInDock(on);
    if (!on)
        setup_.dock.unreserve();
    lastReserve_ = kDistantPast;
    follow(kDockBurst);
}

void StripController::redress() {
    look_.reset();
    dress();
}

void StripController::dress() {
    const Instant now = setup_.clock();
    if (now - dressed_ <= kDressEvery && look_)
        return;
    dressed_ = now;
    // A compositing manager may start or stop at any time; without one the surfaces are drawn
    // opaque, as clear pixels would show black.
    if (QQuickItem* view = root())
        view->setProperty("opaque", !X11Window::showsClearPixels());
    Look::Appearance appearance = Look::Appearance::light;
    if (setup_.look) {
        const auto on = screen();
        QPointer<StripController> self(this);
        appearance = setup_.look->appearance(on ? on->screen : nullptr, [self] {
            if (!self)
                return;
            self->look_.reset();
            self->dress();
        });
    }
    if (look_ == appearance)
        return;
    look_ = appearance;
    if (QQuickItem* view = root())
        view->setProperty("dark", appearance == Look::Appearance::dark);
}

} // namespace brindle

#include "moc_strip_controller.cpp"
