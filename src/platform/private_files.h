#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

namespace brindle {

/// Brindle's files name the person's accounts and hold their daily use: whatever it writes is
/// readable by the person alone, whatever the umask says.
namespace PrivateFiles {

/// The mode of a file Brindle writes: 0600, or the file's own where that is stricter.
inline constexpr QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser;

/// Makes `folder` and every missing folder above it, each 0700 (as the XDG base directories
/// ask of a folder made on the way to a file). Folders that exist keep their mode. True when
/// the folder is there.
bool makeFolder(const QString& folder);

/// Writes `bytes` to `file` atomically, through a temporary file renamed over it: a crash or a
/// full disk leaves the previous file whole. The file is 0600 (an existing one keeps a stricter
/// mode) from before its first byte; its folder is made as `makeFolder` does. False when it
/// could not be written, with the reason in `error` when given. Safe on any thread.
bool write(const QString& file, QByteArrayView bytes, QString* error = nullptr);

/// Opens `file` emptied for writing, as `write` sets its mode. For a log that a child process
/// writes through a handle of its own.
bool truncate(const QString& file);

} // namespace PrivateFiles

} // namespace brindle
