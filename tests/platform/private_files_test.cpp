#include "platform/private_files.h"
#include "support/env_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace brindle;

namespace {

// The mode as `ls -l` has it, for readable failures.
int octal(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void chmod(const QString& path, int mode) {
    ASSERT_EQ(0, ::chmod(QFile::encodeName(path).constData(), mode_t(mode))) << path.toStdString();
}

// Whatever the umask lets through, Brindle's files are the person's alone, and a file they made
// stricter stays so.
TEST(private_files, files_are_the_users_alone_and_stricter_ones_stay_so) {
    const test::UmaskGuard umask(022);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        std::optional<int> before;
        int after;
    };
    const Case cases[] = {
        {"a new file", std::nullopt, 0600},   {"one the umask left readable to all", 0644, 0600},
        {"one others may write", 0666, 0600}, {"one read-only to its owner", 0400, 0400},
        {"one closed to all", 0000, 0000},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool log : {false, true}) {
            const QString file = dir.filePath(QStringLiteral("file-%1").arg(++n));
            if (c.before) {
                QFile made(file);
                ASSERT_TRUE(made.open(QIODevice::WriteOnly));
                made.write("old");
                made.close();
                chmod(file, *c.before);
            }
            // A log is emptied in place, for a child that writes through its own handle. A file
            // its owner may not write is written only by root.
            const bool written =
                log ? PrivateFiles::truncate(file) : PrivateFiles::write(file, "new");
            if (c.after & 0200) {
                EXPECT_TRUE(written);
            }
            EXPECT_EQ(c.after, octal(file)) << (log ? "truncate" : "write");
        }
    }
}

TEST(private_files, the_folders_made_on_the_way_are_the_users_alone) {
    const test::UmaskGuard umask(022);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkdir(shared));
    chmod(shared, 0755);

    ASSERT_TRUE(PrivateFiles::write(shared + "/Brindle/deeper/ledger.json", "{}"));
    EXPECT_EQ(0755, octal(shared)) << "a folder that was there keeps its mode";
    EXPECT_EQ(0700, octal(shared + "/Brindle"));
    EXPECT_EQ(0700, octal(shared + "/Brindle/deeper"));
    EXPECT_EQ(0600, octal(shared + "/Brindle/deeper/ledger.json"));

    ASSERT_TRUE(PrivateFiles::makeFolder(shared + "/state/Brindle"));
    EXPECT_EQ(0700, octal(shared + "/state"));
    EXPECT_EQ(0700, octal(shared + "/state/Brindle"));
    EXPECT_TRUE(PrivateFiles::makeFolder(shared + "/state/Brindle")) << "there already";
}

} // namespace
