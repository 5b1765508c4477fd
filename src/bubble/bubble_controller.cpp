#include "bubble/bubble_controller.h"

#include "bubble/bubble_actions_object.h"
#include "bubble/bubble_geometry.h"
#include "bubble/bubble_model.h"
#include "look/view_engine.h"
#include "motion/motion.h"
#include "platform/click_monitor.h"
#include "platform/tiling_ipc.h"
#include "platform/x11_window.h"
#include "state/store.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QVariant>
#include <QtMath>
#include <utility>

namespace brindle {

namespace {

// The strip answers clicks a little beyond its drawn frame.
constexpr double stripSlop = 3;
// The body's corners, as the bubble's view rounds them.
constexpr double cornerRadius = 22;

// The window is placed on the whole pixels inside the room it may take; the outline's
// rectangles follow the rounding.
QRect wholeFrame(const QRectF& room) {
    const int left = qCeil(room.left());
    const int top = qCeil(room.top());
    return QRect(left, top, qFloor(room.right()) - left, qFloor(room.bottom()) - top);
}

// A click on one of the application's own menus or tooltips does not leave the application.
bool onOwnPopup(QPointF point) {
    const auto windows = QGuiApplication::topLevelWindows();
    for (const QWindow* window : windows) {
        const auto type = window->type();
        if (window->isVisible() && (type == Qt::Popup || type == Qt::ToolTip) &&
            QRectF(window->geometry()).contains(point))
            return true;
    }
    return false;
}

// The application's own popup menu on screen, if any.
QWindow* openPopup() {
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (window->isVisible() && window->type() == Qt::Popup)
            return window;
    }
    return nullptr;
}

// Closes the menus open under `item` (its account rows' menus, the add menu); true when one was.
bool closeMenus(QQuickItem* item) {
    bool closed = false;
    const auto children = item->children();
    for (QObject* child : children) {
        if (child->inherits("QQuickMenu") && child->property("visible").toBool()) {
            QMetaObject::invokeMethod(child, "close");
            closed = true;
        }
    }
    const auto items = item->childItems();
    for (QQuickItem* child : items)
        closed = closeMenus(child) || closed;
    return closed;
}

} // namespace

struct BubbleController::Private : QObject {
    Private(BubbleController& q, Store& store, BubbleActions actions)
        : q(q), store(store), actions(std::move(actions), this) {}

    bool visible() const { return window && window->isVisible(); }
    void makeWindow();
    // Without a compositing manager only the outline is drawn (the window's clear pixels
    // would show black): it follows the body frame by frame.
    void drawOutline();
    void install();
    // Shows the window at `cut` (whole pixels inside `exact`, the placement's frame), the bubble
    // at `onScreen`, grown out of `from` (all on screen); `widgetIn` and `innerIn` are the
    // placement's in its frame's own coordinates.
    void present(const QRectF& widgetIn, const QRectF& innerIn, const QRectF& onScreen,
                 const QRectF& exact, const QRect& cut, const QRectF& from, QScreen* on);
    void closed();
    void watch();
    void unwatch();
    void clicked(int button, QPoint native);
    void dismiss();
    // Escape closes the innermost thing open: a menu first, then what the content has open,
    // and the bubble when nothing is.
    void escape();
    bool eventFilter(QObject* watched, QEvent* event) override;

    BubbleController& q;
    Store& store;
    QPointer<QWindow> parent;
    BubbleActionsObject actions;
    BubbleModel model;
    std::unique_ptr<QQuickWindow> window;
    QPointer<QQuickItem> content;
    ClickMonitor monitor;
    // Where the compositor hands out the keyboard itself: its word that a window took it.
    TilingFocusWatch tilingFocus;
    // On screen, in Qt's coordinates: the window, the bubble at full size and the strip.
    QRect frame;
    QRectF shelf;
    QRectF widget;
    // The outline last drawn without a compositor.
    QRegion drawn;
    // The window that had the keyboard before the bubble took it; it gets it back when the
    // bubble closes while it still has the keyboard (not after a click elsewhere, which gave
    // it to the window clicked).
    unsigned typingIn = 0;
    // Whether the bubble has had the keyboard since it opened: only then does the keyboard
    // leaving the application mean a click elsewhere.
    bool hadKeyboard = false;
    // Whether a press of Escape reached the application since the bubble opened and has not
    // been released yet.
    bool escapeDown = false;
};

void BubbleController::Private::makeWindow() {
    window = std::make_unique<QQuickWindow>();
    window->setTitle(QStringLiteral("Brindle"));
    // A panel above everything else. It takes the keyboard when it opens, so that Escape
    // reaches it; the strip it opens from never does.
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                     Qt::NoDropShadowWindowHint);
    window->setColor(Qt::transparent);
    QSurfaceFormat format = window->format();
    format.setAlphaBufferSize(8);
    window->setFormat(format);
    // As the strip: unmanaged where the window manager would put it elsewhere. There nothing
    // hands it the keyboard but the compositor, which does so as it appears, and it hears of
    // clicks elsewhere only as the keyboard leaving it.
    if (X11Window::placesWindowsItself())
        window->setFlag(Qt::X11BypassWindowManagerHint);
    // Made now, with the format above, so that its type can be set before it maps.
    window->create();
    X11Window::takesKeyboardWhenShown(*window);
    // On a Wayland session a click on the compositor's own surfaces or on another program's
    // Wayland window never reaches an X client: the bubble hears of it only as the keyboard
    // leaving the application. A menu or dialog of its own keeps the keyboard in it.
    if (X11Window::placesWindowsItself() || X11Window::onWaylandSession()) {
        connect(window.get(), &QWindow::activeChanged, this, [this] {
            if (window->isActive())
                hadKeyboard = true;
        });
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state != Qt::ApplicationActive && hadKeyboard && visible() &&
                        model.expanded())
                        dismiss();
                });
    }
}

void BubbleController::Private::install() {
    if (content)
        return;
    QQmlComponent component(&viewEngine(),
                            QUrl(QStringLiteral("qrc:/qt/qml/Brindle/BubbleRoot.qml")));
    // Qt 6.4 crashes when asked to create a component that did not load.
    if (!component.isReady()) {
        qWarning("brindle: the bubble cannot be drawn: %s", qPrintable(component.errorString()));
        return;
    }
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)},
         {QStringLiteral("store"), QVariant::fromValue<QObject*>(&store)},
         {QStringLiteral("actions"), QVariant::fromValue<QObject*>(&actions)}});
    content = qobject_cast<QQuickItem*>(object);
    if (!content) {
        qWarning("brindle: the bubble cannot be drawn: %s", qPrintable(component.errorString()));
        delete object;
        return;
    }
    QQuickItem* root = window->contentItem();
    content->setParent(root);
    content->setParentItem(root);
    content->setSize(root->size());
    connect(root, &QQuickItem::widthChanged, content, [this] {
        if (content)
            content->setSize(window->contentItem()->size());
    });
    connect(root, &QQuickItem::heightChanged, content, [this] {
        if (content)
            content->setSize(window->contentItem()->size());
    });
}

void BubbleController::Private::closed() {
    // A menu that opened while the bubble shrank away (the strip's, on a right click) holds the
    // pointer while the bubble's window still has the keyboard: unmapping that window takes the
    // focus from the application, and the menu closes with it. The window is cut to nothing
    // instead and goes once the menu has.
    if (QWindow* menu = openPopup()) {
        drawn = QRegion();
        X11Window::setDrawnRegion(*window, drawn);
        window->setOpacity(0);
        connect(
            menu, &QWindow::visibleChanged, this,
            [this](bool shown) {
                if (!shown && visible() && !model.expanded())
                    closed();
            },
            Qt::SingleShotConnection);
        return;
    }
    // The content is made again on the next show, so a closed bubble costs nothing.
    window->hide();
    window->setOpacity(1);
    delete content;
}

void BubbleController::Private::drawOutline() {
    if (!window || !window->isVisible())
        return;
    const QRectF body = model.body();
    const double radius = std::min({cornerRadius, body.width() / 2, body.height() / 2});
    const QRegion outline = X11Window::roundedRegion(body, radius);
    if (outline == drawn)
        return;
    drawn = outline;
    X11Window::setDrawnRegion(*window, drawn);
}

void BubbleController::Private::watch() {
    unwatch();
    // Keys are looked at on their way to any window of the application, a menu's too, so that
    // the bubble knows whether an Escape it sees released was pressed within it.
    qApp->installEventFilter(this);
    if (!X11Window::available())
        return;
    // Where the windows are unmanaged the bubble never has the X keyboard, so its Escape never
    // arrives as a key event: the press is heard on the display instead, whichever window the
    // keys go to. Only while the bubble is open, and only Escape is looked at.
    if (X11Window::placesWindowsItself())
        monitor.onEscape = [this] {
            if (model.expanded())
                escape();
        };
    else
        monitor.onEscape = nullptr;
    monitor.start();
    // A Wayland window that takes the keyboard from the unmanaged bubble leaves XWayland's
    // focus on it: only the compositor tells.
    if (X11Window::placesWindowsItself())
        tilingFocus.start([this] {
            if (model.expanded())
                dismiss();
        });
}

void BubbleController::Private::unwatch() {
    qApp->removeEventFilter(this);
    monitor.stop();
    tilingFocus.stop();
}

void BubbleController::Private::clicked(int button, QPoint native) {
    // Left and right presses; the middle button and the wheel leave the bubble open.
    if (button != 1 && button != 3)
        return;
    const QPointF point = X11Window::fromNative(native);
    const QRectF strip = widget.adjusted(-stripSlop, -stripSlop, stripSlop, stripSlop);
    // Clicks on the strip are the strip's own: it toggles the bubble itself.
    if (shelf.contains(point) || strip.contains(point) || onOwnPopup(point))
        return;
    typingIn = 0;
    dismiss();
}

void BubbleController::Private::dismiss() {
    // Queued: the caller closes the bubble, which stops the monitor that may be reporting now.
    QMetaObject::invokeMethod(
        &q,
        [self = QPointer<BubbleController>(&q)] {
            if (self && self->onDismiss)
                self->onDismiss();
        },
        Qt::QueuedConnection);
}

void BubbleController::Private::escape() {
    if (content && closeMenus(content))
        return;
    // Then what the content has open itself, such as a question under an account.
    QVariant folded;
    if (content && content->metaObject()->indexOfMethod("closeInnermost()") >= 0)
        QMetaObject::invokeMethod(content, "closeInnermost", Q_RETURN_ARG(QVariant, folded));
    if (!folded.toBool())
        dismiss();
}

bool BubbleController::Private::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return QObject::eventFilter(watched, event);
    if (type == QEvent::KeyPress)
        escapeDown = true;
    if (watched != window.get() || !model.expanded())
        return QObject::eventFilter(watched, event);
    if (type == QEvent::KeyPress) {
        escape();
        return true;
    }
    // A compositor may hand the bubble the keyboard only after its window is tied to a surface,
    // and an Escape pressed before then reaches no one: the bubble gets the keyboard with the key
    // held, and only its release arrives. A person pressed it all the same.
    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat() && !std::exchange(escapeDown, false)) {
        escape();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

BubbleController::BubbleController(Store& store, BubbleActions actions, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(*this, store, std::move(actions))) {
    d->monitor.onPress = [this](int button, QPoint position) { d->clicked(button, position); };
    connect(&d->model, &BubbleModel::springsChanged, this, [this] { d->drawOutline(); });
}

BubbleController::~BubbleController() {
    // The window's views read the model and the actions: they go first.
    if (d->window)
        delete d->content;
    d->window.reset();
}

void BubbleController::setParentWindow(QWindow* strip) {
    d->parent = strip;
}

BubbleModel& BubbleController::model() {
    return d->model;
}

QQuickWindow* BubbleController::window() const {
    return d->window.get();
}

bool BubbleController::isShown() const {
    return d->visible() && d->model.expanded();
}

void BubbleController::show(const QRectF& from, std::optional<double> above,
                            std::optional<QRectF> within, QScreen* on,
                            const std::optional<Room>& room) {
    if (!on)
        on = QGuiApplication::primaryScreen();
    if (!on)
        return;
    // The placement rules read y upwards from the bottom of the primary screen.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const double height = primary ? primary->geometry().height() : on->geometry().height();
    auto up = [height](const QRectF& rect) { return BubbleGeometry::flipped(rect, height); };
    const QRectF widget = up(from);
    const double bottom = above ? height - *above : widget.y() + widget.height();
    std::optional<QRectF> bar;
    if (within)
        bar = up(*within);
    const BubblePlacement place =
        BubbleGeometry::place(widget, bottom, bar, up(QRectF(on->geometry())));

    const QRectF shelf = up(place.shelf);
    const QRectF exact = up(place.frame);
    const QRect frame = wholeFrame(BubbleGeometry::clear(
        exact, shelf, room ? room->screen : QRectF(on->geometry()),
        room ? room->docks : std::vector<QRectF>()));
    d->present(place.widget, place.inner, shelf, exact, frame, from, on);
}

void BubbleController::showAt(QPointF point, const QRectF& area, QScreen* on,
                              const std::vector<QRectF>& docks) {
    if (!on)
        on = QGuiApplication::primaryScreen();
    if (!on)
        return;
    const QRectF screen = on->geometry();
    const BubblePlacement place =
        BubbleGeometry::placeAt(point, BubbleGeometry::edgeOf(point, area, screen), area, screen);
    // Kept to the work area, not only to the screen: a window manager moves a window that
    // reaches into the room of a panel it draws itself (GNOME's top bar and dock).
    const QRect frame = wholeFrame(
        BubbleGeometry::clear(place.frame, place.shelf, area.intersected(screen), docks));
    d->present(place.widget, place.inner, place.shelf, place.frame, frame,
               place.widget.translated(place.frame.topLeft()), on);
}

void BubbleController::Private::present(const QRectF& widgetIn, const QRectF& innerIn,
                                        const QRectF& onScreen, const QRectF& exact,
                                        const QRect& cut, const QRectF& from, QScreen* on) {
    // The placement's window coordinates start at its own frame's corner.
    const QPointF rounding = exact.topLeft() - QPointF(cut.topLeft());

    if (!window)
        makeWindow();
    const bool wasVisible = visible();
    if (wasVisible) {
        // The outline stays where it is on screen while the window moves under it.
        model.shift(frame.x() - cut.x(), frame.y() - cut.y());
    }
    model.setWidget(widgetIn.translated(rounding));
    model.setShelf(innerIn.translated(rounding));
    frame = cut;
    shelf = onScreen;
    widget = from;

    if (!wasVisible) {
        install();
        model.reset();
        window->setScreen(on);
        window->setGeometry(frame);
        // Without it Qt makes the bubble a transient of its own hidden leader window, and KWin
        // keeps a transient of a hidden window hidden too.
        window->setTransientParent(parent);
        window->create();
        X11Window::showOnAllWorkspaces(*window);
        const unsigned active = X11Window::activeWindow();
        typingIn = active == window->winId() ? 0 : active;
        hadKeyboard = false;
        escapeDown = false;
        window->show();
        // Window managers drop the states of a window that was hidden; they are asked again.
        X11Window::showOnAllWorkspaces(*window);
        window->raise();
        // Where the windows are unmanaged the compositor hands out the keyboard itself, and
        // takes back what an X client takes.
        if (!X11Window::placesWindowsItself())
            window->requestActivate();
    } else {
        window->setGeometry(frame);
        window->setOpacity(1);
    }
    X11Window::setInputRegion(*window, QRegion(model.shelf().toAlignedRect()));
    drawOutline();

    model.clock().setScreen(on);
    model.open(Motion::reduceMotion());
    watch();
}

void BubbleController::hide() {
    if (!d->visible())
        return;
    d->unwatch();
    if (d->window->isActive())
        X11Window::giveKeyboardTo(std::exchange(d->typingIn, 0));
    // Clicks fall through while the bubble shrinks away.
    X11Window::setInputRegion(*d->window, QRegion());
    QPointer<BubbleController> self(this);
    d->model.close(Motion::reduceMotion(), [self] {
        if (self)
            self->d->closed();
    });
}

} // namespace brindle

#include "moc_bubble_controller.cpp"
#include "moc_bubble_actions_object.cpp"
