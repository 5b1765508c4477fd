#pragma once

#include <QString>
#include <optional>

namespace brindle {

/// Starting Brindle when the user logs in: an XDG autostart entry,
/// $XDG_CONFIG_HOME/autostart/brindle.desktop.
namespace LoginItem {

/// Where the entry lives.
QString file();
/// The entry is there and not switched off.
bool isEnabled();
/// The first folder on the way to `executable` (or the program itself) that other users can
/// change: one anyone may write to, sticky or not (/tmp, /var/tmp, /dev/shm, a shared build
/// folder), or one a group may write to that belongs to neither root nor this user. Whoever can
/// write there can put their own program in Brindle's place, to be started at every login.
/// Nothing when there is none. Checked along the path as given and along the one its links
/// lead to.
std::optional<QString> exposedFolder(const QString& executable);
/// Why `executable` is not started at login, as one clause without a full stop; empty when
/// nothing stands in the way.
QString refusal(const QString& executable);

/// Writes the entry to start `executable`; false when it cannot be written or `executable`
/// lies in a folder others can change (`exposedFolder`), with the reason in `error` when given.
bool enable(const QString& executable, QString* error = nullptr);
/// When the entry is there and switched on but starts another program (Brindle was installed
/// elsewhere since, or moved), points it at `executable`, keeping the arguments and every other
/// line; an `executable` in a folder others can change leaves the entry as it was. True when
/// the entry now starts `executable` or there is none to follow.
bool follow(const QString& executable);
/// Removes the entry; false when it stays, with the system's reason in `error` when given.
bool disable(QString* error = nullptr);
/// `executable` as the value of a desktop entry's Exec key: quoted when it holds anything beyond
/// plain path characters, with `"`, `` ` ``, `$` and `\` escaped, then backslashes doubled
/// again and "%" doubled for the value's own escaping.
QString execQuoted(const QString& executable);

} // namespace LoginItem

} // namespace brindle
