#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace brindle::Http {

/// The process-wide session, created on first use on the main thread and never replaced. It
/// keeps no cookies, cache or credentials between requests.
QNetworkAccessManager& session();

/// The largest answer body accepted; anything longer fails instead of filling memory.
inline constexpr qint64 answerLimit = 16 * 1024 * 1024;

/// An HTTP answer of any status; `status` is 0 when the answer was not HTTP.
struct Answer {
    int status = 0;
    QByteArray body;
    /// The "Location" header as sent, for a redirect: no request follows one by itself.
    QByteArray location;
    bool operator==(const Answer&) const = default;
};

/// Sends one request on the shared session and waits for its complete answer. `timeout` is the
/// request's idle timeout; `deadline`, when given, bounds the whole exchange from sending to the
/// answer's last byte, so that a server sending a byte now and then cannot hold it for ever.
/// Throws Failure when no complete answer arrives: "Could not connect to the server." when the
/// server cannot be reached, "The request timed out." on either timeout, "The proxy's answer is
/// too large." when the body would exceed `limit` bytes, otherwise Qt's own description. A body
/// is sent only when `body` holds one. A redirect is an answer like any other: it is not followed.
QCoro::Task<Answer> send(QNetworkRequest request, QByteArray method, std::optional<QByteArray> body,
                         std::chrono::milliseconds timeout, qint64 limit = answerLimit,
                         std::optional<std::chrono::milliseconds> deadline = std::nullopt);

} // namespace brindle::Http
