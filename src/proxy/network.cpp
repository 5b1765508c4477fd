#include "proxy/network.h"

#include "proxy/failure.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace brindle::Http {

namespace {

// Stops whatever the reply would still do, including signals into a finished coroutine's frame.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
        reply->deleteLater();
    }
};

// Whether the reply failed on its way rather than carrying an HTTP status that Qt also files
// as an error: no status, a broken connection or framing, or a 2xx whose body did not arrive
// intact (e.g. it would not decompress).
bool isTransportFailure(const QNetworkReply& reply, const QVariant& status) {
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return false;
    if (!status.isValid() || error <= QNetworkReply::UnknownNetworkError ||
        error == QNetworkReply::ProtocolFailure)
        return true;
    return status.toInt() >= 200 && status.toInt() <= 299;
}

QString transportMessage(const QNetworkReply& reply) {
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError: // unreachable networks and hosts land here
        return QStringLiteral("Could not connect to the server.");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // how Qt ends a transfer that went idle
        return QStringLiteral("The request timed out.");
    default:
        return reply.errorString();
    }
}

} // namespace

QNetworkAccessManager& session() {
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        shared = new QNetworkAccessManager(QCoreApplication::instance());
        shared->setCache(nullptr); // requests also opt out of cookies and credential reuse
        // Qt 6 follows redirects by default, and takes the request's headers along: the
        // management key would go wherever an answer points.
        shared->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *shared;
}

QCoro::Task<Answer> send(QNetworkRequest request, QByteArray method, std::optional<QByteArray> body,
                         std::chrono::milliseconds timeout, qint64 limit,
                         std::optional<std::chrono::milliseconds> deadline) {
    request.setTransferTimeout(static_cast<int>(std::max<qint64>(1, timeout.count())));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The limit below counts the answer as it reads once decompressed. Qt's own check would end
    // a highly compressed answer first, at 10 MB, with a message of its own.
    request.setDecompressedSafetyCheckThreshold(-1);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);

    // Without data Qt adds neither a body nor a Content-Type of its own. A bodiless request
    // other than GET says so, as servers may otherwise wait for a body until the connection ends.
    if (!body && method != "GET" && method != "HEAD")
        request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        body ? session().sendCustomRequest(request, method, *body)
             : session().sendCustomRequest(request, method));

    bool tooLarge = false;
    auto guard = [&tooLarge, limit, r = reply.get()](qint64 received, qint64 total) {
        if (!tooLarge && (received > limit || total > limit)) {
            tooLarge = true;
            r->abort();
        }
    };
    const auto progress = QObject::connect(reply.get(), &QNetworkReply::downloadProgress, guard);
    const auto headers = QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            guard(0, length.toLongLong());
    });
    // The idle timeout starts again with every byte; the deadline does not.
    bool late = false;
    QTimer overdue;
    if (deadline) {
        overdue.setSingleShot(true);
        overdue.setTimerType(Qt::CoarseTimer);
        QObject::connect(&overdue, &QTimer::timeout, reply.get(), [&late, r = reply.get()] {
            late = true;
            r->abort();
        });
        overdue.start(*deadline);
    }

    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    overdue.stop();
    QObject::disconnect(progress);
    QObject::disconnect(headers);

    if (tooLarge)
        throw Failure(QStringLiteral("The proxy's answer is too large."));
    if (late)
        throw Failure(QStringLiteral("The request timed out."));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportFailure(*reply, status))
        throw Failure(transportMessage(*reply));
    co_return Answer{status.isValid() ? status.toInt() : 0, reply->readAll(),
                     reply->rawHeader("Location")};
}

} // namespace brindle::Http
