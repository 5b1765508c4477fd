/*
 * Decides whether a URL points at this machine and, when another user's program owns its port
 * there, builds the sentence refusing the request.
 */
#include "proxy/listener_check.h"

#include <QHostAddress>

namespace brindle::ListenerCheck {

using namespace Qt::Literals::StringLiterals;

bool isLocal(const QUrl& url) {
    QString host = url.host();
    // A trailing dot still names the same host, as in "localhost.".
    if (host.endsWith('.'_L1))
        host.chop(1);
    if (host.compare("localhost"_L1, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    // Any other name is not resolved, so it counts as elsewhere.
    if (address.isNull())
        return false;
    // Connecting to the any-address reaches this machine as well.
    return address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv4) ||
           address == QHostAddress(QHostAddress::AnyIPv6);
}

QString hostAndPort(const QUrl& url) {
    const QString host = QHostAddress(url.host()).protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + url.host() + u']'
                             : url.host();
    return host + u':' + QString::number(url.port(url.scheme() == "https"_L1 ? 443 : 80));
}

std::optional<QString> refusal(const QUrl& url, const OwnerOf& owner) {
    if (!isLocal(url))
        return std::nullopt;
    // The same default port as hostAndPort: 443 for https, 80 for any other scheme.
    const int port = url.port(url.scheme() == "https"_L1 ? 443 : 80);
    // A port nobody listens on, or the person's own program, lets the request through.
    if (owner(port) != ListeningSocket::Owner::another)
        return std::nullopt;
    return u"Another user's program answers at %1; Brindle keeps your key from it."_s.arg(
        hostAndPort(url));
}

std::optional<QString> refusal(const QUrl& url) {
    return refusal(url, [](int port) { return ListeningSocket::owner(port); });
}

} // namespace brindle::ListenerCheck
