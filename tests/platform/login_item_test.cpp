/*
 * Tests LoginItem, which keeps an autostart desktop entry in the XDG config folder so the program
 * starts at login. The fixture points XDG_CONFIG_HOME at a fresh temporary folder, so file(),
 * enable(), isEnabled() and follow() all work inside it, and read() shows what they wrote. The
 * cases cover the entry's keys, quoting of the Exec path, entries the user switched off, follow()
 * rewriting only the program path, and the error text when writing fails. They also cover refusal
 * to register a program that lies under a folder other users can change.
 */
#include "platform/login_item.h"
#include "support/env_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace brindle;

namespace {

// Points the XDG config folder at a fresh temporary one for the test's lifetime.
class LoginItemTest : public testing::Test {
protected:
    // Without a valid temporary folder the environment would point nowhere usable, so every test
    // stops here.
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // Gives the entry's bytes, or an empty array when the file is missing or cannot be opened, so
    // content checks then simply fail.
    QByteArray read() const {
        QFile in(LoginItem::file());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Declared before config because members are built in declaration order and config reads
    // home.path().
    QTemporaryDir home;
    test::EnvGuard config{"XDG_CONFIG_HOME", home.path().toLocal8Bit()};
};

// The fresh config folder holds no entry yet, so isEnabled() starts out false.
TEST_F(LoginItemTest, is_an_autostart_entry_in_the_config_folder) {
    EXPECT_EQ(home.filePath(QStringLiteral("autostart/brindle.desktop")), LoginItem::file());
    EXPECT_FALSE(LoginItem::isEnabled());
}

TEST_F(LoginItemTest, enabling_writes_an_entry_that_starts_the_program) {
    ASSERT_TRUE(LoginItem::enable(QStringLiteral("/opt/brindle/bin/brindle")));
    EXPECT_TRUE(LoginItem::isEnabled());
    const QByteArray entry = read();
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("\nType=Application\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("\nExec=/opt/brindle/bin/brindle\n")) << entry.constData();
}

TEST_F(LoginItemTest, an_entry_switched_off_by_the_user_counts_as_absent) {
    // Each pass first calls enable() and then appends one switch-off key to the end of the entry;
    // either key alone must make isEnabled() false.
    for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        ASSERT_TRUE(LoginItem::enable(QStringLiteral("/usr/bin/brindle")));
        QFile out(LoginItem::file());
        ASSERT_TRUE(out.open(QIODevice::Append));
        out.write(QByteArray(off) + "\n");
        out.close();
        EXPECT_FALSE(LoginItem::isEnabled()) << off;
    }
}

TEST(login_item, quotes_what_the_exec_key_would_read_otherwise) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/usr/bin/brindle", "/usr/bin/brindle"},
        {"/home/me/My Apps/brindle", R"("/home/me/My Apps/brindle")"},
        {"/home/me/$HOME/brindle", R"("/home/me/\\$HOME/brindle")"},
        {"/home/me/a\"b/brindle", R"("/home/me/a\\"b/brindle")"},
        {"/home/me/a\\b/brindle", R"("/home/me/a\\\\b/brindle")"},
        {"/home/me/100%/brindle", R"("/home/me/100%%/brindle")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.expected), LoginItem::execQuoted(QString::fromUtf8(c.path)))
            << c.path;
}

// follow() swaps only the program in Exec for the running one, quoted as execQuoted would quote
// it, and keeps arguments and unrelated keys such as X-Mine. For example, "/home/me/My
// Apps/brindle" --slow becomes /usr/bin/brindle --slow: the quotes go because the new path needs
// none.
TEST_F(LoginItemTest, follows_the_program_that_runs_keeping_arguments_and_other_lines) {
    struct Case {
        const char* exec;     // in the entry
        const char* running;  // the program that runs now
        const char* expected; // Exec afterwards
    };
    const Case cases[] = {
        {"/usr/local/bin/brindle", "/usr/bin/brindle", "/usr/bin/brindle"},
        {"/usr/local/bin/brindle --dark", "/usr/bin/brindle", "/usr/bin/brindle --dark"},
        {R"("/home/me/My Apps/brindle" --slow)", "/usr/bin/brindle", "/usr/bin/brindle --slow"},
        {R"("/home/me/a\\"b/brindle" --dark)", "/opt/my apps/brindle",
         R"("/opt/my apps/brindle" --dark)"},
        {"/usr/bin/brindle --light", "/usr/bin/brindle", "/usr/bin/brindle --light"},
    };
    for (const Case& c : cases) {
        QFile out(LoginItem::file());
        // The autostart folder is not guaranteed to exist before the entry is written by hand, so
        // it is made first.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(LoginItem::file()).absolutePath()));
        // WriteOnly truncates, so each case starts from only its own hand-written entry.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray("[Desktop Entry]\nType=Application\nName=Brindle\nExec=") + c.exec +
                  "\nX-Mine=kept\n");
        out.close();
        // The last case already names the running program; follow() must still succeed and leave
        // the Exec line as it was.
        EXPECT_TRUE(LoginItem::follow(QString::fromUtf8(c.running))) << c.exec;
        const QByteArray entry = read();
        EXPECT_TRUE(entry.contains(QByteArray("\nExec=") + c.expected + "\n"))
            << c.exec << " → " << entry.constData();
        EXPECT_TRUE(entry.contains("\nX-Mine=kept\n")) << entry.constData();
    }
}

// With no entry, follow() succeeds without creating one. With an entry switched off by
// Hidden=true, it succeeds but leaves Exec pointing at the old program.
TEST_F(LoginItemTest, an_absent_or_switched_off_entry_is_left_alone) {
    EXPECT_TRUE(LoginItem::follow(QStringLiteral("/usr/bin/brindle")));
    EXPECT_FALSE(QFile::exists(LoginItem::file()));

    ASSERT_TRUE(LoginItem::enable(QStringLiteral("/usr/local/bin/brindle")));
    QFile out(LoginItem::file());
    ASSERT_TRUE(out.open(QIODevice::Append));
    out.write("Hidden=true\n");
    out.close();
    EXPECT_TRUE(LoginItem::follow(QStringLiteral("/usr/bin/brindle")));
    EXPECT_TRUE(read().contains("\nExec=/usr/local/bin/brindle\n")) << read().constData();
}

// Where the entry cannot be written, the system says why: here the autostart folder is a file.
TEST_F(LoginItemTest, a_failure_gives_the_systems_reason) {
    // A plain file named autostart makes creating the folder fail, so enable() must return false
    // and fill in error.
    QFile blocker(home.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(LoginItem::enable(QStringLiteral("/opt/brindle/bin/brindle"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(LoginItem::isEnabled());
}

// Whoever can write to a folder on the way to the program can put their own there, to be
// started at every login: Brindle run from such a place writes no entry there and keeps the
// one it had.
TEST_F(LoginItemTest, a_program_in_a_folder_others_can_change_is_not_started_at_login) {
    // On a path no one else may write to: beside the test's own program, or in the user's real
    // home where the build lies in a shared folder such as /tmp.
    QString safe;
    // getpwuid can return null, in which case the home candidate is an empty string and is
    // skipped.
    const passwd* user = ::getpwuid(::getuid());
    const QStringList candidates{QCoreApplication::applicationDirPath(),
                                 user ? QString::fromLocal8Bit(user->pw_dir) : QString()};
    for (const QString& candidate : candidates) {
        // A candidate is used only if this user can write to it and exposedFolder finds no folder
        // others can change on the way to a file placed in it.
        if (!candidate.isEmpty() && QFileInfo(candidate).isWritable() &&
            !LoginItem::exposedFolder(candidate + QStringLiteral("/x"))) {
            safe = candidate;
            break;
        }
    }
    if (safe.isEmpty())
        GTEST_SKIP() << "neither the build folder nor the home folder is private to this user";
    // The base is private, so the only exposed folders on each path are the ones the cases below
    // set up.
    QTemporaryDir base(safe + QStringLiteral("/.brindle-login-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    ASSERT_FALSE(LoginItem::exposedFolder(base.filePath("x")));
    // Uses EXPECT and not ASSERT because gtest's ASSERT macros cannot be used in a lambda that
    // returns a value.
    const auto folder = [&](const QString& path, QFile::Permissions mode) {
        EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
        EXPECT_TRUE(QFile::setPermissions(path, mode)) << path.toStdString();
        return path;
    };
    // Makes an empty file with the given mode; it is only inspected, never run.
    const auto program = [&](const QString& path, QFile::Permissions mode) {
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << path.toStdString();
        out.close();
        EXPECT_TRUE(out.setPermissions(mode));
        return path;
    };
    // Each mask adds one write bit to the one before: shared lets group and others read and enter,
    // groupWrites adds group write, and anyoneWrites adds write for others.
    constexpr auto own = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                         QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    constexpr auto shared = own | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                            QFile::ExeOther;
    constexpr auto groupWrites = shared | QFile::WriteGroup;
    constexpr auto anyoneWrites = groupWrites | QFile::WriteOther;

    const QString plain = folder(base.filePath("plain"), shared);
    const QString group = folder(base.filePath("group"), groupWrites);
    const QString world = folder(base.filePath("world"), anyoneWrites);
    const QString below = folder(base.filePath("world/below"), shared);
    // /tmp is writable by all with the sticky bit set, and the case below expects /tmp itself to
    // be reported, so the sticky bit does not clear it.
    QTemporaryDir tmp(QStringLiteral("/tmp/brindle-login-XXXXXX")); // anyone's, sticky as it is
    ASSERT_TRUE(tmp.isValid());
    const QString link = base.filePath("link");
    // The link itself is in the private base, yet the expected report is world, so exposedFolder
    // must follow the link to its target.
    ASSERT_TRUE(QFile::link(world, link));
    struct Case {
        QString executable;
        std::optional<QString> exposed;
    };
    // The group folder passes because its group is this user's. The path under world is reported
    // as world, the nearest changeable ancestor. A file others may write is reported as the file
    // itself.
    std::vector<Case> cases = {
        {program(plain + "/brindle", shared), std::nullopt},
        {program(group + "/brindle", shared), std::nullopt}, // its group is this user's
        {program(world + "/brindle", shared), world},
        {program(below + "/brindle", shared), world},
        {program(plain + "/loose", shared | QFile::WriteOther), plain + "/loose"},
        {program(tmp.filePath("brindle"), shared), QStringLiteral("/tmp")},
        {link + "/brindle", world}, // through a link into such a folder
    };
    // Only root can chown to another user. The group-writable folder then belongs to someone else,
    // so its group write counts as exposure.
    if (::geteuid() == 0) {
        // A group may write to a folder of someone else's.
        const QString theirs = folder(base.filePath("theirs"), groupWrites);
        ASSERT_EQ(0, ::chown(QFile::encodeName(theirs).constData(), 65534, 65534));
        cases.push_back({program(theirs + "/brindle", shared), theirs});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable.toStdString());
        EXPECT_EQ(c.exposed, LoginItem::exposedFolder(c.executable));
        // The entry is removed before each case, so isEnabled() reflects this case's enable()
        // alone.
        QFile::remove(LoginItem::file());
        QString error;
        // enable() must succeed exactly when no exposed folder was found, and fill in error
        // otherwise.
        EXPECT_EQ(!c.exposed, LoginItem::enable(c.executable, &error)) << error.toStdString();
        EXPECT_EQ(!c.exposed, LoginItem::isEnabled());
        if (c.exposed) {
            // The refusal names the folder found, then the fixed explanation, and refusal() must
            // give the same text that enable() did.
            EXPECT_EQ(*c.exposed + " can be changed by other users, so Brindle does not start "
                                   "from there at login",
                      error);
            EXPECT_EQ(error, LoginItem::refusal(c.executable));
            // An entry written from a safe place stays as it was.
            ASSERT_TRUE(LoginItem::enable(QStringLiteral("/usr/bin/brindle")));
            EXPECT_FALSE(LoginItem::follow(c.executable));
            EXPECT_TRUE(read().contains("\nExec=/usr/bin/brindle\n")) << read().constData();
        } else {
            // A program in a private place gets no refusal text at all.
            EXPECT_TRUE(LoginItem::refusal(c.executable).isEmpty());
        }
    }
}

} // namespace
