/*
 * Tests LoginItem against a temporary XDG_CONFIG_HOME, in which the entry lives at
 * autostart/brindle.desktop. enable writes a desktop entry whose Exec line runs the given path,
 * and isEnabled reads that file back. A Hidden=true or X-GNOME-Autostart-enabled=false line makes
 * it count as off. execQuoted wraps in quotes, and escapes, any path that the Exec key would
 * otherwise split or expand.
 */
#include "app/platform/login_item.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brindle;

namespace {

// Points the XDG config folder at a fresh temporary one for the test's lifetime.
class LoginItemTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // The old value is kept for TearDown to restore. gtest builds a new fixture for each test,
        // so each test starts with its own empty config folder.
        saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", saved); }

    QByteArray read() const {
        QFile in(LoginItem::file());
        // A missing or unreadable file reads as an empty array, so a test fails on its
        // expectations rather than here.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QTemporaryDir home;
    QByteArray saved;
};

} // namespace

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
        // Each round enables first and then appends one switch-off line to the end of the written
        // entry.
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
