#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>

namespace brindle::PrivateFiles {

namespace {

constexpr QFileDevice::Permissions folderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                QFileDevice::WriteUser | QFileDevice::ExeUser;

// 0600, narrowed to what an existing file's mode allows. Read from the mode bits themselves:
// QFileInfo's "user" permissions say what this process may do, which for root is everything.
QFileDevice::Permissions modeFor(const QString& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return mode;
    QFileDevice::Permissions out;
    if (st.st_mode & S_IRUSR)
        out |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (st.st_mode & S_IWUSR)
        out |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    return out;
}

} // namespace

bool makeFolder(const QString& folder) {
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    // Top down from the first folder that is missing; mkdir's mode is narrowed by the umask
    // alone, which leaves 0700 as it is.
    const QString parent = QFileInfo(path).path();
    if (parent != path && !makeFolder(parent))
        return false;
    return QDir().mkdir(path, folderMode) || QFileInfo(path).isDir();
}

bool write(const QString& file, QByteArrayView bytes, QString* error) {
    makeFolder(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    const auto fail = [&] {
        if (error)
            *error = out.errorString();
        out.cancelWriting();
        return false;
    };
    if (!out.open(QIODevice::WriteOnly))
        return fail();
    // QSaveFile gives the temporary file the old file's mode, or the umask's for a new one;
    // the mode is set before anything is written into it.
    if (!out.setPermissions(modeFor(file)))
        return fail();
    if (out.write(bytes.data(), bytes.size()) != bytes.size())
        return fail();
    if (out.commit())
        return true;
    if (error)
        *error = out.errorString();
    return false;
}

bool truncate(const QString& file) {
    makeFolder(QFileInfo(file).absolutePath());
    QFile out(file);
    if (out.exists() && !out.setPermissions(modeFor(file)))
        return false;
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate, mode);
}

} // namespace brindle::PrivateFiles
