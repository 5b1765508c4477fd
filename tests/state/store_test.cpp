/*
 * Tests the store's core loop against a scripted proxy through the Rig. It covers connection state
 * and failure text across polls, the ledger and history the store samples, and the data files it
 * writes, keeps aside when they are unreadable, and protects. It also covers the pace schedule and
 * scope kept in the settings, the tick timer, refresh and reconnect, how the management key
 * reaches each backend built, and FaceModel's change signals. Callbacks counts the store's onPoll
 * and onMiss hooks, and keptAside lists the corrupt copies of a data file. The rig's clock is
 * moved by hand before each poll, so figures, file stamps and day keys follow that clock rather
 * than real time.
 */
#include "core/history.h"
#include "core/ledger.h"
#include "proxy/demo.h"
#include "support/env_guard.h"
#include "support/patience.h"
#include "support/price_server.h"
#include "support/store_rig.h"
#include "support/wait_for.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace brindle;
using namespace brindle::test;
using namespace std::chrono_literals;

namespace {

// The connection error text the tests script as the accounts failure and expect back from
// failure().
const QString down = QStringLiteral("Could not connect to the server.");

// Counts of the onPoll and onMiss calls the store makes once watch has hooked them.
struct Callbacks {
    int polls = 0;
    int misses = 0;
};

void watch(Store& store, Callbacks& calls) {
    // Captures calls by reference and only counts; the summary passed to onPoll is ignored.
    store.onPoll = [&calls](const Summary&) { ++calls.polls; };
    store.onMiss = [&calls] { ++calls.misses; };
}

// Collects the account ids that have a ledger entry, so they can be compared as a set.
std::set<std::string> ids(const Ledger& ledger) {
    std::set<std::string> out;
    for (const auto& [id, entry] : ledger.entries)
        out.insert(id);
    return out;
}

} // namespace

// ---- Connection ----

TEST(store, first_failed_poll_goes_offline_with_the_error_text) {
    // With no earlier summary, the first miss goes straight to offline with the error text. stale
    // stays false because there are no old figures to show.
    Rig rig;
    rig.script.listFailure = down;
    Store& store = rig.make();
    Callbacks calls;
    watch(store, calls);
    test::waitFor(store.start());

    EXPECT_EQ(Connection::offline, store.connection());
    EXPECT_EQ(down, store.failure());
    EXPECT_FALSE(store.summary());
    EXPECT_FALSE(store.stale());
    EXPECT_EQ(1, calls.misses);
    EXPECT_EQ(0, calls.polls);
}

// While offline, each new failure text overwrites the one before.
TEST(store, every_failure_while_offline_replaces_the_text) {
    Rig rig;
    rig.script.listFailure = QStringLiteral("The proxy answered 502.");
    Store& store = rig.started();
    rig.script.listFailure = QStringLiteral("The proxy wants its management key.");
    test::waitFor(store.poll());
    EXPECT_EQ(QStringLiteral("The proxy wants its management key."), store.failure());
}

// The first miss after a good poll is absorbed. The store stays live, shows no failure, and
// reports the unchanged summary, so each hook fires once.
TEST(store, one_miss_while_live_changes_nothing_visible) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    Store& store = rig.started();
    Callbacks calls;
    watch(store, calls);
    const auto summary = store.summary();
    ASSERT_TRUE(summary);

    rig.script.listFailure = down;
    test::waitFor(store.poll());

    EXPECT_EQ(Connection::live, store.connection());
    EXPECT_FALSE(store.failure());
    EXPECT_FALSE(store.stale());
    EXPECT_EQ(summary, store.summary());
    EXPECT_EQ(1, calls.misses);
    EXPECT_EQ(1, calls.polls); // still live with a summary
}

// A second poll 600 s later with a changed weekly use adds a trail point. Two misses in a row then
// turn the store offline, keeping the summary and trail but marking them stale, and the face shows
// the offline mark with its stale flag.
TEST(store, second_miss_goes_offline_and_keeps_the_figures_stale) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    Store& store = rig.started();
    rig.clock += 600;
    rig.script.rows[0].quota.windows[1].used = 34;
    test::waitFor(store.poll());
    const auto summary = store.summary();
    const auto trail = store.trail();
    ASSERT_FALSE(trail.empty());
    Callbacks calls;
    watch(store, calls);

    rig.script.listFailure = down;
    test::waitFor(store.poll());
    test::waitFor(store.poll());

    EXPECT_EQ(Connection::offline, store.connection());
    EXPECT_EQ(down, store.failure());
    EXPECT_TRUE(store.stale());
    EXPECT_EQ(summary, store.summary());
    EXPECT_EQ(trail, store.trail());
    EXPECT_EQ(std::optional<std::string>("bolt.slash.fill"), store.face().face().mark);
    EXPECT_TRUE(store.face().face().stale);
    EXPECT_EQ(2, calls.misses);
    EXPECT_EQ(1, calls.polls); // only after the first miss, while still live
}

// A good poll after going offline returns the store to live, clears failure and stale, and sets
// updatedAt to the rig's clock.
TEST(store, success_after_offline_clears_failure_and_stale) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    Store& store = rig.started();
    rig.script.listFailure = down;
    test::waitFor(store.poll());
    test::waitFor(store.poll());
    ASSERT_TRUE(store.stale());
    Callbacks calls;
    watch(store, calls);

    rig.script.listFailure.reset();
    rig.clock += 60;
    test::waitFor(store.poll());

    EXPECT_EQ(Connection::live, store.connection());
    EXPECT_FALSE(store.failure());
    EXPECT_FALSE(store.stale());
    EXPECT_FALSE(store.face().face().stale);
    EXPECT_EQ(std::optional<Instant>(rig.clock), store.updatedAt());
    EXPECT_EQ(1, calls.polls);
    EXPECT_EQ(0, calls.misses);
}

// A poll with the same answer at the same clock still re-emits connection and updatedAt, but
// summary, trail and face only signal on a real change.
TEST(store, published_values_notify_and_derived_ones_only_on_change) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    Store& store = rig.started();
    QSignalSpy connection(&store, &Store::connectionChanged);
    QSignalSpy updated(&store, &Store::updatedAtChanged);
    QSignalSpy summary(&store, &Store::summaryChanged);
    QSignalSpy trail(&store, &Store::trailChanged);
    QSignalSpy face(&store.face(), &FaceModel::faceChanged);

    test::waitFor(store.poll()); // the same answer at the same moment

    EXPECT_EQ(1, connection.count());
    EXPECT_EQ(1, updated.count());
    EXPECT_EQ(0, summary.count());
    EXPECT_EQ(0, trail.count());
    EXPECT_EQ(0, face.count());
}

// ---- The ledger and the files ----

TEST(store, only_metered_enabled_accounts_with_a_weekly_window_are_sampled) {
    // Of the four accounts only a qualifies: b is disabled, c is an API-key account whose windows
    // name a model, and d loses its last, weekly, window.
    Rig rig;
    Account priced = account("a", 30);
    priced.tokens = 5000;
    priced.usageByModel["gpt-5"] = {1000, 100, 0, 0};
    Account paused = account("b", 30);
    paused.disabled = true;
    Account unmetered = account("c", 30, "gemini");
    unmetered.kind = "apikey";
    for (QuotaWindow& w : unmetered.quota.windows)
        w.model = "gemini-pro";
    Account hoursOnly = account("d", 30);
    hoursOnly.quota.windows.pop_back();
    rig.script.rows = {priced, paused, unmetered, hoursOnly};
    Store& store = rig.started();

    EXPECT_EQ(std::set<std::string>{"a"}, ids(store.ledger()));
    const Ledger::Entry& entry = store.ledger().entries.at("a");
    // lastTokens takes the account's token count, and lastSpend takes the bundled table's cost of
    // its usage by model.
    EXPECT_EQ(std::optional<double>(5000), entry.lastTokens);
    const double spend = store.pricing().cost(priced.usageByModel).dollars;
    EXPECT_GT(spend, 0); // the bundled table prices the model
    EXPECT_EQ(std::optional<double>(spend), entry.lastSpend);
    // The ledger written to disk decodes to the same value as the one in memory.
    EXPECT_EQ(store.ledger(), Ledger::decode(rig.bytes("ledger.json").toStdString()));
}

// Weekly use starts at 30. At +600 s with fresh figures of 35, the ledger burns 5. At +2 h the
// proxy still stamps +600 s, so its 38 is ignored. Once restamped at +2 h, 40 counts and the burn
// becomes 10.
TEST(store, figures_the_proxy_left_old_feed_no_burn) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    Store& store = rig.started();
    ASSERT_EQ(0, store.ledger().burned("a"));
    const auto answer = [&](double used, Instant updatedAt) {
        rig.script.rows[0].quota.windows[1].used = used;
        rig.script.rows[0].quota.updatedAt = updatedAt;
        test::waitFor(store.poll());
    };

    rig.clock = Rig::start + 600;
    answer(35, rig.clock);
    EXPECT_DOUBLE_EQ(5, store.ledger().burned("a")) << "fresh figures feed the ledger";

    // Two hours later the proxy still gives its figures of ten past: whatever they say, they
    // are not today's use as of now, and the entry holds.
    rig.clock = Rig::start + 2 * 3600;
    const Ledger before = store.ledger();
    answer(38, Rig::start + 600);
    EXPECT_EQ(before, store.ledger());
    ASSERT_TRUE(store.summary());
    // usedToday comes from the ledger, so the ignored 38 does not raise it above 5.
    EXPECT_DOUBLE_EQ(5, store.summary()->accounts[0].usedToday);
    EXPECT_TRUE(store.summary()->accounts[0].figuresOld(store.now(), store.figuresOldAfter()));

    // Refreshed, the use they missed counts at once.
    answer(40, rig.clock);
    EXPECT_DOUBLE_EQ(10, store.ledger().burned("a"));
    EXPECT_FALSE(store.summary()->accounts[0].figuresOld(store.now(), store.figuresOldAfter()));
}

// Stamps lag the rig's clock by 40 minutes. At start nothing shows whether the figures are fresh,
// so there is no entry. After 60 s the stamp has moved, so the entry appears. After 36 more
// minutes with the stamp unchanged, the figures are old and the change to 35 is not recorded.
TEST(store, a_proxy_whose_clock_runs_behind_is_judged_by_its_refreshes) {
    // The proxy's clock runs 40 minutes behind: its figures, refreshed as they are asked for,
    // carry stamps 40 minutes old.
    constexpr double behind = 40 * 60;
    Rig rig;
    rig.script.rows = {account("a", 30)};
    rig.script.rows[0].quota.updatedAt = Rig::start - behind;
    Store& store = rig.started();
    EXPECT_FALSE(store.ledger().entries.contains("a")) << "nothing yet tells the clocks apart";

    // A refresh between two answers was made after the first was asked for: the proxy's clock
    // is at least 39 minutes behind, and its figures are new.
    rig.clock += 60;
    rig.script.rows[0].quota.updatedAt = rig.clock - behind;
    test::waitFor(store.poll());
    ASSERT_TRUE(store.ledger().entries.contains("a"));
    EXPECT_FALSE(store.summary()->accounts[0].figuresOld(store.now(), store.figuresOldAfter()));

    // Unrefreshed for 30 minutes and a bit more of its own time, they are old.
    rig.clock += 36 * 60;
    rig.script.rows[0].quota.windows[1].used = 35;
    const Ledger before = store.ledger();
    test::waitFor(store.poll());
    EXPECT_TRUE(store.summary()->accounts[0].figuresOld(store.now(), store.figuresOldAfter()));
    EXPECT_EQ(before, store.ledger());
}

// Both files are deleted behind the store's back. A poll with nothing new does not rewrite them,
// while a poll with changed use writes both again, matching memory.
TEST(store, files_are_written_only_when_they_change) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    Store& store = rig.started();
    test::waitFor(store.poll()); // a second point starts today's trail
    ASSERT_TRUE(QFile::exists(rig.file("ledger.json")));
    ASSERT_TRUE(QFile::exists(rig.file("history.json")));
    QFile::remove(rig.file("ledger.json"));
    QFile::remove(rig.file("history.json"));

    test::waitFor(store.poll());
    EXPECT_FALSE(QFile::exists(rig.file("ledger.json")));
    EXPECT_FALSE(QFile::exists(rig.file("history.json")));

    rig.clock += 600;
    rig.script.rows[0].quota.windows[1].used = 33;
    test::waitFor(store.poll());
    EXPECT_EQ(store.ledger(), Ledger::decode(rig.bytes("ledger.json").toStdString()));
    EXPECT_EQ(store.history(), History::decode(rig.bytes("history.json").toStdString()));
}

// The folder does not exist after make. A changing poll creates it, together with the ledger, only
// when writesFiles is on.
TEST(store, the_data_folder_is_made_by_the_first_write_only) {
    for (const bool writes : {false, true}) {
        SCOPED_TRACE(writes);
        Rig rig;
        rig.script.rows = {account("a", 30)};
        StoreOptions options = rig.options();
        options.writesFiles = writes;
        Store& store = rig.make(options);
        EXPECT_FALSE(QFileInfo::exists(rig.folder));

        test::waitFor(store.start());
        rig.clock += 600;
        rig.script.rows[0].quota.windows[1].used = 33;
        test::waitFor(store.poll());

        EXPECT_EQ(writes, QFileInfo::exists(rig.folder));
        EXPECT_EQ(writes, QFile::exists(rig.file("ledger.json")));
    }
}

// The files name the person's accounts and hold their daily use: whatever the umask says,
// the folder Brindle makes and every file in it are theirs alone.
TEST(store, the_data_folder_and_its_files_are_the_users_alone) {
    // A permissive 022 umask is set for the test, so the 0700 folder and the 0600 files must come
    // from the store and not from the umask.
    const test::UmaskGuard umask(022);
    Rig rig;
    rig.script.rows = {account("a", 30)};
    PriceServer prices(200, table(60));
    StoreOptions options = rig.options();
    options.pricesURL = prices.url();
    options.timeScale = 0.1;
    Store& store = rig.make(options);
    test::waitFor(store.start());
    test::waitFor(store.refreshPrices());
    rig.clock += 600;
    rig.script.rows[0].quota.windows[1].used = 33;
    test::waitFor(store.poll());

    // st_mode is masked with 07777 to keep only the permission and special bits; -1 means stat
    // failed.
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777)
                                                                      : -1;
    };
    EXPECT_EQ(0700, mode(rig.folder));
    for (const char* name : {"ledger.json", "history.json", "prices.json"})
        EXPECT_EQ(0600, mode(rig.file(QString::fromLatin1(name)))) << name;
}

// A second store from the same rig reads the ledger and history the first one wrote, so both
// compare equal.
TEST(store, a_new_store_loads_what_the_last_one_saved) {
    Rig rig;
    rig.script.rows = {account("a", 30), account("b", 50, "claude")};
    Store& first = rig.started();
    rig.clock += 900;
    rig.script.rows[0].quota.windows[1].used = 36;
    test::waitFor(first.poll());
    const Ledger ledger = first.ledger();
    const History history = first.history();
    ASSERT_FALSE(history.days.empty());

    Store& second = rig.make();
    EXPECT_EQ(ledger, second.ledger());
    EXPECT_EQ(history, second.history());
}

/// The copies of a data file kept aside, oldest first.
QStringList keptAside(const Rig& rig, const QString& file) {
    // Sorted by name; the names end in a timestamp, so name order is oldest first.
    return QDir(rig.folder).entryList({file + ".corrupt-*"}, QDir::Files, QDir::Name);
}

// Loading an unreadable file gives the empty value and moves nothing. The original bytes are kept
// aside, under a stamped name, only once the store writes.
TEST(store, an_unreadable_file_is_kept_aside_before_it_is_replaced) {
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"ledger not json", QStringLiteral("ledger.json"), "{\"day\": \"2026-11-30\", "},
        {"ledger wrong type", QStringLiteral("ledger.json"), "{\"day\": 4, \"entries\": {}}"},
        {"history not json", QStringLiteral("history.json"), "\x00\x01garbage"},
        {"history wrong type", QStringLiteral("history.json"), "{\"days\": 5}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.put(c.file, c.bytes);
        rig.script.rows = {account("a", 30)};
        Store& store = rig.make();
        EXPECT_EQ(Ledger{}, store.ledger());
        EXPECT_EQ(History{}, store.history());
        EXPECT_EQ(QStringList(), keptAside(rig, c.file));

        test::waitFor(store.start());
        rig.clock += 600;
        rig.script.rows[0].quota.windows[1].used = 33;
        test::waitFor(store.poll());

        // Stamped with the moment of the first write, the poll at start.
        EXPECT_EQ(QStringList(c.file + ".corrupt-20261130T120000Z"), keptAside(rig, c.file));
        // The kept copy holds exactly the original bytes.
        EXPECT_EQ(c.bytes, rig.bytes(c.file + ".corrupt-20261130T120000Z"));
        EXPECT_EQ(store.ledger(), Ledger::decode(rig.bytes("ledger.json").toStdString()));
        EXPECT_EQ(store.history(), History::decode(rig.bytes("history.json").toStdString()));
    }
}

// A second store over files the first one wrote finds them readable and leaves no corrupt copy,
// neither under the plain name nor under a stamped one.
TEST(store, readable_files_leave_nothing_aside) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    rig.started();
    Store& again = rig.make();
    test::waitFor(again.start());
    rig.clock += 600;
    rig.script.rows[0].quota.windows[1].used = 33;
    test::waitFor(again.poll());
    EXPECT_FALSE(QFile::exists(rig.file("ledger.json.corrupt")));
    EXPECT_FALSE(QFile::exists(rig.file("history.json.corrupt")));
    EXPECT_EQ(QStringList(), keptAside(rig, "ledger.json"));
    EXPECT_EQ(QStringList(), keptAside(rig, "history.json"));
}

// Seven runs an hour apart each write broken files before make. Copies from the first two runs are
// pruned, leaving runs 2 to 6, and each name's hour is 12 plus the run.
TEST(store, each_unreadable_file_is_kept_under_its_own_name) {
    // Each start finds the files broken again; every broken copy stays, the newest five of each.
    Rig rig;
    rig.script.rows = {account("a", 30)};
    for (int run = 0; run < 7; ++run) {
        SCOPED_TRACE(run);
        rig.put("ledger.json", "ledger " + QByteArray::number(run));
        rig.put("history.json", "history " + QByteArray::number(run));
        // Figures the proxy refreshed for each start, so that each one feeds the ledger.
        rig.script.rows[0].quota.updatedAt = rig.clock;
        Store& store = rig.make();
        test::waitFor(store.start());
        // An hour per run gives each copy a distinct stamp.
        rig.clock += 3600;
    }
    for (const QString& name : {QStringLiteral("ledger"), QStringLiteral("history")}) {
        SCOPED_TRACE(name.toStdString());
        const QStringList aside = keptAside(rig, name + ".json");
        ASSERT_EQ(5, aside.size());
        for (int i = 0; i < 5; ++i) {
            // Runs 0 and 1 were dropped, so aside[i] belongs to run i + 2.
            const int run = i + 2;
            EXPECT_EQ(name + ".json.corrupt-20261130T" + QString::number(12 + run) + "0000Z",
                      aside[i]);
            EXPECT_EQ(name.toUtf8() + " " + QByteArray::number(run), rig.bytes(aside[i]));
        }
    }
}

// rig.folder is created as a plain file, so the store cannot make its folder. It keeps polling
// live with its figures in memory, and once that file is removed the next changed poll writes both
// files.
TEST(store, an_unwritable_data_folder_keeps_the_figures_until_it_can_write) {
    // A plain file where the data folder should be: no folder can be made, nothing written.
    Rig rig;
    // Creates the folder's parent so the blocking file can be written there.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(rig.folder).path()));
    {
        QFile blocker(rig.folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("in the way");
    }
    rig.script.rows = {account("a", 30)};
    Store& store = rig.started();
    rig.clock += 600;
    rig.script.rows[0].quota.windows[1].used = 33;
    test::waitFor(store.poll());

    // The app runs on with what it learnt.
    EXPECT_EQ(Connection::live, store.connection());
    EXPECT_FALSE(store.ledger().entries.empty());
    EXPECT_FALSE(store.history().days.empty());
    // The blocking file is still there, so the store neither removed nor replaced it.
    EXPECT_TRUE(QFileInfo(rig.folder).isFile());

    // Once the folder can be made, the next change writes everything kept meanwhile.
    ASSERT_TRUE(QFile::remove(rig.folder));
    rig.clock += 600;
    rig.script.rows[0].quota.windows[1].used = 36;
    test::waitFor(store.poll());
    EXPECT_EQ(store.ledger(), Ledger::decode(rig.bytes("ledger.json").toStdString()));
    EXPECT_EQ(store.history(), History::decode(rig.bytes("history.json").toStdString()));
    EXPECT_EQ(Connection::live, store.connection());
}

// A directory already holding the copy's name makes the first move fail. The store then leaves the
// broken ledger untouched but still writes history. At the next write, 600 s later, it keeps the
// ledger aside under that later stamp.
TEST(store, an_unreadable_file_that_cannot_be_moved_aside_is_left_whole) {
    Rig rig;
    const QByteArray broken = "{\"day\": \"2026-11-30\", ";
    rig.put("ledger.json", broken);
    // A folder under the name the copy would take at the first write, the poll at start: that
    // move fails.
    ASSERT_TRUE(QDir().mkpath(rig.file("ledger.json.corrupt-20261130T120000Z")));
    rig.script.rows = {account("a", 30)};
    Store& store = rig.started();

    // The unreadable file is neither written over nor lost; the figures live in memory and the
    // other file is written as usual.
    EXPECT_EQ(broken, rig.bytes("ledger.json"));
    EXPECT_EQ(QStringList(), keptAside(rig, "ledger.json"));
    EXPECT_FALSE(store.ledger().entries.empty());
    EXPECT_EQ(store.history(), History::decode(rig.bytes("history.json").toStdString()));
    EXPECT_EQ(Connection::live, store.connection());

    // The next write, under a name of its own moment, keeps it aside and saves the ledger kept
    // meanwhile.
    rig.clock += 600;
    rig.script.rows[0].quota.windows[1].used = 33;
    test::waitFor(store.poll());
    EXPECT_EQ(QStringList("ledger.json.corrupt-20261130T121000Z"), keptAside(rig, "ledger.json"));
    EXPECT_EQ(broken, rig.bytes("ledger.json.corrupt-20261130T121000Z"));
    EXPECT_EQ(store.ledger(), Ledger::decode(rig.bytes("ledger.json").toStdString()));
}

// A hard link to ledger.json still shows the old bytes after a save. So a save puts a new file
// under the name rather than rewriting the old file's contents.
TEST(store, a_save_replaces_the_file_and_never_rewrites_it_in_place) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    Store& store = rig.started();
    const QByteArray before = rig.bytes("ledger.json");
    const QString link = rig.file("ledger.link");
    // A second name for the same file: rewriting the file in place would change it too.
    ASSERT_EQ(0, ::link(rig.file("ledger.json").toLocal8Bit().constData(),
                        link.toLocal8Bit().constData()));

    rig.clock += 600;
    rig.script.rows[0].quota.windows[1].used = 33;
    test::waitFor(store.poll());

    QFile old(link);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(before, old.readAll());
    EXPECT_NE(before, rig.bytes("ledger.json"));
    EXPECT_EQ(store.ledger(), Ledger::decode(rig.bytes("ledger.json").toStdString()));
}

// In demo mode the store starts with the demo's own ledger and history and polls the demo's three
// accounts. It adds today to history only in memory, never downloads prices, never makes the data
// folder, and builds no scripted backend.
TEST(store, demo_mode_reads_and_writes_no_file_and_keeps_its_ledger) {
    Rig rig;
    PriceServer server(200, table(60));
    auto demo = Demo::make("ok", Rig::start, utc());
    ASSERT_TRUE(demo);
    StoreOptions options = rig.options();
    options.pricesURL = server.url();
    Store& store = rig.make(options, demo);
    EXPECT_TRUE(store.isDemo());
    EXPECT_EQ(demo->ledger, store.ledger());
    EXPECT_EQ(demo->history, store.history());

    test::waitFor(store.start());
    rig.clock += 900;
    test::waitFor(store.poll());
    test::waitFor(store.refreshPrices());

    EXPECT_EQ(Connection::live, store.connection());
    EXPECT_EQ(3u, store.accounts().size());
    // The ledger stays the demo's across the poll, while history gains today.
    EXPECT_EQ(demo->ledger, store.ledger());
    EXPECT_TRUE(store.history().days.contains(Ledger::dayKey(rig.clock, utc())));
    EXPECT_FALSE(demo->history.days.contains(Ledger::dayKey(rig.clock, utc())));
    EXPECT_EQ(0, server.hits());
    EXPECT_FALSE(QFileInfo::exists(rig.folder));
    EXPECT_TRUE(rig.script.built.empty());
}

// ---- Scope and history ----

TEST(store, scope_restricts_the_summary_at_once_and_is_kept_in_the_settings) {
    // setScope filters the summary to that provider's accounts at once, with one summaryChanged.
    // It saves the scope to the settings, a store made afterwards reads it back, and nullopt
    // clears it.
    Rig rig;
    rig.script.rows = {account("a", 30, "codex"), account("b", 50, "claude")};
    Store& store = rig.started();
    ASSERT_EQ(2u, store.summary()->accounts.size());
    QSignalSpy summary(&store, &Store::summaryChanged);

    store.setScope(QStringLiteral("claude"));

    EXPECT_EQ(1, summary.count());
    ASSERT_EQ(1u, store.summary()->accounts.size());
    EXPECT_EQ("b", store.summary()->accounts[0].id);
    EXPECT_EQ(std::optional<QString>("claude"), rig.settings.scope());
    EXPECT_EQ(std::optional<QString>("claude"), rig.make().scope());

    rig.store->setScope(std::nullopt);
    EXPECT_FALSE(rig.settings.scope());
}

// The reset falls six days after a Monday start. Switching to workDays raises today's budget,
// unticking Monday makes today a day off with a zero budget, and learned with no history matches
// every-day pacing.
TEST(store, the_pace_schedule_applies_at_once_and_is_kept_in_the_settings) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    // The week starts over on Sunday at noon, after a weekend's Saturday.
    rig.script.rows[0].quota.windows[1].resetsAt = Rig::start + 6 * 86400;
    Store& store = rig.started();
    const double everyDay = *store.summary()->dailyBudget;
    QSignalSpy pace(&store, &Store::paceChanged);

    // Monday to Friday: the four and a half days to the reset less the weekend's day and a
    // half take it all, so today's share grows.
    store.setPaceSchedule(QStringLiteral("workDays"));
    EXPECT_GT(*store.summary()->dailyBudget, everyDay);
    EXPECT_EQ("workDays", rig.settings.paceSchedule());
    // Today (a Monday) unticked: a day off.
    store.setWorkDay(1, false);
    EXPECT_TRUE(store.summary()->dayOff);
    EXPECT_EQ(0, *store.summary()->dailyBudget);
    EXPECT_EQ((std::set<int>{2, 3, 4, 5}), rig.settings.workDays());
    store.setWorkDay(1, true);
    EXPECT_FALSE(store.summary()->dayOff);
    // One paceChanged for each of the three changes: schedule, untick and tick again.
    EXPECT_EQ(3, pace.count());

    // "learned" with no history counts every day alike.
    store.setPaceSchedule(QStringLiteral("learned"));
    EXPECT_TRUE(store.learning());
    EXPECT_EQ(everyDay, *store.summary()->dailyBudget);
    EXPECT_EQ("learned", rig.make().paceSchedule());
}

// Settings changed through the rig's Settings are picked up at the next tickOnce; a tick that
// finds them unchanged emits no paceChanged.
TEST(store, a_schedule_changed_outside_is_taken_up_at_the_next_tick) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    Store& store = rig.started();
    ASSERT_FALSE(store.summary()->dayOff);
    QSignalSpy pace(&store, &Store::paceChanged);

    // Another program (or the person in an editor) makes today, a Monday, a day off: the
    // file changes under the store, which took its schedule from it when it started.
    Settings& other = rig.settings;
    other.setPaceSchedule(QStringLiteral("workDays"));
    other.setWorkDays({2, 3, 4, 5});
    store.tickOnce();
    EXPECT_EQ("workDays", store.paceSchedule());
    EXPECT_TRUE(store.summary()->dayOff);
    EXPECT_EQ(1, pace.count());
    // A tick that finds nothing new says nothing.
    store.tickOnce();
    EXPECT_EQ(1, pace.count());

    other.setPaceSchedule(QStringLiteral("everyDay"));
    // A day off listed by today's key makes today off even on the every-day schedule.
    other.setDaysOff({QString::fromStdString(Ledger::dayKey(rig.clock, utc()))});
    store.tickOnce();
    EXPECT_TRUE(store.summary()->dayOff);
    other.setDaysOff({});
    store.tickOnce();
    EXPECT_FALSE(store.summary()->dayOff);
    EXPECT_EQ(3, pace.count());
}

// Removing the only work day is refused, with no signal and no change to the settings. Once Monday
// is added, day 3 can go.
TEST(store, the_last_work_day_stays) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    rig.settings.setPaceSchedule(QStringLiteral("workDays"));
    rig.settings.setWorkDays({3});
    Store& store = rig.started();
    QSignalSpy pace(&store, &Store::paceChanged);
    store.setWorkDay(3, false);
    EXPECT_EQ(std::set<int>{3}, store.workDays());
    EXPECT_EQ(std::set<int>{3}, rig.settings.workDays());
    EXPECT_EQ(0, pace.count());
    store.setWorkDay(1, true);
    store.setWorkDay(3, false);
    EXPECT_EQ(std::set<int>{1}, store.workDays());
}

TEST(store, days_off_are_kept_for_400_days) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    // 2026-11-30 less 400 days is 2025-10-26: one day earlier goes, that one stays.
    rig.settings.setDaysOff({QStringLiteral("2025-10-25"), QStringLiteral("2025-10-26")});
    Store& reread = rig.started();
    const std::string today = Ledger::dayKey(rig.clock, utc());
    // Both stored days load as they are; pruning happens only when the days off are saved.
    EXPECT_EQ((std::set<std::string>{"2025-10-25", "2025-10-26"}), reread.daysOff());

    reread.setDayOff(today, true);
    EXPECT_TRUE(reread.summary()->dayOff);
    EXPECT_EQ((QStringList{"2025-10-26", "2026-11-30"}), rig.settings.daysOff());
    reread.setDayOff(today, false);
    EXPECT_FALSE(reread.summary()->dayOff);
    EXPECT_EQ(QStringList{"2025-10-26"}, rig.settings.daysOff());
}

// The Qt properties mirror the C++ accessors: connection as an int, an empty failure string, and
// updatedAt as a UTC QDateTime from the clock's seconds. Writing scope through setProperty filters
// the summary, and an empty string clears it in both the store and the settings.
TEST(store, properties_for_qml_read_and_write_the_same_state) {
    Rig rig;
    rig.script.rows = {account("a", 30, "codex"), account("b", 50, "claude")};
    rig.script.watches = true;
    Store& store = rig.started();

    EXPECT_EQ(static_cast<int>(Connection::live), store.property("connection").toInt());
    EXPECT_EQ(QString(), store.property("failure").toString());
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(rig.clock), Qt::UTC),
              store.property("updatedAt").toDateTime());
    EXPECT_EQ(rig.clock, store.property("now").toDouble());
    EXPECT_TRUE(store.property("watchesResets").toBool());
    EXPECT_FALSE(store.property("stale").toBool());

    QSignalSpy scope(&store, &Store::scopeChanged);
    ASSERT_TRUE(store.setProperty("scope", QStringLiteral("codex")));
    EXPECT_EQ(1, scope.count());
    EXPECT_EQ(std::optional<QString>("codex"), store.scope());
    EXPECT_EQ(1u, store.summary()->accounts.size());
    ASSERT_TRUE(store.setProperty("scope", QString()));
    EXPECT_FALSE(store.scope());
    EXPECT_FALSE(rig.settings.scope());
}

// Scope limits the summary to one provider's 500 tokens, while today's history adds both accounts,
// 2000 plus 500.
TEST(store, history_records_every_provider_whatever_the_scope) {
    Rig rig;
    rig.settings.setScope(QStringLiteral("claude"));
    rig.script.rows = {account("a", 30, "codex"), account("b", 50, "claude")};
    rig.script.rows[0].tokens = 1000;
    rig.script.rows[1].tokens = 1000;
    Store& store = rig.started();
    rig.clock += 600;
    rig.script.rows[0].tokens = 3000; // 2000 tokens today
    rig.script.rows[1].tokens = 1500; // 500 tokens today
    test::waitFor(store.poll());

    EXPECT_EQ(500, store.summary()->tokensToday);
    EXPECT_EQ(2500, store.history().days.at(Ledger::dayKey(rig.clock, utc())).tokens);
}

// ---- The timer ----

TEST(store, ticks_poll_every_time_offline_and_every_second_time_live) {
    // After start there is one accounts call, and each tick moves the clock 15 s. Live, a tick
    // polls every second time: no poll, poll, no poll, poll. Offline, every tick polls. Each tick
    // also sets now to the rig's clock.
    struct Case {
        const char* name;
        bool live;
        std::vector<int> polls; // calls of accounts() after each tick
    };
    const Case cases[] = {{"live", true, {1, 2, 2, 3}}, {"offline", false, {2, 3, 4, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.script.rows = {account("a", 30)};
        if (!c.live)
            rig.script.listFailure = down;
        Store& store = rig.started();
        ASSERT_EQ(1, rig.script.count("accounts"));
        for (int expected : c.polls) {
            rig.clock += 15;
            store.tickOnce();
            EXPECT_EQ(rig.clock, store.now());
            EXPECT_EQ(expected, rig.script.count("accounts"));
        }
    }
}

// A four-hour jump passes the hours window's reset. The tick does not poll here, but it still
// recomputes and lifts the block.
TEST(store, a_tick_recomputes_with_the_new_time) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    rig.script.rows[0].quota.windows[0].used = 100; // blocked until the hours window resets
    Store& store = rig.started();
    ASSERT_TRUE(store.summary()->blocked);

    rig.clock += 4 * 3600; // past the reset, no poll on this (odd) tick
    store.tickOnce();

    EXPECT_EQ(1, rig.script.count("accounts"));
    EXPECT_FALSE(store.summary()->blocked);
}

// With a 5 ms tick and offline polling on every tick, three accounts calls must arrive within
// test::patience.
TEST(store, the_timer_polls_on_its_own) {
    Rig rig;
    rig.script.listFailure = down;
    StoreOptions options = rig.options();
    options.tick = std::chrono::milliseconds(5);
    Store& store = rig.make(options);
    test::waitFor(store.start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.script.count("accounts") >= 3; }, test::patience));
}

// The sleeping slot is called by name. true removes the QTimer child without polling; false makes
// a new one and polls at once with the current clock.
TEST(store, sleep_drops_the_timer_and_waking_polls_at_once) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    Store& store = rig.started();
    ASSERT_NE(nullptr, store.findChild<QTimer*>());

    ASSERT_TRUE(QMetaObject::invokeMethod(&store, "sleeping", Q_ARG(bool, true)));
    EXPECT_EQ(nullptr, store.findChild<QTimer*>());
    EXPECT_EQ(1, rig.script.count("accounts"));

    rig.clock += 3600;
    ASSERT_TRUE(QMetaObject::invokeMethod(&store, "sleeping", Q_ARG(bool, false)));
    EXPECT_NE(nullptr, store.findChild<QTimer*>());
    EXPECT_EQ(2, rig.script.count("accounts"));
    EXPECT_EQ(rig.clock, store.now());
}

// ---- Refresh, overlapping polls, reconnect ----

TEST(store, refresh_rereads_the_metered_quotas_then_polls) {
    // Refresh asks for a quota refresh only for the enabled metered accounts, a and d. While those
    // calls are held, refreshing is true and a second refresh returns without new calls. Once they
    // are released, the refresh ends with one poll.
    Rig rig;
    Account paused = account("b", 30);
    paused.disabled = true;
    Account unmetered = account("c", 30, "gemini");
    unmetered.kind = "apikey";
    for (QuotaWindow& w : unmetered.quota.windows)
        w.model = "gemini-pro";
    rig.script.rows = {account("a", 30), paused, unmetered, account("d", 10, "claude")};
    Store& store = rig.started();
    rig.script.calls.clear();
    rig.script.held = {QStringLiteral("refreshQuota")};

    auto running = store.refresh();
    EXPECT_TRUE(store.refreshing());
    EXPECT_EQ((QStringList{"refreshQuota a", "refreshQuota d"}), rig.script.calls);

    test::waitFor(store.refresh()); // already running: returns at once
    EXPECT_EQ(2, rig.script.calls.size());

    rig.script.release(QStringLiteral("refreshQuota"));
    test::waitFor(std::move(running));
    EXPECT_FALSE(store.refreshing());
    EXPECT_EQ(1, rig.script.count("accounts"));
}

// Offline, refresh builds a second backend and polls instead of refreshing quotas.
TEST(store, refresh_while_offline_reconnects_instead) {
    Rig rig;
    rig.script.listFailure = down;
    Store& store = rig.started();
    rig.script.calls.clear();
    rig.script.listFailure.reset();
    test::waitFor(store.refresh());
    EXPECT_EQ(QStringList{"accounts"}, rig.script.calls.mid(0, 1)) << "no quota refreshes";
    EXPECT_EQ(2u, rig.script.built.size());
    EXPECT_EQ(Connection::live, store.connection());
    EXPECT_FALSE(store.refreshing());
}

// ---- The management key ----

struct KeyCase {
    const char* name;
    QString stored;                      // in the keyring at launch
    bool locked;                         // behind its unlock prompt at launch
    std::function<void(Rig&)> meanwhile; // after the first poll
    bool refresh;                        // then the user presses Refresh Now
    std::vector<QString> keys;           // of every backend built, in order
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class store_key : public testing::TestWithParam<KeyCase> {};

// The script accepts only the key right, and a keyPatience of 20 ms bounds the wait for the
// keyring. The first poll must go out without waiting for the keyring. The test then waits until
// the store is live and checks the key of every backend built, in order.
TEST_P(store_key, the_first_poll_goes_out_at_once_and_the_key_is_used_once_it_comes) {
    const KeyCase& c = GetParam();
    Rig rig;
    rig.script.rows = {account("a", 30)};
    rig.script.wantsKey = QStringLiteral("right");
    // Stores c.stored in the rig's keychain before the store is made.
    test::waitFor(rig.settings.setManagementKey(c.stored));
    if (c.locked)
        rig.keychain->lock();
    StoreOptions options = rig.options();
    options.keyPatience = 20ms;
    Store& store = rig.make(options);

    test::waitFor(store.start());
    EXPECT_EQ(1, rig.script.count("accounts")) << "the first poll waits for no keyring";
    EXPECT_NE(Connection::loading, store.connection());

    if (c.meanwhile)
        c.meanwhile(rig);
    if (c.refresh)
        test::waitFor(store.refresh());

    EXPECT_TRUE(
        QTest::qWaitFor([&] { return store.connection() == Connection::live; }, test::patience))
        << store.qmlFailure().toStdString();
    std::vector<QString> keys;
    for (const auto& [address, key] : rig.script.built)
        keys.push_back(key);
    EXPECT_EQ(c.keys, keys);
}

// Locked cases expect a first backend with an empty key, then one built with the key once it can
// be read. wrong_then_right rebuilds only after Refresh.
INSTANTIATE_TEST_SUITE_P(
    store, store_key,
    testing::Values(
        KeyCase{"unlocked", "right", false, {}, false, {"right"}},
        // The prompt is answered late: polling went on without the key, and uses it at once.
        KeyCase{"locked_then_unlocked", "right", true,
                [](Rig& rig) { rig.keychain->unlock(); }, false, {"", "right"}},
        // The prompt dismissed reads empty; unlocked later, Refresh reads the key again.
        KeyCase{"dismissed_then_unlocked", "right", true,
                [](Rig& rig) {
                    // Dismissing makes the pending read come back empty before the keyring is
                    // unlocked.
                    rig.keychain->dismiss();
                    rig.keychain->unlock();
                },
                true, {"", "", "right"}},
        KeyCase{"wrong_then_right", "wrong", false,
                [](Rig& rig) {
                    test::waitFor(rig.settings.setManagementKey(QStringLiteral("right")));
                },
                true, {"wrong", "right"}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The first poll is held while a second one, made after b is added, answers. Resuming the first
// then applies its one-account answer last, so arrival order wins over request order.
TEST(store, overlapping_polls_apply_their_answers_in_the_order_they_arrive) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    Store& store = rig.started();

    rig.script.held = {QStringLiteral("accounts")};
    auto first = store.poll(); // asked while there is one account
    rig.script.held.clear();
    rig.script.rows.push_back(account("b", 40));
    test::waitFor(store.poll()); // asked later, answered first
    ASSERT_EQ(2u, store.accounts().size());

    rig.script.resume(); // the first answer arrives last and wins
    test::waitFor(std::move(first));
    EXPECT_EQ(1u, store.accounts().size());
}

// reconnect reads the base URL and key afresh from the settings, builds a new backend and polls.
TEST(store, reconnect_builds_the_backend_from_the_current_settings) {
    Rig rig;
    rig.settings.setBaseURL(QStringLiteral("http://127.0.0.1:9000"));
    test::waitFor(rig.settings.setManagementKey(QStringLiteral("first")));
    Store& store = rig.started();
    ASSERT_EQ(1u, rig.script.built.size());
    EXPECT_EQ(std::make_pair(QStringLiteral("http://127.0.0.1:9000"), QStringLiteral("first")),
              rig.script.built[0]);

    test::waitFor(rig.settings.setManagementKey(QStringLiteral("second")));
    rig.settings.setBaseURL(QStringLiteral("http://localhost:8400/"));
    test::waitFor(store.reconnect());

    ASSERT_EQ(2u, rig.script.built.size());
    EXPECT_EQ(std::make_pair(QStringLiteral("http://localhost:8400/"), QStringLiteral("second")),
              rig.script.built[1]);
    EXPECT_EQ(2, rig.script.count("accounts"));
}

// Before start there is no backend. poll does nothing, renew fails, connect fails at once with the
// connection text, no proxy call is made, and the store stays loading.
TEST(store, nothing_runs_before_the_backend_exists) {
    Rig rig;
    rig.script.rows = {account("a", 30)};
    Store& store = rig.make();
    test::waitFor(store.poll());
    EXPECT_FALSE(test::waitFor(store.renew(QStringLiteral("a"))));
    store.connect(QStringLiteral("codex"));
    EXPECT_EQ(LoginFlow::Phase::failed(QStringLiteral("Could not connect to the server.")),
              store.login()->phase);
    EXPECT_TRUE(rig.script.calls.isEmpty());
    EXPECT_EQ(Connection::loading, store.connection());
}

// ---- The strip's face ----

TEST(face_model, notifies_only_when_the_face_changes) {
    // A default Face equals the model's initial face, so setting it emits nothing; setting the
    // same stale face twice signals once.
    FaceModel model;
    QSignalSpy changed(&model, &FaceModel::faceChanged);
    model.setFace(Face());
    EXPECT_EQ(0, changed.count());

    Face stale;
    stale.stale = true;
    model.setFace(stale);
    model.setFace(stale);
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ(stale, model.face());
}
