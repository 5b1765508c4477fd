#include "platform/login_item.h"
#include "support/env_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brindle;

namespace {

// Points the XDG config folder at a fresh temporary one for the test's lifetime.
class LoginItemTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    QByteArray read() const {
        QFile in(LoginItem::file());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QTemporaryDir home;
    test::EnvGuard config{"XDG_CONFIG_HOME", home.path().toLocal8Bit()};
};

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
        ASSERT_TRUE(QDir().mkpath(QFileInfo(LoginItem::file()).absolutePath()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray("[Desktop Entry]\nType=Application\nName=Brindle\nExec=") + c.exec +
                  "\nX-Mine=kept\n");
        out.close();
        EXPECT_TRUE(LoginItem::follow(QString::fromUtf8(c.running))) << c.exec;
        const QByteArray entry = read();
        EXPECT_TRUE(entry.contains(QByteArray("\nExec=") + c.expected + "\n"))
            << c.exec << " → " << entry.constData();
        EXPECT_TRUE(entry.contains("\nX-Mine=kept\n")) << entry.constData();
    }
}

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
    QFile blocker(home.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(LoginItem::enable(QStringLiteral("/opt/brindle/bin/brindle"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(LoginItem::isEnabled());
}

} // namespace
