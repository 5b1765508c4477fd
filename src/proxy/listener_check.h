#pragma once

#include "platform/listening_socket.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace brindle::ListenerCheck {

/// Whether requests to `url` stay on this machine: its host is "localhost" or a loopback or
/// any-address literal (127.0.0.1, ::1, 0.0.0.0, …).
bool isLocal(const QUrl& url);

/// "host:port" of `url` as the person would type it, with the scheme's port when it names none.
QString hostAndPort(const QUrl& url);

/// Who listens on a port of this machine's loopback.
using OwnerOf = std::function<ListeningSocket::Owner(int port)>;

/// The sentence that refuses a request to `url` because another user's program listens at its
/// local address: on a machine shared by several users, whoever binds the port first would
/// receive the management key. Nothing for an address elsewhere, or a port that nobody, or the
/// person, listens on.
std::optional<QString> refusal(const QUrl& url, const OwnerOf& owner);
/// The same, asking the system (/proc); nothing where the system does not say.
std::optional<QString> refusal(const QUrl& url);

} // namespace brindle::ListenerCheck
