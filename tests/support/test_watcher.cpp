/*
 * Fakes a tray watcher exported on its own named session-bus connection, and adds a D-Bus signal
 * recorder and an event-loop wait helper. The constructor exports the object path before it claims
 * the well-known service name. The destructor gives both up and closes the named connection, so a
 * later watcher can open a connection under the same name. Item registrations pass a refusal
 * counter first, then are stored once each and announced by signal.
 */
#include "test_watcher.h"

#include "support/patience.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

TestWatcher::TestWatcher(const QString& connection, bool host)
    : name_(connection),
      bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection)), host_(host) {
    // True only if the connection is up, the object is exported and the service name is taken; the
    // && chain stops at the first step that fails.
    registered_ = bus_.isConnected() &&
                  bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                      QDBusConnection::ExportAllContents) &&
                  bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

TestWatcher::~TestWatcher() {
    bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(name_);
}

void TestWatcher::setHost(bool on) {
    host_ = on;
    if (on)
        emit StatusNotifierHostRegistered();
    else
        emit StatusNotifierHostUnregistered();
}

void TestWatcher::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    if (refusals > 0) {
        --refusals;
        // Delaying the reply stops Qt from sending its own empty reply, so the caller gets only
        // the error sent here.
        message.setDelayedReply(true);
        bus_.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("not now")));
        return;
    }
    // A path alone names an object of the caller.
    const QString item =
        service.startsWith(QLatin1Char('/')) ? message.service() + between + service : service;
    if (!items_.contains(item))
        items_.append(item);
    emit StatusNotifierItemRegistered(item);
}

void TestWatcher::drop(const QString& item) {
    items_.removeAll(item);
    emit StatusNotifierItemUnregistered(item);
}

void TestWatcher::RegisterStatusNotifierHost(const QString&) {
    setHost(true);
}

int SignalLog::count(const QString& member) const {
    int n = 0;
    for (const Entry& e : entries)
        n += e.member == member;
    return n;
}

void SignalLog::seen(const QDBusMessage& message) {
    entries.append({message.member(), message.arguments()});
}

bool until(const std::function<bool()>& done) {
    QDeadlineTimer cap(brindle::test::patience);
    while (!done() && !cap.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return done();
}

#include "moc_test_watcher.cpp"
