/*
 * Tests how the store chooses and refreshes its price table: the cached prices.json in the data
 * folder, a download from a local PriceServer, or the bundled table. Each case builds a Rig, may
 * write and age a cached file, points options.pricesURL at the server, and calls refreshPrices. It
 * then checks the server's hit count, the resulting Pricing and whether prices.json exists. The
 * age helper sets the file's modification time relative to the rig's clock, because that time
 * decides whether the cache is fresh enough to skip a download.
 */
#include "core/pricing.h"
#include "proxy/demo.h"
#include "support/price_server.h"
#include "support/store_rig.h"
#include "support/wait_for.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

using namespace brindle;
using namespace brindle::test;

namespace {

/// Sets the file's modification time `seconds` before `now`.
void age(const QString& file, Instant now, double seconds) {
    // Opened read-write so setFileTime can act on it. A failed assert here returns only from this
    // helper, not from the test.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // now is in seconds, so the result is multiplied by 1000 to get milliseconds since the epoch;
    // eight days back is now minus 8 times 86400.
    ASSERT_TRUE(f.setFileTime(
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((now - seconds) * 1000), Qt::UTC),
        QFileDevice::FileModificationTime));
}

} // namespace

// The cache counts as fresh up to seven days inclusive. Six days and exactly seven days skip the
// download, while eight days or no file download once. A store with writesFiles off never
// downloads.
TEST(store_prices, the_cached_table_age_decides_the_download) {
    struct Case {
        const char* name;
        std::optional<double> age; // absent: no cached table
        int downloads;
        bool writes = true; // the store writes its files (`--status` does not)
    };
    const Case cases[] = {{"six days", 6 * 86400.0, 0},
                          {"exactly seven days", 7 * 86400.0, 0},
                          {"eight days", 8 * 86400.0, 1},
                          {"missing", std::nullopt, 1},
                          {"missing, in a store that writes nothing", std::nullopt, 0, false},
                          {"eight days, in a store that writes nothing", 8 * 86400.0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        PriceServer server(200, table(60));
        if (c.age) {
            // trimmed(3) caches a table of three entries, unlike the 60 served, so a cached table
            // and a downloaded one can be told apart.
            rig.put(QStringLiteral("prices.json"), trimmed(3));
            age(rig.file("prices.json"), rig.clock, *c.age);
        }
        StoreOptions options = rig.options();
        options.pricesURL = server.url();
        options.timeScale = 0.1;
        options.writesFiles = c.writes;
        Store& store = rig.make(options);
        // Taken before the refresh, so a skipped download can be checked to leave the table
        // unchanged.
        const Pricing before = store.pricing(); // the cached table, else the bundled one
        test::waitFor(store.refreshPrices());
        EXPECT_EQ(c.downloads, server.hits());
        if (c.downloads)
            EXPECT_EQ(60u, store.pricing().prices.size());
        else
            EXPECT_EQ(before, store.pricing());
        // The file exists when it was cached beforehand or when the download wrote it.
        EXPECT_EQ(c.age || c.downloads, QFile::exists(rig.file("prices.json")));
    }
}

// A downloaded table is accepted only when it keeps more than 50 entries: 50 is rejected and 51
// accepted.
TEST(store_prices, a_downloaded_table_needs_more_than_fifty_entries) {
    struct Case {
        int kept;
        bool accepted;
    };
    for (const Case c : {Case{50, false}, Case{51, true}}) {
        SCOPED_TRACE(c.kept);
        Rig rig;
        PriceServer server(200, table(c.kept));
        StoreOptions options = rig.options();
        options.pricesURL = server.url();
        options.timeScale = 0.1;
        Store& store = rig.make(options);
        const Pricing bundled = store.pricing();
        test::waitFor(store.refreshPrices());

        ASSERT_EQ(1, server.hits());
        if (c.accepted) {
            // Runs the same selection the store applies, so the expected Pricing and the expected
            // file bytes come from Pricing::select rather than from the raw body.
            const auto selection = Pricing::select(table(c.kept).toStdString());
            EXPECT_EQ(Pricing::fromJson(selection.document), store.pricing());
            EXPECT_EQ(QByteArray::fromStdString(selection.document), rig.bytes("prices.json"));
        } else {
            EXPECT_EQ(bundled, store.pricing());
            // A rejected table is neither used nor cached.
            EXPECT_FALSE(QFile::exists(rig.file("prices.json")));
        }
    }
}

// Statuses other than 200, bodies that are not a JSON object, a body over pricesLimit, and a reply
// slower than the scaled wait all keep the bundled table and create no data folder.
TEST(store_prices, a_failed_download_keeps_the_table) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        // The default limit is 64 MiB, far above any served table; the too-large case lowers it to
        // 1000 bytes.
        qint64 limit = 64 * 1024 * 1024;
        // The too-slow case delays the reply by 400 ms and sets timeScale to 0.003, and the test
        // expects the store to stop waiting before the reply arrives.
        std::chrono::milliseconds delay{0};
        double timeScale = 0.1;
    };
    const Case cases[] = {
        {"not found", 404, table(60)},
        {"another success status", 203, table(60)},
        {"not json", 200, "<html>rate limited</html>"},
        {"not an object", 200, "[1, 2, 3]"},
        {"too large", 200, table(60), 1000},
        {"too slow", 200, table(60), 64 * 1024 * 1024, std::chrono::milliseconds(400), 0.003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        PriceServer server(c.status, c.body, c.delay);
        StoreOptions options = rig.options();
        options.pricesURL = server.url();
        options.pricesLimit = c.limit;
        options.timeScale = c.timeScale;
        Store& store = rig.make(options);
        const Pricing bundled = store.pricing();
        ASSERT_FALSE(bundled.prices.empty());
        test::waitFor(store.refreshPrices());
        EXPECT_EQ(bundled, store.pricing());
        EXPECT_FALSE(QFileInfo::exists(rig.folder));
    }
}

// The cached table is eight days old, so refreshPrices downloads. When the downloaded prices
// differ from those that computed lastSpend, the entry's lastSpend is cleared; when they are
// equal, it is kept.
TEST(store_prices, a_different_table_rebases_the_spend_and_an_equal_one_does_not) {
    for (const bool differs : {true, false}) {
        SCOPED_TRACE(differs);
        Rig rig;
        const QByteArray served = table(60, 2e-06);
        rig.put(QStringLiteral("prices.json"), trimmed(60, differs ? 1e-06 : 2e-06));
        age(rig.file("prices.json"), rig.clock, 8 * 86400);
        PriceServer server(200, served);
        Account a = account("a", 30);
        a.quota.windows[1].resetsAt = rig.clock + 86400;
        a.usageByModel["model-1"] = {1000, 1000, 0, 0};
        rig.script.rows = {a};
        StoreOptions options = rig.options();
        options.pricesURL = server.url();
        options.timeScale = 0.1;
        Store& store = rig.make(options);
        test::waitFor(store.reconnect()); // builds the backend and polls, without a price refresh
        ASSERT_TRUE(store.ledger().entries.at("a").lastSpend);

        test::waitFor(store.refreshPrices());
        EXPECT_EQ(1, server.hits());
        EXPECT_EQ(differs, !store.ledger().entries.at("a").lastSpend.has_value());
        EXPECT_EQ(Pricing::fromJson(Pricing::select(served.toStdString()).document),
                  store.pricing());
    }
}

// A readable cached file with prices wins. A broken file, a file without prices, no file, or demo
// mode all fall back to the bundled table, which is checked through two models it prices.
TEST(store_prices, the_cached_table_comes_before_the_bundled_one) {
    struct Case {
        const char* name;
        std::optional<QByteArray> cached;
        bool demo;
        std::size_t entries; // 0: the bundled table
    };
    const Case cases[] = {
        {"cached", trimmed(3), false, 3},
        {"cached but broken", QByteArray("{\"gpt-5\": "), false, 0},
        {"cached but without prices", QByteArray("{\"gpt-5\": {\"mode\": \"chat\"}}"), false, 0},
        {"no cache", std::nullopt, false, 0},
        {"demo ignores the cache", trimmed(3), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.cached)
            rig.put(QStringLiteral("prices.json"), *c.cached);
        Store& store = c.demo ? rig.make(Demo::make("empty", Rig::start, utc())) : rig.make();
        if (c.entries) {
            EXPECT_EQ(c.entries, store.pricing().prices.size());
        } else {
            EXPECT_TRUE(store.pricing().price("gpt-5"));
            EXPECT_TRUE(store.pricing().price("claude-sonnet-4-5"));
        }
    }
}
