// The store's price table: loading it at construction and refreshing it from the published
// table once a week.

#include "platform/private_files.h"
#include "proxy/network.h"
#include "state/store.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace brindle {

namespace {

const QString pricesFile = QStringLiteral("prices.json");

/// A cached table younger than this is not downloaded again.
constexpr double pricesMaxAge = 604800;
/// A trimmed table with fewer entries is not the real one (an error page, a moved file).
constexpr std::size_t pricesLeast = 51;
constexpr double pricesTimeout = 30;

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
        PrivateFiles::write(file, QByteArrayView(selection.document.data(),
                                                 qsizetype(selection.document.size())));
        return pricing;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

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
    // A download is cached as prices.json: a store that writes no files (`--status`, with or
    // without --follow) leaves it to the running strip, and prices with what it has.
    if (isDemo_ || !options_.writesFiles)
        co_return;
    QPointer<Store> self(this);
    const QString file = path(pricesFile);
    const QFileInfo cached(file);
    if (cached.exists()) {
        const Instant modified = cached.lastModified().toMSecsSinceEpoch() / 1000.0;
        if (options_.clock() - modified <= pricesMaxAge)
            co_return;
    }

    // The table is about a megabyte; a body far beyond that is dropped before it fills memory.
    const auto timeout = std::chrono::milliseconds(
        static_cast<long long>(pricesTimeout * 1000 * options_.timeScale));
    const QNetworkRequest request(options_.pricesURL);
    Http::Answer answer;
    try {
        answer = co_await Http::send(request, "GET", std::nullopt, timeout, options_.pricesLimit);
    } catch (const std::exception&) {
        co_return; // a failed download keeps the table in use
    }
    if (answer.status != 200)
        co_return;
    const QByteArray body = std::move(answer.body);

    // Parsing a megabyte of JSON would stall the strip: it runs on a worker thread, and the
    // result comes back to this thread through the future.
    // A named future over a plain function: with GCC 12, a capturing lambda made inside the
    // co_await expression had its captures released twice.
    QFuture<std::optional<Pricing>> work = QtConcurrent::run(adopt, body, file);
    const std::optional<Pricing> fetched = co_await work;
    if (!self || !fetched || *fetched == pricing_)
        co_return;
    pricing_ = *fetched;
    // The cumulative usage is priced anew: the change must not count as spending.
    ledger_.rebaseSpend();
}

} // namespace brindle
