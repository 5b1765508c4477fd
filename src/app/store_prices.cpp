// The store's price table: loading it at construction and refreshing it from the published
// table once a week.

#include "app/store.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace brindle {

namespace {

const QString pricesFile = QStringLiteral("prices.json");

/// A cached table younger than this is not downloaded again.
constexpr double pricesMaxAge = 604800;
/// A trimmed table with fewer entries is not the real one (an error page, a moved file).
constexpr std::size_t pricesLeast = 51;
constexpr double pricesTimeout = 30;

/// The network session of the price download, created on first use and owned by the
/// application object.
QNetworkAccessManager& pricesSession() {
    static QPointer<QNetworkAccessManager> session;
    if (!session)
        session = new QNetworkAccessManager(QCoreApplication::instance());
    return *session;
}

/// A price table from a file; empty when it cannot be read or holds no usable price.
Pricing readPricing(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    try {
        return Pricing::fromJson(std::string_view(bytes.constData(), bytes.size()));
    } catch (const std::exception&) {
        return {};
    }
}

/// Runs off the main thread: keeps the entries of the three providers, builds the table and
/// caches the trimmed document. Absent when the body is no table or too small a one.
std::optional<Pricing> adopt(const QByteArray& body, const QString& file) {
    try {
        const auto selection = Pricing::select(std::string_view(body.constData(), body.size()));
        if (selection.kept < pricesLeast)
            return std::nullopt;
        Pricing pricing = Pricing::fromJson(selection.document);
        // A write error is ignored: the new table is used anyway.
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(selection.document.data(), static_cast<qint64>(selection.document.size()));
            out.commit();
        }
        return pricing;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

Pricing Store::loadPricing() const {
    // Demo mode reads no file of the user's: the bundled table only.
    QStringList candidates;
    if (!isDemo_)
        candidates.append(path(pricesFile));
    candidates.append(options_.bundledPrices);
    for (const QString& file : candidates) {
        Pricing pricing = readPricing(file);
        if (!pricing.prices.empty())
            return pricing;
    }
    return {};
}

QCoro::Task<> Store::refreshPrices() {
    if (isDemo_)
        co_return;
    QPointer<Store> self(this);
    const QString file = path(pricesFile);
    const QFileInfo cached(file);
    if (cached.exists()) {
        const Instant modified = cached.lastModified().toMSecsSinceEpoch() / 1000.0;
        if (options_.clock() - modified <= pricesMaxAge)
            co_return;
    }

    QNetworkRequest request(options_.pricesURL);
    request.setTransferTimeout(static_cast<int>(pricesTimeout * 1000 * options_.timeScale));
    std::unique_ptr<QNetworkReply, DeleteLater> reply(pricesSession().get(request));
    // The table is about a megabyte; a body far beyond that is dropped before it fills memory.
    const qint64 limit = options_.pricesLimit;
    QNetworkReply* watched = reply.get();
    QObject::connect(watched, &QNetworkReply::downloadProgress, watched,
                     [watched, limit](qint64 received, qint64 total) {
                         if (received > limit || total > limit)
                             watched->abort();
                     });
    co_await qCoro(watched).waitForFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        co_return;
    const QByteArray body = reply->readAll();
    if (body.size() > limit)
        co_return;

    // Parsing a megabyte of JSON would stall the strip: it runs on a worker thread, and the
    // result comes back to this thread through the future.
    const std::optional<Pricing> fetched =
        co_await QtConcurrent::run([body, file] { return adopt(body, file); });
    if (!self || !fetched || *fetched == pricing_)
        co_return;
    pricing_ = *fetched;
    // The cumulative usage is priced anew: the change must not count as spending.
    ledger_.rebaseSpend();
}

} // namespace brindle
