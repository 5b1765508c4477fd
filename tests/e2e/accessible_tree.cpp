/*
 * Reads a running program's user interface over AT-SPI. It asks the session bus's launcher for the
 * accessibility bus address and connects there. It lists the applications under the registry's
 * root and walks each one whose name matches, depth first, asking every element for its role, name
 * and on-screen extents. Each query is a blocking D-Bus call with a long timeout, and a failed
 * reply yields an empty value rather than an error. Reference and its streaming operators let the
 * (bus name, object path) pairs from GetChildren be demarshalled once the constructor registers
 * them.
 */
#include "accessible_tree.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace brindle::test::atspi {

// An element's address: the bus name of its program and its object path.
struct Reference {
    QString service;
    QDBusObjectPath path;
};

using References = QList<Reference>;

} // namespace brindle::test::atspi

Q_DECLARE_METATYPE(brindle::test::atspi::Reference)
Q_DECLARE_METATYPE(brindle::test::atspi::References)

namespace brindle::test::atspi {

// Writes a Reference as a D-Bus structure of a string and an object path, the (so) layout AT-SPI
// uses for element references.
QDBusArgument& operator<<(QDBusArgument& out, const Reference& reference) {
    out.beginStructure();
    out << reference.service << reference.path;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Reference& reference) {
    in.beginStructure();
    in >> reference.service >> reference.path;
    in.endStructure();
    return in;
}

namespace {

// How long a program has to answer one question. It answers on its main thread, between polls,
// layouts and frames: on a loaded machine a question may wait many seconds, and one given up
// would leave a hole in the tree (a button without its name) that reads as a missing button.
// A program that is gone is answered for by the bus at once.
constexpr int kAnswerMs = 60000;

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");

// If GetAddress fails, an empty address is passed on and callers learn of it through connected().
// Because the connection name is fixed, Qt hands back the existing connection of that name when
// there is one.
QDBusConnection accessibilityBus() {
    QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                            QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus());
    const QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
    return QDBusConnection::connectToBus(address.isValid() ? address.value() : QString(),
                                         QStringLiteral("brindle-tests-a11y"));
}

// Reads the Name property through the standard Properties interface; a timeout or error gives an
// empty name.
QString nameOf(const QDBusConnection& bus, const Reference& element) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        element.service, element.path.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kAccessible << QStringLiteral("Name");
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, kAnswerMs);
    return reply.isValid() ? reply.value().variant().toString() : QString();
}

// Blocking call that returns the reply's first argument as T, or a default-constructed T such as
// an empty list or string on any failure, so an element that vanished contributes nothing.
template <typename T>
T call(const QDBusConnection& bus, const Reference& element, const QString& interface,
       const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(element.service, element.path.path(), interface, method);
    message.setArguments(arguments);
    const QDBusReply<T> reply = bus.call(message, QDBus::Block, kAnswerMs);
    return reply.isValid() ? reply.value() : T();
}

// GetExtents answers with four integers in one structure, read field by field; a failed or empty
// reply gives a null QRect, which find treats as not shown.
QRect frameOf(const QDBusConnection& bus, const Reference& element) {
    QDBusMessage message = QDBusMessage::createMethodCall(element.service, element.path.path(),
                                                          kComponent, QStringLiteral("GetExtents"));
    message << quint32(0); // screen coordinates
    const QDBusMessage reply = bus.call(message, QDBus::Block, kAnswerMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const auto extents = reply.arguments().constFirst().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    extents.beginStructure();
    extents >> x >> y >> width >> height;
    extents.endStructure();
    return QRect(x, y, width, height);
}

// Appends each element before its children, so the output is in pre-order; every element costs
// four calls.
void collect(const QDBusConnection& bus, const Reference& element, std::vector<Accessible>& out) {
    out.push_back({call<QString>(bus, element, kAccessible, QStringLiteral("GetRoleName")),
                   nameOf(bus, element), frameOf(bus, element)});
    const auto children =
        call<References>(bus, element, kAccessible, QStringLiteral("GetChildren"));
    for (const Reference& child : children)
        collect(bus, child, out);
}

} // namespace
} // namespace brindle::test::atspi

namespace brindle::test {

using atspi::Reference;
using atspi::References;

// The metatypes must be registered before any GetChildren reply is read as References.
AccessibleTree::AccessibleTree() : bus_(atspi::accessibilityBus()) {
    qDBusRegisterMetaType<Reference>();
    qDBusRegisterMetaType<References>();
}

std::vector<Accessible> AccessibleTree::elements(const QString& application) const {
    std::vector<Accessible> found;
    if (!connected())
        return found;
    // The registry's root stands for the desktop, whose children are the registered applications.
    const Reference desktop{QStringLiteral("org.a11y.atspi.Registry"),
                            QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    const auto applications =
        atspi::call<References>(bus_, desktop, atspi::kAccessible, QStringLiteral("GetChildren"));
    // Every application with a matching name is collected, so two instances under one name yield
    // one concatenated list.
    for (const Reference& candidate : applications) {
        if (atspi::nameOf(bus_, candidate) == application)
            atspi::collect(bus_, candidate, found);
    }
    return found;
}

std::optional<Accessible> AccessibleTree::find(const QString& application, const QString& role,
                                               const QString& name, bool prefix) const {
    // Fetches the whole tree again on each call and returns the first pre-order match; an element
    // with an empty frame is skipped even when its role and name match.
    for (const Accessible& element : elements(application)) {
        const bool named = prefix ? element.name.startsWith(name) : element.name == name;
        if (element.role == role && named && !element.frame.isEmpty())
            return element;
    }
    return std::nullopt;
}

} // namespace brindle::test
