#pragma once

#include <QString>

namespace brindle {

/// Starting Brindle when the user logs in: an XDG autostart entry,
/// $XDG_CONFIG_HOME/autostart/brindle.desktop.
namespace LoginItem {

/// Where the entry lives.
QString file();
/// The entry is there and not switched off.
bool isEnabled();
/// Writes the entry to start `executable`; false when it cannot be written, with the system's
/// reason in `error` when given.
bool enable(const QString& executable, QString* error = nullptr);
/// When the entry is there and switched on but starts another program (Brindle was installed
/// elsewhere since, or moved), points it at `executable`, keeping the arguments and every other
/// line. True when the entry now starts `executable` or there is none to follow.
bool follow(const QString& executable);
/// Removes the entry; false when it stays, with the system's reason in `error` when given.
bool disable(QString* error = nullptr);
/// `executable` as the value of a desktop entry's Exec key: quoted when it holds anything beyond
/// plain path characters, with `"`, `` ` ``, `$` and `\` escaped, then backslashes doubled
/// again and "%" doubled for the value's own escaping.
QString execQuoted(const QString& executable);

} // namespace LoginItem

} // namespace brindle
