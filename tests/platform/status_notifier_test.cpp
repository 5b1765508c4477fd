// The panel tray's item and its menu against a real session bus, with a stand-in watcher on a
// connection of its own and a client on a third, as a panel's tray would talk to them.

#include "platform/dbus_menu.h"
#include "platform/status_notifier_item.h"
#include "support/test_watcher.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

using namespace brindle;

namespace {

// Interfaces that the item and its menu are called on, and that the Rig's signal subscriptions
// filter by.
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// The panel's side of the bus.
QDBusConnection client() {
    // Qt returns the existing connection when one of the same name is open, so every call in a
    // test goes over one client connection, separate from the item's and the watcher's.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray"));
}

// A call answered while the event loop runs, as the item lives on this thread too.
QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QList<QVariant>& arguments = {}) {
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // BlockWithGui keeps running events while it waits, so the item on this same thread can
    // answer. A plain blocking call would wait until the bus timeout instead.
    return client().call(message, QDBus::BlockWithGui);
}

QDBusMessage getAll(const QString& service, const QString& path, const QString& interface) {
    // Properties.GetAll for one interface replies with a single a{sv} map.
    return call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("GetAll"), {interface});
}

// The properties as they arrive, each with its D-Bus signature.
QMap<QString, QString> signatures(const QDBusMessage& reply) {
    QMap<QString, QString> out;
    // The first reply argument still holds the marshalled map, so it is walked entry by entry
    // rather than converted to a QVariantMap.
    const QDBusArgument map = reply.arguments().value(0).value<QDBusArgument>();
    map.beginMap();
    while (!map.atEnd()) {
        QString key;
        QDBusVariant value;
        map.beginMapEntry();
        map >> key >> value;
        map.endMapEntry();
        const QVariant v = value.variant();
        // A compound value stays a QDBusArgument and reports its own signature. A simple value has
        // already become a Qt type, whose signature QDBusMetaType looks up. For example, a string
        // gives "s" and a pixmap list gives "a(iiay)".
        out[key] = v.canConvert<QDBusArgument>()
                       ? v.value<QDBusArgument>().currentSignature()
                       : QString::fromLatin1(QDBusMetaType::typeToSignature(v.metaType()));
    }
    map.endMap();
    return out;
}

QVariant property(const QString& service, const QString& path, const QString& interface,
                  const QString& name) {
    const auto reply = call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("Get"), {interface, name});
    // Get replies with one variant; a reply with no arguments yields an invalid QVariant.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

SniPixmaps pixmapsOf(const QVariant& value) {
    SniPixmaps out;
    // The a(iiay) array arrives as a QDBusArgument and is read through the SniPixmaps streaming
    // operator.
    value.value<QDBusArgument>() >> out;
    return out;
}

// Sets only the label and the click action; every other field keeps its MenuItem default.
MenuItem item(const QString& label, std::function<void()> run = {}) {
    MenuItem i;
    i.label = label;
    i.activate = std::move(run);
    return i;
}

// Members are built in order: the watcher is up before the item, and menu exists before sni is
// given its address.
struct Rig {
    std::unique_ptr<TestWatcher> watcher = std::make_unique<TestWatcher>();
    ExportedMenu menu;
    StatusNotifierItem sni{QStringLiteral("brindle"), &menu};
    SignalLog log;

    // Subscribes the client to every signal on the item's and the menu's path and interface, from
    // any sender, so log records them for counting.
    Rig() {
        client().connect(QString(), QString::fromLatin1(StatusNotifierItem::itemPath),
                         kItemInterface, QString(), &log, SLOT(seen(QDBusMessage)));
        client().connect(QString(), QString::fromLatin1(StatusNotifierItem::menuPath),
                         kMenuInterface, QString(), &log, SLOT(seen(QDBusMessage)));
    }
    QString service() const { return sni.service(); }
    // The item as the watcher lists it.
    QString listed() const {
        // Joins the item's bus name, the watcher's separator and the item path, which is the
        // string the watcher keeps in its list.
        return service() + watcher->between + QString::fromLatin1(StatusNotifierItem::itemPath);
    }
    QVariant get(const QString& name) const {
        return property(service(), QString::fromLatin1(StatusNotifierItem::itemPath),
                        kItemInterface, name);
    }
    // A round trip through the bus, after which every signal sent before it has arrived.
    void settle() { get(QStringLiteral("Id")); }
};

} // namespace

TEST(status_notifier, registers_with_the_watcher_and_again_when_it_restarts) {
    Rig rig;
    // The watcher must hold its bus name before the item looks for it.
    ASSERT_TRUE(rig.watcher->registered());
    ASSERT_TRUE(rig.sni.show());
    // Registered by its path, over a connection of its own.
    EXPECT_TRUE(rig.service().startsWith(':'));
    // The item's unique name differs from the client's, so it really has a connection of its own.
    EXPECT_NE(client().baseService(), rig.service());
    // Registration and host discovery can finish after show() returns, so the test waits for both.
    ASSERT_TRUE(until([&] { return rig.sni.registered() && rig.sni.hostAvailable(); }));
    EXPECT_EQ(QStringList{rig.listed()}, rig.watcher->items());

    // The panel restarts: its watcher goes, another takes the name.
    rig.watcher.reset();
    // Losing the watcher must clear both host and registration.
    ASSERT_TRUE(until([&] { return !rig.sni.hostAvailable(); }));
    EXPECT_FALSE(rig.sni.registered());
    rig.watcher = std::make_unique<TestWatcher>(QStringLiteral("second-watcher"));
    // The item registers again with the new watcher on its own, without another show().
    ASSERT_TRUE(until([&] { return rig.sni.registered() && rig.sni.hostAvailable(); }));
    EXPECT_EQ(QStringList{rig.listed()}, rig.watcher->items());
}

// GNOME's watcher may fail on an item while the desktop is busy: the item asks again soon.
TEST(status_notifier, a_registration_the_watcher_turned_down_is_made_again) {
    Rig rig;
    // The watcher will turn down the first two registrations; a count back at zero shows the item
    // kept asking until one went through.
    rig.watcher->refusals = 2;
    ASSERT_TRUE(rig.sni.show());
    ASSERT_TRUE(until([&] { return rig.sni.registered(); }));
    EXPECT_EQ(0, rig.watcher->refusals);
    EXPECT_EQ(QStringList{rig.listed()}, rig.watcher->items());
}

// GNOME's watcher takes an item, then drops it when its own setup of it failed: the item, still
// shown, registers again.
TEST(status_notifier, an_item_the_watcher_dropped_registers_again) {
    // Runs once with the name and path joined directly and once with @ between them, so the item
    // must recognise its own listing in either form.
    for (const QString& between : {QString(), QStringLiteral("@")}) {
        SCOPED_TRACE(between.toStdString());
        Rig rig;
        rig.watcher->between = between;
        ASSERT_TRUE(rig.sni.show());
        ASSERT_TRUE(until([&] { return rig.sni.registered() && rig.sni.hostAvailable(); }));
        // Another item of the same program, or one of another program, is none of its business.
        rig.watcher->drop(rig.service() + between + QStringLiteral("/Other"));
        rig.watcher->drop(QStringLiteral(":9.99") + between +
                          QStringLiteral("/StatusNotifierItem"));
        // The watcher's signals come in order: once the item heard the host go, it heard those.
        rig.watcher->setHost(false);
        // Turning the host off then waiting for that signal also proves the two foreign drops
        // above were heard, and they must not have unregistered the item.
        ASSERT_TRUE(until([&] { return !rig.sni.hostAvailable(); }));
        EXPECT_TRUE(rig.sni.registered());
        rig.watcher->setHost(true);

        // Dropping the item's own listing must make it register again, with the watcher listing it
        // before it answers.
        rig.watcher->drop(rig.listed());
        ASSERT_TRUE(rig.watcher->items().isEmpty());
        EXPECT_TRUE(until([&] { return rig.watcher->items() == QStringList{rig.listed()}; }));
        // The watcher's answer comes after it listed the item.
        EXPECT_TRUE(until([&] { return rig.sni.registered(); }));
    }
}

TEST(status_notifier, a_watcher_without_a_host_is_no_tray_until_one_registers) {
    Rig rig;
    rig.watcher.reset();
    // A watcher made with false has no host: registration succeeds, but hostAvailable() stays
    // false until setHost(true).
    rig.watcher = std::make_unique<TestWatcher>(QStringLiteral("hostless"), false);
    ASSERT_TRUE(rig.sni.show());
    ASSERT_TRUE(until([&] { return rig.sni.registered(); }));
    EXPECT_FALSE(rig.sni.hostAvailable());
    rig.watcher->setHost(true);
    EXPECT_TRUE(until([&] { return rig.sni.hostAvailable(); }));
}

// Watchers follow the item's name on the bus: hiding closes its connection, so that the name
// goes and every tray drops it.
TEST(status_notifier, hiding_leaves_the_bus_and_showing_comes_back) {
    Rig rig;
    ASSERT_TRUE(rig.sni.show());
    // The name is saved because hide() leaves it empty and show() gets a new one.
    const QString name = rig.service();
    auto* bus = client().interface();
    ASSERT_TRUE(bus->isServiceRegistered(name).value());
    // Hiding closes the item's connection, so its name leaves the bus and watchers tracking it
    // drop the item.
    rig.sni.hide();
    EXPECT_TRUE(until([&] { return !bus->isServiceRegistered(name).value(); }));
    EXPECT_TRUE(rig.sni.service().isEmpty());
    ASSERT_TRUE(rig.sni.show());
    // No wait is needed: after show() returns, the new name is already on the bus.
    EXPECT_TRUE(bus->isServiceRegistered(rig.service()).value());
    EXPECT_TRUE(until([&] { return rig.watcher->items().contains(rig.listed()); }));
    EXPECT_EQ(QStringLiteral("brindle"), rig.get(QStringLiteral("Id")).toString());
}

TEST(status_notifier, the_properties_have_the_protocols_types) {
    Rig rig;
    // Set before show(), so GetAll sees these values and not the defaults.
    rig.sni.setTitle("Brindle");
    rig.sni.setToolTip("Brindle", "Week 40% used.");
    rig.sni.setLabel("54%", "999%");
    QImage one(2, 1, QImage::Format_ARGB32);
    one.fill(Qt::red);
    rig.sni.setIcon({SniPixmap::fromImage(one)});
    ASSERT_TRUE(rig.sni.show());
    // Every property must use the signature the protocol gives it; a wrong one, such as int for
    // WindowId's unsigned ordering index, would be unreadable to a strict tray.
    const auto types = signatures(getAll(rig.service(), "/StatusNotifierItem", kItemInterface));
    const std::pair<const char*, const char*> expected[] = {
        {"Category", "s"},
        {"Id", "s"},
        {"Title", "s"},
        {"Status", "s"},
        {"WindowId", "i"},
        {"IconName", "s"},
        {"IconPixmap", "a(iiay)"},
        {"AttentionIconPixmap", "a(iiay)"},
        {"OverlayIconPixmap", "a(iiay)"},
        {"ToolTip", "(sa(iiay)ss)"},
        {"ItemIsMenu", "b"},
        {"Menu", "o"},
        {"XAyatanaLabel", "s"},
        {"XAyatanaLabelGuide", "s"},
        {"XAyatanaOrderingIndex", "u"},
    };
    for (const auto& [name, signature] : expected)
        EXPECT_EQ(QString::fromLatin1(signature), types.value(QString::fromLatin1(name))) << name;

    EXPECT_EQ("ApplicationStatus", rig.get("Category").toString());
    EXPECT_EQ("brindle", rig.get("Id").toString());
    EXPECT_EQ("Active", rig.get("Status").toString());
    EXPECT_EQ("54%", rig.get("XAyatanaLabel").toString());
    // The menu property is an object path to the menu object, the same /MenuBar path the dbusmenu
    // tests below call.
    EXPECT_EQ("/MenuBar", rig.get("Menu").value<QDBusObjectPath>().path());
    SniToolTip tip;
    rig.get("ToolTip").value<QDBusArgument>() >> tip;
    EXPECT_EQ("Brindle", tip.title);
    EXPECT_EQ("Week 40% used.", tip.text);
}

TEST(status_notifier, pixmaps_are_argb32_in_network_byte_order) {
    Rig rig;
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0xff));
    image.setPixel(2, 1, qRgba(0xaa, 0xbb, 0xcc, 0x80));
    // Two sizes of the same image, so the array must keep both, in order.
    rig.sni.setIcon({SniPixmap::fromImage(image), SniPixmap::fromImage(image.scaled(6, 4))});
    ASSERT_TRUE(rig.sni.show());
    const SniPixmaps read = pixmapsOf(rig.get("IconPixmap"));
    ASSERT_EQ(2, read.size());
    EXPECT_EQ(3, read[0].width);
    EXPECT_EQ(2, read[0].height);
    // 3 by 2 pixels at 4 bytes each gives 24 bytes, with no row padding.
    ASSERT_EQ(3 * 2 * 4, read[0].bytes.size());
    // Casting to quint8 keeps bytes 0x80 and above from reading as negative chars.
    const auto byte = [&](int i) { return quint8(read[0].bytes[i]); };
    // Alpha first, then red, green and blue, whatever the machine's own order.
    EXPECT_EQ((std::vector<int>{0xff, 0x11, 0x22, 0x33}),
              (std::vector<int>{byte(0), byte(1), byte(2), byte(3)}));
    // Pixel (2,1) starts at byte (1 × 3 + 2) × 4 = 20.
    EXPECT_EQ((std::vector<int>{0x80, 0xaa, 0xbb, 0xcc}),
              (std::vector<int>{byte(20), byte(21), byte(22), byte(23)}));
    // Converting back must reproduce the source image exactly, including the half-transparent
    // pixel.
    EXPECT_EQ(image, read[0].toImage());
    EXPECT_EQ(6, read[1].width);
}

TEST(status_notifier, each_signal_goes_out_only_when_its_value_changed) {
    Rig rig;
    ASSERT_TRUE(rig.sni.show());
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const SniPixmaps blue{SniPixmap::fromImage(image)};
    image.fill(Qt::green);
    const SniPixmaps green{SniPixmap::fromImage(image)};

    // Each setter runs three times with the same value; only the first call may signal.
    for (int i = 0; i < 3; ++i) {
        rig.sni.setIcon(blue);
        rig.sni.setToolTip("Brindle", "Week 40% used.");
        rig.sni.setStatus(StatusNotifierItem::Status::needsAttention);
        rig.sni.setLabel("54%", "999%");
    }
    // A different icon afterwards must give a second NewIcon, so the expected count is two.
    rig.sni.setIcon(green);
    // The round trip makes sure every signal sent so far has reached the log before counting.
    rig.settle();
    ASSERT_TRUE(until([&] { return rig.log.count("NewIcon") == 2; }));
    EXPECT_EQ(1, rig.log.count("NewToolTip"));
    EXPECT_EQ(1, rig.log.count("NewStatus"));
    EXPECT_EQ(1, rig.log.count("XAyatanaNewLabel"));
    for (const auto& e : rig.log.entries) {
        if (e.member == "NewStatus") {
            EXPECT_EQ("NeedsAttention", e.arguments.value(0).toString());
        }
        if (e.member == "XAyatanaNewLabel") {
            EXPECT_EQ((QList<QVariant>{"54%", "999%"}), e.arguments);
        }
    }
    // The property must match the value last signalled.
    EXPECT_EQ("NeedsAttention", rig.get("Status").toString());
}

TEST(status_notifier, activate_and_context_menu_reach_the_application_with_the_click) {
    Rig rig;
    QList<QPoint> activated;
    QList<QPoint> asked;
    rig.sni.onActivate = [&](QPoint p) { activated.append(p); };
    rig.sni.onContextMenu = [&](QPoint p) { asked.append(p); };
    ASSERT_TRUE(rig.sni.show());
    const auto path = QString::fromLatin1(StatusNotifierItem::itemPath);
    EXPECT_EQ(QDBusMessage::ReplyMessage,
              call(rig.service(), path, kItemInterface, "Activate", {1500, 12}).type());
    call(rig.service(), path, kItemInterface, "Activate", {0, 0});
    call(rig.service(), path, kItemInterface, "ContextMenu", {1490, 20});
    ASSERT_TRUE(until([&] { return activated.size() == 2 && asked.size() == 1; }));
    // The points reach the callbacks in call order, and (0,0) is passed on like any other point.
    EXPECT_EQ((QList<QPoint>{{1500, 12}, {0, 0}}), activated);
    EXPECT_EQ(QPoint(1490, 20), asked[0]);
}

namespace {

// The menu's layout as the host reads it: labels, with submenus' children in brackets.
QString outline(const DBusMenuLayout& layout) {
    // Separators print as a dash, and a submenu's children are shown in brackets after its label.
    QStringList parts;
    for (const DBusMenuLayout& child : layout.children) {
        QString text = child.properties.value("type").toString() == "separator"
                           ? QStringLiteral("—")
                           : child.properties.value("label").toString();
        if (!child.children.isEmpty())
            text += "[" + outline(child) + "]";
        parts.append(text);
    }
    return parts.join(", ");
}

DBusMenuLayout readLayout(const QString& service, uint* revision = nullptr) {
    // Parent 0 is the root, depth -1 asks for the whole tree, and an empty list asks for every
    // property.
    const auto reply =
        call(service, "/MenuBar", kMenuInterface, "GetLayout", {0, -1, QStringList()});
    if (revision)
        *revision = reply.arguments().value(0).toUInt();
    DBusMenuLayout layout;
    reply.arguments().value(1).value<QDBusArgument>() >> layout;
    return layout;
}

} // namespace

TEST(dbus_menu, the_host_reads_the_layout_and_a_click_runs_the_item) {
    Rig rig;
    QString chosen = "Light";
    bool refreshed = false;
    // The menu calls source to rebuild its items. The lambda captures chosen, so a click changes
    // which radio item the next build marks.
    rig.menu.source = [&] {
        MenuItem look;
        look.kind = MenuItem::Kind::submenu;
        look.label = "Appearance";
        for (const QString& name : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
            MenuItem choice = item(name, [&chosen, name] { chosen = name; });
            choice.toggle = MenuItem::Toggle::radio;
            choice.checked = chosen == name;
            look.children.push_back(choice);
        }
        MenuItem separator;
        separator.kind = MenuItem::Kind::separator;
        MenuItem alerts = item("Usage_Alerts");
        alerts.toggle = MenuItem::Toggle::checkmark;
        alerts.checked = true;
        MenuItem off = item("Check for Updates…");
        off.enabled = false;
        return std::vector<MenuItem>{item("Refresh Now", [&] { refreshed = true; }), look,
                                     separator, alerts, off};
    };
    ASSERT_TRUE(rig.sni.show());

    uint revision = 0;
    const DBusMenuLayout layout = readLayout(rig.service(), &revision);
    // The label written as Usage_Alerts is sent as Usage__Alerts because in dbusmenu labels a
    // single underscore marks an access key.
    EXPECT_EQ("Refresh Now, Appearance[Light, Dark], —, Usage__Alerts, Check for Updates…",
              outline(layout));
    // The root is always id 0 and displays its children as a submenu.
    EXPECT_EQ(0, layout.id);
    EXPECT_EQ("submenu", layout.properties.value("children-display").toString());
    const DBusMenuLayout& look = layout.children[1];
    EXPECT_EQ("submenu", look.properties.value("children-display").toString());
    EXPECT_EQ("radio", look.children[0].properties.value("toggle-type").toString());
    EXPECT_EQ(1, look.children[0].properties.value("toggle-state").toInt());
    EXPECT_EQ(0, look.children[1].properties.value("toggle-state").toInt());
    EXPECT_EQ("checkmark", layout.children[3].properties.value("toggle-type").toString());
    EXPECT_FALSE(layout.children[4].properties.value("enabled").toBool());
    EXPECT_TRUE(layout.children[0].properties.value("enabled").toBool());
    // Version must be sent as an unsigned integer.
    EXPECT_EQ("u", signatures(getAll(rig.service(), "/MenuBar", kMenuInterface)).value("Version"));

    // A click through Event runs the item once the call is answered.
    call(rig.service(), "/MenuBar", kMenuInterface, "Event",
         {layout.children[0].id, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u});
    // The action runs after the Event call has been answered, so the test waits for it.
    EXPECT_TRUE(until([&] { return refreshed; }));
    const int dark = look.children[1].id;
    call(rig.service(), "/MenuBar", kMenuInterface, "Event",
         {dark, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u});
    EXPECT_TRUE(until([&] { return chosen == "Dark"; }));
    // A disabled item does nothing.
    EXPECT_EQ(QDBusMessage::ReplyMessage,
              call(rig.service(), "/MenuBar", kMenuInterface, "Event",
                   {layout.children[4].id, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u})
                  .type());

    // Before showing it the host asks whether it changed: it did (Dark is checked now), once.
    rig.settle();
    // Clearing the log makes the LayoutUpdated count below only what AboutToShow causes.
    rig.log.entries.clear();
    const auto first = call(rig.service(), "/MenuBar", kMenuInterface, "AboutToShow", {0});
    // The first AboutToShow rebuilds, finds Dark now checked and reports a change; the second
    // finds nothing new and reports none.
    EXPECT_TRUE(first.arguments().value(0).toBool());
    const auto second = call(rig.service(), "/MenuBar", kMenuInterface, "AboutToShow", {0});
    EXPECT_FALSE(second.arguments().value(0).toBool());
    rig.settle();
    ASSERT_TRUE(until([&] { return rig.log.count("LayoutUpdated") == 1; }));
    uint now = 0;
    const DBusMenuLayout after = readLayout(rig.service(), &now);
    // One change, one revision step.
    EXPECT_EQ(revision + 1, now);
    EXPECT_EQ(1, after.children[1].children[1].properties.value("toggle-state").toInt());

    // The group calls name what they cannot find.
    const auto group = call(rig.service(), "/MenuBar", kMenuInterface, "GetGroupProperties",
                            {QVariant::fromValue(QList<int>{dark, 999}), QStringList{"label"}});
    QList<DBusMenuItemProperties> found;
    group.arguments().value(0).value<QDBusArgument>() >> found;
    // Id 999 does not exist and is left out rather than failing the call, so only one entry comes
    // back.
    ASSERT_EQ(1, found.size());
    EXPECT_EQ(dark, found[0].id);
    // Only the label that was asked for is returned.
    EXPECT_EQ((QVariantMap{{"label", "Dark"}}), found[0].properties);
}

// A host that asks about a number or a property the menu does not have hears so at once, not
// after the bus's own half-minute wait for an answer.
TEST(dbus_menu, what_the_menu_does_not_have_is_answered_with_an_error) {
    Rig rig;
    rig.menu.source = [] { return std::vector<MenuItem>{item("Refresh Now")}; };
    ASSERT_TRUE(rig.sni.show());
    // The first child's id must be positive because 0 is the root.
    const int refresh = readLayout(rig.service()).children.value(0).id;
    ASSERT_GT(refresh, 0);
    const QVariant click = QVariant::fromValue(QDBusVariant(0));
    // The cases are an unknown id, a negative parent id, an unknown id for a property, an unknown
    // property name, a click on an unknown id, and an unknown id before showing.
    const struct {
        const char* method;
        QList<QVariant> arguments;
    } cases[] = {
        {"GetLayout", {999, -1, QStringList()}},
        {"GetLayout", {-1, 0, QStringList()}},
        {"GetProperty", {999, QStringLiteral("label")}},
        {"GetProperty", {refresh, QStringLiteral("no-such-property")}},
        {"Event", {999, QStringLiteral("clicked"), click, 0u}},
        {"AboutToShow", {999}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        auto message = QDBusMessage::createMethodCall(rig.service(), "/MenuBar", kMenuInterface,
                                                      c.method);
        message.setArguments(c.arguments);
        const QDBusMessage reply = client().call(message, QDBus::BlockWithGui);
        EXPECT_EQ(QDBusMessage::ErrorMessage, reply.type());
        // InvalidArgs comes back at once, instead of the call hanging until the bus times out.
        EXPECT_EQ("org.freedesktop.DBus.Error.InvalidArgs", reply.errorName().toStdString())
            << reply.errorMessage().toStdString();
    }
    // The valid request shows that the refused cases fail only because of what they ask for.
    const QDBusMessage label =
        call(rig.service(), "/MenuBar", kMenuInterface, "GetProperty", {refresh, "label"});
    EXPECT_EQ("Refresh Now", label.arguments().value(0).value<QDBusVariant>().variant());
}

// An item's number follows what it does: one that comes between others moves none of them, a
// click on the number of one that went is refused, and one that comes back has its number again.
TEST(dbus_menu, an_item_keeps_its_number_while_others_come_and_go) {
    Rig rig;
    bool live = false;
    QStringList ran;
    // The key, not the position or label, decides which id an item gets.
    const auto keyed = [&](const QString& key, const QString& label) {
        MenuItem i = item(label, [&ran, key] { ran << key; });
        i.key = key;
        return i;
    };
    rig.menu.source = [&] {
        std::vector<MenuItem> items{keyed("refresh", "Refresh Now")};
        MenuItem separator;
        separator.kind = MenuItem::Kind::separator;
        items.push_back(separator);
        if (live)
            items.push_back(keyed("toggleResets", "Look for Saved Resets"));
        items.push_back(keyed("toggleLogin", live ? "Open at Login" : "Open at Login (not yet)"));
        items.push_back(keyed("quit", "Quit"));
        return items;
    };
    ASSERT_TRUE(rig.sni.show());
    const auto numbers = [&] {
        QMap<QString, int> out;
        const DBusMenuLayout layout = readLayout(rig.service());
        for (const DBusMenuLayout& child : layout.children)
            out.insert(child.properties.value("label").toString(), child.id);
        return out;
    };
    const auto clickOn = [&](int id) {
        return call(rig.service(), "/MenuBar", kMenuInterface, "Event",
                    {id, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u});
    };

    const QMap<QString, int> before = numbers();
    live = true;
    // AboutToShow makes the menu rebuild from source, now with the extra item.
    call(rig.service(), "/MenuBar", kMenuInterface, "AboutToShow", {0});
    const QMap<QString, int> after = numbers();
    EXPECT_EQ(before.value("Refresh Now"), after.value("Refresh Now"));
    EXPECT_EQ(before.value("Open at Login (not yet)"), after.value("Open at Login"))
        << "its label changed, not what it does";
    EXPECT_EQ(before.value("Quit"), after.value("Quit"));
    // The menu has only one separator, so the empty label names it in both maps.
    EXPECT_EQ(before.value(""), after.value("")) << "the separator";
    const int resets = after.value("Look for Saved Resets");
    // The new item gets a fresh number, not one the other items had.
    EXPECT_FALSE(before.values().contains(resets));

    // A click that crossed the change reaches the item it was meant for.
    ASSERT_EQ(QDBusMessage::ReplyMessage, clickOn(before.value("Open at Login (not yet)")).type());
    ASSERT_TRUE(until([&] { return !ran.isEmpty(); }));
    EXPECT_EQ(QStringList{"toggleLogin"}, ran);

    // The item goes: its number is refused and runs nothing; it comes back under it.
    live = false;
    call(rig.service(), "/MenuBar", kMenuInterface, "AboutToShow", {0});
    // After the item is gone, its id is refused and its action does not run.
    EXPECT_EQ(QDBusMessage::ErrorMessage, clickOn(resets).type());
    ASSERT_EQ(QDBusMessage::ReplyMessage, clickOn(before.value("Quit")).type());
    ASSERT_TRUE(until([&] { return ran.size() == 2; }));
    EXPECT_EQ((QStringList{"toggleLogin", "quit"}), ran);
    live = true;
    call(rig.service(), "/MenuBar", kMenuInterface, "AboutToShow", {0});
    // The returning item gets back the same number it had before.
    EXPECT_EQ(resets, numbers().value("Look for Saved Resets"));
}

TEST(status_notifier, a_host_that_came_without_a_word_is_found_when_asked_again) {
    // Plasma's tray starts its watcher and its host together: the host may be there before the
    // item listens for it, and no signal tells of it.
    Rig rig;
    rig.watcher.reset();
    rig.watcher = std::make_unique<TestWatcher>(QStringLiteral("quiet"), false);
    ASSERT_TRUE(rig.sni.show());
    ASSERT_TRUE(until([&] { return rig.sni.registered(); }));
    ASSERT_FALSE(rig.sni.hostAvailable());
    // Turns the host on without sending a signal, so only asking again can find it.
    rig.watcher->setHostQuietly(true);
    // checkHost() asks the watcher again, so the item learns of the host with no signal sent.
    rig.sni.checkHost();
    EXPECT_TRUE(until([&] { return rig.sni.hostAvailable(); }));
}
