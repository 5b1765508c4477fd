#include "platform/status_notifier_item.h"

#include "platform/dbus_menu.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QtEndian>
#include <atomic>

namespace brindle {

namespace {

const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kHostRetryFirstMs = 1000;
constexpr int kHostRetries = 6;
// A watcher that turned the item down (GNOME's can fail on an item it sees while the desktop is
// busy) is asked again after this, then twice as long each time, up to kRegisterRetryMaxMs.
constexpr int kRegisterRetryFirstMs = 1000;
constexpr int kRegisterRetryMaxMs = 32000;

void registerItemTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    Q_UNUSED(done);
}

// Each item of the process has a name of its own on the bus.
int nextInstance() {
    static std::atomic<int> count{0};
    return ++count;
}

} // namespace

SniPixmap SniPixmap::fromImage(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniPixmap out{argb.width(), argb.height(), {}};
    out.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* to = reinterpret_cast<uchar*>(out.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, to += 4)
            qToBigEndian<quint32>(line[x], to);
    }
    return out;
}

QImage SniPixmap::toImage() const {
    if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* from = reinterpret_cast<const uchar*>(bytes.constData());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, from += 4)
            line[x] = qFromBigEndian<quint32>(from);
    }
    return image;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

StatusNotifierItem::StatusNotifierItem(QString id, ExportedMenu* menu, QObject* parent)
    : QObject(parent), id_(std::move(id)), menu_(menu), bus_(QDBusConnection::sessionBus()),
      connection_(QStringLiteral("brindle-tray-item-%1").arg(nextInstance())) {
    registerItemTypes();
    auto* adaptor = new StatusNotifierItemAdaptor(*this, menu_ != nullptr);
    connect(this, &StatusNotifierItem::newTitle, adaptor, &StatusNotifierItemAdaptor::NewTitle);
    connect(this, &StatusNotifierItem::newIcon, adaptor, &StatusNotifierItemAdaptor::NewIcon);
    // The attention picture is the icon itself, whose badge tells what needs attention.
    connect(this, &StatusNotifierItem::newIcon, adaptor,
            &StatusNotifierItemAdaptor::NewAttentionIcon);
    connect(this, &StatusNotifierItem::newToolTip, adaptor, &StatusNotifierItemAdaptor::NewToolTip);
    connect(this, &StatusNotifierItem::newStatus, adaptor, &StatusNotifierItemAdaptor::NewStatus);
    connect(this, &StatusNotifierItem::newLabel, adaptor,
            &StatusNotifierItemAdaptor::XAyatanaNewLabel);
    watch();
}

void StatusNotifierItem::watch() {
    if (!bus_.isConnected())
        return;
    hostRetry_.setSingleShot(true);
    connect(&hostRetry_, &QTimer::timeout, this, [this] {
        if (hostAvailable_)
            return;
        askHost();
        // 1, 2, 4 … 32 seconds after the watcher came (or this item started).
        if (++hostRetries_ < kHostRetries)
            hostRetry_.start(hostRetry_.interval() * 2);
    });
    watcher_ = new QDBusServiceWatcher(kWatcherInterface, bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (owner.isEmpty())
                    watcherGone();
                else
                    watcherAppeared();
            });
    // On any path: a watcher that lives in a module of a service (KDE's kded) may send its
    // signals from the module's object rather than from the path it is called on.
    bus_.connect(kWatcherInterface, QString(), kWatcherInterface,
                 QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    bus_.connect(kWatcherInterface, QString(), kWatcherInterface,
                 QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(hostUnregistered()));
    bus_.connect(kWatcherInterface, QString(), kWatcherInterface,
                 QStringLiteral("StatusNotifierItemUnregistered"), this,
                 SLOT(itemUnregistered(QString)));
    askHost();
    hostRetry_.start(kHostRetryFirstMs);
    registerRetry_.setSingleShot(true);
    registerRetry_.setInterval(kRegisterRetryFirstMs);
    connect(&registerRetry_, &QTimer::timeout, this, [this] {
        if (shown_ && !registered_)
            registerWithWatcher();
    });
}

StatusNotifierItem::~StatusNotifierItem() {
    hide();
}

bool StatusNotifierItem::show() {
    if (shown_)
        return true;
    // The item is its own connection, registered by its object's path as libappindicator does.
    // GNOME's extension sets up an item registered by a well-known name in two racing steps
    // that now and then leave it without its menu; and a connection that closes takes the
    // item out of every tray, where a released name would not (watchers follow unique names).
    QDBusConnection item = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_);
    const bool exported =
        item.isConnected() &&
        item.registerObject(QString::fromLatin1(itemPath), this, QDBusConnection::ExportAdaptors) &&
        (!menu_ || menu_->publish(item, QString::fromLatin1(menuPath)));
    if (!exported) {
        closeConnection();
        return false;
    }
    service_ = item.baseService();
    shown_ = true;
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::hide() {
    if (!shown_)
        return;
    shown_ = false;
    registerRetry_.stop();
    closeConnection();
    service_.clear();
    setRegistered(false);
}

void StatusNotifierItem::closeConnection() {
    // The connection closes once nothing holds it any more: its objects let go of it first.
    if (menu_)
        menu_->withdraw();
    QDBusConnection(connection_).unregisterObject(QString::fromLatin1(itemPath));
    QDBusConnection::disconnectFromBus(connection_);
}

void StatusNotifierItem::watcherAppeared() {
    ++generation_;
    askHost();
    hostRetries_ = 0;
    hostRetry_.start(kHostRetryFirstMs);
    if (shown_)
        registerWithWatcher();
}

void StatusNotifierItem::watcherGone() {
    ++generation_;
    hostRetry_.stop();
    setRegistered(false);
    setHostAvailable(false);
}

void StatusNotifierItem::hostRegistered() {
    setHostAvailable(true);
}

void StatusNotifierItem::hostUnregistered() {
    askHost();
}

void StatusNotifierItem::itemUnregistered(const QString& item) {
    // The watcher dropped this item while it still shows: GNOME's drops one whose setup failed
    // as the shell started, though it had taken the registration. Ask again, as after a refusal.
    // Watchers name it by its connection and path: KDE's, XFCE's and Waybar's with a slash
    // between them, GNOME's with an at sign.
    const QString path = QString::fromLatin1(itemPath);
    const QString rest = item.startsWith(service_) ? item.mid(service_.size()) : QString();
    if (!shown_ || (rest != path && rest != QLatin1Char('@') + path))
        return;
    setRegistered(false);
    registerRetry_.start();
    registerRetry_.setInterval(std::min(registerRetry_.interval() * 2, kRegisterRetryMaxMs));
}

void StatusNotifierItem::checkHost() {
    askHost();
    // A watcher that lost this item (it restarted between two looks) takes it again.
    if (shown_ && hostAvailable_ && !registered_)
        registerWithWatcher();
}

void StatusNotifierItem::registerWithWatcher() {
    auto call = QDBusMessage::createMethodCall(kWatcherInterface, QString::fromLatin1(watcherPath),
                                               kWatcherInterface,
                                               QStringLiteral("RegisterStatusNotifierItem"));
    // Sent over the item's own connection: the watcher takes the sender for the item's name.
    call << QString::fromLatin1(itemPath);
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection(connection_).asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation = generation_](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                if (generation != generation_ || !shown_)
                    return;
                setRegistered(!done->isError());
                if (!done->isError()) {
                    registerRetry_.setInterval(kRegisterRetryFirstMs);
                    return;
                }
                // Without a watcher there is nobody to ask until one comes.
                if (done->error().type() == QDBusError::ServiceUnknown)
                    return;
                registerRetry_.start();
                registerRetry_.setInterval(
                    std::min(registerRetry_.interval() * 2, kRegisterRetryMaxMs));
            });
}

void StatusNotifierItem::askHost() {
    // Until a watcher answers, there is none; a host can only register with one that runs.
    auto call = QDBusMessage::createMethodCall(kWatcherInterface, QString::fromLatin1(watcherPath),
                                               kProperties, QStringLiteral("Get"));
    call << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation = generation_](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                if (generation != generation_)
                    return;
                const QDBusPendingReply<QDBusVariant> reply = *done;
                setHostAvailable(!reply.isError() && reply.value().variant().toBool());
            });
}

void StatusNotifierItem::setHostAvailable(bool available) {
    if (hostAvailable_ == available)
        return;
    hostAvailable_ = available;
    emit hostAvailableChanged(available);
}

void StatusNotifierItem::setRegistered(bool registered) {
    if (registered_ == registered)
        return;
    registered_ = registered;
    emit registeredChanged(registered);
}

void StatusNotifierItem::setTitle(const QString& title) {
    if (title_ == title)
        return;
    title_ = title;
    emit newTitle();
}

QString StatusNotifierItem::statusName() const {
    switch (status_) {
    case Status::passive:
        return QStringLiteral("Passive");
    case Status::active:
        return QStringLiteral("Active");
    case Status::needsAttention:
        return QStringLiteral("NeedsAttention");
    }
    return QStringLiteral("Active");
}

void StatusNotifierItem::setStatus(Status status) {
    if (status_ == status)
        return;
    status_ = status;
    emit newStatus(statusName());
}

void StatusNotifierItem::setIcon(const SniPixmaps& pixmaps) {
    if (icon_ == pixmaps)
        return;
    icon_ = pixmaps;
    emit newIcon();
}

void StatusNotifierItem::setToolTip(const QString& title, const QString& text) {
    if (toolTipTitle_ == title && toolTipText_ == text)
        return;
    toolTipTitle_ = title;
    toolTipText_ = text;
    emit newToolTip();
}

void StatusNotifierItem::setLabel(const QString& label, const QString& guide) {
    if (label_ == label && labelGuide_ == guide)
        return;
    label_ = label;
    labelGuide_ = guide;
    emit newLabel(label, guide);
}

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem& item, bool hasMenu)
    : QDBusAbstractAdaptor(&item), item_(item), hasMenu_(hasMenu) {}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const {
    return QDBusObjectPath(hasMenu_ ? QString::fromLatin1(StatusNotifierItem::menuPath)
                                    : QStringLiteral("/NO_DBUSMENU"));
}

void StatusNotifierItemAdaptor::Activate(int x, int y) {
    // Answered first: what the click opens may take a while, and the host waits for the answer.
    QMetaObject::invokeMethod(
        &item_,
        [item = QPointer<StatusNotifierItem>(&item_), x, y] {
            if (item && item->onActivate)
                item->onActivate(QPoint(x, y));
        },
        Qt::QueuedConnection);
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y) {
    // A middle click does what a click does: there is only the one thing to open.
    Activate(x, y);
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y) {
    QMetaObject::invokeMethod(
        &item_,
        [item = QPointer<StatusNotifierItem>(&item_), x, y] {
            if (item && item->onContextMenu)
                item->onContextMenu(QPoint(x, y));
        },
        Qt::QueuedConnection);
}

void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString&) {}

} // namespace brindle

#include "moc_status_notifier_item.cpp"
