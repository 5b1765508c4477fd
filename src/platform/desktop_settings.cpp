#include "platform/desktop_settings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace brindle {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
} // namespace

QVariant PortalSettings::read(const QString& group, const QString& key) const {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    auto call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                               QStringLiteral("Read"));
    call << group << key;
    // Blocking without an event loop: nothing else runs on the main thread meanwhile.
    const auto reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Read answers with the value wrapped in a variant inside the variant; unwrap every layer.
    QVariant value = reply.arguments().constFirst();
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace brindle
