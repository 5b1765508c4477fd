/*
 * Tests the settings store, which keeps a JSON object in a per-user file: getters fall back to a
 * default for any missing or mistyped key, and setters rewrite the file while keeping keys they do
 * not touch. Folder gives each test a settings path inside a temporary directory that does not
 * exist yet, and parameterised tables drive most read and write cases. A file that cannot be read
 * gives the defaults, and it is copied aside before the next write replaces it. The management key
 * goes through QtKeychain to the Secret Service on the test's own session bus, and SecretService
 * inspects that service directly over D-Bus. A child process checks that, with no bus at all, the
 * key is neither kept nor written to disk.
 */
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QCoroTask>
#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <qt6keychain/keychain.h>

#include "state/settings.h"
#include "support/env_guard.h"

using namespace brindle;

namespace {

// Default address that baseURL() returns whenever the stored one is absent, blank after trimming,
// or not a string.
const QString builtIn = QString::fromLatin1(Settings::builtInAddress);
// Keychain service name; SecretService finds the items by it under the server attribute.
const QString service = QString::fromLatin1(Settings::keychainService);

/// A settings file in a folder of its own that does not exist yet.
struct Folder {
    // Removed with everything in it when the Folder is destroyed, so each test starts with nothing
    // on disk.
    QTemporaryDir dir;
    // Depends on dir being declared first, so dir is constructed before this initialiser runs. The
    // subfolder is not made here: Settings must create it on its first write, and put makes it
    // only for tests that seed a file.
    QString file = dir.filePath(QStringLiteral("Brindle/settings.json"));

    // Seeds the file with raw bytes, which need not be JSON, and makes the parent folder first.
    // ASSERT_TRUE in a void helper returns only from put, so the calling test carries on after a
    // failed open.
    void put(const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // Raw contents, or an empty array when the file cannot be opened, as before the first write.
    QByteArray bytes() const {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // A missing, unparsable or non-object file gives an empty object, so comparisons against it
    // fail instead of throwing.
    QJsonObject object() const { return QJsonDocument::fromJson(bytes()).object(); }
};

/// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // Records whether the variable was set at all, not only its value, so a variable that was set
    // but empty is restored as set rather than removed.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name),
          old_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        qputenv(name, value);
    }
    // Puts back the earlier value, or unsets the variable if it had none.
    ~ScopedEnv() {
        if (old_) {
            qputenv(name_, *old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

/// Every table row has a name, which is what test listings show of it. (The constraint makes
/// it win over GoogleTest's catch-all printer.)
template <typename Case>
    requires requires(const Case& row) { row.name; }
void PrintTo(const Case& row, std::ostream* os) {
    *os << row.name;
}

// ---- The file: reading every key from what is stored ----

struct AddressCase {
    const char* name;
    const char* stored; // the settings file
    // What baseURL() must return: the trimmed string, or builtIn.
    QString expected;
};

class address_read : public testing::TestWithParam<AddressCase> {};

// Each row writes its stored text as the whole file and builds a fresh Settings on it, so only the
// read path runs.
TEST_P(address_read, trims_and_falls_back_to_the_built_in_address) {
    Folder folder;
    folder.put(GetParam().stored);
    EXPECT_EQ(GetParam().expected, Settings(folder.file).baseURL());
}

// The rows trim ASCII and Unicode white space at both ends, keep an inner blank and a trailing
// slash, and fall back for numbers, null and lists.
INSTANTIATE_TEST_SUITE_P(
    settings, address_read,
    testing::Values(
        AddressCase{"missing", "{}", builtIn}, AddressCase{"empty", R"({"baseURL": ""})", builtIn},
        AddressCase{"blanks_only", R"({"baseURL": "   "})", builtIn},
        AddressCase{"white_space_only", R"({"baseURL": " \t\r\n "})", builtIn},
        AddressCase{"trailing_line_break", R"({"baseURL": "http://10.0.0.7:9000\n"})",
                    "http://10.0.0.7:9000"},
        AddressCase{"blanks_around", R"({"baseURL": "\t http://proxy.lan:8317/ \r\n"})",
                    "http://proxy.lan:8317/"},
        AddressCase{"unicode_separators", R"({"baseURL": "\u2028http://h:1\u00a0"})", "http://h:1"},
        AddressCase{"inner_blank_kept", R"({"baseURL": "http://a b:1"})", "http://a b:1"},
        AddressCase{"number", R"({"baseURL": 8317})", builtIn},
        AddressCase{"null", R"({"baseURL": null})", builtIn},
        AddressCase{"list", R"({"baseURL": ["http://h:1"]})", builtIn}));

struct FlagsCase {
    const char* name;
    const char* stored;
    // The defaults, as the missing row shows: runsProxy, inDock and usageAlerts are true;
    // autoRenew and offeredLogin are false.
    bool runsProxy, inDock, autoRenew, offeredLogin, usageAlerts;
};

class flags_read : public testing::TestWithParam<FlagsCase> {};

TEST_P(flags_read, reads_bools_and_defaults_anything_else) {
    Folder folder;
    folder.put(GetParam().stored);
    const Settings settings(folder.file);
    EXPECT_EQ(GetParam().runsProxy, settings.runsProxy());
    EXPECT_EQ(GetParam().inDock, settings.inDock());
    EXPECT_EQ(GetParam().autoRenew, settings.autoRenew());
    EXPECT_EQ(GetParam().offeredLogin, settings.offeredLogin());
    EXPECT_EQ(GetParam().usageAlerts, settings.usageAlerts());
}

// flipped is the only row whose values differ from the defaults, so it alone shows that the file
// is read at all. The other rows check that explicit defaults and values of any non-bool type read
// the same.
INSTANTIATE_TEST_SUITE_P(
    settings, flags_read,
    testing::Values(
        FlagsCase{"missing", "{}", true, true, false, false, true},
        FlagsCase{"flipped",
                  R"({"runsProxy": false, "inDock": false, "autoRenew": true,
                      "offeredLogin": true, "usageAlerts": false})",
                  false, false, true, true, false},
        FlagsCase{"as_defaults",
                  R"({"runsProxy": true, "inDock": true, "autoRenew": false,
                      "offeredLogin": false, "usageAlerts": true})",
                  true, true, false, false, true},
        // Strings, numbers and nulls are not bools: each reads as its default.
        FlagsCase{"strings",
                  R"({"runsProxy": "false", "inDock": "no", "autoRenew": "true",
                      "offeredLogin": "yes", "usageAlerts": "false"})",
                  true, true, false, false, true},
        FlagsCase{"numbers",
                  R"({"runsProxy": 0, "inDock": 0, "autoRenew": 1, "offeredLogin": 1,
                      "usageAlerts": 0})",
                  true, true, false, false, true},
        FlagsCase{"null_and_containers",
                  R"({"runsProxy": null, "inDock": [], "autoRenew": {}, "offeredLogin": null,
                      "usageAlerts": []})",
                  true, true, false, false, true}));

struct AnnouncedCase {
    const char* name;
    const char* stored;
    // announced() returns the whole array only when every element is a string; otherwise it
    // returns an empty list.
    QStringList expected;
};

class announced_read : public testing::TestWithParam<AnnouncedCase> {};

TEST_P(announced_read, reads_a_list_of_strings_or_nothing) {
    Folder folder;
    folder.put(GetParam().stored);
    EXPECT_EQ(GetParam().expected, Settings(folder.file).announced());
}

// A single bad element empties the whole list instead of being dropped, as with_a_number and
// with_a_null show.
INSTANTIATE_TEST_SUITE_P(
    settings, announced_read,
    testing::Values(AnnouncedCase{"missing", "{}", {}},
                    AnnouncedCase{"empty", R"({"announced": []})", {}},
                    AnnouncedCase{
                        "strings", R"({"announced": ["soon:a", "out:b"]})", {"soon:a", "out:b"}},
                    AnnouncedCase{"one_string", R"({"announced": "soon:a"})", {}},
                    AnnouncedCase{"with_a_number", R"({"announced": ["soon:a", 7]})", {}},
                    AnnouncedCase{"with_a_null", R"({"announced": ["soon:a", null]})", {}},
                    AnnouncedCase{"object", R"({"announced": {"0": "soon:a"}})", {}}));

struct TextsCase {
    const char* name;
    const char* stored;
    // scope has no default, so a missing or non-string value reads as nullopt. alignment and look
    // default to center and auto.
    std::optional<QString> scope;
    QString alignment, look;
};

class texts_read : public testing::TestWithParam<TextsCase> {};

TEST_P(texts_read, reads_strings_and_defaults_anything_else) {
    Folder folder;
    folder.put(GetParam().stored);
    const Settings settings(folder.file);
    EXPECT_EQ(GetParam().scope, settings.scope());
    EXPECT_EQ(GetParam().alignment, settings.alignment());
    EXPECT_EQ(GetParam().look, settings.look());
}

INSTANTIATE_TEST_SUITE_P(
    settings, texts_read,
    testing::Values(
        TextsCase{"missing", "{}", std::nullopt, "center", "auto"},
        TextsCase{"set", R"({"scope": "claude", "alignment": "leading", "look": "dark"})", "claude",
                  "leading", "dark"},
        TextsCase{"set_otherwise",
                  R"({"scope": "codex", "alignment": "trailing", "look": "light"})", "codex",
                  "trailing", "light"},
        TextsCase{"number_bool_null", R"({"scope": 3, "alignment": true, "look": null})",
                  std::nullopt, "center", "auto"},
        TextsCase{"null_and_containers", R"({"scope": null, "alignment": ["leading"], "look": {}})",
                  std::nullopt, "center", "auto"}));

struct PaceCase {
    const char* name;
    const char* stored;
    QString mode;
    // A std::set, so the expected work days are sorted and unique whatever order the file lists
    // them in; for example, [7, 1, 6] reads as {1, 6, 7}.
    std::set<int> workDays;
    // Expected days off, in ascending order with duplicates dropped: the set row stores two days
    // newest first and reads them back oldest first.
    QStringList daysOff;
};

class pace_read : public testing::TestWithParam<PaceCase> {};

TEST_P(pace_read, reads_the_schedule_and_defaults_anything_else) {
    Folder folder;
    folder.put(GetParam().stored);
    const Settings settings(folder.file);
    EXPECT_EQ(GetParam().mode, settings.paceSchedule());
    EXPECT_EQ(GetParam().workDays, settings.workDays());
    EXPECT_EQ(GetParam().daysOff, settings.daysOff());
}

// Unknown modes fall back to everyDay. workDays is taken whole or replaced by 1 to 5: entries of 0
// or 8, a string, or 3.5 each reject the list, while 6.0 counts as 6 and a repeated 6 merges. Days
// off keep only zero-padded year-month-day strings naming a real day, so a 29 February stays only
// in a leap year.
INSTANTIATE_TEST_SUITE_P(
    settings, pace_read,
    testing::Values(
        PaceCase{"missing", "{}", "everyDay", {1, 2, 3, 4, 5}, {}},
        PaceCase{"set",
                 R"({"paceSchedule": "workDays", "workDays": [7, 1, 6],
                     "daysOff": ["2026-06-12", "2026-06-10"]})",
                 "workDays",
                 {1, 6, 7},
                 {"2026-06-10", "2026-06-12"}},
        // A week without work days would be a week of days off: the list is read whole or
        // not at all.
        PaceCase{"learned_and_no_work_days",
                 R"({"paceSchedule": "learned", "workDays": []})",
                 "learned",
                 {1, 2, 3, 4, 5},
                 {}},
        PaceCase{"unknown_values",
                 R"({"paceSchedule": "weekends", "workDays": [0, 8, "2", 3]})",
                 "everyDay",
                 {1, 2, 3, 4, 5},
                 {}},
        PaceCase{"work_days_as_strings",
                 R"({"workDays": ["1", "2", "3", "4", "5"]})",
                 "everyDay",
                 {1, 2, 3, 4, 5},
                 {}},
        PaceCase{
            "work_days_not_whole", R"({"workDays": [2, 3.5, 6]})", "everyDay", {1, 2, 3, 4, 5}, {}},
        PaceCase{
            "work_days_whole_as_written", R"({"workDays": [6.0, 7, 6]})", "everyDay", {6, 7}, {}},
        // Only dates as the month view names its days: anything else would count in the
        // figures and never show, nor be unmarked, in the month.
        PaceCase{"days_off_strictly_iso",
                 R"({"daysOff": ["2026-6-10", "2026-06-10T09:00:00Z", "2026-06-10junk",
                     "2026-06-1O", " 2026-06-11", "2026-02-29", "2026-13-01", "2026-06-00",
                     "2028-02-29", "2026-06-10", "2026-06-10"]})",
                 "everyDay",
                 {1, 2, 3, 4, 5},
                 {"2026-06-10", "2028-02-29"}},
        PaceCase{"wrong_types",
                 R"({"paceSchedule": 1, "workDays": 5, "daysOff": "2026-06-10"})",
                 "everyDay",
                 {1, 2, 3, 4, 5},
                 {}}));

// Stored in minutes and returned in seconds: 90 gives 5400 and 0.5 gives 30. Zero, negative and
// string values give the default of 1800, which is 30 minutes.
TEST(settings, how_old_figures_may_be_in_minutes) {
    struct Case {
        const char* stored;
        double seconds;
    };
    const Case cases[] = {
        {"{}", 1800},
        {R"({"figuresOldAfter": 90})", 5400},
        {R"({"figuresOldAfter": 0.5})", 30},
        {R"({"figuresOldAfter": 0})", 1800},
        {R"({"figuresOldAfter": -5})", 1800},
        {R"({"figuresOldAfter": "60"})", 1800},
    };
    // A fresh Folder for each case, since each stored text must be the whole file.
    for (const Case& c : cases) {
        Folder folder;
        folder.put(c.stored);
        // Streaming c.stored names the failing case, since this loop has no parameter names.
        EXPECT_EQ(c.seconds, Settings(folder.file).figuresOldAfter()) << c.stored;
    }
}

// Writes three pace keys through one object and reads them back through a second, so the values
// have to come from the file.
TEST(settings, pace_schedule_round_trips) {
    Folder folder;
    Settings settings(folder.file);
    settings.setPaceSchedule(QStringLiteral("learned"));
    settings.setWorkDays({2, 4});
    settings.setDaysOff({QStringLiteral("2026-06-10")});
    const Settings again(folder.file);
    EXPECT_EQ("learned", again.paceSchedule());
    EXPECT_EQ((std::set<int>{2, 4}), again.workDays());
    EXPECT_EQ(QStringList{"2026-06-10"}, again.daysOff());
}

// ---- The file: corrupt, missing and unwritable ----

struct CorruptCase {
    const char* name;
    // A QByteArray rather than const char*, so the binary row can hold its embedded zero byte.
    QByteArray stored;
};

class corrupt_file : public testing::TestWithParam<CorruptCase> {};

// Checks every getter for its default, then calls one setter, which must leave a file holding only
// that key.
TEST_P(corrupt_file, reads_as_defaults_and_a_write_replaces_it) {
    Folder folder;
    folder.put(GetParam().stored);
    Settings settings(folder.file);
    EXPECT_EQ(builtIn, settings.baseURL());
    EXPECT_TRUE(settings.runsProxy());
    EXPECT_TRUE(settings.inDock());
    EXPECT_EQ(QStringList(), settings.announced());
    EXPECT_EQ(std::nullopt, settings.scope());
    EXPECT_EQ("center", settings.alignment());
    EXPECT_EQ("auto", settings.look());
    EXPECT_FALSE(settings.autoRenew());
    EXPECT_FALSE(settings.offeredLogin());
    EXPECT_TRUE(settings.usageAlerts());

    settings.setInDock(false);

    EXPECT_FALSE(settings.inDock());
    // Exact equality: no key from the corrupt text, such as the inDock in cut_short, survives into
    // the rewrite.
    EXPECT_EQ(QJsonObject({{"inDock", false}}), folder.object());
}

// Each row either fails to parse as JSON or parses to something other than an object, such as a
// list, a string or null.
INSTANTIATE_TEST_SUITE_P(settings, corrupt_file,
                         testing::Values(CorruptCase{"empty", ""},
                                         CorruptCase{"not_json", "not json"},
                                         CorruptCase{"cut_short", R"({"inDock": false)"},
                                         CorruptCase{"list", R"(["inDock", false])"},
                                         CorruptCase{"string", R"("inDock")"},
                                         CorruptCase{"null", "null"},
                                         CorruptCase{"binary", QByteArray("\xff\xfe\x00{}", 5)}));

/// The copies kept aside beside the settings file, oldest first.
QStringList keptAside(const Folder& folder) {
    // Matches the file's name followed by .corrupt- and any suffix. The suffix is whatever
    // Settings appends, and sorting by name puts the copies in order.
    const QFileInfo info(folder.file);
    return QDir(info.absolutePath())
        .entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files, QDir::Name);
}

TEST(settings, an_unreadable_file_is_kept_aside_before_a_write_replaces_it) {
    // A valid object missing its closing brace; each case completes it in a way the JSON reader
    // must reject.
    const QByteArray choices = R"({"baseURL": "http://10.0.0.7:9000", "alignment": "leading",
        "announced": ["a|expired"], "scope": "codex")";
    // 1,025 nested arrays, which this case expects the reader to reject as too deep, even though
    // every other byte is well formed.
    const QByteArray deep = QByteArray(1025, '[') + QByteArray(1025, ']');
    struct Case {
        const char* name;
        QByteArray stored;
    };
    // The empty row shows that a zero-byte file is kept aside too, not only text that fails to
    // parse.
    const Case cases[] = {
        {"trailing comma", choices + ",}"},
        {"comment", "// mine\n" + choices + "}"},
        {"invalid UTF-8", choices + R"(, "look": "d)" + QByteArray("\xff") + R"("})"},
        {"1,025 levels", choices + R"(, "deep": )" + deep + "}"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        folder.put(c.stored);
        Settings settings(folder.file);
        // ASSERT returns from the whole test body, so a file that somehow parsed ends the
        // remaining cases too.
        ASSERT_EQ(builtIn, settings.baseURL());

        settings.setInDock(false);

        EXPECT_EQ(QJsonObject({{"inDock", false}}), folder.object());
        const QStringList aside = keptAside(folder);
        ASSERT_EQ(1, aside.size());
        QFile kept(QFileInfo(folder.file).dir().filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The copy must match what was stored byte for byte, including the invalid UTF-8.
        EXPECT_EQ(c.stored, kept.readAll());
    }
}

// Eight corrupt files, each replaced by a write: the oldest three copies are pruned and five
// remain.
TEST(settings, the_copies_kept_aside_are_bounded_and_the_newest_stay) {
    Folder folder;
    Settings settings(folder.file);
    // Each pass overwrites the file Settings has just written with new unreadable text, so each
    // setLook finds it corrupt and keeps one more copy.
    for (int i = 0; i < 8; ++i) {
        folder.put("broken " + QByteArray::number(i));
        settings.setLook(QStringLiteral("dark"));
    }
    const QStringList aside = keptAside(folder);
    ASSERT_EQ(5, aside.size());
    QStringList contents;
    for (const QString& name : aside) {
        QFile kept(QFileInfo(folder.file).dir().filePath(name));
        EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
        contents.append(QString::fromUtf8(kept.readAll()));
    }
    // Written within the same second they keep their order through the numbered names.
    std::sort(contents.begin(), contents.end());
    // After sorting, the five copies are the last five written, broken 3 through broken 7, so
    // pruning drops the oldest.
    EXPECT_EQ((QStringList{"broken 3", "broken 4", "broken 5", "broken 6", "broken 7"}), contents);
}

// Unknown keys, nested values and an integer too large for 32 bits must survive a rewrite
// unchanged, and a readable file is never kept aside.
TEST(settings, a_write_keeps_every_key_it_does_not_change) {
    Folder folder;
    folder.put(R"({"baseURL": "http://10.0.0.7:9000", "alignment": "leading",
        "announced": ["a|expired"], "scope": "codex", "look": "dark",
        "future": {"nested": [1, 2.5, "three", null]}, "count": 12345678901})");
    const QJsonObject before = folder.object();
    Settings settings(folder.file);

    settings.setRunsProxy(false);
    settings.setScope(std::nullopt);

    QJsonObject expected = before;
    expected.insert("runsProxy", false);
    expected.remove("scope");
    EXPECT_EQ(expected, folder.object());
    EXPECT_TRUE(keptAside(folder).isEmpty());
}

TEST(settings, missing_file_reads_as_defaults_and_first_write_creates_its_folder) {
    Folder folder;
    Settings settings(folder.file);
    EXPECT_EQ(builtIn, settings.baseURL());
    EXPECT_TRUE(settings.runsProxy());

    {
        // Made whatever the umask says: the file is the person's alone, as is its folder.
        const test::UmaskGuard umask(022);
        // With a umask of 022, a file created with default modes would be readable by group and
        // others; the checks below expect owner-only modes.
        settings.setRunsProxy(false);
    }

    EXPECT_TRUE(QFileInfo::exists(folder.file));
    EXPECT_FALSE(settings.runsProxy());
    const QFileInfo file(folder.file);
    // Owner read and write only. Qt also reports the User flags because the test runs as the
    // file's owner.
    EXPECT_EQ(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser,
              file.permissions());
    // The folder is owner-only too, with execute so the owner can enter it.
    EXPECT_EQ(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                  QFile::WriteUser | QFile::ExeUser,
              QFileInfo(file.absolutePath()).permissions());
}

TEST(settings, write_into_an_unusable_folder_is_ignored) {
    // A plain file where the folder should be: no folder can be made and nothing written there,
    // whatever the user's rights (the tests also run as root, for whom permissions do not hold).
    QTemporaryDir dir;
    const auto blocker = dir.filePath(QStringLiteral("Brindle"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a file, not a folder");
    file.close();
    // The path runs through the plain file, so making the parent folder has to fail.
    Settings settings(blocker + QStringLiteral("/settings.json"));

    // Both setters return normally even though nothing can be written.
    settings.setBaseURL(QStringLiteral("http://10.0.0.7:9000"));
    settings.setAnnounced({QStringLiteral("soon:a")});

    // Reads still give the defaults, so a failed write is not kept in memory either.
    EXPECT_EQ(builtIn, settings.baseURL());
    EXPECT_EQ(QStringList(), settings.announced());
    // The blocking file is left as it was, not replaced by a folder.
    EXPECT_TRUE(QFileInfo(blocker).isFile());
}

// With no path given, Settings builds one from XDG_CONFIG_HOME, which here points at a temporary
// folder so the user's real file is untouched.
TEST(settings, default_file_is_in_the_config_folder) {
    QTemporaryDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.path().toUtf8());
    const Settings settings;
    EXPECT_EQ(dir.filePath(QStringLiteral("Brindle/settings.json")), settings.file());
}

// ---- The file: writing ----

struct AddressWriteCase {
    const char* name;
    QString written;
    QString stored; // the text kept in the file
    // What baseURL() returns afterwards: an empty stored string reads as builtIn.
    QString read;
};

class address_write : public testing::TestWithParam<AddressWriteCase> {};

// A blank address is stored as an empty string rather than removed, as the white_space_only row
// shows.
TEST_P(address_write, stores_the_trimmed_text) {
    Folder folder;
    Settings settings(folder.file);
    settings.setBaseURL(GetParam().written);
    // Compared as a QJsonValue, so a missing key or a non-string value does not match.
    EXPECT_EQ(QJsonValue(GetParam().stored), folder.object().value("baseURL"));
    EXPECT_EQ(GetParam().read, settings.baseURL());
}

INSTANTIATE_TEST_SUITE_P(
    settings, address_write,
    testing::Values(AddressWriteCase{"plain", "http://10.0.0.7:9000", "http://10.0.0.7:9000",
                                     "http://10.0.0.7:9000"},
                    AddressWriteCase{"blanks_around", "  http://10.0.0.7:9000\n",
                                     "http://10.0.0.7:9000", "http://10.0.0.7:9000"},
                    AddressWriteCase{"empty", "", "", builtIn},
                    AddressWriteCase{"white_space_only", " \r\n\t", "", builtIn}));

struct AnnouncedWriteCase {
    const char* name;
    int count;     // keys "k0" … written
    int firstKept; // the oldest key that stays
};

class announced_write : public testing::TestWithParam<AnnouncedWriteCase> {};

// Builds keys k0 to k(count-1) and the tail expected to stay: 61 keys keep k1 to k60, and 200 keep
// k140 to k199.
TEST_P(announced_write, keeps_the_newest_sixty) {
    Folder folder;
    Settings settings(folder.file);
    QStringList written, kept;
    for (int i = 0; i < GetParam().count; ++i) {
        written.append(QStringLiteral("k%1").arg(i));
        if (i >= GetParam().firstKept) {
            kept.append(written.back());
        }
    }

    settings.setAnnounced(written);

    EXPECT_EQ(kept, settings.announced());
}

// Rows on both sides of the sixty-key bound; shorter lists are kept whole.
INSTANTIATE_TEST_SUITE_P(settings, announced_write,
                         testing::Values(AnnouncedWriteCase{"none", 0, 0},
                                         AnnouncedWriteCase{"one", 1, 0},
                                         AnnouncedWriteCase{"sixty", 60, 0},
                                         AnnouncedWriteCase{"sixty_one", 61, 1},
                                         AnnouncedWriteCase{"two_hundred", 200, 140}));

TEST(settings, the_usage_alerts_keep_a_list_of_their_own) {
    // An older file kept both kinds in one list.
    Folder folder;
    // The getters split this one stored list: the two codex entries come back from announcedUsage
    // and the other two from announced, each in stored order.
    folder.put(R"({"announced": ["a|expired", "codex|week|80|491234", "b|soon|491300",
                                 "codex|limit"]})");
    Settings settings(folder.file);
    const QStringList usage{"codex|week|80|491234", "codex|limit"};
    EXPECT_EQ((QStringList{"a|expired", "b|soon|491300"}), settings.announced());
    EXPECT_EQ(usage, settings.announcedUsage());

    // The sign-ins' list written first: the usage alerts' keys move over, none is lost.
    settings.setAnnounced({QStringLiteral("a|expired")});
    EXPECT_EQ(QStringList{"a|expired"}, settings.announced());
    EXPECT_EQ(usage, settings.announcedUsage());
    // The announced key now holds only the sign-in entries, so the usage entries must be stored
    // under some other key.
    EXPECT_EQ(QJsonArray{"a|expired"}, folder.object().value("announced"));

    // However many alerts are told, the sign-ins' list keeps its room.
    QStringList many;
    for (int i = 0; i < 80; ++i)
        many.append(QStringLiteral("codex|week|80|%1").arg(i));
    // Of 80 usage keys, the newest 60 (indices 20 to 79) are kept, and the sign-in list is left
    // untouched.
    settings.setAnnouncedUsage(many);
    EXPECT_EQ(many.mid(20), settings.announcedUsage());
    EXPECT_EQ(QStringList{"a|expired"}, settings.announced());
}

// Moves every value away from its default inside a block, so the writer is destroyed before a new
// object reads the file.
TEST(settings, every_value_survives_a_restart) {
    Folder folder;
    {
        Settings settings(folder.file);
        settings.setBaseURL(QStringLiteral("http://10.0.0.7:9000"));
        settings.setRunsProxy(false);
        settings.setInDock(false);
        settings.setAnnounced({QStringLiteral("soon:a"), QStringLiteral("out:b")});
        settings.setScope(QStringLiteral("claude"));
        settings.setAlignment(QStringLiteral("trailing"));
        settings.setLook(QStringLiteral("dark"));
        settings.setAutoRenew(true);
        settings.setOfferedLogin(true);
        settings.setUsageAlerts(false);
    }

    const Settings restarted(folder.file);

    EXPECT_EQ("http://10.0.0.7:9000", restarted.baseURL());
    EXPECT_FALSE(restarted.runsProxy());
    EXPECT_FALSE(restarted.inDock());
    EXPECT_EQ(QStringList({"soon:a", "out:b"}), restarted.announced());
    EXPECT_EQ("claude", restarted.scope());
    EXPECT_EQ("trailing", restarted.alignment());
    EXPECT_EQ("dark", restarted.look());
    EXPECT_TRUE(restarted.autoRenew());
    EXPECT_TRUE(restarted.offeredLogin());
    EXPECT_FALSE(restarted.usageAlerts());
}

// second is const and built before the write, yet its next read sees the change, so getters read
// the file rather than a copy taken at construction.
TEST(settings, a_write_by_one_object_is_seen_by_the_next_read_of_another) {
    Folder folder;
    Settings first(folder.file);
    const Settings second(folder.file);
    EXPECT_EQ("auto", second.look());

    first.setLook(QStringLiteral("light"));

    EXPECT_EQ("light", second.look());
}

TEST(settings, clearing_the_scope_removes_the_key_and_keeps_the_others) {
    Folder folder;
    folder.put(R"({"scope": "codex", "look": "dark", "futureKey": 3})");
    Settings settings(folder.file);

    // nullopt deletes the key rather than storing null, and unrelated keys such as futureKey stay.
    settings.setScope(std::nullopt);

    EXPECT_EQ(std::nullopt, settings.scope());
    EXPECT_EQ(QJsonObject({{"look", "dark"}, {"futureKey", 3}}), folder.object());
}

// The setters run out of alphabetical order; the written text must still list the keys sorted,
// checked by where each quoted name first appears.
TEST(settings, file_is_a_json_object_with_sorted_keys) {
    Folder folder;
    Settings settings(folder.file);
    settings.setScope(QStringLiteral("codex"));
    settings.setAlignment(QStringLiteral("leading"));
    settings.setOfferedLogin(true);
    settings.setBaseURL(QStringLiteral("http://h:1"));
    settings.setAnnounced({QStringLiteral("soon:a")});

    const auto text = folder.bytes();
    QJsonParseError error{};
    ASSERT_TRUE(QJsonDocument::fromJson(text, &error).isObject())
        << error.errorString().toStdString();
    const QList<QByteArray> sorted = {"\"alignment\"", "\"announced\"", "\"baseURL\"",
                                      "\"offeredLogin\"", "\"scope\""};
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        EXPECT_LT(text.indexOf(sorted[i - 1]), text.indexOf(sorted[i])) << sorted[i].toStdString();
    }
}

// ---- The management key in the Secret Service of the test's private session bus ----

/// Looks at the Secret Service directly, past QtKeychain: the items that carry the service
/// attribute, and what each holds.
class SecretService {
public:
    // Registers the string map so it can be sent as the D-Bus attribute dictionary that
    // SearchItems takes.
    SecretService() { qDBusRegisterMetaType<QMap<QString, QString>>(); }

    // SearchItems answers with unlocked and locked item paths as two lists; both are joined so
    // that a locked item still counts.
    QList<QDBusObjectPath> items() const {
        QDBusInterface secrets(name, root, QStringLiteral("org.freedesktop.Secret.Service"));
        const QMap<QString, QString> attributes{{QStringLiteral("server"), service}};
        QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply =
            secrets.asyncCall(QStringLiteral("SearchItems"), QVariant::fromValue(attributes));
        // Blocks until the reply arrives, so callers get a plain list.
        reply.waitForFinished();
        EXPECT_FALSE(reply.isError()) << reply.error().message().toStdString();
        return reply.argumentAt<0>() + reply.argumentAt<1>();
    }

    // Opens a session with the plain algorithm, so the secret comes back unencrypted, then asks
    // the item for it in that session.
    QByteArray secret(const QDBusObjectPath& item) const {
        QDBusInterface secrets(name, root, QStringLiteral("org.freedesktop.Secret.Service"));
        QDBusPendingReply<QDBusVariant, QDBusObjectPath> session =
            secrets.asyncCall(QStringLiteral("OpenSession"), QStringLiteral("plain"),
                              QVariant::fromValue(QDBusVariant(QString())));
        session.waitForFinished();
        QDBusInterface itemInterface(name, item.path(),
                                     QStringLiteral("org.freedesktop.Secret.Item"));
        const auto reply = itemInterface.call(QStringLiteral("GetSecret"),
                                              QVariant::fromValue(session.argumentAt<1>()));
        // Any error reply gives an empty array instead of a parsed secret.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return {};
        }
        // The secret is a struct of session path, parameters, value and content type; only the
        // value bytes are returned.
        const auto argument = reply.arguments().value(0).value<QDBusArgument>();
        QDBusObjectPath sessionPath;
        QByteArray parameters, value;
        QString contentType;
        argument.beginStructure();
        argument >> sessionPath >> parameters >> value >> contentType;
        argument.endStructure();
        return value;
    }

    // Deletes each item found by service; the replies are ignored, and SetUp then checks that none
    // remain.
    void clear() const {
        for (const auto& item : items()) {
            QDBusInterface(name, item.path(), QStringLiteral("org.freedesktop.Secret.Item"))
                .call(QStringLiteral("Delete"));
        }
    }

private:
    // The Secret Service's bus name and root object path on the session bus.
    const QString name = QStringLiteral("org.freedesktop.secrets");
    const QString root = QStringLiteral("/org/freedesktop/secrets");
};

class keychain : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "run through tests/with-session-bus (ctest does)";
        // Clearing first makes item counts start at zero, whatever earlier tests left behind.
        secrets.clear();
        ASSERT_TRUE(secrets.items().isEmpty());
    }

    // QCoro::waitFor runs each coroutine to completion, turning the keychain calls into blocking
    // ones.
    QString read() { return QCoro::waitFor(settings.managementKey()); }
    void write(const QString& key) { QCoro::waitFor(settings.setManagementKey(key)); }

    SecretService secrets;
    Folder folder;
    // Declared after folder, so folder.file exists when this initialiser runs.
    Settings settings{folder.file};
};

TEST_F(keychain, in_memory_settings_start_from_the_defaults_and_leave_the_users_alone) {
    // The user's own file is where the default settings would read and write.
    const ScopedEnv config("XDG_CONFIG_HOME", folder.dir.path().toUtf8());
    folder.put(R"({"look": "dark", "scope": "codex", "autoRenew": true})");
    // Confirms that a default-constructed Settings reads this very file, so the later byte
    // comparison means something.
    ASSERT_EQ("dark", Settings().look());
    const QByteArray before = folder.bytes();
    // A key stored by a file-backed Settings, which the in-memory object must neither see nor
    // replace.
    write(QStringLiteral("the-users-key"));
    Settings memory{Settings::InMemory{}};

    EXPECT_EQ("auto", memory.look());
    EXPECT_EQ(std::nullopt, memory.scope());
    EXPECT_FALSE(memory.autoRenew());
    // In-memory settings start with no key, even though the Secret Service holds one.
    EXPECT_EQ(QString(), QCoro::waitFor(memory.managementKey()));

    memory.setLook(QStringLiteral("light"));
    memory.setScope(QStringLiteral("claude"));
    memory.setAnnounced({QStringLiteral("a|expired")});
    memory.setBaseURL(QStringLiteral("http://10.0.0.7:9000"));
    QCoro::waitFor(memory.setManagementKey(QStringLiteral("demo-key")));

    // The changes hold for the life of the object…
    EXPECT_EQ("light", memory.look());
    EXPECT_EQ("claude", memory.scope());
    EXPECT_EQ(QStringList{"a|expired"}, memory.announced());
    EXPECT_EQ("http://10.0.0.7:9000", memory.baseURL());
    EXPECT_EQ("demo-key", QCoro::waitFor(memory.managementKey()));
    // …and reach neither the file nor the Secret Service.
    EXPECT_EQ(before, folder.bytes());
    // Still a single item, and it holds the earlier key.
    EXPECT_EQ(1, secrets.items().size());
    EXPECT_EQ("the-users-key", read());
}

TEST_F(keychain, no_item_reads_empty) {
    EXPECT_EQ(QString(), read());
}

struct KeyCase {
    const char* name;
    QString key;
};

// Adds a parameter to the keychain fixture, so each row starts from the same cleared Secret
// Service.
class keychain_round_trip : public keychain, public testing::WithParamInterface<KeyCase> {};

// The item's raw bytes are compared with the key's UTF-8, so the key must be stored unaltered,
// blanks and line breaks included.
TEST_P(keychain_round_trip, stores_the_key_as_typed_in_one_item_of_utf8_bytes) {
    write(GetParam().key);

    EXPECT_EQ(GetParam().key, read());
    const auto items = secrets.items();
    ASSERT_EQ(1, items.size());
    EXPECT_EQ(GetParam().key.toUtf8(), secrets.secret(items[0]));
}

// Rows cover a single character, blanks around the key, characters beyond ASCII up to a four-byte
// UTF-8 one, and 4096 characters.
INSTANTIATE_TEST_SUITE_P(
    keychain, keychain_round_trip,
    testing::Values(KeyCase{"ascii", "mgmt-0123456789abcdef"}, KeyCase{"one_letter", "x"},
                    KeyCase{"blanks_kept", "  spaces and a line break stay\n"},
                    KeyCase{"non_ascii",
                            QString::fromUtf8("schl\u00fcssel-\u5bc6\u94a5-\U0001F511")},
                    KeyCase{"long", QString(4096, QLatin1Char('k'))}));

// A second write replaces the first item rather than adding another beside it.
TEST_F(keychain, writing_twice_leaves_one_item_with_the_second_key) {
    write(QStringLiteral("first-key"));
    write(QStringLiteral("second-key"));

    EXPECT_EQ(1, secrets.items().size());
    EXPECT_EQ("second-key", read());
    // A fresh reader, as after a restart, sees the same.
    EXPECT_EQ("second-key", QCoro::waitFor(Settings(folder.file).managementKey()));
}

// Writing an empty key deletes the item rather than storing empty bytes.
TEST_F(keychain, writing_empty_removes_the_key) {
    write(QStringLiteral("some-key"));

    write(QString());

    EXPECT_TRUE(secrets.items().isEmpty());
    EXPECT_EQ(QString(), read());
}

// Writes the item with QtKeychain directly under the same service, bypassing Settings, so its
// bytes need not be UTF-8.
TEST_F(keychain, data_that_is_not_utf8_reads_empty) {
    QKeychain::WritePasswordJob job(service);
    // The job lives on the stack and its error is read after it finishes, so it must not delete
    // itself.
    job.setAutoDelete(false);
    job.setBinaryData(QByteArray("\xff\xfe\x80key", 6));
    job.start();
    // start only begins the work; this waits for the finished signal.
    QCoro::waitFor(qCoro(&job, &QKeychain::Job::finished));
    ASSERT_EQ(QKeychain::NoError, job.error()) << job.errorString().toStdString();
    ASSERT_EQ(1, secrets.items().size());

    // Bytes that fail to decode give an empty key.
    EXPECT_EQ(QString(), read());
}

// Writes other settings around the key so the settings file exists, then scans every file, hidden
// ones included, for the key's bytes.
TEST_F(keychain, key_is_never_written_to_the_settings_folder) {
    const auto key = QStringLiteral("mgmt-secret-7f3a9c1e55d0");
    settings.setBaseURL(QStringLiteral("http://10.0.0.7:9000"));
    write(key);
    settings.setLook(QStringLiteral("dark"));
    ASSERT_EQ(key, read());

    QDirIterator files(folder.dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(key.toUtf8())) << file.fileName().toStdString();
    }
}

/// In a process of its own whose session bus leads nowhere: writes and reads the key, and
/// returns 0 when the write was swallowed, the read gave the empty key and no file anywhere
/// under a fresh home holds the key (no clear-text fallback).
int keyWithoutSecretService() {
    // HOME and the XDG folders point into this temporary home, so the scan below covers the places
    // that read them.
    QTemporaryDir home;
    // A socket path that is never created, so connecting to the session bus fails.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus").toUtf8());
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        qputenv(name, home.path().toUtf8());
    }
    const auto key = QStringLiteral("key-without-secret-service");
    Settings settings(home.filePath(QStringLiteral("Brindle/settings.json")));
    QCoro::waitFor(settings.setManagementKey(key));
    // The return codes tell the parent which check failed: 1 if the key was read back, 2 if a file
    // holds it.
    if (!QCoro::waitFor(settings.managementKey()).isEmpty()) {
        return 1;
    }
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(key.toUtf8())) {
            return 2;
        }
    }
    return 0;
}

TEST(keychain_without_bus, reads_an_empty_key_and_writes_nothing_in_the_clear) {
    // A fresh process: a bus connection, once made, is kept for the life of the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with the helper's code; only 0 passes, and no particular output is required.
    EXPECT_EXIT(std::exit(keyWithoutSecretService()), testing::ExitedWithCode(0), "");
}

} // namespace
