#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace brindle {

/// One item of a menu that the desktop's panel draws itself.
struct MenuItem {
    enum class Kind { item, separator, submenu };
    /// "checkmark" items turn a setting on and off, "radio" items pick one of a submenu.
    enum class Toggle { none, checkmark, radio };
    Kind kind = Kind::item;
    /// What the item does, as "toggleLogin" or "pickLook=dark": its number on the bus follows
    /// from it. Empty: its label (a separator: the item before it) stands for it.
    QString key = {};
    QString label;
    bool enabled = true;
    Toggle toggle = Toggle::none;
    bool checked = false;
    std::vector<MenuItem> children = {};
    /// What a click on the item does; called from the event loop, after the host's call returned.
    std::function<void()> activate = {};

    /// Equal as the host sees them: the same keys, labels, states and structure.
    bool sameLayout(const MenuItem& other) const;
};

/// An item and its children as `GetLayout` sends them: `(ia{sv}av)`, each child a variant
/// holding the same structure.
struct DBusMenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

/// An item's properties, `(ia{sv})`.
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};

/// The names of the properties an item lost, `(ias)`.
struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};

/// One event of `EventGroup`, `(isvu)`.
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

/// A menu exported on the session bus as `com.canonical.dbusmenu`, the protocol through which
/// a panel's tray (GNOME's AppIndicator extension, KDE's system tray, XFCE's, Waybar's) draws an
/// application's menu natively. The items come from `source`, asked again whenever the host is
/// about to show the menu; the layout's revision moves on only when they changed.
///
/// Item 0 is the root. Every other item's number follows from what it does (its `key` within
/// its submenu), given the first time that is seen and kept for the menu's life: an item that
/// comes or goes moves no other item's number, so a host's click that crossed a rebuild still
/// reaches the item it was meant for, and a number whose item is gone is refused.
class ExportedMenu : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr auto interface = "com.canonical.dbusmenu";

    explicit ExportedMenu(QObject* parent = nullptr);
    ~ExportedMenu() override;

    std::function<std::vector<MenuItem>()> source;

    /// Puts the menu's object at `path` on `bus`; false when the path is taken.
    bool publish(QDBusConnection bus, const QString& path);
    /// Takes the object off the bus again.
    void withdraw();
    /// Asks `source` again; when the menu changed, moves the revision on and says so
    /// (`LayoutUpdated`). True when it changed.
    bool refresh();

    uint revision() const { return revision_; }
    /// The item numbered `id` in the menu as it stands, or null.
    const MenuItem* item(int id) const;
    /// The numbers of the menu's items as it stands, the root's first.
    QList<int> ids() const;
    /// The layout under item `id`, `depth` levels down (-1 for all), with only the `names`
    /// properties (all when empty).
    DBusMenuLayout layout(int id, int depth, const QStringList& names) const;
    QVariantMap properties(int id, const QStringList& names = {}) const;
    /// Runs the item's action, later in the event loop; false when there is no such item.
    bool click(int id);

signals:
    void layoutUpdated(uint revision, int parent);

private:
    // Qt gives the call's context to the object an adaptor serves, not to the adaptor.
    friend class DBusMenuAdaptor;

    struct Node {
        const MenuItem* item = nullptr;
        std::vector<int> children;
    };
    void number(const MenuItem& item, int id, const QString& path);
    int idFor(const QString& path);

    MenuItem root_;
    // The menu as it stands, by number.
    QHash<int, Node> nodes_;
    // Every item's number by its path of keys, from the first time it was seen.
    QHash<QString, int> ids_;
    uint revision_ = 0;
    QDBusConnection bus_;
    QString path_;
};

/// The menu's D-Bus face: the calls and properties of com.canonical.dbusmenu, version 3. A
/// number or a property the menu does not have is answered with InvalidArgs at once, as
/// libdbusmenu answers it.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    explicit DBusMenuAdaptor(ExportedMenu& menu);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // The types are named in full: Qt's D-Bus finds a slot's and a signal's types by their names.
public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   brindle::DBusMenuLayout& layout);
    QList<brindle::DBusMenuItemProperties> GetGroupProperties(const QList<int>& ids,
                                                              const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<brindle::DBusMenuEvent>& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(const QList<brindle::DBusMenuItemProperties>& updatedProps,
                                const QList<brindle::DBusMenuItemKeys>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    /// Whether the menu has item `id`; answers the call with an error when not.
    bool known(int id);
    void refuse(const QString& why);

    ExportedMenu& menu_;
};

} // namespace brindle

Q_DECLARE_METATYPE(brindle::DBusMenuLayout)
Q_DECLARE_METATYPE(brindle::DBusMenuItemProperties)
Q_DECLARE_METATYPE(brindle::DBusMenuItemKeys)
Q_DECLARE_METATYPE(brindle::DBusMenuEvent)
