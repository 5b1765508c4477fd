#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace brindle::PrivateFiles {

namespace {

constexpr QFileDevice::Permissions folderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                QFileDevice::WriteUser | QFileDevice::ExeUser;

// 0600, narrowed to what an existing file allows.
QFileDevice::Permissions modeFor(const QString& file) {
    const QFileInfo existing(file);
    return existing.exists() ? existing.permissions() & mode : mode;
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
