/*
 * Serves a MenuItem tree over D-Bus in the dbusmenu protocol. ExportedMenu owns the tree and gives
 * each item an id tied to its path of names, so an item keeps its id across rebuilds;
 * DBusMenuAdaptor turns the protocol's calls into ExportedMenu's queries and answers unknown ids
 * with InvalidArgs errors. refresh rebuilds the tree from source and raises the revision and
 * LayoutUpdated only when something visible changed, and clicks run their actions later from the
 * event loop.
 */
#include "platform/dbus_menu.h"

#include <QCoreApplication>
#include <QDBusMetaType>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>

namespace brindle {

namespace {

void registerMenuTypes() {
    // The lambda runs once per process, on the first call, so every type is registered before any
    // is marshalled.
    static const bool done = [] {
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<QList<DBusMenuLayout>>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<QList<DBusMenuItemProperties>>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<QList<DBusMenuItemKeys>>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<QList<DBusMenuEvent>>();
        qDBusRegisterMetaType<QList<int>>();
        return true;
    }();
    Q_UNUSED(done);
}

// dbusmenu reads an underscore as the mark of an access key; a doubled one is the character.
QString escaped(const QString& label) {
    QString out = label;
    // E.g. "Save_as" goes out as "Save__as".
    out.replace(QLatin1Char('_'), QLatin1String("__"));
    return out;
}

QVariantMap allProperties(const MenuItem& item, bool root) {
    QVariantMap map;
    // The root (id 0) sends only the children-display hint, no label or state.
    if (root) {
        map.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        return map;
    }
    if (item.kind == MenuItem::Kind::separator) {
        map.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return map;
    }
    map.insert(QStringLiteral("label"), escaped(item.label));
    map.insert(QStringLiteral("enabled"), item.enabled);
    map.insert(QStringLiteral("visible"), true);
    if (item.kind == MenuItem::Kind::submenu)
        map.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    if (item.toggle != MenuItem::Toggle::none) {
        map.insert(QStringLiteral("toggle-type"), item.toggle == MenuItem::Toggle::radio
                                                      ? QStringLiteral("radio")
                                                      : QStringLiteral("checkmark"));
        // The toggle state goes out as an integer, 1 checked and 0 not.
        map.insert(QStringLiteral("toggle-state"), item.checked ? 1 : 0);
    }
    return map;
}

QVariantMap only(QVariantMap map, const QStringList& names) {
    // An empty name list means every property; otherwise names the item lacks are dropped, not
    // reported.
    if (names.isEmpty())
        return map;
    QVariantMap out;
    for (const QString& name : names) {
        if (const auto it = map.constFind(name); it != map.constEnd())
            out.insert(name, *it);
    }
    return out;
}

} // namespace

bool MenuItem::sameLayout(const MenuItem& other) const {
    // Compares only what a host shows, recursively; activate is left out, so new actions alone are
    // no layout change.
    if (kind != other.kind || key != other.key || label != other.label ||
        enabled != other.enabled || toggle != other.toggle || checked != other.checked ||
        children.size() != other.children.size())
        return false;
    for (size_t i = 0; i < children.size(); ++i) {
        if (!children[i].sameLayout(other.children[i]))
            return false;
    }
    return true;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // Each child is a variant wrapping the same structure, which lets the tree nest to any depth.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayout& child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout) {
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    layout.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant variant;
        argument >> variant;
        DBusMenuLayout child;
        // The variant holds a QDBusArgument not yet read, demarshalled into the child by this same
        // operator.
        variant.variant().value<QDBusArgument>() >> child;
        layout.children.push_back(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& item) {
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& item) {
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

ExportedMenu::ExportedMenu(QObject* parent) : QObject(parent), bus_(QDBusConnection::sessionBus()) {
    registerMenuTypes();
    root_.kind = MenuItem::Kind::submenu;
    // Numbering the empty root makes id 0 known before the first refresh.
    number(root_, 0, QString());
    // The adaptor's parent is the menu, so it is deleted with it; ExportAdaptors in publish puts
    // it on the bus.
    new DBusMenuAdaptor(*this);
}

ExportedMenu::~ExportedMenu() {
    withdraw();
}

bool ExportedMenu::publish(QDBusConnection bus, const QString& path) {
    // Publishing again first leaves the old path, so the menu is on one path at a time.
    withdraw();
    if (!bus.isConnected())
        return false;
    bus_ = bus;
    if (!bus_.registerObject(path, this, QDBusConnection::ExportAdaptors))
        return false;
    path_ = path;
    refresh();
    return true;
}

void ExportedMenu::withdraw() {
    if (path_.isEmpty())
        return;
    bus_.unregisterObject(path_);
    path_.clear();
    // A connection closes only once nothing holds it; the item closes its own after this.
    bus_ = QDBusConnection(QString());
}

bool ExportedMenu::refresh() {
    MenuItem next;
    next.kind = MenuItem::Kind::submenu;
    if (source)
        next.children = source();
    // Even where the host sees no change, the actions may hold newer values.
    const bool same = next.sameLayout(root_);
    root_ = std::move(next);
    // Replaced and renumbered even when the layout is the same: nodes_ holds addresses into root_,
    // which the move just replaced, and clicks must find the newest actions.
    nodes_.clear();
    number(root_, 0, QString());
    if (same)
        return false;
    // LayoutUpdated with parent 0 asks the host to fetch the whole tree again.
    ++revision_;
    emit layoutUpdated(revision_, 0);
    return true;
}

int ExportedMenu::idFor(const QString& path) {
    const auto it = ids_.constFind(path);
    if (it != ids_.constEnd())
        return *it;
    // Ids go out in order of first sight and ids_ is never trimmed, so no id is given to a second
    // path: the first two paths seen get 1 and 2, and a path that comes back after a removal gets
    // its old id.
    const int id = int(ids_.size()) + 1;
    ids_.insert(path, id);
    return id;
}

void ExportedMenu::number(const MenuItem& item, int id, const QString& path) {
    // The node keeps the item's address, good only until root_ is next replaced.
    Node node{&item, {}};
    QString previous;
    QHash<QString, int> seen;
    for (const MenuItem& child : item.children) {
        // What the item does names it; without a key its label, and a separator by the item
        // before it. The tag keeps a label from passing for a key.
        QString name = !child.key.isEmpty() ? QStringLiteral("k:") + child.key
                       : child.kind == MenuItem::Kind::separator
                           ? QStringLiteral("s:") + previous
                           : QStringLiteral("l:") + child.label;
        // Two alike in one submenu are told apart by their order.
        if (const int twins = seen[name]++; twins > 0)
            name += u'#' + QString::number(twins + 1);
        // previous takes the final name, so a separator after the second of two "Open" items is
        // "s:l:Open#2", with the path "/s:l:Open#2".
        previous = name;
        const QString childPath = path + u'/' + name;
        const int childId = idFor(childPath);
        node.children.push_back(childId);
        number(child, childId, childPath);
    }
    // The node is stored after its subtree, which is numbered depth first.
    nodes_.insert(id, std::move(node));
}

const MenuItem* ExportedMenu::item(int id) const {
    const auto it = nodes_.constFind(id);
    return it == nodes_.constEnd() ? nullptr : it->item;
}

QList<int> ExportedMenu::ids() const {
    QList<int> out = nodes_.keys();
    // QHash keys come in no fixed order; callers get the ids ascending.
    std::sort(out.begin(), out.end());
    return out;
}

DBusMenuLayout ExportedMenu::layout(int id, int depth, const QStringList& names) const {
    DBusMenuLayout out;
    const auto it = nodes_.constFind(id);
    if (it == nodes_.constEnd())
        return out;
    out.id = id;
    out.properties = properties(id, names);
    // Depth 0 gives the item alone; a negative depth means no limit and stays -1 all the way down,
    // and depth 1 gives the item with its direct children but not theirs.
    if (depth == 0)
        return out;
    for (const int child : it->children)
        out.children.push_back(layout(child, depth < 0 ? -1 : depth - 1, names));
    return out;
}

QVariantMap ExportedMenu::properties(int id, const QStringList& names) const {
    const MenuItem* at = item(id);
    if (!at)
        return {};
    return only(allProperties(*at, id == 0), names);
}

bool ExportedMenu::click(int id) {
    const MenuItem* at = item(id);
    // Only enabled plain items act; the root, separators and submenus report false.
    if (!at || id == 0 || at->kind != MenuItem::Kind::item || !at->enabled)
        return false;
    // The host waits for the call's answer: the action, which may open a dialog with a loop of
    // its own, runs once it has had it.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<ExportedMenu>(this), run = at->activate] {
            if (self && run)
                run();
        },
        Qt::QueuedConnection);
    return true;
}

DBusMenuAdaptor::DBusMenuAdaptor(ExportedMenu& menu) : QDBusAbstractAdaptor(&menu), menu_(menu) {
    // The menu's layoutUpdated goes out as the adaptor's LayoutUpdated D-Bus signal.
    connect(&menu, &ExportedMenu::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
}

void DBusMenuAdaptor::refuse(const QString& why) {
    // Without it Qt would answer with an empty reply, or with none where that cannot be sent;
    // the caller learns at once that it asked for what is not (or no longer) there.
    if (menu_.calledFromDBus())
        menu_.sendErrorReply(QDBusError::InvalidArgs, why);
}

// True when id is in the current numbering; otherwise a D-Bus caller gets an InvalidArgs error,
// and a call from C++ gets nothing but false.
bool DBusMenuAdaptor::known(int id) {
    if (menu_.item(id))
        return true;
    refuse(QStringLiteral("There is no menu item %1.").arg(id));
    return false;
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                brindle::DBusMenuLayout& layout) {
    // A D-Bus caller gets the error reply, not this 0.
    if (!known(parentId))
        return 0;
    layout = menu_.layout(parentId, recursionDepth, propertyNames);
    return menu_.revision();
}

QList<DBusMenuItemProperties>
DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames) {
    QList<DBusMenuItemProperties> out;
    // Numbers that are no item are left out, as the protocol asks.
    for (int id : ids.isEmpty() ? menu_.ids() : ids) {
        if (menu_.item(id))
            out.push_back({id, menu_.properties(id, propertyNames)});
    }
    return out;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name) {
    if (!known(id))
        return {};
    // A name the item lacks, such as "label" on a separator, leaves the map empty and draws an
    // error.
    const QVariantMap properties = menu_.properties(id, {name});
    if (!properties.contains(name)) {
        refuse(QStringLiteral("Menu item %1 has no property %2.").arg(id).arg(name));
        return {};
    }
    return QDBusVariant(properties.value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    // The event's data and timestamp are ignored, and any event but "clicked" is accepted without
    // effect.
    if (known(id) && eventId == QLatin1String("clicked"))
        menu_.click(id);
}

QList<int> DBusMenuAdaptor::EventGroup(const QList<DBusMenuEvent>& events) {
    QList<int> errors;
    for (const DBusMenuEvent& event : events) {
        // An unknown id is handed back instead of failing the whole batch, so the other events
        // still run.
        if (!menu_.item(event.id))
            errors.push_back(event.id);
        else if (event.eventId == QLatin1String("clicked"))
            menu_.click(event.id);
    }
    return errors;
}

// True, telling the host to fetch the layout again, only when opening the root rebuilt it into a
// different layout.
bool DBusMenuAdaptor::AboutToShow(int id) {
    // Only the whole menu is made afresh; a submenu shows what it was made with.
    return known(id) && id == 0 && menu_.refresh();
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    QList<int> updates;
    for (int id : ids) {
        if (!menu_.item(id))
            idErrors.push_back(id);
        else if (id == 0 && menu_.refresh())
            updates.push_back(id);
    }
    return updates;
}

} // namespace brindle

#include "moc_dbus_menu.cpp"
