#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QDBusServiceWatcher;

namespace brindle {

class ExportedMenu;

/// One picture of an item's icon, `(iiay)`: ARGB32 pixels, each in network byte order (alpha
/// first), row by row.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
    bool operator==(const SniPixmap&) const = default;

    static SniPixmap fromImage(const QImage& image);
    QImage toImage() const;
};
using SniPixmaps = QList<SniPixmap>;

/// The item's tooltip, `(sa(iiay)ss)`: an icon by name or pictures, a title and a text.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
    bool operator==(const SniToolTip&) const = default;
};

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip);

/// An item in the panel's tray through the StatusNotifierItem protocol, which GNOME's
/// AppIndicator extension, KDE's system tray, XFCE's status tray and Waybar's tray host. It owns
/// a name of its own on the session bus ("org.kde.StatusNotifierItem-PID-N"), serves the item at
/// /StatusNotifierItem and its menu at /MenuBar, and registers with the watcher
/// (org.kde.StatusNotifierWatcher) whenever one appears, again when the watcher's name changes
/// owner, as it does when the panel restarts. Each property's signal goes out only when its
/// value changed. Main thread only.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    enum class Status { passive, active, needsAttention };

    static constexpr auto watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr auto watcherPath = "/StatusNotifierWatcher";
    static constexpr auto itemPath = "/StatusNotifierItem";
    static constexpr auto menuPath = "/MenuBar";

    /// `id` names the application to the host; `menu`, when given, is served as the item's menu.
    StatusNotifierItem(QString id, ExportedMenu* menu, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    /// Opens the item's own connection to the session bus, exports its objects there and
    /// registers with the watcher (now, or when one appears). False when the bus cannot be reached.
    bool show();
    /// Closes the item's connection: the watcher drops the item and the host takes it out of the
    /// panel.
    void hide();
    bool isShown() const { return shown_; }
    /// The unique name of the item's own connection to the session bus; empty while hidden.
    QString service() const { return shown_ ? service_ : QString(); }

    /// A watcher runs and says a host shows its items: a panel's tray is there to show this one.
    bool hostAvailable() const { return hostAvailable_; }
    /// Asks the watcher again whether a host shows its items. A panel that starts its watcher
    /// and its host together (Plasma's tray) may say so before this item listens, or not yet when
    /// it is first asked.
    void checkHost();
    /// The watcher took this item (its last registration was answered without an error).
    bool registered() const { return registered_; }

    void setTitle(const QString& title);
    void setStatus(Status status);
    void setIcon(const SniPixmaps& pixmaps);
    void setToolTip(const QString& title, const QString& text);
    /// The text shown beside the icon where the host shows one (GNOME's extension); `guide` is
    /// the longest text it will hold, so the host keeps its room steady.
    void setLabel(const QString& label, const QString& guide);

    QString id() const { return id_; }
    QString title() const { return title_; }
    Status status() const { return status_; }
    QString statusName() const;
    const SniPixmaps& icon() const { return icon_; }
    SniToolTip toolTip() const { return {{}, {}, toolTipTitle_, toolTipText_}; }
    QString label() const { return label_; }
    QString labelGuide() const { return labelGuide_; }

    /// A primary click at (x, y) on screen, (0, 0) from hosts that do not say where.
    std::function<void(QPoint)> onActivate;
    /// The host asks the application to show its own menu at (x, y).
    std::function<void(QPoint)> onContextMenu;

signals:
    void hostAvailableChanged(bool available);
    void registeredChanged(bool registered);
    // Relayed to the bus by the adaptor.
    void newTitle();
    void newIcon();
    void newToolTip();
    void newStatus(const QString& status);
    void newLabel(const QString& label, const QString& guide);

private slots:
    void watcherAppeared();
    void watcherGone();
    void hostRegistered();
    void hostUnregistered();
    void itemUnregistered(const QString& item);

private:
    void watch();
    void closeConnection();
    void registerWithWatcher();
    void askHost();
    void setHostAvailable(bool available);
    void setRegistered(bool registered);

    QString id_;
    ExportedMenu* menu_;
    // The session bus, on which the watcher is followed.
    QDBusConnection bus_;
    // The name of the item's own connection, open while it shows, and its unique name on the bus.
    QString connection_;
    QString service_;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool shown_ = false;
    bool hostAvailable_ = false;
    bool registered_ = false;
    // Answers of an older watcher are ignored once another took its place.
    int generation_ = 0;
    // A host that registers together with the watcher may do so before this item hears the
    // watcher's signals, so the first seconds of a new watcher are asked about a few times.
    QTimer hostRetry_;
    int hostRetries_ = 0;
    QTimer registerRetry_;

    QString title_;
    Status status_ = Status::active;
    SniPixmaps icon_;
    QString toolTipTitle_;
    QString toolTipText_;
    QString label_;
    QString labelGuide_;
};

/// The item's D-Bus face: org.kde.StatusNotifierItem, with the Ayatana label that GNOME's
/// extension reads.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(brindle::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(brindle::SniPixmaps OverlayIconPixmap READ none)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(brindle::SniPixmaps AttentionIconPixmap READ iconPixmap)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(brindle::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)
public:
    StatusNotifierItemAdaptor(StatusNotifierItem& item, bool hasMenu);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return item_.id(); }
    QString title() const { return item_.title(); }
    QString status() const { return item_.statusName(); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    SniPixmaps iconPixmap() const { return item_.icon(); }
    SniPixmaps none() const { return {}; }
    SniToolTip toolTip() const { return item_.toolTip(); }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const;
    QString label() const { return item_.label(); }
    QString labelGuide() const { return item_.labelGuide(); }
    uint orderingIndex() const { return 0; }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);
    void ProvideXdgActivationToken(const QString& token);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void NewMenu();
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    StatusNotifierItem& item_;
    bool hasMenu_;
};

} // namespace brindle

Q_DECLARE_METATYPE(brindle::SniPixmap)
Q_DECLARE_METATYPE(brindle::SniToolTip)
